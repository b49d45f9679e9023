// The VST3 entry point: JUCE's plug-in factory, with its audio component held in a thin wrapper
// that checks two things a host hands over before JUCE's wrapper sees them:
//
// - a component state (setState) whose trailing host-private part ("JUCEPrivateData" and the
//   64-bit length before it) does not fit in the state: JUCE's wrapper trusts that length and reads
//   before the start of the state. Such a part is left out (the plug-in's own state before it still
//   loads, checked by its own reader) and the plug-in says so on its error output;
// - blocks longer than the host prepared for (setupProcessing's maximum): JUCE's wrapper copies
//   them into scratch buffers of the prepared size. They are processed as consecutive blocks of at
//   most that size, with their events and parameter changes at the same samples.
//
// The build renames JUCE's GetPluginFactory (plugin/CMakeLists.txt); this one hands out a factory
// that forwards everything to JUCE's and wraps the instances of the audio component. Every
// interface but IComponent and IAudioProcessor (the connection to the controller, unit and context
// requirements) is JUCE's object itself.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API qzv_juce_GetPluginFactory();

namespace
{

using namespace Steinberg;

// The SDK's interfaces have no virtual destructors: an object is deleted by its own release, never
// through an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

constexpr char kPrivateMarker[] = "JUCEPrivateData";
constexpr std::size_t kMarkerBytes = sizeof(kPrivateMarker) - 1;
// The trailer JUCE writes after the plug-in's own state: a zero 64-bit word, the private part, its
// 64-bit length and the marker.
constexpr std::size_t kTrailerBytes = sizeof(uint64_t) + kMarkerBytes;
// JUCE reads no state larger than this from a stream that tells its size; neither do we.
constexpr int64_t kLargestState = int64_t(100) * 1024 * 1024;

bool sameIid(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// The state bytes JUCE's wrapper may be given: the state as it is, or without every trailing
// private part whose length does not fit in what precedes it. Returns the parts left out.
int trimDamagedPrivateParts(const std::vector<char>& state, std::size_t& size)
{
    int damaged = 0;
    while (size >= kTrailerBytes && std::memcmp(state.data() + size - kMarkerBytes, kPrivateMarker, kMarkerBytes) == 0)
    {
        uint64_t length = 0;
        std::memcpy(&length, state.data() + size - kTrailerBytes, sizeof length);
        // Before the length: the private part and the zero word in front of it.
        const std::size_t before = size - kTrailerBytes;
        if (length <= before && before - length >= sizeof(uint64_t))
            return damaged;
        std::fprintf(stderr,
                     "KL52: the host's saved state ends in a damaged private part (it gives its length as %" PRIu64
                     " bytes, %zu are there); that part is ignored, the rest of the state is loaded\n",
                     length, before);
        size = before;
        ++damaged;
    }
    return damaged;
}

// A read-only stream over bytes held in memory, for the checked state.
class MemoryReadStream final : public IBStream, public ISizeableStream
{
public:
    MemoryReadStream(const char* data, std::size_t size) : mData(data), mSize(int64(size)) {}
    virtual ~MemoryReadStream() = default;

    tresult PLUGIN_API queryInterface(const TUID wantedIid, void** obj) override
    {
        if (sameIid(wantedIid, FUnknown::iid) || sameIid(wantedIid, IBStream::iid))
            *obj = static_cast<IBStream*>(this);
        else if (sameIid(wantedIid, ISizeableStream::iid))
            *obj = static_cast<ISizeableStream*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    // Lives on the stack of setState: counted, never deleted by a release.
    uint32 PLUGIN_API addRef() override { return ++mRefs; }
    uint32 PLUGIN_API release() override { return --mRefs; }

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const int64 n = std::clamp<int64>(numBytes, 0, mSize - mPosition);
        if (n > 0)
            std::memcpy(buffer, mData + mPosition, std::size_t(n));
        mPosition += n;
        if (numBytesRead != nullptr)
            *numBytesRead = int32(n);
        return kResultTrue;
    }
    tresult PLUGIN_API write(void*, int32, int32* numBytesWritten) override
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? mPosition : mSize;
        const int64 target = base + pos;
        if (mode < kIBSeekSet || mode > kIBSeekEnd || target < 0 || target > mSize)
            return kInvalidArgument;
        mPosition = target;
        if (result != nullptr)
            *result = mPosition;
        return kResultTrue;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = mPosition;
        return kResultTrue;
    }
    tresult PLUGIN_API getStreamSize(int64& size) override
    {
        size = mSize;
        return kResultTrue;
    }
    tresult PLUGIN_API setStreamSize(int64) override { return kResultFalse; }

private:
    const char* mData;
    int64 mSize;
    int64 mPosition = 0;
    std::atomic<uint32> mRefs{1};
};

// Which of a block's offsets belong to one slice, and where they fall in it. The first slice also
// takes offsets before the block and the last those after it, so a host's stray offset is neither
// lost nor delivered twice.
struct SliceWindow
{
    int32 start = 0, end = 0;
    bool first = true, last = true;

