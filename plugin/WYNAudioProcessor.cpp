#include "plugin/WYNAudioProcessor.h"
#include "plugin/WYNEditorJobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "engine/LoopMapping.h"
#include "engine/ProductEngine.h"
#include "productdef/WYProductConstants.h"
#include "productdef/WYValueCurves.h"

namespace {

// The (input, output) layout pairs the processor runs with, in order of preference.
constexpr std::array<std::pair<int32_t, int32_t>, 2> kSupportedLayouts{{{0, 1}, {1, 1}}};

// The DSP's code for a channel type of the plug-in framework.
int32_t channelKindCode(int t)
{
    if (t >= 1 && t <= 23)
        return t;
    switch (t)
    {
    case 24: return 26;
    case 25: return 28;
    case 26: return 29;
    case 27: return 27;
    case 28: return 24;
    case 29: return 25;
    default: return 0;
    }
}

int32_t frameRateCode(const juce::AudioPlayHead::FrameRate& rate)
{
    const bool drop = rate.isDrop();
    const bool pullDown = rate.isPullDown();
    switch (rate.getBaseRate())
    {
    case 24: return pullDown ? 1 : 2;
    case 25: return 3;
    case 30: return pullDown ? (drop ? 5 : 4) : (drop ? 7 : 6);
    case 48: return pullDown ? 8 : 9;
    case 50: return 10;
    case 60: return pullDown ? (drop ? 12 : 11) : (drop ? 14 : 13);
    case 100: return 15;
    case 120: return pullDown ? (drop ? 17 : 16) : (drop ? 19 : 18);
    default: return 0;
    }
}

// A host tempo the DSP can follow; anything else is treated as no tempo.
bool isUsableTempo(double bpm)
{
    return std::isfinite(bpm) && bpm > 0.0;
}

juce::AudioChannelSet withChannels(juce::AudioChannelSet set, std::initializer_list<juce::AudioChannelSet::ChannelType> extra)
{
    for (auto type : extra)
        set.addChannel(type);
    return set;
}

bool isMomentary(std::size_t index)
{
    return parameterSpecs[index].mIsMomentary == 1;
}

// The values a block sends whatever was stored: Master On/Off (bypass sends 0 in its place),
// the tempo mode and BPM (in host-tempo mode the host's tempo stands in), and HQ Mode (whose
// handling in the host frame looks at each value it is given).
// In ascending order.
constexpr std::array<std::size_t, WYNAudioProcessor::kAlwaysReadCount> kAlwaysRead = {
    wy_parameter::kMasterOnOff, wy_parameter::kTempoMode, wy_parameter::kTempoBPM, wy_parameter::kHQMode};
static_assert(kAlwaysRead[0] < kAlwaysRead[1] && kAlwaysRead[1] < kAlwaysRead[2] && kAlwaysRead[2] < kAlwaysRead[3]);

thread_local WYNAudioProcessor* tLastConstructed = nullptr;

} // namespace

// ---------------------------------------------------------------------------------------------
// Load statistics

