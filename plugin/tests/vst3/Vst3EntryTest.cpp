// The built VST3 plug-in where a host bends the rules: a damaged saved state, blocks longer than it
// prepared for, values typed as text; and what a loaded instance costs the host's process while it
// waits (its threads). Through the SDK's interfaces, as a VST3 host calls them.

#include "plugin/tests/vst3/Vst3Instance.h"

#include "productdef/WYParameterSpec.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A host's state stream: bytes in memory, read and written from the current position.
class MemoryStream final : public IBStream, public ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<char> bytes) : mBytes(std::move(bytes)) {}
    virtual ~MemoryStream() = default;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (std::memcmp(wanted, FUnknown::iid, sizeof(TUID)) == 0 || std::memcmp(wanted, IBStream::iid, sizeof(TUID)) == 0)
            *obj = static_cast<IBStream*>(this);
        else if (std::memcmp(wanted, ISizeableStream::iid, sizeof(TUID)) == 0)
            *obj = static_cast<ISizeableStream*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read(void* buffer, int32 n, int32* got) override
    {
        const auto count = std::size_t(std::max<int64>(0, std::min<int64>(n, int64(mBytes.size()) - mPosition)));
        if (count > 0)
            std::memcpy(buffer, mBytes.data() + mPosition, count);
        mPosition += int64(count);
        if (got != nullptr)
            *got = int32(count);
        return kResultTrue;
    }
    tresult PLUGIN_API write(void* buffer, int32 n, int32* written) override
    {
        if (n < 0)
            return kInvalidArgument;
        if (std::size_t(mPosition) + std::size_t(n) > mBytes.size())
            mBytes.resize(std::size_t(mPosition) + std::size_t(n));
        std::memcpy(mBytes.data() + mPosition, buffer, std::size_t(n));
        mPosition += n;
        if (written != nullptr)
            *written = n;
        return kResultTrue;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? mPosition : int64(mBytes.size());
        if (base + pos < 0 || base + pos > int64(mBytes.size()))
            return kInvalidArgument;
        mPosition = base + pos;
        if (result != nullptr)
            *result = mPosition;
        return kResultTrue;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        *pos = mPosition;
        return kResultTrue;
    }
    tresult PLUGIN_API getStreamSize(int64& size) override
    {
        size = int64(mBytes.size());
        return kResultTrue;
    }
    tresult PLUGIN_API setStreamSize(int64 size) override
    {
        mBytes.resize(std::size_t(size));
        return kResultTrue;
    }

    const std::vector<char>& bytes() const { return mBytes; }

private:
    std::vector<char> mBytes;
    int64 mPosition = 0;
};

#pragma GCC diagnostic pop

// What the process writes on its error output while f runs. A sanitizer's report of a fault
// meanwhile lands in the capture too: ASAN_OPTIONS=log_path=FILE shows it.
template <typename F>
std::string errorOutputOf(F&& f)
{
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(capture);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, capture)) > 0;)
        text.append(buffer, n);
    std::fclose(capture);
    return text;
}

constexpr char kMarker[] = "JUCEPrivateData";
constexpr std::size_t kMarkerBytes = sizeof(kMarker) - 1;

std::vector<char> stateOf(Vst::IComponent& component)
{
    MemoryStream stream;
    EXPECT_EQ(component.getState(&stream), kResultOk);
    return stream.bytes();
}

// The attribute of parameter index in the plug-in's state, up to its value: _18="
std::string attributeKey(int index)
{
    std::string key = "_";
    key.append(std::to_string(index)).append("=\"");
    return key;
}

// The plug-in's own part of a saved state (JUCE's binary XML: magic, length, text), with the value
// of one parameter's attribute replaced.
std::vector<char> withValue(std::vector<char> state, int index, const std::string& value)
{
    const std::string key = attributeKey(index);
    const std::string text(state.begin(), state.end());
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return state;
    const std::size_t begin = at + key.size();
    const std::size_t end = text.find('"', begin);
    std::string changed = text.substr(0, begin);
    changed.append(value).append(text, end, std::string::npos);
    // The text's length field grows with it.
    uint32_t length = 0;
    std::memcpy(&length, changed.data() + 4, 4);
    length = uint32_t(int64_t(length) + int64_t(value.size()) - int64_t(end - begin));
    std::memcpy(changed.data() + 4, &length, 4);
    return {changed.begin(), changed.end()};
}

