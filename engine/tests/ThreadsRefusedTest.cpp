// An engine on a system that refuses to start threads (a process at its thread or address-space
// limit): it is built without an exception reaching the host, its spring loads and plays, its
// tape curves are designed in the block, and it goes away cleanly.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dsp/QZVSingleFunctionWorkThread.h"
#include "engine/EngineParameters.h"
#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"

namespace threads_refused {

TEST(ThreadsRefused, AnEngineWithoutWorkerThreadsIsBuiltAndPlaysItsSpring)
{
    QZVSingleFunctionWorkThreadTesting::setThreadStartsFail(true);
    for (uint32_t hq : {0u, 1u})
    {
        std::unique_ptr<QZV0052DSP> dsp;
        ASSERT_NO_THROW(dsp = std::make_unique<QZV0052DSP>(qzv::test::hostConfig(48000.0, 256), hq));
        dsp->reset();
        dsp->setParameter(engine_parameter::kSpringAmount, true, 80.0f);
        dsp->setParameter(engine_parameter::kMix, true, 100.0f);
        dsp->setParameter(engine_parameter::kTapeAmount, true, 60.0f);
        QZVAudioBuffer<float> in(2, 256), out(2, 256), sidechain(0, 0);
        double late = 0.0;
        for (int b = 0; b < 200; ++b)
        {
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < 256; ++i)
                    in.getChannel(c)[i] = b == 0 && i == 0 ? 1.0f : 0.0f;
            dsp->updateActiveState();
            dsp->process(in, out, sidechain, 256, false);
            dsp->clearBlockFlags();
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < 256; ++i)
                {
                    ASSERT_TRUE(std::isfinite(out.getChannel(c)[i]));
                    if (b > 100)
                        late += double(out.getChannel(c)[i]) * double(out.getChannel(c)[i]);
                }
        }
        EXPECT_TRUE(dsp->mSpring.isLoaded()) << "hq " << hq;
        EXPECT_GT(late, 0.0) << "the spring's tail is heard, hq " << hq;
        dsp.reset();
    }
    QZVSingleFunctionWorkThreadTesting::setThreadStartsFail(false);
}

} // namespace threads_refused
