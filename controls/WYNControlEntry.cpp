// Typed value entry (numbers, note names, note lengths at the current tempo, choice digits) and
// tap tempo.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <regex>
#include <system_error>

#include "controls/WYNControl.h"
#include "controls/WYNInputMap.h"
#include "platform/NumberText.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace
{
// Longer texts are not values anyone types; they are refused character by character.
constexpr int kMaximumEntryLength = 24;

// A whole note in thousandths of a beat (a beat is a quarter note), the unit of the line times.
constexpr double kWholeNoteThousandths = 4000.0;

// Each pattern is tested against the whole text after every typed character, so every part is
// optional and unfinished texts such as "-", "1." or "1/" must match too. Making a part mandatory
// would stop the user from ever typing up to it. The patterns are built once, on first use.
const std::regex& entryPattern(std::int32_t valueKind, bool tempoNotation)
{
    // One separator at most, a point or a slash: "1/4T" and "1.5k" pass, "1.5/4" does not.
    static const std::regex timeWithNotes(R"(^\-?\d*[\.\/]?\d*[KkTtDd]?$)");
    static const std::regex number(R"(^\-?\d*\.?\d*[Kk]?$)");
    // Either a number with an optional k or a note name. The flat sign is a small b only, so "Bb3"
    // passes and "BB3" does not.
    static const std::regex frequency(R"(^\-?\d*\.?\d*[Kk]?$|^[A-Ga-g][#b]?\-?\d*$)");
    static const std::regex fraction(R"(^\d*\/?\d*$)");
    if (valueKind == 3)
        return frequency;
    if (valueKind == 4)
        return fraction;
    return tempoNotation ? timeWithNotes : number;
}

bool hasDigit(const juce::String& s)
{
    return s.containsAnyOf("0123456789");
}

// The leading number of a text ("4T" reads as 4); nothing when there is none or it is not finite.
// Read the same in every locale: a point is the decimal separator whatever the process's locale.
QZVChecked<double> readNumber(const juce::String& text)
{
    const std::string s = text.trim().toStdString();
    const std::optional<double> v = qzv::numbers::leadingNumber(s); // strtod would read the host's locale
    QZVChecked<double> out;
    if (v && std::isfinite(*v))
        out.set(*v);
    return out;
}

// A note name (A4, A#4, Bb3, C-1, a lone c) in hertz; nothing above the highest note.
QZVChecked<double> readNoteName(const juce::String& text)
{
    // Note numbers in semitones within octave 4, with A4 at 69. The table is indexed by the
    // letter, so the first character must be A to G in either case; readEntryValue checks this
    // with isNoteLetter before it calls.
    static constexpr int base[] = {69, 71, 60, 62, 64, 65, 67};  // A B C D E F G
    QZVChecked<double> out;
    const auto letter = juce::CharacterFunctions::toUpperCase(text[0]);
    int note = base[letter - 'A'];
    if (text.length() > 1 && text[1] == '#')
        ++note;
    else if (text.length() > 1 && text[1] == 'b')
        --note;
    // A name without digits means octave 4, so a lone c is C4. An octave outside -1 to 10 leaves
    // this default in place as well.
    int octave = 4;
    if (hasDigit(text))
    {
        // The octave is the run of digits at the end of the text, found by walking backwards; a
        // minus directly before it makes it negative.
        int end = text.length();
        int start = end;
        while (start > 0 && juce::CharacterFunctions::isDigit(text[start - 1]))
            --start;
        if (start < end)
        {
            const std::string digits = text.substring(start, end).toStdString();
            long parsed = 0;
            const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
            // A number too long to hold is no octave at all.
            if (error == std::errc() && stop == digits.data() + digits.size())
            {
                if (start > 0 && text[start - 1] == '-')
                    parsed = -parsed;
                if (parsed >= -1 && parsed <= 10)
                    octave = static_cast<int>(parsed);
            }
        }
    }
    // Shifts the octave 4 number by 12 per octave: Bb3 is 71 - 1 + 36 - 48 = 58, and C-1 is 60 -
    // 12 - 48 = 0.
    note += 12 * octave - 48;
    // 143 is B10. As octaves end at 10, B#10 is the one name that goes beyond it.
    if (note > 143)
        return out;
    // The factor is the twelfth root of two, one semitone. Bb3 is 11 semitones below A4, which
    // gives about 233.1 Hz.
    out.set(440.0 * std::pow(1.0594630943592953, note - 69));
    return out;
}

bool isNoteLetter(juce::juce_wchar c)
{
    const auto u = juce::CharacterFunctions::toUpperCase(c);
    return u >= 'A' && u <= 'G';
}
}  // namespace