void WYNAudioProcessor::CPUUsage::addMeasurement(double x) noexcept
{
    const uint64_t k = mCount.load(std::memory_order_relaxed);
    mCount.store(k + 1, std::memory_order_relaxed);
    double mean = x;
    double sumSquares = 0.0;
    if (k != 0)
    {
        const double oldMean = mOldMean.load(std::memory_order_relaxed);
        mean = oldMean + (x - oldMean) / double(k + 1);
        sumSquares = mOldSumSquares.load(std::memory_order_relaxed) + (x - oldMean) * (x - mean);
    }
    mNewMean.store(mean, std::memory_order_relaxed);
    mNewSumSquares.store(sumSquares, std::memory_order_relaxed);
    mOldMean.store(mean, std::memory_order_relaxed);
    mOldSumSquares.store(sumSquares, std::memory_order_relaxed);
    mMean.store(float(mean), std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// MIDI map table and change list

int WYNAudioProcessor::MidiSourceTable::slotOf(MidiMessageType type, int32_t number) noexcept
{
    switch (type)
    {
    case MidiMessageType::PitchBend: return number == -1 ? 0 : -1;
    case MidiMessageType::Controller: return number >= 0 && number < 128 ? 1 + number : -1;
    case MidiMessageType::Note: return number >= 0 && number < 128 ? 129 + number : -1;
    case MidiMessageType::Other: return number == 0 ? kSlots - 1 : -1;
    }
    return -1;
}

WYNAudioProcessor::MidiSourceTable WYNAudioProcessor::MidiSourceTable::fromMap(const MidiMap& map)
{
    MidiSourceTable table;
    for (const auto& [source, index] : map)
        table.assign(source.first, source.second, index);
    return table;
}

MidiMap WYNAudioProcessor::MidiSourceTable::toMap() const
{
    MidiMap map;
    auto add = [&](MidiMessageType type, int32_t number) {
        const int8_t index = mSlots[std::size_t(slotOf(type, number))];
        if (index >= 0)
            map[{type, number}] = index;
    };
    add(MidiMessageType::PitchBend, -1);
    for (int32_t n = 0; n < 128; ++n)
        add(MidiMessageType::Controller, n);
    for (int32_t n = 0; n < 128; ++n)
        add(MidiMessageType::Note, n);
    add(MidiMessageType::Other, 0);
    return map;
}

int32_t WYNAudioProcessor::MidiSourceTable::find(MidiMessageType type, int32_t number) const noexcept
{
    const int slot = slotOf(type, number);
    return slot < 0 ? -1 : mSlots[std::size_t(slot)];
}

void WYNAudioProcessor::MidiSourceTable::assign(MidiMessageType type, int32_t number, int32_t parameterIndex) noexcept
{
    // A saved map may name anything; only real sources and parameters get in.
    const int slot = slotOf(type, number);
    if (slot >= 0 && parameterIndex >= 0 && parameterIndex < int32_t(parameterCount))
        mSlots[std::size_t(slot)] = int8_t(parameterIndex);
}

bool WYNAudioProcessor::SampleChanges::add(int32_t offset, float normalised, int32_t index) noexcept
{
    if (mChanges.size() == kCapacity)
        return false;
    // Events arrive in time order, so this is nearly always an append; the learnt event may come
    // later with an earlier offset and goes after the changes already at its offset.
    std::size_t at = mChanges.size();
    while (at > 0 && mChanges[at - 1].mOffset > offset)
        --at;
    mChanges.insert(mChanges.begin() + std::ptrdiff_t(at), Change{offset, normalised, index});
    return true;
}

// ---------------------------------------------------------------------------------------------
// Construction

WYNAudioProcessor::WYNAudioProcessor() : WYNAudioProcessor(makeProductEngineFactory()) {}

WYNAudioProcessor::WYNAudioProcessor(QZVPublicDSP::EngineFactory engineFactory)
    : juce::AudioProcessor(defaultBuses()), mEngineFactory(std::move(engineFactory))
{
    createPresetStore();
    createParameters();
    mPluginState.mStateChanged.connect(this, &WYNAudioProcessor::midiMapUpdated);
    // An LV2 host learns the parameters' values only from the plug-in (they are patch properties,
    // and JUCE's wrapper sends only values it saw change): all of them after the first block.
    mReportAllToHost.store(wrapperType == wrapperType_LV2);
    tLastConstructed = this;
}

WYNAudioProcessor* WYNAudioProcessor::lastConstructedOnThisThread() noexcept
{
    return tLastConstructed;
}

WYNAudioProcessor::~WYNAudioProcessor()
{
    if (tLastConstructed == this)
        tLastConstructed = nullptr;
    // The queue's jobs refer to this processor: none runs once teardown begins (a job running
    // now on the message thread finishes first).
    mAsyncQueue->close();
    // LV2 on Linux creates and destroys the processor on the host's thread while the framework's
    // own message thread delivers updates: let the message thread destroy the queue after any
    // delivery it has started.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        std::shared_ptr<LockFreeAsyncUpdateQueue> queue = std::move(mAsyncQueue);
        juce::MessageManager::callAsync([queue] {});
    }
}

juce::AudioProcessor::BusesProperties WYNAudioProcessor::defaultBuses()
{
    // The supported pair with the most channels; the first of equal totals wins.
    int32_t input = -1;
    int32_t output = -1;
    int32_t total = layoutChannelCounts.at(input) + layoutChannelCounts.at(output);
    for (const auto& [in, out] : kSupportedLayouts)
    {
        const int32_t candidate = layoutChannelCounts.at(in) + layoutChannelCounts.at(out);
        if (candidate > total)
        {
            input = in;
            output = out;
            total = candidate;
        }
    }
    return BusesProperties()
        .withInput("Input", layoutIndexToChannelSet(input), true)
        .withOutput("Output", layoutIndexToChannelSet(output), true);
}

void WYNAudioProcessor::createPresetStore()
{
    mPresetController = std::make_shared<WYNPresetController>(this);
    mParameterManager.setPresetController(mPresetController);
    mPresetController->mBeforePresetLoad.connect(&mParameterManager, &WYNParameterManager::beginStateChange);
    mPresetController->mAfterPresetLoad.connect(&mParameterManager, &WYNParameterManager::endStateChange);
    // Host threads restore the state while presets load on the message thread: under the lock.
    mPresetController->mPresetUuidChanged.connect(this, &WYNAudioProcessor::recordPresetUuid);
    mPresetController->mDefaultPresetChanged.connect(this, &WYNAudioProcessor::updateDefaultsFromPreset);
    mPresetController->initialise();
}

void WYNAudioProcessor::recordPresetUuid(const juce::String& uuid)
{
    const auto lock = lockState();
    mPluginState.setLastPresetRecorded(uuid);
}

std::optional<float> WYNAudioProcessor::defaultPresetValue(int index) const
{
    const WYNPresetController& presets = *mPresetController;
    if (presets.mPresets.empty() || presets.mDefaultIndex >= presets.mPresets.size())
        return std::nullopt;
    const auto& stored = presets.mPresets[presets.mDefaultIndex].values[std::size_t(index)];
    if (!stored.isValid())
        return std::nullopt;
    // On the step grid: the round trip through the normalised value must not leave a default a
    // hair off the record's (0 as 1e-6).
    return snapPlainValue(index, normalisedToPlain(index, stored.raw()));
}

void WYNAudioProcessor::updateDefaultsFromPreset()
{
    for (std::size_t i = 0; i < parameterCount; ++i)
        if (mParameters[i] != nullptr)
            mParameters[i]->setDefaultPlain(defaultPresetValue(int(i)).value_or(parameterSpecs[i].mDefaultValue));
}

void WYNAudioProcessor::createParameters()
{
    // Defaults come from the default preset where it stores a value, clamped to the range.
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        float defaultPlain = parameterSpecs[i].mDefaultValue;
        if (const auto stored = defaultPresetValue(int(i)))
        {
            const float low = std::min(parameterMinimum(int32_t(i)), parameterMaximum(int32_t(i)));
            const float high = std::max(parameterMinimum(int32_t(i)), parameterMaximum(int32_t(i)));
            defaultPlain = std::clamp(*stored, low, high);
        }
        auto parameter = std::make_unique<WYNAudioParameter>(int32_t(i), defaultPlain, wrapperType);
        parameter->setNews(&mParameterNews);
        mParameters[i] = parameter.get();
        mParameterUIs[i] = parameter.get();
        addParameter(parameter.release());
    }
    wireParameterLinks(mParameters);
}

