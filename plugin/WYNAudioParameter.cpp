#include "plugin/WYNAudioParameter.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "processor/QZVAbstractDSP.h"
#include "processor/QZVPublicDSP.h"
#include "productdef/WYDSPParameterSpec.h"
#include "productdef/WYStepRule.h"
#include "productdef/WYValueCurves.h"

namespace
{

const WYParameterSpec& recordAt(int32_t index)
{
    return parameterSpecs.at(static_cast<std::size_t>(static_cast<uint32_t>(index)));
}

// Record names are Latin-1: every byte is one code point.
juce::String latin1ToString(const char* text)
{
    juce::String result;
    for (const char* c = text; *c != '\0'; ++c)
        result += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(*c)));
    return result;
}

// The plain value a format that shows plain values reports for normalised value n: the value the
// host set, not the grid value the DSP uses (a switch set to 0.506 reads 0.506), except that a
// value within rounding of the grid is the grid value (the curves' float error stays hidden).
float reportedPlain(int32_t index, float n)
{
    const float plain = normalisedToPlain(index, clampNormalised(n));
    const float snapped = snapPlainValue(index, plain);
    return std::fabs(plain - snapped) <= 1e-5f * std::max(1.0f, std::fabs(snapped)) ? snapped + 0.0f
                                                                                       : plain + 0.0f;
}

// The plain range of parameter index, converting through its value curves. The curves take and
// give values within 0..1 only, so JUCE's own checks never fire.
juce::NormalisableRange<float> curveRange(int32_t index)
{
    const float low = std::min(parameterMinimum(index), parameterMaximum(index));
    const float high = std::max(parameterMinimum(index), parameterMaximum(index));
    return juce::NormalisableRange<float>(
        low, high, [index](float, float, float normalised) { return reportedPlain(index, normalised); },
        [index](float, float, float plain) { return plainToNormalisedWithinRange(index, plain); },
        // Limited to the range, not put on the grid: a host's off-grid value is kept as set (the
        // DSP snaps it), so that what the host set is what it reads back.
        [](float start, float end, float plain) { return plain > start ? std::min(plain, end) : start; });
}

juce::ParameterID parameterIdFor(int32_t index, juce::AudioProcessor::WrapperType wrapper)
{
    const WYParameterSpec& spec = recordAt(index);
    return juce::ParameterID{hostParameterId(index, wrapper), spec.mVersionHint};
}

// Half away from zero, as the grid does: add just under a half with the value's sign, truncate.
// Returns the index when it lies in 0..count-1 (a value just below zero truncates to index 0).
bool roundedIndex(float x, std::size_t count, std::size_t& index)
{
    const float t = x + std::copysign(0.49999997f, x);
    if (!(t > -1.0f) || !(t < static_cast<float>(count)))
        return false;
    index = static_cast<std::size_t>(static_cast<int64_t>(t));
    return true;
}

// A value text index by truncation; anything outside the list throws like the checked tables.
std::size_t truncatedIndex(float v, std::size_t count)
{
    if (!(v > -1.0f) || !(v < static_cast<float>(count)))
        throw std::out_of_range("array::at");
    return static_cast<std::size_t>(static_cast<int64_t>(v));
}

// The first value label within 0.01 of v, or null.
const WYValueLabel* matchingLabel(const WYParameterSpec& spec, float v)
{
    for (const WYValueLabel& label : spec.mValueLabels)
        if (std::fabs(v - label.mValue) < 0.01f)
            return &label;
    return nullptr;
}

juce::String formatNumber(const juce::String& format, float v)
{
    // printf's %f follows the host's locale ("900,0" under de_DE): formatted in the "C" locale.
    return juce::String(qzv::numbers::formatted(format.toRawUTF8(), static_cast<double>(v)));
}

juce::String fixedDecimals(int decimals)
{
    return "%0." + juce::String(decimals) + "f";
}

// The decimals that a step of a / b needs.
int decimalsForStep(int64_t a, int64_t b)
{
    // log10 of each part is exact for powers of ten, so 1/100 needs exactly two decimals.
    const double needed = std::log10(static_cast<double>(b)) - std::log10(static_cast<double>(a));
    return static_cast<int>(std::ceil(std::max(needed, 0.0)));
}