// The text is stored before the callback runs, so a callback that reads getEntryText sees the new
// text, and setting an equal text calls nobody. Drawing is not requested here; callers raise the
// content flags themselves.
void WYNControl::setEntryText(const juce::String& text)
{
    if (text == mEntryText)
        return;
    mEntryText = text;
    if (mEntryTextCallback)
        mEntryTextCallback(mEntryText);
}

bool WYNControl::handleKeyDown(const WYNKeyHandler::HeldKey& key)
{
    // Focus on a child component counts as well.
    if (!hasKeyboardFocus(true))
        return false;
    const int code = key.key.getKeyCode();
    const auto mods = key.key.getModifiers();
    if (code == juce::KeyPress::tabKey)
    {
        // The entry is committed while this control still has the focus; the move comes after.
        // Focus goes backwards only for Shift with the modifiers that map to kCoarse, otherwise
        // forwards.
        commitEntry();
        moveKeyboardFocusToSibling(!(mods.isShiftDown() && WYNInputMap::keyModifiers(mods) == WYNInputMap::kCoarse));
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        const bool committed = commitEntry();
        // Outside focus mode 1 the control keeps the focus, and Return counts as handled only if
        // it set a value.
        if (mKeyboardFocusMode != 1)
            return committed;
        handFocusBack();
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        cancelEntry();
        handFocusBack();
        return true;
    }
    if (code == juce::KeyPress::backspaceKey)
        return deleteEntryCharacter();
    if (WYNInputMap::isArrowKey(code))
    {
        // Half-typed text is dropped, not committed, before the arrow key acts on the value.
        cancelEntry();
        keyDown(key);
        return true;
    }
    if (code == WYNInputMap::kContextMenuKey)
    {
        // As a right click in the middle of the control: the editor opens the parameter menu.
        if (auto* parent = getParentComponent())
        {
            const auto centre = getLocalBounds().getCentre().toFloat();
            const juce::MouseEvent press(juce::Desktop::getInstance().getMainMouseSource(), centre,
                                         juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier),
                                         juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, this,
                                         this, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(),
                                         1, false);
            // The press is built in this control's coordinates and converted for the parent, which
            // receives it directly; this control's own mouseDown is not involved.
            parent->mouseDown(press.getEventRelativeTo(parent));
        }
        return true;
    }
    return insertEntryCharacter(key.key.getTextCharacter());
}