// ---------------------------------------------------------------------------------------------
// Identity and layouts

const juce::String WYNAudioProcessor::getName() const
{
    return juce::String(productName);
}

juce::StringArray WYNAudioProcessor::getAlternateDisplayNames() const
{
    juce::StringArray names;
    for (const auto& alias : nameAliases)
        names.add(juce::String(alias));
    return names;
}

juce::AudioChannelSet WYNAudioProcessor::layoutIndexToChannelSet(int32_t index)
{
    using S = juce::AudioChannelSet;
    switch (index)
    {
    case 0: return S::mono();
    case 1: return S::stereo();
    case 2: return S::createLCR();
    case 3: return S::createLCRS();
    case 4: return S::quadraphonic();
    case 5: return S::create5point0();
    case 6: return S::create5point1();
    case 7: return S::create5point1point2();
    case 8: return S::create5point1point4();
    case 9: return S::create6point0();
    case 10: return S::create6point1();
    case 11: return S::create7point0();
    case 12: return S::create7point0SDDS();
    case 13: return S::create7point0point2();
    case 14: return S::create7point0point4();
    case 15: return withChannels(S::create7point0point4(), {S::topSideLeft, S::topSideRight});
    case 16: return S::create7point1();
    case 17: return S::create7point1SDDS();
    case 18: return S::create7point1point2();
    case 19: return S::create7point1point4();
    case 20: return S::create7point1point6();
    case 21: return withChannels(S::create7point0point4(), {S::wideLeft, S::wideRight});
    case 22: return withChannels(S::create7point0point4(), {S::wideLeft, S::wideRight, S::topSideLeft, S::topSideRight});
    case 23: return withChannels(S::create7point1point4(), {S::wideLeft, S::wideRight});
    case 24: return S::create9point1point6();
    default: return S::disabled();
    }
}

int32_t WYNAudioProcessor::channelSetToLayoutIndex(const juce::AudioChannelSet& set)
{
    for (int32_t i = 0; i <= 24; ++i)
        if (layoutIndexToChannelSet(i) == set)
            return i;
    return -1;
}

bool WYNAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const int32_t in = channelSetToLayoutIndex(layouts.getMainInputChannelSet());
    const int32_t out = channelSetToLayoutIndex(layouts.getMainOutputChannelSet());
    return std::any_of(kSupportedLayouts.begin(), kSupportedLayouts.end(),
                       [&](const auto& pair) { return pair.first == in && pair.second == out; });
}

// ---------------------------------------------------------------------------------------------
// Preparing playback

void WYNAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // Nothing thrown here may reach the host, which would end. The causes are dealt with where
    // they arise; this is the last line.
    try
    {
        prepareEngine(sampleRate, samplesPerBlock);
    }
    catch (const std::exception& e)
    {
        runWithoutEngine("The audio engine could not be prepared (" + juce::String::fromUTF8(e.what()) +
                         "): the input passes through unprocessed.");
    }
    catch (...)
    {
        runWithoutEngine("The audio engine could not be prepared: the input passes through unprocessed.");
    }
}

void WYNAudioProcessor::runWithoutEngine(const juce::String& reason)
{
    {
        std::lock_guard lock(mEngineStatusMutex);
        mEngineStatus = reason;
    }
    std::shared_ptr<QZVPublicDSP> previous;
    {
        std::lock_guard lock(mDSPMutex);
        previous = std::move(mPublicDSP);
    }
    for (auto* parameter : mParameters)
        parameter->setHostManager({});
    // Released outside the lock: its destructor joins its worker.
    previous.reset();
    setLatencySamples(0);
    publishAudioParams();
}