// Every ".<digits>f" of a format with its digits replaced by the given precision ("%1.0f" with 1
// gives "%1.1f").
juce::String withPrecision(const juce::String& format, int precision)
{
    const std::string in = format.toStdString();
    std::string out;
    std::size_t i = 0;
    while (i < in.size())
    {
        if (in[i] == '.')
        {
            std::size_t end = i + 1;
            while (end < in.size() && in[end] >= '0' && in[end] <= '9')
                ++end;
            if (end > i + 1 && end < in.size() && in[end] == 'f')
            {
                out += '.';
                out += std::to_string(precision);
                out += 'f';
                i = end + 1;
                continue;
            }
        }
        out += in[i++];
    }
    return juce::String(out);
}

FormattedValue formatNumeric(int32_t index, const WYParameterSpec& spec, bool keepZeroFormat, float v)
{
    if (const WYValueLabel* label = matchingLabel(spec, v); label != nullptr && label->mLabel[0] != '\0')
        return {juce::String::fromUTF8(label->mLabel), true};

    juce::String format = juce::String::fromUTF8(spec.mFormat);
    if (v <= 0.0f && format.startsWithChar('+'))
        format = format.substring(1);

    const WYDSPParameterSpec& dsp = dspParameterSpecs[static_cast<std::size_t>(index)];

    if (v >= 1000.0f && spec.mDisplayMode == 1 && spec.mUnitKind == WYUnitHertz)
        return {formatNumber(v < 10000.0f ? "%0.2f" : "%0.1f", v / 1000.0f), false};

    if (spec.mDisplayMode == 7)
    {
        int64_t d = dsp.fineStep.denominator;
        const bool decadeOnly = dsp.decadeScaledSteps && !dsp.decadeStepsExceptFine;
        if (dsp.tenthStepsBelowTen && std::fabs(parameterMinimum(index)) < 10.0f && !decadeOnly)
            d *= 10;
        const double p = std::max(std::log10(static_cast<double>(d)), 0.0);
        return {formatNumber(fixedDecimals(static_cast<int>(std::round(p))), v), false};
    }

    int64_t a = dsp.fineStep.numerator;
    int64_t b = dsp.fineStep.denominator;
    if (dsp.decadeScaledSteps && !dsp.decadeStepsExceptFine)
        a *= wy_detail::decadeFactor(v);
    else if (dsp.tenthStepsBelowTen && std::fabs(v) < 10.0f)
        b *= 10;
    const int q = decimalsForStep(a, b);

    if (v != 0.0f && spec.mFinerDecimalsBelowTen && std::fabs(v) < 10.0f)
        return {formatNumber(withPrecision(format, q), v), false};
    if (spec.mUnitKind == WYUnitMilliseconds)
    {
        if (v >= 1000.0f)
            return {formatNumber(fixedDecimals(q + 3), v / 1000.0f), false};
        return {formatNumber(fixedDecimals(q), v), false};
    }
    if (v == 0.0f && !keepZeroFormat && spec.mStyle == 10)
        return {formatNumber("%0.0f", v), false};
    return {formatNumber(format, v), false};
}

} // namespace

juce::String hostParameterId(int32_t index, juce::AudioProcessor::WrapperType wrapper)
{
    // LV2 turns an id into a Turtle name, which cannot start with a digit: JUCE would replace it
    // with '_' and "0".."9" would all become "_". There the ids carry the letter prefix.
    const juce::String decimal(index);
    return wrapper == juce::AudioProcessor::wrapperType_LV2 ? lv2ParameterIdPrefix + decimal : decimal;
}

FormattedValue formatParameterValue(int32_t index, bool useSingleText, WYNLanguage::Language language,
                                    bool keepZeroFormat, float v)
{
    const WYParameterSpec spec = recordAt(index);

    if (!spec.mTranslatedValueTexts.empty())
    {
        const auto it = spec.mTranslatedValueTexts.find(WYNLanguage::toLanguageCode(language));
        if (it != spec.mTranslatedValueTexts.end())
            return {juce::String::fromUTF8(it->second.at(truncatedIndex(v, it->second.size())).c_str()), false};
    }

    const std::size_t n = spec.mValueTexts.size();
    if (n == 0)
        return formatNumeric(index, spec, keepZeroFormat, v);
    if (n == 1)
    {
        if (spec.mControlKind == WYControlIndexed1 && !useSingleText)
            return {v > 0.0f ? "On" : "Off", false};
        return {juce::String::fromUTF8(spec.mValueTexts[0]), false};
    }
    return {juce::String::fromUTF8(spec.mValueTexts[truncatedIndex(v, n)]), false};
}

