// The processor as a host sees it: identity, bus layouts, preparing playback, the block road with
// MIDI-mapped changes split at their offsets, MIDI learn, bypass, transport and the state calls.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/PluginTestSupport.h"
#include "productdef/WYProductConstants.h"
#include "productdef/WYValueCurves.h"

namespace {

using plugin_test::EngineLog;
using plugin_test::MessageThread;
using plugin_test::TestPlayHead;
using Set = juce::AudioChannelSet;


// Each direction gets exactly one bus entry, even when the set is disabled. A layout with no bus
// entry at all has to be built by hand, as the last check of AcceptsMonoOrStereoIntoStereoOnly
// does.
juce::AudioProcessor::BusesLayout layout(const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add(in);
    l.outputBuses.add(out);
    return l;
}

float snappedFromController(int index, int value)
{
    return snapPlainValue(index, normalisedToPlain(index, float(value) / 127.0f));
}

// Counts callbacks that can arrive on the message thread while the test's thread polls them, so
// the fields are atomic. lastValue starts at -1, outside the normalised range, which tells "never
// called" apart from a real 0.
struct ParameterListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float value) override
    {
        ++values;
        lastValue = value;
    }
    // The conditional picks one of the two counters itself, not a copy, so the increment lands in
    // begins or in ends. A complete gesture adds one to each.
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
    std::atomic<int> values{0};
    std::atomic<float> lastValue{-1.0f};
    std::atomic<int> begins{0};
    std::atomic<int> ends{0};
};

// A processor with a recording engine, a play head, and helpers to run blocks.
struct Rig
{
    // Members are initialised in their declared order: log must exist before the factory shares
    // it, and owned before processor binds to it. Reordering the fields would break this
    // constructor.
    explicit Rig(float factor = 0.5f)
        : log(std::make_shared<EngineLog>()), owned(plugin_test::makeProcessor(plugin_test::recordingFactory(log, factor))),
          processor(*owned)
    {
        // 120 BPM is two beats a second, so 2.0 s and 4.0 beats name the same position. The split
        // tests build on these numbers: a part that starts k samples in is expected at 4.0 + 2.0 *
        // k / rate.
        head.mInfo.setBpm(120.0);
        head.mInfo.setPpqPosition(4.0);
        head.mInfo.setTimeInSeconds(2.0);
        head.mInfo.setIsPlaying(true);
        // MappedChangesSplitTheBlockAtTheirOffsets expects this rate to reach the engine as the
        // number 3.
        head.mInfo.setFrameRate(juce::AudioPlayHead::FrameRate().withBaseRate(25));
        processor.setPlayHead(&head);
    }

    // Puts a map in as a change from outside the audio thread would: store it in the state, then
    // announce it. Without midiMapUpdated() the stored map would not have been announced to the
    // processor.
    void mapSources(const MidiMap& map)
    {
        {
            // The inner scope ends the lock before midiMapUpdated() is called, so the announcement
            // is made without holding the state. DestroyedWithJobsPendingRunsNoneOfThem keeps the
            // same order.
            auto lock = processor.lockState();
            processor.pluginState().setMidiMap(map);
        }
        processor.midiMapUpdated();
    }

    // Hands out the rig's one buffer, so a second call overwrites what the first returned. Copy
    // the input first if it is needed after processing, which happens in place.
    juce::AudioBuffer<float>& block(int n, float value = 1.0f)
    {
        // Old content is neither kept nor cleared and memory is reused, so the samples are
        // undefined until the loops below have written each of them.
        buffer.setSize(2, n, false, false, true);
        // A ramp, not a constant: sample i is value + i / 1000, so in a block cut into pieces a
        // piece that is skipped, processed twice or written to the wrong offset shows up in the
        // output.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, value + float(i) * 1e-3f);
        return buffer;
    }

    // Shared with the engines made by the factory, which append one entry for each process call.
    // Tests read or clear it between blocks, never during one.
    std::shared_ptr<EngineLog> log;
    plugin_test::ProcessorPtr owned;
    WYNAudioProcessor& processor;
    TestPlayHead head;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// Checks what a host can ask before playback, so nothing here calls prepareToPlay(). The 42 s tail
// is 21 beats of 2 s: halving 20 times leaves about -120.4 dB, and one more beat covers the first
// echo.
TEST(Processor, Identity)
{
    // An empty factory is enough, as no audio runs here. With it even prepareToPlay() leaves
    // getPublicDSP() null, which WithoutAnEngineBlocksPassThrough relies on.
    const auto processorOwned = plugin_test::makeProcessor(QZVPublicDSP::EngineFactory{});
    WYNAudioProcessor& processor = *processorOwned;
    EXPECT_EQ(processor.getName(), "KL52");
    const juce::StringArray aliases = processor.getAlternateDisplayNames();
    // Fatal on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(std::size_t(aliases.size()), nameAliases.size());
    for (std::size_t i = 0; i < nameAliases.size(); ++i)
        EXPECT_EQ(aliases[int(i)], juce::String(nameAliases[i]));
    EXPECT_EQ(aliases[0], "Qzv KL52 3");
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    // VST3 hosts list the one program by its name (Steinberg's validator refuses a nameless one).
    EXPECT_EQ(processor.getProgramName(0), "Default");
    // The echoes' tail: without a host tempo yet, the slowest beat (2 s) counts; at the default
    // 50 % feedback the repeats are below -120 dB after 20 passes.
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 42.0);
    // The tail has to follow the parameter at once, without a block or a new prepareToPlay() in
    // between.
    processor.getParameterByIndex(21)->setValue(1.0f); // Infinite Hold
    EXPECT_EQ(processor.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    processor.getParameterByIndex(21)->setValue(0.0f);
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    // The editor itself is opened by the editor window's tests, which have a display.
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());

    // A new instance is stereo in and stereo out, buses "Input" and "Output".
    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ(processor.getBus(false, 0)->getCurrentLayout(), Set::stereo());

    // The host sees parameters "0".."70" in index order, with the records' names and defaults.
    const auto& parameters = processor.getParameters();
    // Fatal, since the loop indexes the list up to 70. The array order matters as much as the
    // count: entry i must be the very object getParameterByIndex(i) returns.
    ASSERT_EQ(parameters.size(), 71);
    for (int i = 0; i < 71; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->paramID, juce::String(i));
        EXPECT_EQ(withId, processor.getParameterByIndex(i));
        // getSnappedValue() is in plain units and on the grid, so the record's default goes
        // through the same snapping before the two are compared.
        EXPECT_EQ(processor.getParameterByIndex(i)->getSnappedValue(),
                  snapPlainValue(i, parameterSpecs[std::size_t(i)].mDefaultValue));
    }
    // The 100 is the longest name the caller accepts, well above this name's length, so the text
    // is not cut. Other tests use index 48 as the quality switch and depend on this.
    EXPECT_EQ(parameters[48]->getName(100), "HQ Mode");
}

