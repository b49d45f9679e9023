// The parameter manager's change callback as the audio thread and host threads call it: the
// value is only left in lock-free slots, and the message thread emits it later.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/RealtimeCheck.h"
#include "presets/WYNParameterManager.h"

namespace
{

struct Log : WYNSignals::Trackable
{
    void changed(int index, float value) { entries.emplace_back(index, value); }
    std::vector<std::pair<int, float>> entries;
};

} // namespace

TEST(ParameterManagerRealtime, ChangesOffTheMessageThreadNeitherAllocateNorLock)
{
    ASSERT_TRUE(qzv::rt::checking());
    WYNParameterManager manager(nullptr, nullptr);
    Log log;
    manager.mParameterChanged.connect(&log, &Log::changed);
    {
        qzv::rt::RealtimeScope audio;
        for (int block = 0; block < 64; ++block)
            for (int i = 0; i < int(parameterCount); ++i)
                manager.audioProcessorParameterChanged(nullptr, i, float(block) / 64.0f);
        manager.audioProcessorParameterChanged(nullptr, 71, 0.5f); // ignored
    }
    EXPECT_TRUE(log.entries.empty());
    manager.drainPendingChanges();
    ASSERT_EQ(log.entries.size(), parameterCount);
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        EXPECT_EQ(log.entries[i].first, int(i));
        EXPECT_EQ(log.entries[i].second, 63.0f / 64.0f);
    }
    manager.drainPendingChanges();
    EXPECT_EQ(log.entries.size(), parameterCount) << "each change is emitted once";
}