juce::String parameterUnitText(int32_t index, bool alwaysShowUnit, float v)
{
    const WYParameterSpec& spec = recordAt(index);

    if (const WYValueLabel* label = matchingLabel(spec, v); label != nullptr && label->mLabel[0] != '\0')
        return {};
    if (spec.mDisplayMode == 1 && v >= 1000.0f && spec.mUnitKind == WYUnitHertz)
        return "kHz";
    if (v >= 1000.0f && spec.mUnitKind == WYUnitMilliseconds)
        return "s";
    if (!alwaysShowUnit && spec.mStyle == 10)
    {
        // Two-character values fill the control: no room for a unit.
        if (formatParameterValue(index, true, WYNLanguage::English, false, v).text.length() >= 2)
            return {};
    }
    return juce::String::fromUTF8(spec.mUnit);
}

// ---------------------------------------------------------------------------------------------

std::pair<float, float> WYNMetaParameter::getLastChange() const noexcept
{
    return unpackPair(mLastChange.load());
}

uint64_t WYNMetaParameter::packPair(float first, float second) noexcept
{
    uint32_t a = 0;
    uint32_t b = 0;
    std::memcpy(&a, &first, sizeof a);
    std::memcpy(&b, &second, sizeof b);
    return (static_cast<uint64_t>(a) << 32) | b;
}

std::pair<float, float> WYNMetaParameter::unpackPair(uint64_t bits) noexcept
{
    const auto a = static_cast<uint32_t>(bits >> 32);
    const auto b = static_cast<uint32_t>(bits);
    float first = 0.0f;
    float second = 0.0f;
    std::memcpy(&first, &a, sizeof first);
    std::memcpy(&second, &b, sizeof second);
    return {first, second};
}

// ---------------------------------------------------------------------------------------------

WYNAudioParameter::WYNAudioParameter(int32_t index, float defaultPlain, juce::AudioProcessor::WrapperType wrapper)
    : juce::RangedAudioParameter(parameterIdFor(index, wrapper), latin1ToString(recordAt(index).mName)),
      mSpec(recordAt(index)), mRange(curveRange(index))
{
    mParameterIndex = static_cast<uint32_t>(index);
    mInvertsLinkSource = mSpec.mFollowsInverted == 1;

    const float stepCount = std::trunc(mSpec.mStepCount);
    mNumSteps = stepCount >= 2.0f ? static_cast<int32_t>(stepCount) : 1;
    mExcludedValueBits = mSpec.mExcludedValueBits;
    mDefaultPlain.store(defaultPlain);
    mAutomatable = mSpec.mValueKind != WYValueContinuousNotAutomatable;

    mValue.store(defaultPlain);
    mBlockPrevious.store(defaultPlain);
    mSnapCache.store(packPair(defaultPlain, snapPlainValue(index, defaultPlain)));
    const float normalisedDefault = plainToNormalised(index, defaultPlain);
    mNormalisedCache.store(packPair(defaultPlain, normalisedDefault));
    mSetValue.store(packPair(clampNormalised(normalisedDefault), defaultPlain));
    mLastChange.store(packPair(normalisedDefault, normalisedDefault));
}

float WYNAudioParameter::cachedNormalised(float plain) const
{
    const auto [cachedPlain, cachedValue] = unpackPair(mNormalisedCache.load());
    if (cachedPlain == plain)
        return cachedValue;
    const float value = plainToNormalised(static_cast<int32_t>(mParameterIndex), plain);
    mNormalisedCache.exchange(packPair(plain, value));
    return value;
}

float WYNAudioParameter::getValue() const
{
    const float plain = mValue.load();
    const auto [normalised, plainSet] = unpackPair(mSetValue.load());
    if (plainSet == plain)
        return normalised;
    // Stored some other way: the curve's value, kept within 0..1 (clamping also turns -0 into 0).
    return clampNormalised(cachedNormalised(plain));
}

float WYNAudioParameter::getSnappedValue() const
{
    const float plain = mValue.load();
    const auto [cachedPlain, cachedValue] = unpackPair(mSnapCache.load());
    if (cachedPlain == plain)
        return cachedValue;
    const float value = snapPlainValue(static_cast<int32_t>(mParameterIndex), plain);
    mSnapCache.exchange(packPair(plain, value));
    return value;
}