void WYNAudioProcessor::prepareEngine(double sampleRate, int samplesPerBlock)
{
    if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate))
    {
        runWithoutEngine("The host's sample rate of " + juce::String(sampleRate / 1000.0) +
                         " kHz is outside the 8 to 800 kHz the plug-in runs at: the input passes through "
                         "unprocessed.");
        return;
    }
    {
        std::lock_guard lock(mEngineStatusMutex);
        mEngineStatus.clear();
    }

    QZVAbstractDSP::HostConfig config;
    config.blockSize = samplesPerBlock;
    config.sampleRate = sampleRate;
    const auto* inputBus = getBus(true, 0);
    const auto* outputBus = getBus(false, 0);
    const juce::AudioChannelSet inputSet = inputBus != nullptr ? inputBus->getCurrentLayout() : juce::AudioChannelSet();
    const juce::AudioChannelSet outputSet = outputBus != nullptr ? outputBus->getCurrentLayout() : juce::AudioChannelSet();
    config.numInputChannels = inputBus != nullptr ? inputBus->getNumberOfChannels() : 0;
    config.numOutputChannels = outputBus != nullptr ? outputBus->getNumberOfChannels() : 0;
    config.numSidechainChannels = 0;
    config.inputLayoutIndex = channelSetToLayoutIndex(inputSet);
    config.outputLayoutIndex = channelSetToLayoutIndex(outputSet);
    config.sidechainLayoutIndex = -1;
    config.inputChannelTypes.assign(std::size_t(inputSet.size()), 0);
    for (const auto type : inputSet.getChannelTypes())
    {
        const int at = inputSet.getChannelIndexForType(type);
        if (at >= 0 && std::size_t(at) < config.inputChannelTypes.size())
            config.inputChannelTypes[std::size_t(at)] = channelKindCode(int(type));
    }
    const int wrapper = int(wrapperType);
    config.wrapperType = wrapper >= 1 && wrapper <= 8 ? wrapper : 0;

    if (mPublicDSP != nullptr && mPublicDSP->hostConfig() == config)
    {
        mPublicDSP->reset();
        if (auto* active = mPublicDSP->activeDSP())
            active->setNonRealtime(isNonRealtime());
        return;
    }

    if (mEngineFactory)
    {
        {
            // A failed build leaves the previous manager in place.
            std::lock_guard lock(mDSPMutex);
            const bool highQuality = mParameters[kHQMode]->getSnappedValue() == 1.0f;
            auto manager = std::make_shared<QZVPublicDSP>(config, highQuality, mEngineFactory);
            mPublicDSP = std::move(manager);
            // Its engine may sit where the last one did: the first block reads every value.
            mReadForDSP = nullptr;
        }

        for (auto* parameter : mParameters)
            parameter->setHostManager(mPublicDSP);

        if (auto* active = mPublicDSP->activeDSP())
            active->setTempoAndPosition(0.0, 120.0);
        publishAudioParams();

        mPublicDSP->dspSwapped.connect(this, &WYNAudioProcessor::publishAudioParams);
        setLatencySamples(currentLatency());
        mPublicDSP->latencyChanged.connect(this, &WYNAudioProcessor::updateLatency);
        mPublicDSP->latencyChanged.connect(this, &WYNAudioProcessor::publishAudioParams);

        if (auto* active = mPublicDSP->activeDSP())
            active->setNonRealtime(isNonRealtime());
    }

    const uint32_t frames = uint32_t(std::max(samplesPerBlock, 0));
    const uint32_t inputs = uint32_t(std::max(config.numInputChannels, 0));
    const uint32_t outputs = uint32_t(std::max(config.numOutputChannels, 0));
    mInputBuffer = std::make_unique<QZVAudioBuffer<float>>(inputs, frames);
    mOutputBuffer = std::make_unique<QZVAudioBuffer<float>>(outputs, frames);
    mInputView.mNumChannels = inputs;
    mInputView.mChannels.assign(inputs, nullptr);
    mInputView.mNumFrames = 0;
    mOutputView.mNumChannels = outputs;
    mOutputView.mChannels.assign(outputs, nullptr);
    mOutputView.mNumFrames = 0;

    applyLayoutOverrides(config);

    mProcessorJobs.drain(this);
}

void WYNAudioProcessor::applyLayoutOverrides(const QZVAbstractDSP::HostConfig& config)
{
    const std::array<WYLayoutKey, 4> keys{WYLayoutKey{config.inputLayoutIndex, config.outputLayoutIndex},
                                          WYLayoutKey{config.inputLayoutIndex, -1},
                                          WYLayoutKey{-1, config.outputLayoutIndex}, WYLayoutKey{-1, -1}};
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        WYNAudioParameter* parameter = mParameters[i];
        if (parameter == nullptr)
            continue;
        const WYParameterSpec& spec = parameterSpecs[i];

        const WYLayoutOverride* entry = nullptr;
        for (const auto& key : keys)
        {
            const auto it = spec.mLayoutOverrides.find(key);
            if (it != spec.mLayoutOverrides.end())
            {
                entry = &it->second;
                break;
            }
        }

        if (entry != nullptr && (entry->mMode == 0 || entry->mMode == 2))
        {
            const float value = QZVChecked<float>(entry->mValue, entry->mHasValue).get();
            const float normalised = plainToNormalised(int32_t(i), value);
            // Set while the parameter still accepts values; from here on it refuses them.
            parameter->setValue(normalised);
            parameter->sendValueChangedMessageToListeners(normalised);
            parameter->setAcceptsValues(false);
            parameter->setHidden(entry->mMode == 2);
        }
        else
        {
            if (!parameter->acceptsValues() || !parameter->isActive())
            {
                parameter->setAcceptsValues(true);
                const float normalised = parameter->getDefaultValue();
                parameter->setValue(normalised);
                parameter->sendValueChangedMessageToListeners(normalised);
            }
            if (entry != nullptr)
                parameter->setHidden(false);
        }

        std::unordered_set<float> excluded;
        for (const auto& [value, pairs] : spec.mLayoutPairs)
        {
            const std::pair<int32_t, int32_t> current{config.numInputChannels, config.numOutputChannels};
            if (std::find(pairs.begin(), pairs.end(), current) == pairs.end())
                excluded.insert(float(value));
        }
        parameter->setExcludedValues(std::move(excluded));
    }
}

int32_t WYNAudioProcessor::currentLatency() const
{
    return mPublicDSP != nullptr ? mPublicDSP->currentLatency() : 0;
}

void WYNAudioProcessor::updateLatency()
{
    if (mPublicDSP != nullptr)
        setLatencySamples(mPublicDSP->currentLatency());
}