// A processor built by the given format's wrapper (the type JUCE hands the next new processor).
plugin_test::ProcessorPtr processorAs(juce::AudioProcessor::WrapperType wrapper)
{
    // Callers only look at ids and state, so no engine is needed. makeProcessor() sets the type
    // for this one construction and puts it back to undefined, so one case cannot leak its format
    // into the next.
    return plugin_test::makeProcessor(QZVPublicDSP::EngineFactory{}, wrapper);
}

// LV2 makes each id a Turtle name, which may not start with a digit: there the ids carry a letter
// prefix, 71 distinct names. Every other format keeps the decimal ids.
TEST(Processor, ParameterIdsPerFormat)
{
    using W = juce::AudioProcessor;
    // The expected prefix is written out here rather than taken from lv2ParameterIdPrefix, so the
    // loop checks the ids against an independent value.
    const std::pair<W::WrapperType, const char*> cases[] = {
        {W::wrapperType_Undefined, ""}, {W::wrapperType_VST3, ""}, {W::wrapperType_Standalone, ""}, {W::wrapperType_LV2, "p"}};
    for (const auto& [wrapper, prefix] : cases)
    {
        SCOPED_TRACE(W::getWrapperTypeDescription(wrapper));
        const auto processor = processorAs(wrapper);
        // Fatal, because with the wrong wrapper type the id checks below would test another format
        // than the trace names.
        ASSERT_EQ(processor->wrapperType, wrapper);
        // Collects the ids to find duplicates: two parameters sharing one would leave fewer than
        // 71 entries after the loop.
        std::set<juce::String> ids;
        for (int i = 0; i < 71; ++i)
        {
            const auto& id = processor->getParameterByIndex(i)->paramID;
            EXPECT_EQ(id, juce::String(prefix) + juce::String(i));
            // The free function and the constructed parameter must agree, so code that computes an
            // id without a processor gets the one the host sees.
            EXPECT_EQ(id, hostParameterId(i, wrapper));
            // A letter, then letters and digits only: nothing a Turtle name rewrites.
            if (wrapper == W::wrapperType_LV2)
            {
                EXPECT_TRUE(juce::CharacterFunctions::isLetter(id[0])) << id;
            }
            EXPECT_TRUE(id.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) << id;
            ids.insert(id);
        }
        EXPECT_EQ(ids.size(), 71u);
    }
    // Pins the constant itself. Changing it would rename all 71 ids in LV2.
    EXPECT_STREQ(lv2ParameterIdPrefix, "p");
}

// The state blob keys values by index: the same state gives the same bytes in every format, and a
// state saved by one format restores in the other.
TEST(Processor, StateBlobIsTheSameInEveryFormat)
{
    using W = juce::AudioProcessor;
    // The values are compared exactly after the restore.
    // StateRestoresValuesAndTheMidiMapReachesTheAudioThread expects a restored value to be the
    // snapped one, so an entry added here must lie on its parameter's grid.
    const std::pair<int, float> values[] = {{0, 0.0f}, {2, 0.4f}, {9, 0.5f}, {16, 0.75f}, {48, 1.0f}, {70, 0.25f}};
    std::map<W::WrapperType, juce::MemoryBlock> blobs;
    for (const auto wrapper : {W::wrapperType_VST3, W::wrapperType_LV2, W::wrapperType_Standalone})
    {
        const auto processor = processorAs(wrapper);
        for (const auto& [index, value] : values)
            processor->getParameterByIndex(index)->setValue(value);
        processor->getStateInformation(blobs[wrapper]);
        // Unpacks JUCE's binary wrapping of the XML. It gives null when the data lacks the
        // expected header, which is why the result is asserted before use.
        const auto xml = W::getXmlFromBinary(blobs[wrapper].getData(), int(blobs[wrapper].getSize()));
        ASSERT_NE(xml, nullptr);
        // All 71 values must be present, including the 65 this test leaves at their defaults. The
        // key is an underscore and the decimal index, in LV2 too, where the parameter's own id is
        // "p0" and not "0".
        for (int i = 0; i < 71; ++i)
            EXPECT_TRUE(xml->hasAttribute("_" + juce::String(i))) << i;
        EXPECT_FALSE(xml->hasAttribute("_p0"));
    }
    // Compares the bytes, not just the values, so anything specific to a format that slipped into
    // the blob would fail here.
    EXPECT_EQ(blobs[W::wrapperType_LV2], blobs[W::wrapperType_VST3]);
    EXPECT_EQ(blobs[W::wrapperType_Standalone], blobs[W::wrapperType_VST3]);

    // Both directions are tried. The standalone blob needs no case of its own, as it has just been
    // compared with the VST3 one.
    for (const auto& [from, to] : {std::pair{W::wrapperType_VST3, W::wrapperType_LV2}, std::pair{W::wrapperType_LV2, W::wrapperType_VST3}})
    {
        const auto processor = processorAs(to);
        processor->setStateInformation(blobs[from].getData(), int(blobs[from].getSize()));
        for (const auto& [index, value] : values)
        {
            auto* parameter = processor->getParameterByIndex(index);
            EXPECT_EQ(parameter->getValue(), value)
                << W::getWrapperTypeDescription(from) << " to " << W::getWrapperTypeDescription(to) << ", " << index;
        }
        // Saving again from the restored processor must give the same bytes: nothing was lost or
        // rounded on the way in, and the target format left no trace.
        juce::MemoryBlock again;
        processor->getStateInformation(again);
        EXPECT_EQ(again, blobs[from]);
    }
}