// True means the key was used up. While an entry is open, characters that do not fit are swallowed
// too, so a typing slip triggers nothing else.
bool WYNControl::insertEntryCharacter(juce::juce_wchar c)
{
    // These two keys act only before an entry has begun. In a started time entry a T is the
    // triplet suffix, as in "1/4T".
    if (mEntryText.isEmpty())
    {
        if (c == '`')
        {
            commitEntry();
            moveKeyboardFocusToSibling(false);
            return true;
        }
        if ((c == 't' || c == 'T') && mOptions.tapTempo)
        {
            // Source 1 marks taps from the keyboard; tapTempo starts a new run when the source
            // changes.
            tapTempo(1, nowMonotonicMs());
            return true;
        }
    }
    if (mOptions.valueKind == 2 && c >= '0' && c <= '9')
    {
        int highest = static_cast<int>(std::lround(parameterMaximum(static_cast<int32_t>(mIndex))));
        if (!mSpec.mExcludedValueBits.empty())
        {
            // With exclusions given, the highest choice is the last one not excluded, or -1 if all
            // are excluded.
            highest = -1;
            for (int i = static_cast<int>(mSpec.mExcludedValueBits.size()) - 1; i >= 0; --i)
                if (!mSpec.mExcludedValueBits[static_cast<std::size_t>(i)])
                {
                    highest = i;
                    break;
                }
        }
        if (mEntryText.length() >= kMaximumEntryLength)
            return true;
        setEntryText(mEntryText + juce::String::charToString(c));
        mCaretPhase = 0.0f;
        raiseContentFlags();
        // Choices are stored from 0 but typed from 1, so a highest value of 9 is choice 10 and a
        // first digit may still be followed by another. The entry then stays pending with the time
        // of its last digit. With a highest value of 8, one digit names any choice and is
        // committed at once.
        if (highest >= 9)
        {
            mLastDigitTime = nowMonotonicMs();
            mTypingPending = true;
        }
        else
        {
            commitEntry();
        }
        return true;
    }
    if (mEntryText.isEmpty() && juce::CharacterFunctions::isWhitespace(c))
        return false;
    // Kinds 0 and 2 take no free text, and a character of 0 is a key that types nothing.
    if (mOptions.valueKind == 0 || mOptions.valueKind == 2 || c == 0)
        return mEntryText.isNotEmpty();
    // The character is tried on a copy, so a refused one leaves the typed text as it was.
    const juce::String candidate = mEntryText + juce::String::charToString(c);
    if (candidate.length() <= kMaximumEntryLength
        && std::regex_match(candidate.toStdString(), entryPattern(mOptions.valueKind, mTempoNotation || mBeatNotation)))
    {
        setEntryText(candidate);
        mCaretPhase = 0.0f;
        raiseContentFlags();
        return true;
    }
    return mEntryText.isNotEmpty();
}

bool WYNControl::deleteEntryCharacter()
{
    const int kind = mOptions.valueKind;
    // Choice digits cannot be taken back one by one; only the kinds with free text can.
    if ((kind != 1 && kind != 3 && kind != 4) || mEntryText.isEmpty())
        return false;
    setEntryText(mEntryText.dropLastCharacters(1));
    mCaretPhase = 0.0f;
    raiseContentFlags();
    return true;
}

bool WYNControl::cancelEntry()
{
    if (mOptions.valueKind == 0)
        return false;
    setEntryText({});
    if (mOptions.valueKind != 2)
        raiseContentFlags();
    return true;
}