void WYNAudioProcessor::publishAudioParams()
{
    AudioParamsForUI record;
    if (mPublicDSP != nullptr)
    {
        if (QZVAbstractDSP* active = mPublicDSP->activeDSP())
        {
            const auto& host = mPublicDSP->hostConfig();
            record.mDSPBlockSize = uint32_t(std::max(active->mBlockSize, 0));
            record.mHostBlockSize = host.blockSize;
            record.mDSPSampleRate = active->mSampleRate;
            record.mHostSampleRate = host.sampleRate;
            record.mInputChannels = host.numInputChannels;
            record.mOutputChannels = host.numOutputChannels;
            record.mLatency = mPublicDSP->currentLatency();
            record.mInputLayoutIndex = host.inputLayoutIndex;
            record.mOutputLayoutIndex = host.outputLayoutIndex;
            record.mMeters = active->mMeters;
        }
    }
    mAudioParamsForTimer.publish(record);
    mAudioParamsForRender.publish(record);
}

// ---------------------------------------------------------------------------------------------
// Block processing

void WYNAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockInternal(buffer, midi, 1);
}

void WYNAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockInternal(buffer, midi, 0);
}

WYNAudioProcessor::MidiEvent WYNAudioProcessor::classifyMidi(const juce::MidiMessage& message, int samplePosition,
                                                             int numSamples)
{
    return classifyMidi(message.getRawData(), message.getRawDataSize(), samplePosition, numSamples);
}

WYNAudioProcessor::MidiEvent WYNAudioProcessor::classifyMidi(const juce::uint8* data, int size, int samplePosition,
                                                             int numSamples)
{
    MidiEvent event;
    const int status = size > 0 ? data[0] : 0;
    const int d1 = size > 1 ? data[1] : 0;
    const int d2 = size > 2 ? data[2] : 0;
    if (status >= 0xB0 && status <= 0xBF)
    {
        event.mType = MidiMessageType::Controller;
        event.mNumber = d1;
        event.mValue = float(d2) / 127.0f;
    }
    else if (status >= 0xE0 && status <= 0xEF)
    {
        event.mType = MidiMessageType::PitchBend;
        event.mNumber = -1;
        event.mValue = float(d2 * 128 + d1) / 16383.0f;
    }
    else if (status >= 0x80 && status <= 0x9F)
    {
        event.mType = MidiMessageType::Note;
        event.mNumber = d1;
        event.mValue = float(d2) / 127.0f;
        event.mNoteMessage = true;
        event.mNoteOn = status >= 0x90 && d2 != 0;
    }
    else if (status >= 0xA0 && status <= 0xAF)
    {
        event.mType = MidiMessageType::Note;
        event.mNumber = d1;
        event.mValue = float(d2) / 127.0f;
    }
    else
    {
        event.mType = MidiMessageType::Other;
        event.mNumber = 0;
        event.mValue = 0.0f;
    }
    event.mValue = event.mValue > 0.0f ? std::min(event.mValue, 1.0f) : 0.0f;
    event.mSampleOffset = numSamples < 2 ? 0 : std::clamp(samplePosition, 0, numSamples - 1);
    return event;
}

bool WYNAudioProcessor::handleMidiEvent(const MidiEvent& event, SampleChanges& changes, const MidiSourceTable& map)
{
    const int32_t index = map.find(event.mType, event.mNumber);
    if (index < 0)
        return false;
    WYNAudioParameter* parameter = mParameters[std::size_t(index)];

    float plain = 0.0f;
    if (event.mType != MidiMessageType::Note)
        plain = snapPlainValue(index, normalisedToPlain(index, event.mValue));
    else if (parameter->getNumSteps() == 2)
    {
        if (!event.mNoteMessage)
            return false; // aftertouch does not switch
        plain = event.mNoteOn ? 1.0f : 0.0f;
    }
    else if (event.mNoteMessage && !event.mNoteOn)
        plain = 0.0f;
    else
        plain = snapPlainValue(index, normalisedToPlain(index, event.mValue));

    if (!parameter->isValueAllowed(plain))
        return false;

    // A change beyond the list's capacity is dropped, but the event was still a mapped one.
    changes.add(event.mSampleOffset, plainToNormalised(index, plain), index);
    return true;
}

void WYNAudioProcessor::scanMidi(const juce::MidiBuffer& midi, int numSamples)
{
    const bool armed = mMidiLearnArmed.load();
    const int target = mMidiLearnTarget.load();
    mChanges.clear();

    bool haveCandidate = false;
    MidiEvent candidate;
    for (const auto metadata : midi)
    {
        // Classified from the raw bytes: building a message object could allocate for long ones.
        const MidiEvent event = classifyMidi(metadata.data, metadata.numBytes, metadata.samplePosition, numSamples);
        if (!handleMidiEvent(event, mChanges, mMidiMap) && armed && target != -1)
        {
            candidate = event;
            haveCandidate = true;
        }
    }

    if (haveCandidate && candidate.mType != MidiMessageType::Other && target != kHQMode && target >= 0 &&
        target < kNumParameters)
    {
        mMidiMap.assign(candidate.mType, candidate.mNumber, target);
        mLearntMaps.publish(mMidiMap);
        mAsyncQueue->push([this](LockFreeAsyncUpdateQueue*) {
            const MidiSourceTable* learnt = mLearntMaps.read();
            if (learnt == nullptr)
                return;
            {
                auto lock = lockState();
                mPluginState.setMidiMap(learnt->toMap());
            }
            mMidiMapChanged.emit();
        });
        handleMidiEvent(candidate, mChanges, mMidiMap);
    }
}