bool holdsValue(const std::vector<char>& state, int index, const std::string& value)
{
    const std::string text(state.begin(), state.end());
    std::string attribute = attributeKey(index);
    attribute.append(value).push_back('"');
    return text.find(attribute) != std::string::npos;
}

class Vst3Entry : public Vst3Controller
{
};

// The process's threads: id, name and the times each has given up the processor of its own accord
// (each wait that slept).
struct ThreadRecord
{
    std::string name;
    long voluntarySwitches = -1;
};

std::map<long, ThreadRecord> processThreads()
{
    std::map<long, ThreadRecord> threads;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return threads;
    while (const dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        const std::string dir = std::string("/proc/self/task/") + task->d_name;
        ThreadRecord record;
        std::getline(std::ifstream(dir + "/comm"), record.name);
        std::ifstream status(dir + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                record.voluntarySwitches = std::stol(line.substr(line.find(':') + 1));
        threads[std::stol(task->d_name)] = record;
    }
    closedir(tasks);
    return threads;
}

// Loaded and idle, as in a host's session with the editor closed: every thread the module started
// carries a name of its own (the process's name is what an unnamed thread shows), and its message
// thread sleeps between its rare messages instead of waking every millisecond to look for some.
class Vst3IdleInstance : public Vst3Controller
{
protected:
    void SetUp() override
    {
        mBefore = processThreads();
        Vst3Controller::SetUp();
    }

    std::map<long, ThreadRecord> mBefore;
};

TEST_F(Vst3IdleInstance, ItsThreadsAreNamedAndItsMessageThreadSleeps)
{
    const std::map<long, ThreadRecord> loaded = processThreads();
    const std::string processName = processThreads()[long(getpid())].name;
    ASSERT_FALSE(processName.empty());
    long messageThread = -1;
    for (const auto& [id, record] : loaded)
    {
        if (mBefore.contains(id))
            continue;
        EXPECT_NE(record.name, processName) << "thread " << id << " has no name of its own";
        if (record.name == "KL52 messages")
            messageThread = id;
    }
    ASSERT_NE(messageThread, -1) << "the module's message thread is not running";

    // A wait of a second, long beside either rhythm: a wake-up a millisecond gives a thousand.
    const auto start = std::chrono::steady_clock::now();
    const long before = processThreads()[messageThread].voluntarySwitches;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long after = processThreads()[messageThread].voluntarySwitches;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GE(before, 0);
    EXPECT_LT(double(after - before) / seconds, 300.0);
}

// A saved state whose trailing host-private part gives a length that does not fit (only those eight
// bytes changed, as a damaged project file has them) loads the plug-in's own part and says the
// private part was ignored; the host goes on. Other damage the plug-in's reader refuses as a whole.
TEST_F(Vst3Entry, DamagedStatesNeverReadPastTheirEnd)
{
    const int mix = 18;
    ASSERT_STREQ(parameterSpecs[mix].mName, "Mix");
    const std::vector<char> intact = withValue(stateOf(*mComponent), mix, "0.25");
    ASSERT_TRUE(holdsValue(intact, mix, "0.25"));
    ASSERT_GT(intact.size(), kMarkerBytes + 8);
    ASSERT_EQ(std::memcmp(intact.data() + intact.size() - kMarkerBytes, kMarker, kMarkerBytes), 0);
    const std::size_t lengthAt = intact.size() - kMarkerBytes - 8;

    struct Case
    {
        const char* name;
        uint64_t length;
    };
    const uint64_t size = intact.size();
    const Case lengths[] = {
        {"all ones", ~uint64_t(0)},     {"top bit", uint64_t(1) << 63},     {"2^40", uint64_t(1) << 40},
        {"the whole state", size},     {"one past the room", size - kMarkerBytes - 8 - 7},
        {"the room less the zero word", size - kMarkerBytes - 8},
    };
    int loaded = 0;
    for (const Case& c : lengths)
    {
        SCOPED_TRACE(c.name);
        std::vector<char> damaged = intact;
        std::memcpy(damaged.data() + lengthAt, &c.length, 8);
        // Start from the default each time: the value must come from this state.
        MemoryStream fresh(withValue(intact, mix, "0.5"));
        ASSERT_EQ(mComponent->setState(&fresh), kResultOk);
        MemoryStream stream(damaged);
        const std::string said = errorOutputOf([&] { mComponent->setState(&stream); });
        EXPECT_NE(said.find("damaged private part"), std::string::npos) << said;
        if (holdsValue(stateOf(*mComponent), mix, "0.25"))
            ++loaded;
        else
            ADD_FAILURE() << "the plug-in's own part did not load";
    }
    EXPECT_EQ(loaded, int(std::size(lengths)));

    // The plug-in's own length field beyond the state, cut states and no state at all: refused or
    // loaded as far as they are sound, and the instance still saves and loads a sound state.
    std::vector<std::vector<char>> others;
    {
        std::vector<char> longText = intact;
        const uint32_t huge = 0x7fffffff;
        std::memcpy(longText.data() + 4, &huge, 4);
        others.push_back(longText);
    }
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(8), std::size_t(9), intact.size() / 2,
                            intact.size() - 1, intact.size() - kMarkerBytes, intact.size() - kMarkerBytes - 4})
        others.emplace_back(intact.begin(), intact.begin() + std::ptrdiff_t(cut));
    others.emplace_back(kMarker, kMarker + kMarkerBytes);
    for (const auto& other : others)
    {
        MemoryStream stream(other);
        mComponent->setState(&stream);
    }
    MemoryStream sound(intact);
    EXPECT_EQ(mComponent->setState(&sound), kResultOk);
    EXPECT_TRUE(holdsValue(stateOf(*mComponent), mix, "0.25"));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// One parameter's points within one block, as a host's automation sends them.