float WYNAudioParameter::takeBlockPreviousValue()
{
    const float previous = mBlockPrevious.exchange(mValue.load());
    const auto [cachedPlain, cachedValue] = unpackPair(mSnapCache.load());
    if (cachedPlain == previous)
        return cachedValue;
    const float value = snapPlainValue(static_cast<int32_t>(mParameterIndex), previous);
    mSnapCache.exchange(packPair(previous, value));
    return value;
}

float WYNAudioParameter::storeValue(float normalised)
{
    const auto index = static_cast<int32_t>(mParameterIndex);
    const float n = clampNormalised(normalised);
    const float plain = snapPlainValue(index, normalisedToPlain(index, n));
    mSetValue.exchange(packPair(n, plain));
    const float old = mValue.exchange(plain);
    // Plain against plain: the previous value is kept only when the value really changed.
    if (!(old == plain))
    {
        mBlockPrevious.exchange(old);
        mFetchPrevious.exchange(old);
    }
    mValueChanged.exchange(true);
    // Last: a block that reads the new count also reads everything stored above.
    if (mNews != nullptr)
        mNews->stored.fetch_add(1);
    return old;
}

void WYNAudioParameter::setValue(float normalised)
{
    if (!mAcceptsValues.load() || !mActive.load())
    {
        // Refused (a follower of a link, a value pinned by the channel layout): the host that set
        // it is told the value the parameter keeps (see mHostReportPending).
        markHostReportPending();
        return;
    }
    const float old = storeValue(normalised);
    if (!mDependents.empty())
    {
        mLastChange.exchange(packPair(clampNormalised(normalised), old));
        for (const auto& [dependentIndex, dependent] : mDependents)
            dependent->linkedParameterChanged(mParameterIndex);
    }
}

float WYNAudioParameter::getDefaultValue() const
{
    const float n = plainToNormalised(static_cast<int32_t>(mParameterIndex), mDefaultPlain.load());
    if (n > 0.0f && n < 1.0f)
        return n;
    return n <= 0.0f ? 0.0f : 1.0f;
}

bool WYNAudioParameter::isDiscrete() const
{
    return recordAt(static_cast<int32_t>(mParameterIndex)).mValueKind == WYValueDiscrete;
}

bool WYNAudioParameter::fetchChangedValue(float& current, float& previous)
{
    if (!mValueChanged.exchange(false))
        return false;
    const float before = mFetchPrevious.exchange(mValue.load());
    previous = cachedNormalised(before);
    current = getValue();
    return true;
}

void WYNAudioParameter::setValueWithGesture(bool notifyHost, float normalised)
{
    if (mActive.load())
    {
        beginSourceGesture(GestureProgram);
        const ScopedGesture gesture(*this, GestureProgram);
        setValue(normalised);
        if (notifyHost)
            sendValueChangedMessageToListeners(normalised);
        return;
    }
    setValue(normalised);
    if (notifyHost)
        sendValueChangedMessageToListeners(normalised);
}

int32_t WYNAudioParameter::openGestureCount() const
{
    int32_t total = 0;
    for (const auto& [source, count] : mGestureCounts)
        total += count;
    return total;
}

void WYNAudioParameter::beginSourceGesture(int32_t source)
{
    const int32_t total = openGestureCount();
    ++mGestureCounts[source];
    if (total == 0 && isAutomatable())
        beginChangeGesture();
}

void WYNAudioParameter::endSourceGesture(int32_t source)
{
    if (mGestureCounts.empty() || openGestureCount() <= 0)
        return;
    int32_t& count = mGestureCounts[source];
    count = count >= 2 ? count - 1 : 0;
    if (openGestureCount() == 0 && isAutomatable())
        endChangeGesture();
}

bool WYNAudioParameter::isValueAllowed(float plain) const
{
    std::size_t bit = 0;
    if (!mExcludedValueBits.empty() && roundedIndex(plain, mExcludedValueBits.size(), bit) && mExcludedValueBits[bit])
        return false;
    if (mExcludedValues.count(plain) != 0)
        return false;
    const auto index = static_cast<int32_t>(mParameterIndex);
    const float low = std::min(parameterMinimum(index), parameterMaximum(index));
    const float high = std::max(parameterMinimum(index), parameterMaximum(index));
    return plain >= low && plain <= high;
}