void WYNAudioProcessor::updateHostData()
{
    mHostPlaying.invalidate();
    mHostTempo.invalidate();
    mHostFrameRate.invalidate();
    mHostSeconds.invalidate();
    mHostPpq.invalidate();

    juce::AudioPlayHead* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (!position.hasValue())
        return;

    const bool playing = position->getIsPlaying();
    mHostPlaying.set(playing);
    if (playing != mPublicDSP->isPlaying() && mEditorRenderJobs.canPush())
        mEditorRenderJobs.push([playing](WYNAudioProcessorEditor* e) { WYNEditorJobs::hostPlaying(e, playing); });
    if (const auto rate = position->getFrameRate())
        mHostFrameRate.set(frameRateCode(*rate));
    if (const auto seconds = position->getTimeInSeconds())
        mHostSeconds.set(*seconds);
    const auto bpm = position->getBpm();
    const auto ppq = position->getPpqPosition();
    if (bpm.hasValue() && ppq.hasValue() && isUsableTempo(*bpm))
    {
        mHostPpq.set(*ppq);
        mHostTempo.set(*bpm);
        mLastHostBpm.store(*bpm, std::memory_order_relaxed);
        // Two doubles: held in place by the job, so nothing here allocates.
        const double q = *ppq, t = *bpm;
        if (mEditorTimerJobs.canPush())
            mEditorTimerJobs.push([q, t](WYNAudioProcessorEditor* e) { WYNEditorJobs::hostTempo(e, q, t); });
        const bool moved = q != mPostedHostTime[0] || t != mPostedHostTime[1] || mResendHostTime.exchange(false);
        if (moved && mEditorRenderJobs.canPush() &&
            mEditorRenderJobs.push([q, t](WYNAudioProcessorEditor* e) { WYNEditorJobs::hostTime(e, q, t); }))
        {
            mPostedHostTime[0] = q;
            mPostedHostTime[1] = t;
        }
    }
}

void WYNAudioProcessor::computeDSPValues(bool full)
{
    // Read before the values: a value stored after this load bumps the count again, and the next
    // block reads it.
    const uint64_t stored = mParameterNews.stored.load();
    const void* dsp = mPublicDSP != nullptr ? mPublicDSP->activeDSP() : nullptr;
    if (!full && stored == mReadStoredCount && dsp == mReadForDSP && dsp != nullptr)
    {
        // Nothing stored since the last full read and the same DSP: every other value would be
        // the one it already holds, which setParameter ignores. These are set anew each block
        // (bypass, the host tempo's stand-in, the quality manager), from the values that read
        // saw: with nothing stored since, the parameters hold them still, and the block need not
        // reach into four parameter objects for them.
        for (std::size_t k = 0; k < kAlwaysRead.size(); ++k)
        {
            const std::size_t i = kAlwaysRead[k];
            if (isMomentary(i))
            {
                mLatchedValues[i].set(mParameters[i]->takeBlockPreviousValue());
                mDSPValues[i].set(mParameters[i]->getSnappedValue());
            }
            else
                mDSPValues[i].set(mAlwaysReadValues[k]);
        }
        mOnlyAlwaysReadSet = true;
        return;
    }
    mReadStoredCount = stored;
    mReadForDSP = dsp;
    mOnlyAlwaysReadSet = false;
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        WYNAudioParameter* parameter = mParameters[i];
        if (isMomentary(i))
            mLatchedValues[i].set(parameter->takeBlockPreviousValue());
        else
            mLatchedValues[i].invalidate();
        mDSPValues[i].set(parameter->getSnappedValue());
    }
    for (std::size_t k = 0; k < kAlwaysRead.size(); ++k)
        mAlwaysReadValues[k] = mDSPValues[kAlwaysRead[k]].raw();
}

void WYNAudioProcessor::sendDSPValue(std::size_t i)
{
    // A switch pressed and released between two reads still reaches the DSP as two values.
    if (mLatchedValues[i].isValid() && mDSPValues[i].isValid() && mLatchedValues[i].get() != mDSPValues[i].get())
        mPublicDSP->setParameter(uint32_t(i), false, mLatchedValues[i].get());
    if (mDSPValues[i].isValid())
        mPublicDSP->setParameter(uint32_t(i), false, mDSPValues[i].get());
    mLatchedValues[i].invalidate();
    mDSPValues[i].invalidate();
}

void WYNAudioProcessor::sendDSPValues()
{
    // After a read of the block's few values only they can be set (in ascending order, as the
    // whole list would send them); every entry is invalid again after each send.
    if (mOnlyAlwaysReadSet)
    {
        for (const std::size_t i : kAlwaysRead)
            sendDSPValue(i);
        mOnlyAlwaysReadSet = false;
        return;
    }
    for (std::size_t i = 0; i < parameterCount; ++i)
        sendDSPValue(i);
}