// The way back only gives i again if all 25 sets differ from each other. If two indices shared a
// set, channelSetToLayoutIndex() could return just one of them.
TEST(Processor, LayoutTableRoundTrips)
{
    for (int32_t i = 0; i <= 24; ++i)
    {
        const Set set = WYNAudioProcessor::layoutIndexToChannelSet(i);
        EXPECT_EQ(set.size(), layoutChannelCounts.at(i)) << i;
        EXPECT_EQ(WYNAudioProcessor::channelSetToLayoutIndex(set), i);
    }
    // Spelled out speaker by speaker because the loop above checks only sizes and uniqueness: two
    // sets of equal size could swap places unnoticed. This one has 13 channels, seven around the
    // listener and six overhead, with no LFE.
    EXPECT_EQ(WYNAudioProcessor::layoutIndexToChannelSet(15),
              Set::channelSetWithChannels({Set::left, Set::right, Set::centre, Set::leftSurroundSide,
                                           Set::rightSurroundSide, Set::leftSurroundRear, Set::rightSurroundRear,
                                           Set::topFrontLeft, Set::topFrontRight, Set::topRearLeft, Set::topRearRight,
                                           Set::topSideLeft, Set::topSideRight}));
    // Indices just outside 0..24 on both sides and one far beyond give a disabled set, not a
    // neighbouring entry.
    for (int32_t i : {-1, 25, 1000})
        EXPECT_TRUE(WYNAudioProcessor::layoutIndexToChannelSet(i).isDisabled());
    // -1 stands for "no index", both for a disabled set and for one outside the table. Index 0 is
    // a real layout, so test for -1 and not for zero.
    EXPECT_EQ(WYNAudioProcessor::channelSetToLayoutIndex(Set::disabled()), -1);
    EXPECT_EQ(WYNAudioProcessor::channelSetToLayoutIndex(Set::ambisonic(1)), -1);
}

TEST(Processor, AcceptsMonoOrStereoIntoStereoOnly)
{
    const auto processorOwned = plugin_test::makeProcessor(QZVPublicDSP::EngineFactory{});
    WYNAudioProcessor& processor = *processorOwned;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only the two cases with stereo out and mono or stereo in pass. The rest each break one side
    // or both, including matching mono or 5.1 on either end and a bus that is present but
    // disabled.
    const Case cases[] = {
        {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::mono(), Set::mono(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::stereo(), Set::create5point1(), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::stereo(), Set::disabled(), false},
    };
    // checkBusesLayoutSupported() only asks and leaves the current layout alone, so one processor
    // serves all the cases in any order.
    for (const auto& c : cases)
    {
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout(c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    // Unlike the disabled output above, this layout has no output bus entry at all, so the number
    // of buses does not match the processor's.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add(Set::stereo());
    EXPECT_FALSE(processor.checkBusesLayoutSupported(noOutput));
}

// Each prepareToPlay() below changes one thing and looks at whether the manager object is still
// the same one. The same rate and block size must keep it; a change in either must replace it.
TEST(Processor, PreparingRebuildsOnlyForANewConfiguration)
{
    Rig rig;
    auto& p = rig.processor;
    EXPECT_EQ(p.getPublicDSP(), nullptr);
    EXPECT_EQ(p.readAudioParamsForTimer(), nullptr); // nothing published yet

    p.prepareToPlay(48000.0, 256);
    const auto first = p.getPublicDSP();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->activeIsHighQuality());
    // The published record is what other threads read instead of the processor's own fields. It is
    // null before the first prepareToPlay(), so readers have to allow for that.
    const auto* published = p.readAudioParamsForTimer();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->mHostBlockSize, 256);
    EXPECT_EQ(published->mHostSampleRate, 48000.0);
    EXPECT_EQ(published->mInputChannels, 2);
    EXPECT_EQ(published->mOutputLayoutIndex, 1);
    // The meters are held weakly. They count as alive only while their owner exists, so a reader
    // has to check before using them.
    EXPECT_FALSE(published->mMeters.expired());
    ASSERT_NE(p.readAudioParamsForRender(), nullptr);

    p.prepareToPlay(48000.0, 256);
    // Comparing identities proves that nothing was built: a new manager with equal settings would
    // pass a comparison of the settings alone.
    EXPECT_EQ(p.getPublicDSP(), first) << "same configuration: reset, no rebuild";

    p.prepareToPlay(48000.0, 512);
    const auto second = p.getPublicDSP();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->hostConfig().blockSize, 512);
    p.prepareToPlay(44100.0, 512);
    EXPECT_NE(p.getPublicDSP(), second);
    EXPECT_EQ(p.readAudioParamsForTimer()->mHostSampleRate, 44100.0);

    // "HQ Mode" on builds the manager with high quality running; so does a host's 0.7, which the
    // switch snaps to on.
    p.getParameterByIndex(48)->setValue(1.0f);
    p.prepareToPlay(96000.0, 512);
    EXPECT_TRUE(p.getPublicDSP()->activeIsHighQuality());
    // The rate changes again so that a new manager is built. Preparing at 96000 once more would
    // keep the previous one, and the check would only see the engine that was already high
    // quality.
    p.getParameterByIndex(48)->setValue(0.7f);
    p.prepareToPlay(88200.0, 512);
    EXPECT_TRUE(p.getPublicDSP()->activeIsHighQuality());
}

// The parameter keeps the host's own number while the engine receives the plain value on the grid.
// A host that reads back something else than it wrote could take that for a new change.
TEST(Processor, OffGridHostValuesReadBackAsSetWhileTheEngineGetsTheGrid)
{
    Rig rig;
    auto& p = rig.processor;
    p.prepareToPlay(48000.0, 128);
    // Index, normalised value from the host, plain value expected in the engine. 0.257 of
    // parameter 18 arrives as 26. 1.3 and 7.0 are out of range: they are clamped to 1, so the
    // engine gets the maxima 10000 and 200.
    const std::tuple<int, float, float> cases[] = {{0, 0.506f, 1.0f}, {4, 0.3f, 1.0f}, {18, 0.257f, 26.0f},
                                                   {42, 1.3f, 10000.0f}, {16, 7.0f, 200.0f}};
    for (const auto& [index, normalised, plain] : cases)
        p.getParameterByIndex(index)->setValueNotifyingHost(normalised);
    p.processBlock(rig.block(128), rig.midi);
    ASSERT_FALSE(rig.log->calls.empty());
    for (const auto& [index, normalised, plain] : cases)
    {
        EXPECT_EQ(rig.log->calls.back().values[std::size_t(index)], plain) << index;
        // Off-grid values must come back unchanged, so 0.257 reads 0.257 and not 0.26. Only the
        // range limit applies: 1.3 and 7.0 read back as 1.
        EXPECT_EQ(p.getParameterByIndex(index)->getValue(), std::min(normalised, 1.0f)) << index;
    }
}

