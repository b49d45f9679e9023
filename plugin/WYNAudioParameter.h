#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "productdef/WYNLanguage.h"
#include "productdef/WYParameterSpec.h"

class QZVPublicDSP;
class WYNAudioParameter;

// A number read from text or a state, narrowed to float without undefined behaviour: values
// beyond float's range saturate to an infinity, which the parameters then clamp.
inline float narrowToFloat(double x)
{
    constexpr double largest = static_cast<double>(std::numeric_limits<float>::max());
    if (x > largest)
        return std::numeric_limits<float>::infinity();
    if (x < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

// A normalised value limited to 0..1 before any curve sees it: the shaped curves have poles just
// past 1, so an unclamped 1.2 would land at the minimum. Not-a-number counts as 0.
inline float clampNormalised(float v) noexcept
{
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// Wires the links the product definition records between parameters (index 0..70, all built)
// and brings every follower into the state the current values imply. The processor calls it
// once, after creating the 71 parameters.
void wireParameterLinks(const std::array<WYNAudioParameter*, parameterCount>& parameters);

// A value text and whether it is one of the record's value labels ("-Inf", "Min", "Off").
struct FormattedValue
{
    juce::String text;
    bool isLabel = false;
};

// The text of plain value v of parameter index (0..70; above throws std::out_of_range
// "array::at"). Display code only: it copies the record and may build a regular expression.
FormattedValue formatParameterValue(int32_t index, bool useSingleText, WYNLanguage::Language language,
                                    bool keepZeroFormat, float plain);

// The unit shown after formatParameterValue's text: "%", "ms", "s", "Hz", "kHz", "x", "dB" or
// nothing (labels carry no unit).
juce::String parameterUnitText(int32_t index, bool alwaysShowUnit, float plain);

// The prefix of the parameter ids in the LV2 format ("p0".."p70"): LV2 makes every id part of a
// Turtle name, and those cannot start with a digit. The state blob keys values by index, so a
// state moves between formats unchanged.
inline constexpr const char* lv2ParameterIdPrefix = "p";

// The host parameter id of parameter index for a plug-in format: the index in decimal ("0".."70"),
// with lv2ParameterIdPrefix in front in the LV2 format.
juce::String hostParameterId(int32_t index, juce::AudioProcessor::WrapperType wrapper);

// What the editor polls: whether a value was stored since the last poll.
class WYNAudioParameterUI
{
public:
    virtual ~WYNAudioParameterUI() = default;

    // True when a value was stored since the last call; then current is the normalised value and
    // previous the normalised value before the latest change (or at the previous call).
    virtual bool fetchChangedValue(float& current, float& previous) = 0;
    virtual float getNormalisedValue() = 0;

protected:
    std::atomic<bool> mValueChanged{false};
};

// The linking side of a parameter: while "Pan Link A/B" is on, the B-line's input mode, panner
// and output gain follow the A-line's.
class WYNMetaParameter
{
public:
    enum LinkKind : int32_t
    {
        LinkNone = 0,
        LinkSource = 1,
        LinkSwitch = 2,
        LinkMeta = 3,
    };

    virtual ~WYNMetaParameter() = default;

    virtual void setValueWithGesture(bool notifyHost, float normalised) = 0;
    // Called on a follower after the parameter of that index, which it follows, was set.
    virtual void linkedParameterChanged(uint32_t index) = 0;

    // The parameter's own index 0..70 (JUCE's getParameterIndex is its place in a processor).
    uint32_t getIndex() const noexcept { return mParameterIndex; }
    int32_t getLinkKind() const noexcept { return mLinkKind; }
    bool isActive() const noexcept { return mActive.load(); }
    // (the latest normalised value set, the plain value before it); both the normalised default
    // until the first set of a parameter with dependents.
    std::pair<float, float> getLastChange() const noexcept;
    const std::map<uint32_t, WYNMetaParameter*>& getDependents() const noexcept { return mDependents; }
    const std::map<uint32_t, WYNMetaParameter*>& getLinks() const noexcept { return mLinks; }

    // The DSP host manager, for meta links; set by preparing playback after every rebuild.
    void setHostManager(std::weak_ptr<QZVPublicDSP> manager) { mHostManager = std::move(manager); }

protected:
    static uint64_t packPair(float first, float second) noexcept;
    static std::pair<float, float> unpackPair(uint64_t bits) noexcept;

    uint32_t mParameterIndex = 0;
    bool mInvertsLinkSource = false;
    int32_t mLinkKind = LinkNone;
    // Written only while the processor wires the links, read-only afterwards.
    std::map<uint32_t, WYNMetaParameter*> mDependents;
    std::map<uint32_t, WYNMetaParameter*> mLinks;
    std::atomic<bool> mActive{true};
    std::atomic<uint64_t> mLastChange{0};
    std::weak_ptr<QZVPublicDSP> mHostManager;

    friend void wireParameterLinks(const std::array<WYNAudioParameter*, parameterCount>&);
    friend class WYNAudioParameter;
};

// One of the 71 host parameters, addressed by its index; the identifier is the index in decimal
// (hostParameterId: with a letter prefix in the LV2 format).
// What the parameters of one processor tell its block processing at once: a block in which no
// value was stored and no host report asked for reads these two atomics, not 71 parameters spread
// over the heap (in a session of many instances, every one of those reads misses the caches).
struct WYNParameterNews
{
    // Bumped after every value a parameter stores.
    std::atomic<uint64_t> stored{0};
    // Set after a parameter's mHostReportPending is set; the block processing takes it.
    std::atomic<bool> reportPending{false};
};

// Values live in atomics: the host, the audio thread, the editor and the presets read and set it
// from their own threads without locks.
//
// It is a ranged parameter so that formats which show plain values (LV2) get its plain range and
// default; the range converts through the product's value curves.
class WYNAudioParameter : public juce::RangedAudioParameter,
                          public WYNAudioParameterUI,
                          public WYNMetaParameter
{
public:
    // Gesture sources: pointer, keyboard, programmatic.
    enum GestureSource : int32_t
    {
        GesturePointer = 0,
        GestureKeyboard = 1,
        GestureProgram = 2,
    };

    // index 0..70 (above throws std::out_of_range "array::at"); the default is a plain value; the
    // wrapper type picks the id form (hostParameterId).
    WYNAudioParameter(int32_t index, float defaultPlain,
                      juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined);
    ~WYNAudioParameter() override = default;

    // juce::RangedAudioParameter: the plain range, converting through the value curves.
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return mRange; }

    // juce::AudioProcessorParameter
    // The normalised value last set, as set (clamped to 0..1), while its plain value is current:
    // a host reads back what it wrote even where the DSP sees a snapped value.
    float getValue() const override;
    void setValue(float normalised) override;
    float getDefaultValue() const override;
    int getNumSteps() const override { return mNumSteps; }
    bool isDiscrete() const override;
    juce::String getText(float normalised, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override { return mAutomatable; }
    bool isMetaParameter() const override { return !mDependents.empty(); }

    // WYNAudioParameterUI
    bool fetchChangedValue(float& current, float& previous) override;
    float getNormalisedValue() override { return getValue(); }

    // WYNMetaParameter
    void linkedParameterChanged(uint32_t index) override;
    void setValueWithGesture(bool notifyHost, float normalised) override;

    // The current plain value on the step grid. Audio thread: no allocation, no lock.
    float getSnappedValue() const;
    // Momentary parameters: the value before the latest change or at the previous call, snapped;
    // the current value becomes the next call's previous one. Audio thread.
    float takeBlockPreviousValue();

    void beginSourceGesture(int32_t source);
    void endSourceGesture(int32_t source);

    // Ends the gesture of its source when it goes out of scope, also when an exception passes.
    class ScopedGesture
    {
    public:
        ScopedGesture(WYNAudioParameter& parameter, int32_t source) : mParameter(parameter), mSource(source) {}
        ~ScopedGesture() { mParameter.endSourceGesture(mSource); }
        ScopedGesture(const ScopedGesture&) = delete;
        ScopedGesture& operator=(const ScopedGesture&) = delete;

    private:
        WYNAudioParameter& mParameter;
        int32_t mSource;
    };

    // Whether a plain value may be chosen (MIDI mapping, typed entry, stepping, choice menus).
    bool isValueAllowed(float plain) const;

    // The value text of plain value v, a space and its unit (the space also without a unit).
    juce::String getTextWithUnit(float plain, WYNLanguage::Language language) const;

    float getDefaultPlain() const noexcept { return mDefaultPlain.load(); }
    void setDefaultPlain(float plain) noexcept { mDefaultPlain.store(plain); }

    // Preparing playback pins parameters for a channel layout: while values are refused every
    // setValue is ignored; hidden parameters keep their control hidden.
    void setAcceptsValues(bool accepts) noexcept { mAcceptsValues.store(accepts); }
    bool acceptsValues() const noexcept { return mAcceptsValues.load(); }
    void setHidden(bool hidden) noexcept { mHidden.store(hidden); }
    bool isHidden() const noexcept { return mHidden.load(); }
    // Written only while no block runs.
    void setExcludedValues(std::unordered_set<float> values) { mExcludedValues = std::move(values); }

    // Whether the host must be told this parameter's value: set by a MIDI-mapped change, by a
    // value the parameter refused or took from the parameter it follows, and by a host's request
    // for every value; the block processing sends the message-thread job that reports it, which
    // takes it (exchanges it with false). Hosts otherwise keep showing a value the plug-in does
    // not use.
    std::atomic<bool> mHostReportPending{false};
    // Sets mHostReportPending and tells the processor's news.
    void markHostReportPending() noexcept
    {
        mHostReportPending.store(true);
        if (mNews != nullptr)
            mNews->reportPending.store(true);
    }
    // The processor's news, set once after construction, before any other thread sees the
    // parameter; null for a parameter of its own.
    void setNews(WYNParameterNews* news) noexcept { mNews = news; }

private:
    // setValue's steps after the active test: snap, store, remember the previous value, flag.
    // Returns the plain value replaced.
    float storeValue(float normalised);
    float cachedNormalised(float plain) const;
    int32_t openGestureCount() const;

    const WYParameterSpec& mSpec;
    const juce::NormalisableRange<float> mRange;
    std::map<int32_t, int32_t> mGestureCounts{{0, 0}, {1, 0}, {2, 0}};
    int32_t mNumSteps = 1;
    std::vector<bool> mExcludedValueBits;
    std::atomic<float> mDefaultPlain{0.0f};
    std::unordered_set<float> mExcludedValues;
    bool mAutomatable = true;
    std::atomic<bool> mAcceptsValues{true};
    std::atomic<bool> mHidden{false};
    std::atomic<float> mValue{0.0f};
    std::atomic<float> mBlockPrevious{0.0f};
    std::atomic<float> mFetchPrevious{0.0f};
    // (normalised value as set, the plain value it gave), one atomic pair.
    std::atomic<uint64_t> mSetValue{0};
    mutable std::atomic<uint64_t> mSnapCache{0};
    mutable std::atomic<uint64_t> mNormalisedCache{0};
    WYNParameterNews* mNews = nullptr;
};