// Tries the readings in a fixed order: the special texts of the spec, note names, fractions,
// numbers with k, plain numbers. The result is a plain value, not yet snapped to the parameter's
// steps; setCommittedValue does that.
QZVChecked<float> WYNControl::readEntryValue(const juce::String& typed) const
{
    QZVChecked<float> result;
    const int32_t index = static_cast<int32_t>(mIndex);
    const std::string whole = typed.toStdString();
    // A special text stands for its position in the list, so a match of the second pattern gives
    // 1. It is compared untrimmed and skips the conversion to shown values below.
    for (std::size_t i = 0; i < mSpec.mEntryCancelPatterns.size(); ++i)
        if (std::regex_match(whole, mSpec.mEntryCancelPatterns[i]))
        {
            result.set(static_cast<float>(i));
            return result;
        }

    const juce::String text = typed.trim();
    if (text.isEmpty())
        return result;
    QZVChecked<double> value;
    // Note names are frequencies: only a value in hertz reads them (a "D" in a time is no value).
    if (isNoteLetter(text[0]))
    {
        if (mSpec.mUnitKind == WYUnitHertz || mOptions.valueKind == 3)
            value = readNoteName(text);
    }
    else if (!hasDigit(text))
    {
        return result;
    }
    else if (text.containsChar('/'))
    {
        juce::StringArray parts;
        parts.addTokens(text, "/", "\"");
        // A missing or zero tempo must not reach the division below. Unless the control uses beat
        // notation, the fraction is then an ordinary quotient and a T or D is ignored: "1/4T"
        // reads as 0.25.
        const bool useTempo = mTempoNotation && mTempo.isValid() && mTempo.raw() != 0.0;
        if (parts.size() == 2)
        {
            const auto numerator = readNumber(parts[0]);
            const auto denominator = readNumber(parts[1]);
            // An empty side is no number, so the unfinished "1/" and "/4" give no value, and
            // neither does a zero denominator.
            if (numerator.isValid() && denominator.isValid() && denominator.get() != 0.0)
            {
                double v = numerator.get() / denominator.get();
                if (useTempo || mBeatNotation)
                {
                    // A triplet lasts two thirds of the straight note, a dotted note half as long again.
                    const juce::String last = parts[1].trim().getLastCharacters(1).toUpperCase();
                    if (last == "T")
                        v *= 2.0 / 3.0;
                    else if (last == "D")
                        v *= 1.5;
                }
                if (mBeatNotation)
                {
                    // "1/4" gives 1000 and "1/8D" gives 0.125 * 1.5 * 4000 = 750, whatever the
                    // tempo.
                    value.set(v * kWholeNoteThousandths);
                }
                else if (useTempo)
                {
                    // A whole note lasts four beats.
                    const double seconds = v * 240.0 / mTempo.get();
                    if (mSpec.mUnitKind == WYUnitMilliseconds)
                        value.set(seconds * 1000.0);
                    else if (mSpec.mUnitKind == WYUnitHertz)
                    {
                        // A note of no length has no frequency, so "0/4" gives no value.
                        if (seconds > 0.0)
                            value.set(1.0 / seconds);
                    }
                    else
                        value.set(seconds);
                }
                else
                {
                    value.set(v);
                }
            }
        }
        else
        {
            value = readNumber(text);
        }
    }
    else if (const int k = text.indexOfIgnoreCase("k"); k >= 0)
    {
        // Only the part before the k counts: "1.5k" reads as 1500.
        const auto v = readNumber(text.substring(0, k));
        if (v.isValid())
            value.set(v.get() * 1000.0);
    }
    else
    {
        value = readNumber(text);
    }

    if (!value.isValid() || !std::isfinite(value.raw()))
        return result;
    float plain = static_cast<float>(value.get());
    // A finite double can still be too large for a float, hence the second check after the
    // conversion.
    if (!std::isfinite(plain))
        return result;
    // Here the typed number is compared with the values as shown, in ascending order, and the
    // plain value is the position of the nearest. With 10, 20 and 50 shown, 24 gives 1; at a tie
    // such as 15 the lower position wins. Numbers beyond the ends give the parameter's minimum or
    // maximum.
    const auto& shown = mSpec.mEntrySnapValues;
    if (!shown.empty())
    {
        if (plain < shown.front())
            plain = parameterMinimum(index);
        else if (plain > shown.back())
            plain = parameterMaximum(index);
        else
        {
            std::size_t best = 0;
            for (std::size_t i = 1; i < shown.size(); ++i)
                if (std::fabs(shown[i] - plain) < std::fabs(shown[best] - plain))
                    best = i;
            plain = static_cast<float>(best);
        }
    }
    result.set(plain);
    return result;
}

// The value is snapped in plain units first and normalised afterwards, all inside the keyboard
// gesture so that the host sees one complete change.
void WYNControl::setCommittedValue(float plain)
{
    if (mParameter == nullptr)
        return;
    const int32_t index = static_cast<int32_t>(mIndex);
    beginKeyboardGesture();
    setAndNotify(plainToNormalised(index, snapPlainValueAt(index, 0, plain)));
    raiseContentFlags();
    // A momentary parameter's keyboard gesture stays open until the focus goes.
    if (mSpec.mIsMomentary == 0)
        endKeyboardGesture();
}