class ValueQueue final : public Vst::IParamValueQueue
{
public:
    explicit ValueQueue(Vst::ParamID id) : mId(id) {}
    virtual ~ValueQueue() = default;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        const bool known = std::memcmp(wanted, FUnknown::iid, sizeof(TUID)) == 0 ||
                           std::memcmp(wanted, Vst::IParamValueQueue::iid, sizeof(TUID)) == 0;
        *obj = known ? static_cast<Vst::IParamValueQueue*>(this) : nullptr;
        return known ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    int32 PLUGIN_API getPointCount() override { return int32(mPoints.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || std::size_t(index) >= mPoints.size())
            return kResultFalse;
        offset = mPoints[std::size_t(index)].first;
        value = mPoints[std::size_t(index)].second;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = int32(mPoints.size());
        mPoints.emplace_back(offset, value);
        return kResultTrue;
    }

private:
    Vst::ParamID mId;
    std::vector<std::pair<int32, Vst::ParamValue>> mPoints;
};

// A block's parameter changes: one queue per parameter that moves in it.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    virtual ~ParameterChanges() = default;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        const bool known = std::memcmp(wanted, FUnknown::iid, sizeof(TUID)) == 0 ||
                           std::memcmp(wanted, Vst::IParameterChanges::iid, sizeof(TUID)) == 0;
        *obj = known ? static_cast<Vst::IParameterChanges*>(this) : nullptr;
        return known ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return int32(mQueues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && std::size_t(index) < mQueues.size() ? &mQueues[std::size_t(index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override
    {
        for (std::size_t i = 0; i < mQueues.size(); ++i)
            if (mQueues[i].getParameterId() == id)
            {
                index = int32(i);
                return &mQueues[i];
            }
        index = int32(mQueues.size());
        mQueues.emplace_back(id);
        return &mQueues.back();
    }

private:
    std::deque<ValueQueue> mQueues;
};

#pragma GCC diagnostic pop

// A point of a host's automation: from frame on, parameter id has the normalised value.
struct AutomationPoint
{
    std::size_t frame;
    Vst::ParamID id;
    double value;
};

// One instance's component, prepared for blocks of up to 512 frames at 48 kHz, processing.
struct Prepared
{
    Prepared(IPluginFactory& factory, const TUID id, Vst::IComponent* given)
    {
        component = given;
        if (component == nullptr)
        {
            EXPECT_EQ(factory.createInstance(id, Vst::IComponent::iid, reinterpret_cast<void**>(&component)), kResultOk);
            EXPECT_EQ(component->initialize(nullptr), kResultOk);
            owned = true;
        }
        EXPECT_EQ(component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor)), kResultOk);
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kPrepared, 48000.0};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        EXPECT_EQ(component->setActive(true), kResultOk);
        processor->setProcessing(true);
    }
    ~Prepared()
    {
        processor->setProcessing(false);
        component->setActive(false);
        processor->release();
        if (owned)
        {
            component->terminate();
            component->release();
        }
    }

    // Processes input (two channels) in blocks of the given lengths, repeated; returns the output.
    // In place, the host hands the plug-in the same buffers as input and output, as many hosts do;
    // otherwise two sets. Each automation point reaches the plug-in with the block that holds its
    // frame, at its offset in that block.
    std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& input, std::vector<int32> blocks,
                                            bool inPlace = false, const std::vector<AutomationPoint>& automation = {})
    {
        const int32 block = *std::max_element(blocks.begin(), blocks.end());
        std::size_t next = 0;
        const std::size_t frames = input[0].size();
        std::vector<std::vector<float>> output(2, std::vector<float>(frames, 0.0f));
        const auto length = static_cast<std::size_t>(block);
        std::vector<float> inL(length, 0.0f), inR(length, 0.0f), outL(length, 0.0f), outR(length, 0.0f);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        float** heard = inPlace ? ins : outs;
        for (std::size_t start = 0, n = 0; start < frames; start += n)
        {
            n = std::min<std::size_t>(std::size_t(blocks[next++ % blocks.size()]), frames - start);
            for (std::size_t c = 0; c < 2; ++c)
                std::memcpy(ins[c], input[c].data() + start, n * sizeof(float));
            ParameterChanges changes;
            for (const AutomationPoint& point : automation)
                if (point.frame >= start && point.frame < start + n)
                {
                    int32 index = 0;
                    changes.addParameterData(point.id, index)->addPoint(int32(point.frame - start), point.value, index);
                }
            Vst::AudioBusBuffers in{}, out{};
            in.numChannels = out.numChannels = 2;
            in.channelBuffers32 = ins;
            out.channelBuffers32 = heard;
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = int32(n);
            data.numInputs = data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.inputParameterChanges = &changes;
            EXPECT_EQ(processor->process(data), kResultOk);
            for (std::size_t c = 0; c < 2; ++c)
                std::memcpy(output[c].data() + start, heard[c], n * sizeof(float));
        }
        return output;
    }

    static constexpr int32 kPrepared = 512;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    bool owned = false;
};