    bool contains(int32 offset) const { return (offset >= start || first) && (offset < end || last); }
    int32 local(int32 offset) const { return std::clamp(offset - start, 0, end - start - 1); }
};

// The events of one slice of a block, [start, end), at offsets within the slice. Events before the
// block belong to its first slice, events after it to its last.
class SliceEvents final : public Vst::IEventList
{
public:
    virtual ~SliceEvents() = default;
    void set(Vst::IEventList* events, const SliceWindow& window)
    {
        mEvents = events;
        mWindow = window;
    }

    tresult PLUGIN_API queryInterface(const TUID wantedIid, void** obj) override
    {
        if (sameIid(wantedIid, FUnknown::iid) || sameIid(wantedIid, Vst::IEventList::iid))
        {
            *obj = static_cast<Vst::IEventList*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getEventCount() override
    {
        int32 count = 0;
        const int32 all = mEvents->getEventCount();
        Vst::Event e{};
        for (int32 i = 0; i < all; ++i)
            if (mEvents->getEvent(i, e) == kResultOk && mWindow.contains(e.sampleOffset))
                ++count;
        return count;
    }
    tresult PLUGIN_API getEvent(int32 index, Vst::Event& e) override
    {
        const int32 all = mEvents->getEventCount();
        for (int32 i = 0; i < all; ++i)
            if (mEvents->getEvent(i, e) == kResultOk && mWindow.contains(e.sampleOffset) && index-- == 0)
            {
                e.sampleOffset = mWindow.local(e.sampleOffset);
                return kResultOk;
            }
        return kResultFalse;
    }
    tresult PLUGIN_API addEvent(Vst::Event&) override { return kResultFalse; }

private:
    Vst::IEventList* mEvents = nullptr;
    SliceWindow mWindow;
};

// One parameter's changes within a slice, at offsets within the slice.
class SliceQueue final : public Vst::IParamValueQueue
{
public:
    virtual ~SliceQueue() = default;
    void set(Vst::IParamValueQueue* queue, const SliceWindow& window)
    {
        mQueue = queue;
        mWindow = window;
    }

    tresult PLUGIN_API queryInterface(const TUID wantedIid, void** obj) override
    {
        if (sameIid(wantedIid, FUnknown::iid) || sameIid(wantedIid, Vst::IParamValueQueue::iid))
        {
            *obj = static_cast<Vst::IParamValueQueue*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return mQueue->getParameterId(); }
    int32 PLUGIN_API getPointCount() override
    {
        int32 count = 0;
        const int32 all = mQueue->getPointCount();
        for (int32 i = 0; i < all; ++i)
        {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;
            if (mQueue->getPoint(i, offset, value) == kResultTrue && mWindow.contains(offset))
                ++count;
        }
        return count;
    }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        const int32 all = mQueue->getPointCount();
        for (int32 i = 0; i < all; ++i)
        {
            int32 offset = 0;
            if (mQueue->getPoint(i, offset, value) == kResultTrue && mWindow.contains(offset) && index-- == 0)
            {
                sampleOffset = mWindow.local(offset);
                return kResultTrue;
            }
        }
        return kResultFalse;
    }
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::IParamValueQueue* mQueue = nullptr;
    SliceWindow mWindow;
};

// The parameter changes of one slice. JUCE's wrapper takes the queues one after the other and is
// done with each before it asks for the next, so a small ring of queue views serves every index.
class SliceChanges final : public Vst::IParameterChanges
{
public:
    virtual ~SliceChanges() = default;
    void set(Vst::IParameterChanges* changes, const SliceWindow& window)
    {
        mChanges = changes;
        mWindow = window;
    }

    tresult PLUGIN_API queryInterface(const TUID wantedIid, void** obj) override
    {
        if (sameIid(wantedIid, FUnknown::iid) || sameIid(wantedIid, Vst::IParameterChanges::iid))
        {
            *obj = static_cast<Vst::IParameterChanges*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return mChanges->getParameterCount(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        Vst::IParamValueQueue* queue = mChanges->getParameterData(index);
        if (queue == nullptr)
            return nullptr;
        SliceQueue& view = mViews[mNext++ % mViews.size()];
        view.set(queue, mWindow);
        return &view;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32& index) override
    {
        index = -1;
        return nullptr;
    }

private:
    Vst::IParameterChanges* mChanges = nullptr;
    SliceWindow mWindow;
    std::array<SliceQueue, 8> mViews;
    std::size_t mNext = 0;
};

// JUCE's audio component with the checks above; everything else goes to it unchanged.
class CheckedComponent final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    CheckedComponent(Vst::IComponent* component, Vst::IAudioProcessor* processor)
        : mComponent(component), mProcessor(processor)
    {
    }
    virtual ~CheckedComponent()
    {
        mProcessor->release();
        mComponent->release();
    }

    // FUnknown, for both interfaces.
    tresult PLUGIN_API queryInterface(const TUID wantedIid, void** obj) override
    {
        if (sameIid(wantedIid, FUnknown::iid) || sameIid(wantedIid, IPluginBase::iid) || sameIid(wantedIid, Vst::IComponent::iid))
            *obj = static_cast<Vst::IComponent*>(this);
        else if (sameIid(wantedIid, Vst::IAudioProcessor::iid))
            *obj = static_cast<Vst::IAudioProcessor*>(this);
        else
            return mComponent->queryInterface(wantedIid, obj);
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++mRefs; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override { return mComponent->initialize(context); }
    tresult PLUGIN_API terminate() override { return mComponent->terminate(); }

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override { return mComponent->getControllerClassId(classId); }
    tresult PLUGIN_API setIoMode(Vst::IoMode mode) override { return mComponent->setIoMode(mode); }
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override
    {
        return mComponent->getBusCount(type, dir);
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return mComponent->getBusInfo(type, dir, index, bus);
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo) override
    {
        return mComponent->getRoutingInfo(inInfo, outInfo);
    }
    tresult PLUGIN_API activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return mComponent->activateBus(type, dir, index, state);
    }
    tresult PLUGIN_API setActive(TBool state) override { return mComponent->setActive(state); }
    tresult PLUGIN_API getState(IBStream* state) override { return mComponent->getState(state); }

    tresult PLUGIN_API setState(IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        // The whole state, read as JUCE's wrapper reads it (to the end of the stream).
        std::vector<char> bytes;
        if (state->seek(0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
            return mComponent->setState(state);
        std::array<char, 4096> chunk{};
        for (;;)
        {
            int32 got = 0;
            const tresult status = state->read(chunk.data(), int32(chunk.size()), &got);
            if (got <= 0)
                break;
            got = std::min(got, int32(chunk.size()));
            if (int64_t(bytes.size()) + got > kLargestState)
                return kResultFalse;
            bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
            if (status != kResultTrue && status != kResultOk)
                break;
        }
        std::size_t size = bytes.size();
        trimDamagedPrivateParts(bytes, size);
        MemoryReadStream checked(bytes.data(), size);
        return mComponent->setState(&checked);
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs,
                                          int32 numOuts) override
    {
        return mProcessor->setBusArrangements(inputs, numIns, outputs, numOuts);
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
    {
        return mProcessor->getBusArrangement(dir, index, arr);
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override { return mProcessor->canProcessSampleSize(size); }
    uint32 PLUGIN_API getLatencySamples() override { return mProcessor->getLatencySamples(); }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override
    {
        const tresult result = mProcessor->setupProcessing(setup);
        if (result == kResultOk || result == kResultTrue)
        {
            mLongestBlock.store(setup.maxSamplesPerBlock, std::memory_order_relaxed);
            mSampleRate.store(setup.sampleRate, std::memory_order_relaxed);
        }
        return result;
    }
    tresult PLUGIN_API setProcessing(TBool state) override { return mProcessor->setProcessing(state); }
    uint32 PLUGIN_API getTailSamples() override { return mProcessor->getTailSamples(); }

    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        const int32 longest = mLongestBlock.load(std::memory_order_relaxed);
        if (longest <= 0 || data.numSamples <= longest)
            return mProcessor->process(data);
        return processInSlices(data, longest);
    }

private:
    // Room for the slices' bus descriptions, set up once: the plug-in has one stereo bus each way.
    static constexpr int32 kMostBuses = 4;
    static constexpr int32 kMostChannels = 8;

    tresult processInSlices(Vst::ProcessData& data, int32 longest)
    {
        if (data.numInputs > kMostBuses || data.numOutputs > kMostBuses || data.numInputs < 0 || data.numOutputs < 0)
            return kResultFalse;
        for (int32 b = 0; b < data.numInputs; ++b)
            if (data.inputs == nullptr || data.inputs[b].numChannels > kMostChannels || data.inputs[b].numChannels < 0)
                return kResultFalse;
        for (int32 b = 0; b < data.numOutputs; ++b)
            if (data.outputs == nullptr || data.outputs[b].numChannels > kMostChannels || data.outputs[b].numChannels < 0)
                return kResultFalse;

        const bool doubles = data.symbolicSampleSize == Vst::kSample64;
        const double rate = mSampleRate.load(std::memory_order_relaxed);
        Vst::ProcessData slice = data;
        Vst::ProcessContext context{};
        tresult result = kResultOk;
        // An output channel is silent when it was silent in every slice.
        std::array<uint64, kMostBuses> silent{};
        silent.fill(~uint64(0));
        for (int32 start = 0; start < data.numSamples; start += longest)
        {
            const int32 n = std::min(longest, data.numSamples - start);
            const bool first = start == 0;
            const bool last = start + n == data.numSamples;
            slice.numSamples = n;
            slice.inputs = sliceBuses(data.inputs, data.numInputs, mInputs, mInputChannels, start, doubles);
            slice.outputs = sliceBuses(data.outputs, data.numOutputs, mOutputs, mOutputChannels, start, doubles);
            if (data.inputEvents != nullptr)
            {
                mEvents.set(data.inputEvents, {start, start + n, first, last});
                slice.inputEvents = &mEvents;
            }
            if (data.inputParameterChanges != nullptr)
            {
                mChanges.set(data.inputParameterChanges, {start, start + n, first, last});
                slice.inputParameterChanges = &mChanges;
            }
            if (data.processContext != nullptr)
            {
                context = *data.processContext;
                advance(context, start, rate);
                slice.processContext = &context;
            }
            const tresult r = mProcessor->process(slice);
            if (r != kResultOk && r != kResultTrue)
                result = r;
            for (int32 b = 0; b < data.numOutputs; ++b)
                silent[std::size_t(b)] &= mOutputs[std::size_t(b)].silenceFlags;
        }
        for (int32 b = 0; b < data.numOutputs; ++b)
            data.outputs[b].silenceFlags = silent[std::size_t(b)];
        return result;
    }

    Vst::AudioBusBuffers* sliceBuses(Vst::AudioBusBuffers* buses, int32 count,
                                     std::array<Vst::AudioBusBuffers, kMostBuses>& slices,
                                     std::array<std::array<void*, kMostChannels>, kMostBuses>& channels, int32 start,
                                     bool doubles)
    {
        if (buses == nullptr)
            return nullptr;
        for (int32 b = 0; b < count; ++b)
        {
            slices[std::size_t(b)] = buses[b];
            void** source = doubles ? reinterpret_cast<void**>(buses[b].channelBuffers64)
                                    : reinterpret_cast<void**>(buses[b].channelBuffers32);
            if (source == nullptr)
                continue;
            auto& pointers = channels[std::size_t(b)];
            for (int32 c = 0; c < buses[b].numChannels; ++c)
            {
                if (source[c] == nullptr)
                    pointers[std::size_t(c)] = nullptr;
                else if (doubles)
                    pointers[std::size_t(c)] = static_cast<double*>(source[c]) + start;
                else
                    pointers[std::size_t(c)] = static_cast<float*>(source[c]) + start;
            }
            if (doubles)
                slices[std::size_t(b)].channelBuffers64 = reinterpret_cast<Vst::Sample64**>(pointers.data());
            else
                slices[std::size_t(b)].channelBuffers32 = reinterpret_cast<Vst::Sample32**>(pointers.data());
        }
        return slices.data();
    }

    // The context of the sample start frames into the block.
    static void advance(Vst::ProcessContext& context, int32 start, double rate)
    {
        if (start == 0)
            return;
        context.projectTimeSamples += start;
        if ((context.state & Vst::ProcessContext::kContTimeValid) != 0)
            context.continousTimeSamples += start;
        if (rate > 0.0)
        {
            const double seconds = double(start) / rate;
            if ((context.state & Vst::ProcessContext::kSystemTimeValid) != 0)
                context.systemTime += int64(seconds * 1e9);
            if ((context.state & Vst::ProcessContext::kProjectTimeMusicValid) != 0 &&
                (context.state & Vst::ProcessContext::kTempoValid) != 0)
                context.projectTimeMusic += seconds * context.tempo / 60.0;
        }
    }

    Vst::IComponent* mComponent;
    Vst::IAudioProcessor* mProcessor;
    std::atomic<uint32> mRefs{1};
    std::atomic<int32> mLongestBlock{0};
    std::atomic<double> mSampleRate{0.0};
    std::array<Vst::AudioBusBuffers, kMostBuses> mInputs{};
    std::array<Vst::AudioBusBuffers, kMostBuses> mOutputs{};
    std::array<std::array<void*, kMostChannels>, kMostBuses> mInputChannels{};
    std::array<std::array<void*, kMostChannels>, kMostBuses> mOutputChannels{};
    SliceEvents mEvents;
    SliceChanges mChanges;
};

// JUCE's factory, handing out checked audio components.
class CheckedFactory final : public IPluginFactory3
{
public:
    explicit CheckedFactory(IPluginFactory* juce) : mJuce(juce)
    {
        if (mJuce->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&mJuce2)) != kResultOk)
            mJuce2 = nullptr;
        if (mJuce->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&mJuce3)) != kResultOk)
            mJuce3 = nullptr;
    }
    virtual ~CheckedFactory()
    {
        for (FUnknown* f : {static_cast<FUnknown*>(mJuce3), static_cast<FUnknown*>(mJuce2)})
            if (f != nullptr)
                f->release();
        mJuce->release();
    }

    tresult PLUGIN_API queryInterface(const TUID wantedIid, void** obj) override
    {
        if (sameIid(wantedIid, FUnknown::iid) || sameIid(wantedIid, IPluginFactory::iid) ||
            (sameIid(wantedIid, IPluginFactory2::iid) && mJuce2 != nullptr) || (sameIid(wantedIid, IPluginFactory3::iid) && mJuce3 != nullptr))
        {
            *obj = static_cast<IPluginFactory3*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++mRefs; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --mRefs;
        if (left == 0)
            forget(this);
        return left;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override { return mJuce->getFactoryInfo(info); }
    int32 PLUGIN_API countClasses() override { return mJuce->countClasses(); }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override { return mJuce->getClassInfo(index, info); }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        return mJuce2 != nullptr ? mJuce2->getClassInfo2(index, info) : kNotImplemented;
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        return mJuce3 != nullptr ? mJuce3->getClassInfoUnicode(index, info) : kNotImplemented;
    }
    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
        return mJuce3 != nullptr ? mJuce3->setHostContext(context) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString interfaceId, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        // JUCE's object, as the interface asked for.
        FUnknown* instance = nullptr;
        const tresult result = mJuce->createInstance(cid, interfaceId, reinterpret_cast<void**>(&instance));
        *obj = instance;
        if (result != kResultOk || instance == nullptr)
            return result;
        Vst::IComponent* component = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        if (instance->queryInterface(Vst::IComponent::iid, reinterpret_cast<void**>(&component)) != kResultOk)
            component = nullptr;
        if (instance->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) != kResultOk)
            processor = nullptr;
        if (component == nullptr || processor == nullptr)
        {
            // Not the audio component (the controller): JUCE's object as it is.
            for (FUnknown* p : {static_cast<FUnknown*>(component), static_cast<FUnknown*>(processor)})
                if (p != nullptr)
                    p->release();
            return kResultOk;
        }
        auto* checked = new CheckedComponent(component, processor);
        TUID wanted;
        std::memcpy(wanted, interfaceId, sizeof(TUID));
        const tresult found = checked->queryInterface(wanted, obj);
        checked->release();
        instance->release();
        if (found != kResultOk)
            *obj = nullptr;
        return found;
    }

    // The one factory of the library, made on the first request.
    static IPluginFactory* get()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        if (instance() == nullptr)
        {
            IPluginFactory* juce = qzv_juce_GetPluginFactory();
            if (juce == nullptr)
                return nullptr;
            instance() = new CheckedFactory(juce);
        }
        else
            instance()->addRef();
        return instance();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static CheckedFactory*& instance()
    {
        static CheckedFactory* factory = nullptr;
        return factory;
    }
    static void forget(CheckedFactory* factory)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex());
            if (instance() == factory)
                instance() = nullptr;
        }
        delete factory;
    }

    IPluginFactory* mJuce;
    IPluginFactory2* mJuce2 = nullptr;
    IPluginFactory3* mJuce3 = nullptr;
    std::atomic<uint32> mRefs{1};
};

#pragma GCC diagnostic pop

} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return CheckedFactory::get();
}