bool WYNControl::commitEntry()
{
    if (mEntryText.isEmpty())
        return false;
    const int32_t index = static_cast<int32_t>(mIndex);
    if (mOptions.valueKind == 2)
    {
        // The digits are read before the text is cleared, and the pending state ends even when
        // they give no value.
        const auto n = readNumber(mEntryText);
        setEntryText({});
        mTypingPending = false;
        if (!n.isValid())
            return false;
        // "3" selects plain value 2; "0" would be -1 and is held at 0.
        const double wanted = n.get() - 1.0;  // the user counts from 1
        const float d = snapPlainValueAt(index, 0, static_cast<float>(wanted > 0.0 ? wanted : 0.0));
        const auto allowed = [&](float v) { return mParameter == nullptr || mParameter->isValueAllowed(v); };
        QZVChecked<float> chosen;
        if (allowed(d))
            chosen.set(d);
        else
        {
            // The wanted choice is not allowed now, so the nearest allowed one on each side is
            // looked for. If 3 is refused and 1 and 4 are allowed, 4 wins by distance; at equal
            // distance the upper one is taken.
            QZVChecked<float> lower, upper;
            for (float v = d - 1.0f; v >= parameterMinimum(index); v -= 1.0f)
                if (allowed(v))
                {
                    lower.set(v);
                    break;
                }
            for (float v = d + 1.0f; v <= parameterMaximum(index); v += 1.0f)
                if (allowed(v))
                {
                    upper.set(v);
                    break;
                }
            if (lower.isValid() && upper.isValid())
                chosen.set(d - lower.get() < upper.get() - d ? lower.get() : upper.get());
            else if (lower.isValid())
                chosen = lower;
            else if (upper.isValid())
                chosen = upper;
        }
        if (!chosen.isValid())
            return false;
        setCommittedValue(chosen.get());
        mPainter->animation(2).restart();
        return true;
    }
    // Read first, because cancelEntry empties the text. Text that reads as no value is thrown away
    // as well.
    const auto value = readEntryValue(mEntryText);
    cancelEntry();
    if (!value.isValid())
        return false;
    setCommittedValue(value.get());
    return true;
}

// The smoothed interval may keep its old number, since tapTempo ignores it while hasInterval is
// false.
void WYNControl::resetTapRun()
{
    if (!mTapRecord)
        return;
    mTapRecord->hasPrevious = false;
    mTapRecord->hasInterval = false;
    mTapRecord->firstTap = 0.0;
    mTapRecord->lastTap = 0.0;
    mTapRecord->source = 0;
}

// Times must come from one monotonic clock. The first tap of a run only marks its start; from the
// second on, each tap can set a value.
void WYNControl::tapTempo(std::int32_t source, double timeMs)
{
    if (!mTapRecord)
        return;
    TapRecord& tap = *mTapRecord;
    const double t = timeMs / 1000.0;
    // The current tap becomes the first of the new run, so the next tap already yields an
    // interval.
    const auto newRun = [&] {
        tap.hasPrevious = true;
        tap.firstTap = tap.lastTap = t;
        tap.hasInterval = false;
    };
    // Intervals are never measured between taps of different sources.
    if (source != tap.source)
    {
        tap.source = source;
        newRun();
        return;
    }
    if (!tap.hasPrevious)
    {
        newRun();
        return;
    }
    double interval = t - tap.lastTap;
    tap.lastTap = t;
    // A pause longer than the maximum, 5 s by default, or a time that did not advance starts a new
    // run. Past this check the run's length is above zero, which the division below relies on.
    if (!(interval > 0.0 && interval <= tap.maximumInterval))
    {
        newRun();
        return;
    }
    if (tap.hasInterval)
    {
        // 0.3 raised to the smoothed interval over the run's length (capped at 4 s): later taps
        // of a long run move the estimate less.
        const double f = std::exp(-1.2039728043259357 * tap.smoothedInterval / std::min(t - tap.firstTap, 4.0));
        // Taps at 0, 0.5 and 1.1 s: the factor is 0.3 to the power 0.5 / 1.1, about 0.58, so the
        // new interval of 0.6 is pulled back to about 0.54.
        interval = interval + (tap.smoothedInterval - interval) * f;
    }
    tap.smoothedInterval = interval;
    tap.hasInterval = true;
    const double unitsPerSecond = mSpec.mTapTempoScale;
    double value;
    // Rates divide the scale by the interval, times multiply by it. With a scale of 60, taps 0.5 s
    // apart give 120. For other units the run goes on but sets nothing.
    if (mSpec.mUnitKind == WYUnitHertz || mSpec.mUnitKind == WYUnitBeatsPerMinute)
        value = unitsPerSecond / interval;
    else if (mSpec.mUnitKind == WYUnitMilliseconds)
        value = interval * unitsPerSecond;
    else
        return;
    mPainter->animation(6).restart();
    if (mParameter == nullptr)
        return;
    const int32_t index = static_cast<int32_t>(mIndex);
    // Each tap that yields a value is a complete gesture of its own, closed at once.
    beginKeyboardGesture();
    setAndNotify(plainToNormalised(index, snapPlainValueAt(index, 0, static_cast<float>(value))));
    endKeyboardGesture();
}