// Plucks: short decaying bursts every 0.3 s, different in each channel.
std::vector<std::vector<float>> plucks(std::size_t frames)
{
    std::vector<std::vector<float>> signal(2, std::vector<float>(frames, 0.0f));
    uint32_t noise = 12345;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const std::size_t t = i % 14400;
        noise = noise * 1664525u + 1013904223u;
        const float white = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
        const float envelope = t < 2400 ? std::exp(-float(t) / 400.0f) : 0.0f;
        signal[0][i] = 0.5f * envelope * white;
        signal[1][i] = 0.5f * envelope * std::sin(float(i) * 0.05f);
    }
    return signal;
}

// A host that prepared for 512 frames and then sends blocks of up to 2048 (offline bounces, odd
// wrappers) hears what the same input gives in blocks of 512, and nothing is written out of bounds
// (the sanitizer build runs this too).
TEST_F(Vst3Entry, BlocksLongerThanPreparedSoundAsInPreparedBlocks)
{
    const auto input = plucks(48000 * 2);
    std::vector<std::vector<float>> expected, heard;
    {
        Prepared normal(*mFactory, mComponentId, nullptr);
        expected = normal.process(input, {Prepared::kPrepared});
    }
    {
        Prepared longer(*mFactory, mComponentId, mComponent);
        heard = longer.process(input, {4 * Prepared::kPrepared});
    }
    double energy = 0.0;
    std::size_t differing = 0;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < input[c].size(); ++i)
        {
            energy += double(expected[c][i]) * double(expected[c][i]);
            differing += std::memcmp(&expected[c][i], &heard[c][i], sizeof(float)) != 0 ? 1 : 0;
        }
    EXPECT_GT(energy, 1.0);
    EXPECT_EQ(differing, 0u);

    // Lengths that are no multiple of the prepared one: 1500 frames play as 512, 512 and 476.
    {
        Prepared odd(*mFactory, mComponentId, nullptr);
        const auto oddBlocks = odd.process(input, {1500, 700});
        Prepared normal(*mFactory, mComponentId, nullptr);
        const auto reference = normal.process(input, {512, 512, 476, 512, 188});
        std::size_t oddDiffering = 0;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < input[c].size(); ++i)
                oddDiffering += std::memcmp(&reference[c][i], &oddBlocks[c][i], sizeof(float)) != 0 ? 1 : 0;
        EXPECT_EQ(oddDiffering, 0u);
    }
}