TEST(Processor, MappedChangesSplitTheBlockAtTheirOffsets)
{
    Rig rig;
    auto& p = rig.processor;
    constexpr int quantization = 3; // "A: Quantization", 0..100
    // The map is in place before prepareToPlay(), so the first block already knows controller 7.
    rig.mapSources({{{MidiMessageType::Controller, 7}, quantization}});
    p.prepareToPlay(48000.0, 512);

    ParameterListener listener;
    p.getParameterByIndex(quantization)->addListener(&listener);

    rig.midi.addEvent(plugin_test::controller(7, 64), 100);
    rig.midi.addEvent(plugin_test::controller(7, 0), 300);
    auto& buffer = rig.block(512);
    // Taken before the call, because processing overwrites the buffer.
    const float in0 = buffer.getSample(0, 0);
    p.processBlock(buffer, rig.midi);

    const auto& calls = rig.log->calls;
    // Two events cut the block into three parts: samples 0 to 99, 100 to 299 and 300 to 511. Their
    // lengths 100, 200 and 212 add up to the full 512. Fatal, as the parts are indexed below.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].frames, 100u);
    EXPECT_EQ(calls[1].frames, 200u);
    EXPECT_EQ(calls[2].frames, 212u);
    // A change counts from its own offset on: the part before the first event still has the
    // default of 100, and the last part has the 0 sent at sample 300.
    EXPECT_EQ(calls[0].values[quantization], 100.0f);
    EXPECT_EQ(calls[1].values[quantization], snappedFromController(quantization, 64));
    EXPECT_EQ(calls[2].values[quantization], 0.0f);
    // Each part's position is the block's plus its offset at the host tempo.
    EXPECT_DOUBLE_EQ(calls[0].ppq, 4.0);
    // 120 BPM is 2 beats a second, so 100 samples at 48 kHz add about 0.00417 beats to the host's
    // 4.0.
    EXPECT_DOUBLE_EQ(calls[1].ppq, 4.0 + 2.0 * 100.0 / 48000.0);
    EXPECT_DOUBLE_EQ(calls[2].ppq, 4.0 + 2.0 * 300.0 / 48000.0);
    EXPECT_DOUBLE_EQ(calls[2].seconds, 2.0 + 300.0 / 48000.0);
    EXPECT_EQ(calls[0].frameRate, 3);
    EXPECT_TRUE(calls[0].playing);
    // The whole block went through the engine.
    EXPECT_FLOAT_EQ(buffer.getSample(0, 0), in0 * 0.5f);
    // The last sample of the right channel belongs to the third part. Its input was 1.511, so
    // finding half of that shows the part was written back at the right offset.
    EXPECT_FLOAT_EQ(buffer.getSample(1, 511), (1.0f + 0.511f) * 0.5f);

    // The host learns about the change from the message thread: a gesture and the value.
    ASSERT_TRUE(MessageThread::instance().waitFor([&] { return listener.ends.load() == 1; }));
    // The block held two changes, yet the host sees one gesture with only the last value, 0. The
    // values in between matter to the engine but are not reported one by one.
    EXPECT_EQ(listener.begins.load(), 1);
    EXPECT_EQ(listener.lastValue.load(), 0.0f);
    // The listener lives on this stack frame and goes before the rig does, so the parameter must
    // let go of it first.
    p.getParameterByIndex(quantization)->removeListener(&listener);

    // A block without MIDI is one part.
    rig.log->calls.clear();
    rig.midi.clear();
    p.processBlock(rig.block(512), rig.midi);
    ASSERT_EQ(rig.log->calls.size(), 1u);
    EXPECT_EQ(rig.log->calls[0].frames, 512u);
}