void WYNAudioProcessor::runSubBlock(juce::AudioBuffer<float>& buffer, int inputChannels, int outputChannels,
                                    int32_t start, int32_t end, int32_t chunkStart, const SampleChanges& changes,
                                    std::size_t& nextChange, double blockSeconds, double blockPpq)
{
    // The engine reads the host's channels and writes its result straight into them: the host
    // frame copies the input before it writes any output, so one buffer for both is safe. Channels
    // the host's buffer lacks read the zeros of the input work buffer and write into the output
    // one, which nobody hears.
    const uint32_t offset = uint32_t(start - chunkStart);
    for (uint32_t c = 0; c < mInputView.mNumChannels; ++c)
        mInputView.mChannels[c] = int(c) < inputChannels ? const_cast<float*>(buffer.getReadPointer(int(c), start))
                                                         : mInputBuffer->mChannels[c] + offset;
    for (uint32_t c = 0; c < mOutputView.mNumChannels; ++c)
        mOutputView.mChannels[c] =
            int(c) < outputChannels ? buffer.getWritePointer(int(c), start) : mOutputBuffer->mChannels[c] + offset;

    while (nextChange < changes.size() && changes[nextChange].mOffset == start)
    {
        const auto& change = changes[nextChange++];
        mParameters.at(std::size_t(change.mIndex))->setValue(change.mValue);
    }

    computeDSPValues(false);
    if (mBypassState.get() == 0)
    {
        mLatchedValues[0].invalidate();
        mDSPValues[0].set(0.0f);
    }

    if (start != 0)
    {
        const double dt = double(start) / mPublicDSP->hostConfig().sampleRate;
        if (mHostSeconds.isValid())
            mHostSeconds.set(blockSeconds + dt);
        if (mHostPpq.isValid() && mHostTempo.isValid())
            mHostPpq.set(blockPpq + mHostTempo.get() / 60.0 * dt);
    }

    QZVAbstractDSP* active = mPublicDSP->activeDSP();
    if (mHostSeconds.isValid() && active != nullptr)
        active->setTimeInSeconds(mHostSeconds.get());
    if (mHostPpq.isValid() && mHostTempo.isValid())
    {
        if (active != nullptr)
            active->setTempoAndPosition(mHostPpq.get(), mHostTempo.get());
        // In host-tempo mode the DSP follows the host, not the parameter.
        if (mDSPValues[kTempoMode].isValid() && mDSPValues[kTempoMode].get() == 0.0f)
        {
            mDSPValues[kTempoBPM].set(float(mHostTempo.get()));
            mLatchedValues[kTempoBPM].invalidate();
        }
    }
    // Frame rate and playing state go to the DSP with the block's first part only.
    if (mHostFrameRate.isValid() && active != nullptr)
        active->setFrameRate(mHostFrameRate.get());
    if (mHostPlaying.isValid())
        mPublicDSP->setPlaying(mHostPlaying.get());
    mHostFrameRate.invalidate();
    mHostPlaying.invalidate();

    sendDSPValues();

    if (start != end)
    {
        mInputView.mNumFrames = uint32_t(end - start);
        mOutputView.mNumFrames = uint32_t(end - start);
        // Offline the host waits for us: an HQ Mode switch's new engine, built (and the old one
        // released) on the worker, is waited for, so that where the switch lands does not depend
        // on how long building took and every render of the same input and automation is the same.
        if (isNonRealtime() && mPublicDSP->isSwapPending())
            mPublicDSP->waitForWorker();
        mPublicDSP->process(mInputView, mOutputView, uint32_t(end - start), false);
    }
}

void WYNAudioProcessor::processBlockInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                             BypassState bypass)
{
    mProcessorJobs.drain(this);
    if (mPublicDSP == nullptr)
    {
        // No engine (a rate it does not run at): the dry signal, a mono input on every output.
        const int inputs = std::min(getMainBusNumInputChannels(), buffer.getNumChannels());
        for (int c = std::max(inputs, 1); c < buffer.getNumChannels(); ++c)
        {
            if (inputs > 0)
                buffer.copyFrom(c, 0, buffer, 0, 0, buffer.getNumSamples());
            else
                buffer.clear(c, 0, buffer.getNumSamples());
        }
        if (inputs == 0 && buffer.getNumChannels() > 0)
            buffer.clear(0, 0, buffer.getNumSamples());
        reportPendingValuesToHost();
        return;
    }
    if (mInputBuffer == nullptr || mOutputBuffer->mNumFrames == 0)
        return;

    const int n = buffer.getNumSamples();
    const int inputChannels = std::min(getMainBusNumInputChannels(), buffer.getNumChannels());
    const int outputChannels = std::min(getMainBusNumOutputChannels(), buffer.getNumChannels());

    scanMidi(midi, n);
    mBypassState.set(bypass);
    updateHostData();
    // A host may switch to an offline render between blocks (LV2 reports it with every block,
    // through its free-wheeling port); offline, the engine waits for what it loads in the
    // background before using it, so every render comes out the same, in either format.
    if (auto* active = mPublicDSP->activeDSP(); active != nullptr && active->isNonRealtime() != isNonRealtime())
        active->setNonRealtime(isNonRealtime());

    if (n > 0)
    {
        CPUUsage& usage = *mDSPUsage;
        if (usage.mEnabled.load(std::memory_order_relaxed))
        {
            if (usage.mMean.load(std::memory_order_relaxed) == -1.0f)
                usage.mCount.store(0, std::memory_order_relaxed);
            usage.mStartTime = std::chrono::steady_clock::now();
            usage.mStarted = true;
        }

        const double blockSeconds = mHostSeconds.raw();
        const double blockPpq = mHostPpq.raw();
        std::size_t nextChange = 0;

        // A block longer than prepared goes through the work buffers in pieces of the prepared
        // size; each piece starts a part of its own, like a mapped change does.
        const int chunkSize = int(mInputBuffer->mNumFrames);
        for (int chunkStart = 0; chunkStart < n; chunkStart += chunkSize)
        {
            const int chunkEnd = std::min(n, chunkStart + chunkSize);
            const int length = chunkEnd - chunkStart;
            for (uint32_t c = uint32_t(std::max(inputChannels, 0)); c < mInputBuffer->mNumChannels; ++c)
                std::fill_n(mInputBuffer->mChannels[c], length, 0.0f);

            int start = chunkStart;
            while (start < chunkEnd)
            {
                std::size_t next = nextChange;
                while (next < mChanges.size() && mChanges[next].mOffset <= start)
                    ++next;
                const int end = next < mChanges.size() ? std::min(chunkEnd, int(mChanges[next].mOffset)) : chunkEnd;
                runSubBlock(buffer, inputChannels, outputChannels, start, end, chunkStart, mChanges, nextChange,
                            blockSeconds, blockPpq);
                start = end;
            }
        }

        if (usage.mStarted)
        {
            usage.mStarted = false;
            const double ns =
                double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                            usage.mStartTime)
                           .count());
            usage.addMeasurement(ns * 1e-6 / double(n) * mPublicDSP->hostConfig().sampleRate * 0.1);
        }
    }

    // MIDI-mapped changes go to the host from the message thread, with the values refused or
    // changed by a link.
    if (mChanges.size() != 0)
    {
        mChangedByMidi.fill(false);
        for (std::size_t i = 0; i < mChanges.size(); ++i)
            mChangedByMidi[std::size_t(mChanges[i].mIndex)] = true;
        for (std::size_t i = 0; i < parameterCount; ++i)
            if (mChangedByMidi[i])
                mParameters[i]->markHostReportPending();
    }
    reportPendingValuesToHost();
}