juce::String WYNAudioParameter::getText(float normalised, int) const
{
    const auto index = static_cast<int32_t>(mParameterIndex);
    const float v = snapPlainValue(index, normalisedToPlain(index, clampNormalised(normalised))) + 0.0f;
    juce::String text = formatParameterValue(index, false, WYNLanguage::English, true, v).text;
    const juce::String unit = parameterUnitText(index, true, v);
    if (unit.isNotEmpty())
        text << " " << unit;
    std::size_t bit = 0;
    if (!mExcludedValueBits.empty() && roundedIndex(v, mExcludedValueBits.size(), bit) && mExcludedValueBits[bit])
        text = "(" + text + ")";
    return text;
}

namespace
{

std::string_view trimmed(std::string_view s)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The leading number of s, as getDoubleValue reads it but the same in every locale (a dot is the
// decimal point); the rest of s is left in s. False when s does not start with a number.
bool leadingNumber(std::string_view& s, double& value)
{
    std::string_view digits = s;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
    {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Only digits and a point may start the number: from_chars would also take "inf" and "nan".
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return false;
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error == std::errc::invalid_argument)
        return false;
    // Out of range: a number beyond double's range reads as the end of the range it points to.
    if (error == std::errc::result_out_of_range)
    {
        // Too small (a negative exponent) reads as 0, too large as infinity.
        const std::string_view number(digits.data(), std::size_t(end - digits.data()));
        const std::size_t e = number.find_first_of("eE");
        magnitude = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-' ? 0.0 : HUGE_VAL;
    }
    value = negative ? -magnitude : magnitude;
    s = trimmed(std::string_view(end, std::size_t(digits.data() + digits.size() - end)));
    return true;
}

// The factor that turns a number followed by unit into the parameter's own unit: kilohertz for a
// frequency, seconds for a time in milliseconds; any other unit (the parameter's own, or none) is 1.
double unitFactor(const WYParameterSpec& spec, std::string_view unit)
{
    if (spec.mUnitKind == WYUnitHertz && sameText(unit, "khz"))
        return 1000.0;
    if (spec.mUnitKind == WYUnitMilliseconds && (sameText(unit, "s") || sameText(unit, "sec")))
        return 1000.0;
    return 1.0;
}

// Choices and switches have few values: every one of them is tried against a typed text.
constexpr float kMostEnumeratedValues = 64.0f;

} // namespace

float WYNAudioParameter::getValueForText(const juce::String& text) const
{
    const auto index = static_cast<int32_t>(mParameterIndex);
    const std::string utf8 = text.toStdString();
    std::string_view typed = trimmed(utf8);
    // A value the parameter refuses shows in parentheses; typed back, it reads as the value.
    if (typed.size() >= 2 && typed.front() == '(' && typed.back() == ')')
        typed = trimmed(typed.substr(1, typed.size() - 2));

    // A text the parameter shows (a choice, a switch, a label such as "-Inf" or "Min") gives the
    // value that shows it. A candidate counts only when it shows that text itself.
    const auto shows = [&](float plain, float& normalised) {
        normalised = plainToNormalisedWithinRange(index, plain);
        std::string shown = getText(normalised, 64).toStdString();
        std::string_view view = trimmed(shown);
        if (view.size() >= 2 && view.front() == '(' && view.back() == ')')
            view = trimmed(view.substr(1, view.size() - 2));
        return sameText(view, typed);
    };
    float normalised = 0.0f;
    for (const WYValueLabel& valueLabel : mSpec.mValueLabels)
        if (valueLabel.mLabel[0] != '\0' && sameText(trimmed(valueLabel.mLabel), typed) &&
            shows(valueLabel.mValue, normalised))
            return normalised;
    const float low = std::min(parameterMinimum(index), parameterMaximum(index));
    const float high = std::max(parameterMinimum(index), parameterMaximum(index));
    if (!mSpec.mValueTexts.empty() && high - low <= kMostEnumeratedValues)
        for (float plain = std::ceil(low); plain <= high; plain += 1.0f)
            if (shows(plain, normalised))
                return normalised;

    // Otherwise a number in the parameter's unit, or in the larger unit its texts use above 1000
    // ("1.26 kHz", "2.000 s"). No number reads as 0; within 0..1 whatever the text: a value off the
    // range reads as the nearer end.
    double number = 0.0;
    if (std::string_view rest = typed; leadingNumber(rest, number))
        number *= unitFactor(mSpec, rest);
    return plainToNormalisedWithinRange(index, narrowToFloat(number));
}

juce::String WYNAudioParameter::getTextWithUnit(float plain, WYNLanguage::Language language) const
{
    const auto index = static_cast<int32_t>(mParameterIndex);
    const float v = plain + 0.0f;
    return formatParameterValue(index, false, language, true, v).text + " " + parameterUnitText(index, true, v);
}

void WYNAudioParameter::linkedParameterChanged(uint32_t index)
{
    const auto link = mLinks.find(index);
    if (link == mLinks.end())
        return;
    const WYNMetaParameter* changed = link->second;

    const auto firstLinkOfKind = [this](int32_t kind) -> const WYNMetaParameter* {
        for (const auto& [linkIndex, parameter] : mLinks)
            if (parameter->mLinkKind == kind)
                return parameter;
        return nullptr;
    };

    switch (changed->mLinkKind)
    {
    case LinkMeta:
        if (const auto manager = mHostManager.lock())
            if (QZVAbstractDSP* dsp = manager->activeDSP())
                dsp->onLinkedParameter(this, const_cast<WYNMetaParameter*>(changed));
        return;

    case LinkSwitch:
    {
        const WYNMetaParameter* source = firstLinkOfKind(LinkSource);
        if (source == nullptr)
            return;
        const auto [switchValue, switchOld] = changed->getLastChange();
        if (switchValue == switchOld)
            return;
        float v = source->getLastChange().first;
        if (mInvertsLinkSource)
            v = 1.0f - v;
        if (switchValue != 0.0f)
        {
            storeValue(v);
            mActive.store(false);
            markHostReportPending();
        }
        else
        {
            setValue(v); // no effect while inactive; the host learns the followed value here
            sendValueChangedMessageToListeners(v);
            mActive.store(true);
        }
        return;
    }

    case LinkSource:
    {
        const WYNMetaParameter* linkSwitch = firstLinkOfKind(LinkSwitch);
        if (linkSwitch == nullptr || linkSwitch->getLastChange().first == 0.0f)
            return;
        float v = changed->getLastChange().first;
        if (mInvertsLinkSource)
            v = 1.0f - v;
        storeValue(v);
        markHostReportPending();
        return;
    }

    default:
        return;
    }
}

void wireParameterLinks(const std::array<WYNAudioParameter*, parameterCount>& parameters)
{
    const auto at = [&parameters](int32_t index) -> WYNAudioParameter* {
        if (static_cast<uint32_t>(index) >= parameters.size())
            throw std::out_of_range("array::at");
        return parameters[static_cast<std::size_t>(index)];
    };

    for (int32_t k = 0; k < static_cast<int32_t>(parameterCount); ++k)
    {
        const WYParameterSpec& spec = recordAt(k);
        if (!spec.mLinkMap.empty())
        {
            WYNAudioParameter* linkSwitch = at(k);
            linkSwitch->mLinkKind = WYNMetaParameter::LinkSwitch;
            for (const auto& [source, followers] : spec.mLinkMap)
            {
                for (const int32_t follower : followers)
                {
                    at(source)->mDependents[static_cast<uint32_t>(follower)] = at(follower);
                    at(follower)->mActive.store(linkSwitch->getValue() == 0.0f);
                }
            }
        }
        else if (spec.mIsLinkSource)
        {
            at(k)->mLinkKind = WYNMetaParameter::LinkSource;
            for (const int32_t follower : spec.mLinkFollowers)
                at(spec.mLinkSwitch)->mDependents[static_cast<uint32_t>(follower)] = at(follower);
        }
    }

    for (WYNAudioParameter* parameter : parameters)
        for (const auto& [dependentIndex, dependent] : parameter->mDependents)
            dependent->mLinks[parameter->mParameterIndex] = parameter;

    for (WYNAudioParameter* parameter : parameters)
        for (const auto& [dependentIndex, dependent] : parameter->mDependents)
            dependent->linkedParameterChanged(parameter->mParameterIndex);
    // The host reads the values a new instance starts with: none of these is news to it.
    for (WYNAudioParameter* parameter : parameters)
        parameter->mHostReportPending.store(false);
}