TEST(Processor, BlocksLongerThanPreparedRunInPieces)
{
    Rig rig;
    auto& p = rig.processor;
    p.prepareToPlay(48000.0, 256);
    // Sample 600 lies beyond the prepared 256 and inside the third piece, so this block has to be
    // cut for both reasons at once.
    rig.midi.addEvent(plugin_test::controller(7, 10), 600);
    rig.mapSources({{{MidiMessageType::Controller, 7}, 3}});
    p.prepareToPlay(48000.0, 256); // same configuration: the map arrives with the next block
    auto& buffer = rig.block(1000);
    // A deep copy of the input, needed because the block is processed in place.
    juce::AudioBuffer<float> expected(buffer);
    p.processBlock(buffer, rig.midi);

    std::vector<uint32_t> frames;
    for (const auto& call : rig.log->calls)
        frames.push_back(call.frames);
    // The cuts fall at 256, 512, 600 and 768. The event splits the third piece into 88 and 168
    // samples, and the next cut stays on the multiple of 256 instead of being counted anew from
    // 600. No piece is longer than the prepared size.
    EXPECT_EQ(frames, (std::vector<uint32_t>{256, 256, 88, 168, 232}));
    EXPECT_EQ(rig.log->calls[3].values[3], snappedFromController(3, 10));
    // The fifth piece starts at sample 768, so its position is 4.0 + 0.032 beats. Offsets count
    // from the start of the host's block, not from the last event.
    EXPECT_DOUBLE_EQ(rig.log->calls[4].ppq, 4.0 + 2.0 * 768.0 / 48000.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_FLOAT_EQ(buffer.getSample(c, i), expected.getSample(c, i) * 0.5f) << c << " " << i;
}

TEST(Processor, HostTempoOnlyWhenUsable)
{
    struct Case
    {
        double bpm;
        bool followed;
    };
    // NaN, zero, negative and infinite tempos all count as no tempo. A plain "greater than zero"
    // test would let infinity through.
    const Case cases[] = {{97.5, true},
                          {std::numeric_limits<double>::quiet_NaN(), false},
                          {0.0, false},
                          {-120.0, false},
                          {std::numeric_limits<double>::infinity(), false}};
    for (const auto& c : cases)
    {
        // A new rig for each case, so a refused tempo is checked against what preparing gave and
        // not against the case before.
        Rig rig;
        auto& p = rig.processor;
        p.getParameterByIndex(WYNAudioProcessor::kTempoMode)->setValue(0.0f); // follow the host
        p.prepareToPlay(48000.0, 64);
        rig.head.mInfo.setBpm(c.bpm);
        rig.head.mInfo.setPpqPosition(8.0);
        p.processBlock(rig.block(64), rig.midi);
        ASSERT_EQ(rig.log->calls.size(), 1u);
        const auto& call = rig.log->calls[0];
        const float parameterTempo = p.getParameterByIndex(WYNAudioProcessor::kTempoBPM)->getSnappedValue();
        if (c.followed)
        {
            // The transport keeps the host's tempo in double precision. The parameter slot gets it
            // as a float, hence the cast in the last comparison.
            EXPECT_EQ(call.bpm, c.bpm);
            EXPECT_EQ(call.ppq, 8.0);
            EXPECT_EQ(call.values[WYNAudioProcessor::kTempoBPM], float(c.bpm));
        }
        else
        {
            // Neither tempo nor position is taken: the DSP keeps what preparing gave it.
            EXPECT_EQ(call.bpm, 120.0) << c.bpm;
            EXPECT_EQ(call.ppq, 0.0) << c.bpm;
            EXPECT_EQ(call.values[WYNAudioProcessor::kTempoBPM], parameterTempo) << c.bpm;
        }
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(std::isfinite(rig.buffer.getSample(0, i)));
    }
}

// Blocks in which no parameter is stored read only the values a block sets anew: the host's tempo
// stands in for Tempo BPM in every block it is usable, and the parameter's own value comes back
// in the first block it is not.
TEST(Processor, HostTempoReachesTheEngineInEveryBlockWithoutAStoredChange)
{
    // One rig runs the whole sequence, as the point here is what a block takes over from the one
    // before.
    Rig rig;
    auto& p = rig.processor;
    p.getParameterByIndex(WYNAudioProcessor::kTempoMode)->setValue(0.0f); // follow the host
    p.prepareToPlay(48000.0, 64);
    const float parameterTempo = p.getParameterByIndex(WYNAudioProcessor::kTempoBPM)->getSnappedValue();
    // The repeated 97.5 covers a block in which nothing differs from the last. 133 is a change,
    // NaN must fall back to the parameter, and 61 must take over again straight after that.
    const double tempos[] = {97.5, 97.5, 133.0, std::numeric_limits<double>::quiet_NaN(), 61.0};
    for (const double bpm : tempos)
    {
        rig.head.mInfo.setBpm(bpm);
        p.processBlock(rig.block(64), rig.midi);
    }
    ASSERT_EQ(rig.log->calls.size(), std::size(tempos));
    for (std::size_t b = 0; b < std::size(tempos); ++b)
    {
        // The fallback is the value read before any block ran, so it also proves that following
        // the host never writes its tempo into the parameter.
        const float expected = std::isfinite(tempos[b]) ? float(tempos[b]) : parameterTempo;
        EXPECT_EQ(rig.log->calls[b].values[WYNAudioProcessor::kTempoBPM], expected) << "block " << b;
    }
}

// Parameter 0 is the master switch. Bypass still runs the engine and sends it a 0 there, while the
// host's own setting stays at 1.
TEST(Processor, BypassedBlocksSendMasterOffWithoutTouchingTheParameter)
{
    Rig rig;
    auto& p = rig.processor;
    p.prepareToPlay(48000.0, 128);
    rig.midi.addEvent(plugin_test::controller(7, 127), 50);
    rig.mapSources({{{MidiMessageType::Controller, 7}, 3}});
    p.processBlockBypassed(rig.block(128), rig.midi);
    // The mapped event at sample 50 still splits the bypassed block, into 50 and 78 samples. Both
    // parts must carry the off value; overriding only the first would let the second sound.
    ASSERT_EQ(rig.log->calls.size(), 2u);
    for (const auto& call : rig.log->calls)
        EXPECT_EQ(call.values[0], 0.0f);
    EXPECT_EQ(p.getParameterByIndex(0)->getValue(), 1.0f);

    rig.log->calls.clear();
    rig.midi.clear();
    p.processBlock(rig.block(128), rig.midi);
    ASSERT_EQ(rig.log->calls.size(), 1u);
    // The first normal block afterwards sends the real value again, with nothing to restore by
    // hand.
    EXPECT_EQ(rig.log->calls[0].values[0], 1.0f);
}

TEST(Processor, MomentarySwitchPressedAndReleasedBetweenBlocksReachesTheDSPTwice)
{
    // The manager hands the values to the engine at its own pace; what matters here is what the
    // processor sends, so a momentary switch set and cleared between blocks must show as changed.
    Rig rig;
    auto& p = rig.processor;
    constexpr int killAll = 19;
    // The rest of the test means something only for a momentary parameter, so a change in the
    // table stops it here.
    ASSERT_EQ(parameterSpecs[killAll].mIsMomentary, 1);
    p.prepareToPlay(48000.0, 64);
    // One block runs first and its entry is dropped, so the entry examined below comes from the
    // block after the press.
    p.processBlock(rig.block(64), rig.midi);
    rig.log->calls.clear();
    p.getParameterByIndex(killAll)->setValue(1.0f);
    p.getParameterByIndex(killAll)->setValue(0.0f);
    p.processBlock(rig.block(64), rig.midi);
    ASSERT_EQ(rig.log->calls.size(), 1u);
    EXPECT_EQ(rig.log->calls[0].values[killAll], 0.0f);
    // The value is 0 both before and after, so comparing values would find no difference. The
    // changed flag is the only trace of the press that the engine gets.
    EXPECT_TRUE(rig.log->calls[0].changed[killAll]);
}

TEST(Processor, MonoToStereoPinsBothInputModes)
{
    Rig rig;
    auto& p = rig.processor;
    ParameterListener listener;
    // Parameters 33 and 34 are the two input modes. The listener sits on the first alone, so the
    // counts below are about that one.
    auto* modeA = p.getParameterByIndex(33);
    auto* modeB = p.getParameterByIndex(34);
    modeA->addListener(&listener);
    // setValue() does not notify listeners, so the count is still 0 when the layout changes. The
    // value must be away from 0 here, or pinning it to 0 would prove nothing.
    modeA->setValue(1.0f);
    ASSERT_NE(modeA->getSnappedValue(), 0.0f);

    ASSERT_TRUE(p.setBusesLayout(layout(Set::mono(), Set::stereo())));
    p.prepareToPlay(48000.0, 64);
    // Checked without waiting for the message thread: the pinning is reported before
    // prepareToPlay() returns.
    EXPECT_EQ(listener.values.load(), 1);
    for (auto* mode : {modeA, modeB})
    {
        EXPECT_EQ(mode->getSnappedValue(), 0.0f);
        // A pinned mode refuses values but stays visible, so the host's parameter list does not
        // change with the layout.
        EXPECT_FALSE(mode->acceptsValues());
        EXPECT_FALSE(mode->isHidden());
        mode->setValue(1.0f);
        EXPECT_EQ(mode->getSnappedValue(), 0.0f) << "a pinned mode ignores values";
    }
    EXPECT_EQ(p.getPublicDSP()->hostConfig().inputChannelTypes, std::vector<int32_t>{3}); // centre
    auto& buffer = rig.block(64);
    p.processBlock(buffer, rig.midi);
    ASSERT_EQ(rig.log->calls.size(), 1u);
    EXPECT_EQ(rig.log->calls[0].values[33], 0.0f);
    EXPECT_EQ(rig.log->calls[0].values[34], 0.0f);
    // The host that set the refused value is told the pinned one, from the message thread.
    ASSERT_TRUE(MessageThread::instance().waitFor([&] { return listener.values.load() == 2; }));
    EXPECT_EQ(listener.lastValue.load(), 0.0f);

    // Stereo in again releases both to their defaults and tells the listeners.
    ASSERT_TRUE(p.setBusesLayout(layout(Set::stereo(), Set::stereo())));
    p.prepareToPlay(48000.0, 64);
    // The third notification, again made before prepareToPlay() returns. The first was the pinning
    // and the second the answer to the refused value.
    EXPECT_EQ(listener.values.load(), 3);
    for (auto* mode : {modeA, modeB})
    {
        EXPECT_TRUE(mode->acceptsValues());
        // Release goes to the defaults, not back to the 1.0 that was set before the input became
        // mono.
        EXPECT_EQ(mode->getValue(), mode->getDefaultValue());
    }
    modeA->setValue(1.0f);
    EXPECT_NE(modeA->getSnappedValue(), 0.0f);
    EXPECT_EQ(p.getPublicDSP()->hostConfig().inputChannelTypes, (std::vector<int32_t>{1, 2}));
    modeA->removeListener(&listener);
}

TEST(Processor, MidiClassification)
{
    using M = MidiMessageType;
    struct Case
    {
        std::vector<juce::uint8> bytes;
        M type;
        int number;
        float value;
        bool noteOn, noteMessage;
    };
    // The upper half of the first byte decides the type and the lower half, the channel, is
    // ignored. Pitch bend is 14 bits with the low byte first: 0, 64 is 64 * 128 = 8192. Key
    // pressure counts as a note source with mNoteMessage false, and a note-on at velocity 0 as a
    // note-off.
    const Case cases[] = {
        {{0xB3, 7, 64}, M::Controller, 7, 64.0f / 127.0f, false, false},
        {{0xE0, 127, 127}, M::PitchBend, -1, 1.0f, false, false},
        {{0xE5, 0, 64}, M::PitchBend, -1, 8192.0f / 16383.0f, false, false},
        {{0x90, 60, 100}, M::Note, 60, 100.0f / 127.0f, true, true},
        {{0x90, 60, 0}, M::Note, 60, 0.0f, false, true},
        {{0x80, 60, 64}, M::Note, 60, 64.0f / 127.0f, false, true},
        {{0xA2, 61, 30}, M::Note, 61, 30.0f / 127.0f, false, false},
        {{0xC0, 5}, M::Other, 0, 0.0f, false, false},
        {{0xD0, 90}, M::Other, 0, 0.0f, false, false},
    };
    for (const auto& c : cases)
    {
        const auto e = WYNAudioProcessor::classifyMidi(c.bytes.data(), int(c.bytes.size()), 10, 512);
        EXPECT_EQ(e.mType, c.type);
        EXPECT_EQ(e.mNumber, c.number);
        EXPECT_FLOAT_EQ(e.mValue, c.value);
        EXPECT_EQ(e.mNoteOn, c.noteOn);
        EXPECT_EQ(e.mNoteMessage, c.noteMessage);
        EXPECT_EQ(e.mSampleOffset, 10);
    }
    const juce::uint8 cc[]{0xB0, 1, 1};
    // Offsets are clamped into the block instead of being dropped: 900 in a block of 512 becomes
    // 511, -5 becomes 0, and in a block of one sample only 0 is left.
    EXPECT_EQ(WYNAudioProcessor::classifyMidi(cc, 3, 900, 512).mSampleOffset, 511);
    EXPECT_EQ(WYNAudioProcessor::classifyMidi(cc, 3, -5, 512).mSampleOffset, 0);
    EXPECT_EQ(WYNAudioProcessor::classifyMidi(cc, 3, 7, 1).mSampleOffset, 0);
}

TEST(Processor, NotesOnSwitchesAndSteppedParameters)
{
    Rig rig;
    auto& p = rig.processor;
    constexpr int aOn = 1;      // "A: On/Off", two steps
    constexpr int pingPong = 4; // "Ping Pong", 0..2
    rig.mapSources({{{MidiMessageType::Note, 60}, aOn}, {{MidiMessageType::Note, 62}, pingPong}});
    p.prepareToPlay(48000.0, 64);
    struct Case
    {
        juce::MidiMessage message;
        int index;
        float before, after;
    };
    // The order matters: the cases run on one processor, and each "before" is what the previous
    // case for that parameter left. Velocity 90 turns the switch fully on, not to 90 / 127. The
    // note-off returns Ping Pong to 0 although its release velocity is 64.
    const Case cases[] = {
        {juce::MidiMessage::noteOn(1, 60, juce::uint8(0)), aOn, 1.0f, 0.0f},    // velocity 0 is a note-off
        {juce::MidiMessage::noteOn(1, 60, juce::uint8(90)), aOn, 0.0f, 1.0f},
        {juce::MidiMessage::aftertouchChange(1, 60, 0), aOn, 1.0f, 1.0f},       // aftertouch leaves a switch
        {juce::MidiMessage::noteOn(1, 62, juce::uint8(127)), pingPong, 0.0f, 2.0f},
        {juce::MidiMessage::noteOff(1, 62, juce::uint8(64)), pingPong, 2.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(p.getParameterByIndex(c.index)->getSnappedValue(), c.before);
        rig.midi.clear();
        rig.midi.addEvent(c.message, 3);
        p.processBlock(rig.block(64), rig.midi);
        EXPECT_EQ(p.getParameterByIndex(c.index)->getSnappedValue(), c.after) << c.message.getDescription();
    }
}

TEST(Processor, MidiLearn)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> events;
        bool armed;
        int target;
        MidiMap learnt;
    };
    const auto pc = juce::MidiMessage::programChange(1, 3);
    // A single block is enough to learn from, and only its last event counts. That is why a
    // program change after a controller teaches nothing: the controller is not used in its place.
    // Target 48 is refused, and -1 means no target is chosen.
    const Case cases[] = {
        {"controller", {plugin_test::controller(20, 64)}, true, 3, {{{MidiMessageType::Controller, 20}, 3}}},
        {"pitch bend", {juce::MidiMessage::pitchWheel(2, 16383)}, true, 3, {{{MidiMessageType::PitchBend, -1}, 3}}},
        {"last event wins", {plugin_test::controller(20, 1), juce::MidiMessage::noteOn(1, 40, 0.5f)}, true, 3,
         {{{MidiMessageType::Note, 40}, 3}}},
        {"HQ Mode cannot be learnt", {plugin_test::controller(20, 64)}, true, 48, {}},
        {"program change last", {plugin_test::controller(20, 64), pc}, true, 3, {}},
        {"no target", {plugin_test::controller(20, 64)}, true, -1, {}},
        {"not armed", {plugin_test::controller(20, 64)}, false, 3, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto& p = rig.processor;
        // Counts the map-changed signal, which is sent from the message thread while this thread
        // polls, hence the atomic.
        struct Counter : WYNSignals::Trackable
        {
            void onChanged() { ++count; }
            std::atomic<int> count{0};
        } counter;
        p.mMidiMapChanged.connect(&counter, &Counter::onChanged);
        p.prepareToPlay(48000.0, 128);
        p.setMidiLearn(c.armed, c.target);
        // Offsets grow by ten from 20, so the events keep the order of the list. For the "last
        // event wins" case that order is the whole point.
        int offset = 10;
        for (const auto& e : c.events)
            rig.midi.addEvent(e, offset += 10);
        // A starting value that none of the learnable events would produce, so any effect of the
        // event is visible as a difference.
        p.getParameterByIndex(3)->setValue(0.25f);
        const float before = p.getParameterByIndex(3)->getValue();
        p.processBlock(rig.block(128), rig.midi);

        if (c.learnt.empty())
        {
            EXPECT_EQ(p.getParameterByIndex(3)->getValue(), before);
            // An empty job used as a barrier: messages run in the order they were posted, so one
            // sent by the block would have been handled before this returns. Only then does a
            // count of 0 mean that no signal was sent.
            MessageThread::instance().run([] {});
            EXPECT_EQ(counter.count.load(), 0);
            continue;
        }
        // The teaching event drives the parameter in the same block.
        EXPECT_NE(p.getParameterByIndex(3)->getValue(), before);
        ASSERT_TRUE(MessageThread::instance().waitFor([&] { return counter.count.load() == 1; }));
        MidiMap stored;
        // The map is copied out on the message thread and under the state lock, and compared after
        // both are released.
        MessageThread::instance().run([&] {
            auto lock = p.lockState();
            stored = p.pluginState().getMidiMap();
        });
        EXPECT_EQ(stored, c.learnt);

        // Learn stays armed; the learnt source now drives the parameter without learning again.
        rig.midi.clear();
        rig.midi.addEvent(c.events.back(), 5);
        p.getParameterByIndex(3)->setValue(0.25f);
        p.processBlock(rig.block(128), rig.midi);
        EXPECT_NE(p.getParameterByIndex(3)->getValue(), 0.25f);
    }
}

TEST(Processor, StateRestoresValuesAndTheMidiMapReachesTheAudioThread)
{
    // Declared outside the scope so that it outlives the source processor: the restore has nothing
    // to work from but these bytes.
    juce::MemoryBlock blob;
    {
        Rig source;
        source.processor.getParameterByIndex(3)->setValue(0.3f);
        source.mapSources({{{MidiMessageType::Controller, 11}, 5}});
        source.processor.getStateInformation(blob);
    }
    Rig rig;
    auto& p = rig.processor;
    // Prepared before the state arrives, so the restored map has to reach processing that is
    // already set up, by the very next block.
    p.prepareToPlay(48000.0, 64);
    p.setStateInformation(blob.getData(), int(blob.getSize()));
    // The blob holds the value on the grid, so the expectation takes 0.3 to plain units, snaps it
    // and converts it back.
    EXPECT_FLOAT_EQ(p.getParameterByIndex(3)->getValue(),
                    plainToNormalised(3, snapPlainValue(3, normalisedToPlain(3, 0.3f))));

    rig.midi.addEvent(plugin_test::controller(11, 127), 0);
    p.processBlock(rig.block(64), rig.midi);
    // Controller value 127 is exactly 1.0, the top of the range. It gets there only if the
    // source's map came with the blob, since this rig never had one set.
    EXPECT_EQ(p.getParameterByIndex(5)->getSnappedValue(), parameterMaximum(5));

    // A blob that is not ours changes nothing.
    const char junk[] = "not a state";
    p.getParameterByIndex(3)->setValue(0.9f);
    p.setStateInformation(junk, int(sizeof(junk)));
    EXPECT_FLOAT_EQ(p.getParameterByIndex(3)->getValue(), 0.9f);
}

TEST(Processor, ResetSendsTheValuesAndResetsTheEngine)
{
    Rig rig;
    auto& p = rig.processor;
    p.reset(); // before preparing: nothing to reset
    p.prepareToPlay(48000.0, 64);
    p.processBlock(rig.block(64), rig.midi);
    // The recording engine derives from the test engine, so the cast reaches its reset counter and
    // slots. It must come after prepareToPlay(), as there is no engine before.
    auto* engine = dynamic_cast<qzv_test::TestEngine*>(p.getPublicDSP()->activeDSP());
    ASSERT_NE(engine, nullptr);
    const int resets = engine->mOnResets;
    p.getParameterByIndex(3)->setValue(0.0f);
    p.reset();
    // Asks for at least one more reset and not for an exact number, leaving the manager free in
    // how it does it.
    EXPECT_GT(engine->mOnResets, resets);
    // Read straight from the slot with no block in between, so reset() itself has to deliver the
    // value.
    EXPECT_EQ(engine->slot(3).value, 0.0f);
}

TEST(Processor, LoadMeasurementWhenEnabled)
{
    Rig rig;
    auto& p = rig.processor;
    p.prepareToPlay(48000.0, 64);
    auto usage = p.getDSPUsage();
    p.processBlock(rig.block(64), rig.midi);
    // Measuring is off by default: a block leaves the count at 0 and the mean at -1, the mark for
    // "no statistics yet".
    EXPECT_EQ(usage->mCount.load(), 0u);
    EXPECT_EQ(usage->mMean.load(), -1.0f);
    usage->mEnabled = true;
    for (int i = 0; i < 5; ++i)
        p.processBlock(rig.block(64), rig.midi);
    EXPECT_EQ(usage->mCount.load(), 5u);
    EXPECT_GE(usage->mMean.load(), 0.0f);
    EXPECT_GE(usage->mNewSumSquares.load(), 0.0);
    // The display restarts the statistics by writing -1.
    usage->mMean = -1.0f;
    p.processBlock(rig.block(64), rig.midi);
    // The count starts again at 1 instead of going on to 6. The first measurement is its own mean,
    // so the sum of squared deviations starts at 0.
    EXPECT_EQ(usage->mCount.load(), 1u);
    EXPECT_EQ(usage->mOldSumSquares.load(), 0.0);
}

TEST(Processor, WithoutAnEngineBlocksPassThrough)
{
    const auto pOwned = plugin_test::makeProcessor(QZVPublicDSP::EngineFactory{});
    WYNAudioProcessor& p = *pOwned;
    p.prepareToPlay(48000.0, 64);
    EXPECT_EQ(p.getPublicDSP(), nullptr);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    // One marked sample in a silent buffer, placed off the first channel and the first position.
    // The block must come back with it neither cleared nor scaled.
    buffer.setSample(1, 7, 0.25f);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getSample(1, 7), 0.25f);
}