// The first frame where two renders differ, or the length when they never do.
std::size_t firstDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    std::size_t first = a[0].size();
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < first; ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
            {
                first = i;
                break;
            }
    return first;
}

// Whether a host hands the plug-in one set of buffers for input and output or two, what plays is
// the same, bit for bit, with automation of the mix and of a delay time arriving inside blocks of
// any length, longer than prepared too; and an automated change plays from the block that carries
// it, not earlier and not later.
TEST_F(Vst3Entry, InPlaceAndSeparateBuffersSoundTheSameUnderAutomation)
{
    Vst::ParamID mix = 0, timeA = 0;
    int found = 0;
    for (int32 i = 0; i < mController->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ(mController->getParameterInfo(i, info), kResultOk);
        for (auto [index, id] : {std::pair{18, &mix}, std::pair{2, &timeA}})
            if (ascii(info.title) == parameterSpecs[index].mName)
            {
                *id = info.id;
                ++found;
            }
    }
    ASSERT_EQ(found, 2) << parameterSpecs[18].mName << ", " << parameterSpecs[2].mName;

    const auto input = plucks(48000);
    const std::vector<AutomationPoint> automation{
        {1037, mix, 0.2}, {20005, timeA, 0.3}, {30300, mix, 0.9}, {30301, timeA, 0.6}};
    const std::vector<std::vector<int32>> patterns{{Prepared::kPrepared}, {300, 77, 512, 1}, {1500, 64}};
    for (const auto& blocks : patterns)
    {
        SCOPED_TRACE(blocks.front());
        Prepared separate(*mFactory, mComponentId, nullptr);
        const auto expected = separate.process(input, blocks, false, automation);
        Prepared inPlace(*mFactory, mComponentId, nullptr);
        const auto heard = inPlace.process(input, blocks, true, automation);
        double energy = 0.0;
        for (const auto& channel : expected)
            for (const float x : channel)
                energy += double(x) * double(x);
        EXPECT_GT(energy, 1.0);
        EXPECT_EQ(firstDifference(expected, heard), input[0].size());
    }

    // In blocks of 512 the first change, in the middle of the first pluck, is carried by the block
    // from frame 1024 on: until then the render is the one without automation, and within that
    // block it departs from it.
    Prepared still(*mFactory, mComponentId, nullptr);
    const auto unautomated = still.process(input, {Prepared::kPrepared}, true);
    Prepared moved(*mFactory, mComponentId, nullptr);
    const auto automated = moved.process(input, {Prepared::kPrepared}, true, automation);
    const std::size_t departs = firstDifference(unautomated, automated);
    EXPECT_GE(departs, 1024u);
    EXPECT_LT(departs, 1024u + 512u);
}

// A host's "type a value" (getParamValueByString): each text the controller shows for a parameter
// reads back as a value it shows with that same text.
TEST_F(Vst3Entry, EveryShownTextTypedBackGivesTheValueThatShowsIt)
{
    int texts = 0;
    int wrong = 0;
    for (int32 i = 0; i < mController->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ(mController->getParameterInfo(i, info), kResultOk);
        if ((info.flags & Vst::ParameterInfo::kIsHidden) != 0 || ascii(info.title) == "Bypass")
            continue;
        std::string last;
        const int points = info.stepCount > 0 ? info.stepCount : 400;
        for (int k = 0; k <= points; ++k)
        {
            Vst::String128 shown{};
            ASSERT_EQ(mController->getParamStringByValue(info.id, double(k) / points, shown), kResultOk);
            if (ascii(shown) == last)
                continue;
            last = ascii(shown);
            ++texts;
            Vst::ParamValue back = -1.0;
            ASSERT_EQ(mController->getParamValueByString(info.id, shown, back), kResultOk);
            Vst::String128 again{};
            ASSERT_EQ(mController->getParamStringByValue(info.id, back, again), kResultOk);
            if (ascii(again) != last)
            {
                ++wrong;
                ADD_FAILURE() << ascii(info.title) << ": \"" << last << "\" typed back shows \"" << ascii(again) << "\"";
            }
        }
    }
    std::printf("%d texts typed back, %d wrong\n", texts, wrong);
    EXPECT_GT(texts, 1000);
}

} // namespace