void WYNAudioProcessor::reportPendingValuesToHost()
{
    // Looked at before they are taken: most blocks find both unset and need no locked exchange.
    const bool all = mReportAllToHost.load(std::memory_order_relaxed) && mReportAllToHost.exchange(false);
    // Most blocks: no parameter asked since the last look. A report asked after this exchange
    // sets the news again, for the next block.
    const bool pending =
        mParameterNews.reportPending.load(std::memory_order_relaxed) && mParameterNews.reportPending.exchange(false);
    if (!pending && !all)
        return;
    bool any = false;
    for (WYNAudioParameter* parameter : mParameters)
    {
        if (all)
            parameter->mHostReportPending.store(true);
        any = any || parameter->mHostReportPending.load();
    }
    if (!any || mHostReportQueued.exchange(true))
        return;
    mAsyncQueue->push([this](LockFreeAsyncUpdateQueue*) {
        // Cleared first: a value refused while the job runs is reported by the next one.
        mHostReportQueued.store(false);
        for (WYNAudioParameter* parameter : mParameters)
        {
            if (!parameter->mHostReportPending.exchange(false))
                continue;
            parameter->beginSourceGesture(WYNAudioParameter::GestureProgram);
            parameter->endSourceGesture(WYNAudioParameter::GestureProgram);
            parameter->sendValueChangedMessageToListeners(parameter->getValue());
        }
    });
}

double WYNAudioProcessor::getTailLengthSeconds() const
{
    std::array<float, parameterCount> plain{};
    for (std::size_t i = 0; i < parameterCount; ++i)
        plain[i] = mParameters[i]->getSnappedValue();
    return echoTailSeconds(echoTailSettings(plain.data(), mLastHostBpm.load(std::memory_order_relaxed)));
}

void WYNAudioProcessor::reset()
{
    // Never at the same time as a block (the wrappers call this without the callback lock) or a
    // replacement of the manager.
    const juce::ScopedLock callback(getCallbackLock());
    std::lock_guard dsp(mDSPMutex);
    // An open editor's visualisers start over with the processor (a job of the audio side: the
    // callback lock keeps this ring's producers one at a time).
    if (mEditorRenderJobs.canPush())
        mEditorRenderJobs.push([](WYNAudioProcessorEditor* e) { WYNEditorJobs::visualiserReset(e); });
    if (mPublicDSP == nullptr)
        return;
    computeDSPValues(true);
    mLatchedValues[0].invalidate();
    mDSPValues[0].invalidate();
    if (mDSPValues[kTempoMode].isValid() && mDSPValues[kTempoMode].get() == 0.0f)
    {
        mDSPValues[kTempoBPM].set(0.0f);
        mDSPValues[kTempoBPM].invalidate();
        mLatchedValues[kTempoBPM].invalidate();
    }
    sendDSPValues();
    mPublicDSP->reset();
}

// ---------------------------------------------------------------------------------------------
// Message side

bool WYNAudioProcessor::postProcessorJob(ProcessorJob job)
{
    std::lock_guard lock(mStateMutex);
    if (!mProcessorJobs.canPush())
        return false;
    return mProcessorJobs.push(std::move(job));
}

bool WYNAudioProcessor::postMidiMap(const MidiMap& map)
{
    const MidiSourceTable table = MidiSourceTable::fromMap(map);
    return postProcessorJob([table](WYNAudioProcessor* processor) { processor->mMidiMap = table; });
}

void WYNAudioProcessor::midiMapUpdated()
{
    {
        auto lock = lockState();
        postMidiMap(mPluginState.getMidiMap());
    }
    mMidiMapChanged.emit();
}

void WYNAudioProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    auto lock = lockState();
    writeStateBlob(mPluginState, mParameters, destination);
}

void WYNAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto lock = lockState();
    // Said where hosts keep a plug-in's output: a project whose settings did not come back.
    if (!readStateBlob(data, sizeInBytes, mPluginState, mParameters))
        std::fprintf(stderr, "%s: the saved state the host gave (%d bytes) is damaged or not ours; the settings stay "
                             "as they were\n", JucePlugin_Name, sizeInBytes);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new WYNAudioProcessor();
}