TEST(Processor, DestroyedWithJobsPendingRunsNoneOfThem)
{
    // Jobs left for the message thread refer to the processor: none may run once it is gone (the
    // address sanitizer build would see it). The message thread is held busy meanwhile.
    for (int round = 0; round < 20; ++round)
    {
        std::atomic<bool> release{false};
        std::atomic<bool> busy{false};
        // Occupies the message thread until release is set, so whatever the processor posts below
        // stays queued. The lambda refers to this round's two flags, which must therefore outlive
        // it.
        juce::MessageManager::callAsync([&release, &busy] {
            busy = true;
            while (!release)
                std::this_thread::yield();
            busy = false;
        });
        // Waits until the blocking job has really started. Otherwise the processor's jobs could
        // get in before it.
        while (!busy)
            std::this_thread::yield();
        {
            // Made and destroyed on this thread, as the LV2 wrapper does on the host's thread.
            WYNAudioProcessor processor(plugin_test::recordingFactory(std::make_shared<EngineLog>()));
            {
                auto lock = processor.lockState();
                processor.pluginState().setMidiMap({{{MidiMessageType::Controller, 7}, 3}});
            }
            processor.midiMapUpdated();
            processor.prepareToPlay(48000.0, 64);
            // Controller 7 is mapped already and controller 9 is new, so with learning armed the
            // block gives cause for both a host notification and a map change.
            processor.setMidiLearn(true, 4);
            juce::MidiBuffer midi;
            midi.addEvent(plugin_test::controller(7, 5), 0);
            midi.addEvent(plugin_test::controller(9, 5), 1);
            juce::AudioBuffer<float> buffer(2, 64);
            buffer.clear();
            processor.processBlock(buffer, midi);
        }
        // Destroyed without waiting for the message thread, which was busy all along.
        EXPECT_TRUE(busy.load());
        // Set only after the processor is gone. A destructor that waited for the message thread
        // would hang above, because nothing else lets that thread continue.
        release = true;
        // Has two jobs: it lets any leftover messages run while the mistake would still show, and
        // it returns only after the blocking lambda has ended, so the flags it refers to can go.
        MessageThread::instance().run([] {});
    }
}

// A processor destroyed off the message thread (as the LV2 wrapper does) while the message thread
// is running one of its jobs: the destruction waits for that job, and no job runs afterwards.
TEST(Processor, DestroyedOffTheMessageThreadWaitsForAJobInFlight)
{
    // Used by three threads: the message thread runs changed(), the test's thread releases it, and
    // the destroying thread reads the count.
    struct Blocker : WYNSignals::Trackable
    {
        void changed()
        {
            ++calls;
            entered = true;
            while (!release)
                std::this_thread::yield();
        }
        std::atomic<int> calls{0};
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
    } blocker;

    // A plain pointer, since ProcessorPtr would post the deletion to the message thread and wait
    // for it. That thread is held inside changed(), so the wait would never end.
    auto* processor = new WYNAudioProcessor(plugin_test::recordingFactory(std::make_shared<EngineLog>()));
    processor->mMidiMapChanged.connect(&blocker, &Blocker::changed);
    processor->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // Two learnt maps: the first job blocks on the message thread, the second waits behind it.
    for (const int target : {4, 5})
    {
        processor->setMidiLearn(true, target);
        midi.clear();
        // The targets 4 and 5 get controllers 24 and 25. The second must be a new source, as one
        // that is already mapped would not be learnt again.
        midi.addEvent(plugin_test::controller(20 + target, 5), 0);
        processor->processBlock(buffer, midi);
    }
    // The deadline only keeps a failure from hanging the test. Normally the loop ends as soon as
    // the first job has entered changed().
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!blocker.entered && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE(blocker.entered.load());

    std::atomic<bool> destroyed{false};
    std::atomic<int> callsWhenDestroyed{-1};
    std::thread host([&] {
        delete processor;
        // Read directly after the deletion returns and before the flag is set, so it records how
        // many jobs had started by the time the processor was gone.
        callsWhenDestroyed = blocker.calls.load();
        destroyed = true;
    });
    // Still waiting a while later: nothing to wait for, as nothing may happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(destroyed.load()) << "destroyed while its job was still running";
    // Stays true from here on, so if the second job still runs it passes straight through.
    blocker.release = true;
    host.join();
    EXPECT_TRUE(destroyed.load());
    // The delivery in flight may finish its queue; nothing runs once the processor is gone.
    MessageThread::instance().run([] {});
    // The first job had certainly started. Whether the second ran before the destruction finished
    // is open, so only the lower bound is fixed; what matters is that the count no longer grows.
    EXPECT_GE(callsWhenDestroyed.load(), 1);
    EXPECT_EQ(blocker.calls.load(), callsWhenDestroyed.load());
}

TEST(Processor, CreatePluginFilterMakesAProcessor)
{
    // The entry point returns a bare pointer that the caller owns, as JUCE's format wrappers
    // expect, so it goes straight into a unique_ptr.
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    ASSERT_NE(dynamic_cast<WYNAudioProcessor*>(p.get()), nullptr);
    EXPECT_EQ(p->getName(), "KL52");
}

} // namespace
