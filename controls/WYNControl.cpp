/*
 * Joins one parameter to its painter: changes are written into the painter's staged data,
 * published, and marked by flags or a restarted animation, which updatePainter later turns into a
 * repaint. The constructor derives the control's fixed traits from its parameter record, and the
 * painter must exist before the other methods run. Dimming comes from one flag per parameter, held
 * in an array that updateEnablement and setDependencyFlag write and updateDimmedState evaluates.
 * Values arriving through setValue reach only the display, while setAndNotify writes to the
 * parameter. Keyboard gestures are counted, so that losing focus or destroying the control can
 * close those still open.
 */
#include "controls/WYNControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "controls/WYNInputMap.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYValueCurves.h"

namespace
{
// The display mode of the two line times ("A: Time", "B: Time").
constexpr std::int32_t kLineTimeDisplay = 3;

// A number outside 0 to 12 gives an empty code, which setLanguage tests for before it moves the
// control.
const char* languageCode(std::int32_t language)
{
    static constexpr const char* codes[] = {"en", "ko", "ja", "pt", "fr", "it", "es",
                                            "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none"};
    return language >= 0 && language <= 12 ? codes[language] : "";
}

// Record texts are Latin-1: every byte is its own code point.
juce::String latin1ToString(const char* text)
{
    juce::String out;
    // The step through unsigned char matters where char is signed: byte 0xB5 has to become 181,
    // not a negative number widened into a huge code point. A null text gives an empty string.
    for (const char* c = text; c != nullptr && *c != 0; ++c)
        out += static_cast<juce::juce_wchar>(static_cast<unsigned char>(*c));
    return out;
}

// Tap runs longer than this many seconds between taps start afresh.
double maximumTapInterval(const WYParameterSpec& spec)
{
    // The longest interval the parameter can express, plus a fifth, capped at 5 s. With a scale of
    // 60 and a minimum of 20 beats per minute, 60 / 20 = 3 s, so taps may lie 3.6 s apart. With a
    // scale of 1000 and a maximum of 2000 ms it is 2 s, so 2.4 s. Other units get the full 5 s.
    double interval = 5.0;
    const double unitsPerSecond = spec.mTapTempoScale;
    if (spec.mUnitKind == WYUnitHertz || spec.mUnitKind == WYUnitBeatsPerMinute)
        interval = unitsPerSecond / static_cast<double>(parameterMinimum(spec.mIndex));
    else if (spec.mUnitKind == WYUnitMilliseconds)
        interval = static_cast<double>(parameterMaximum(spec.mIndex)) / unitsPerSecond;
    return std::min(interval * 1.2, 5.0);
}
}  // namespace

// The at() in the initialiser list throws for an index beyond the table before the body runs, so
// the unchecked parameterSpecs[index] further down stays in range.
WYNControl::WYNControl(WYNAudioParameter* parameter, unsigned index, Options options)
    : mParameter(parameter), mIndex(index), mOptions(options), mSpec(parameterSpecs.at(index))
{
    mFocusRingData->id = static_cast<int>(index);
    mIsSketch = mSpec.mControlKind == WYControlSketch;
    // Zero has to lie strictly inside the range: -12 to 12 is bipolar, 0 to 1 and -60 to 0 are
    // not.
    mBipolar = mSpec.mValueKind != WYValueDiscrete && parameterMinimum(static_cast<int32_t>(index)) < 0.0f
               && parameterMaximum(static_cast<int32_t>(index)) > 0.0f;
    // Note lengths ("1/8T") are typed into times and tempo-derived frequencies.
    mTempoNotation = mSpec.mUnitKind == WYUnitMilliseconds || mSpec.mUnitKind == 13
                     || (mSpec.mUnitKind == WYUnitHertz && mSpec.mDisplayMode != 1);
    mBeatNotation = mSpec.mUnitKind == WYUnitRatio && mSpec.mDisplayMode == kLineTimeDisplay;
    mValue = mParameter != nullptr ? mParameter->getValue() : 0.0f;
    mEntryTextCallback = [this](juce::String text) { entryTextChanged(text); };

    // A collecting control looks up its sources in reverse: each parameter that names this index
    // among its dim targets becomes a link, unless the record ignores it. setChainedSource can
    // only switch links entered here, since it adds none itself.
    if (mSpec.mCollectsDimmers == 1)
    {
        const auto& ignored = mSpec.mIgnoredDimmers;
        for (unsigned i = 0; i < parameterCount; ++i)
        {
            if (std::find(ignored.begin(), ignored.end(), static_cast<int32_t>(i)) != ignored.end())
                continue;
            const auto& targets = parameterSpecs[i].mDimTargets;
            if (std::find(targets.begin(), targets.end(), static_cast<int32_t>(index)) != targets.end())
                mLinkedParameters[i].store(true);
        }
    }

    if (mOptions.tapTempo)
    {
        mTapRecord = std::make_unique<TapRecord>();
        mTapRecord->maximumInterval = maximumTapInterval(mSpec);
    }

    addKeyListener(this);
    setIgnoreKeyRepeats(mOptions.ignoreKeyRepeats);
    setTooltipText(latin1ToString(mSpec.mName));

    // Built after mValue has been read, because the painter starts from that value.
    mPainter = std::make_shared<Painter>(this, kAnimationCount, &parameterSpecs[index], mValue);
    setPainter(mPainter);
    mPainter->animation(6).setDuration(90.0f);

    for (auto& flag : mDependencyFlags)
        flag.store(false);
    setWantsKeyboardFocus(true);
    mPainter->mContentChanged.store(true);
    mTextDirty.store(true);
}

WYNControl::~WYNControl()
{
    endWheelGesture();
    // This ends even without a parameter: beginKeyboardGesture counts only when there is one, so
    // the count is then zero.
    while (mOpenKeyboardGestures > 0)
        endKeyboardGesture();
    removeKeyListener(this);
}

bool WYNControl::isLinked(unsigned index) const
{
    const auto it = mLinkedParameters.find(index);
    return it != mLinkedParameters.end() && it->second.load();
}

double WYNControl::nowMonotonicMs() const
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void WYNControl::raiseContentFlags()
{
    mPainter->mContentChanged.store(true);
    mTextDirty.store(true);
    mPainterUpdateNeeded.store(true);
}

// Returns whether the value differed. The new value is published before valueChanged runs, so an
// override finds the staged data up to date.
bool WYNControl::setValue(float normalised)
{
    if (normalised == mValue)  // a NaN never equals: it is always taken
        return false;
    mValue = normalised;
    mPainter->staged().value = normalised;
    mPainter->publish();
    mPainter->animation(0).restart();
    valueChanged();
    mPainter->mContentChanged.store(true);
    mTextDirty.store(true);
    return true;
}

void WYNControl::updateEnablement(bool externallyDisabled, bool force)
{
    // Only a change of the external state gets past this line by itself. When the parameter's own
    // activity may have changed, the caller has to pass force.
    if (mExternallyDisabled.exchange(externallyDisabled) == externallyDisabled && !force)
        return;
    const bool enabled = mParameter != nullptr && mParameter->acceptsValues();
    const bool active = enabled && mParameter->isActive();
    mParameterActive.store(active);
    setEnabled(active && !externallyDisabled);
    // An inactive parameter raises the control's own entry among the dependency flags; dimming is
    // worked out again only when that entry flips.
    if (mDependencyFlags[mIndex].exchange(!active) != !active)
        updateDimmedState();
    const bool lockable = mIndex != 0 && mSpec.mIsMomentary == 0 && !externallyDisabled;
    if (mPainter->staged().lockAllowed != lockable)
    {
        mPainter->staged().lockAllowed = lockable;
        mPainter->publish();
        mPainterUpdateNeeded.store(true);
    }
}

bool WYNControl::isLocked() const noexcept
{
    return mPainter->staged().locked;
}

// True only when the link's state changed; an unknown source is refused. The dimming is not
// recomputed here, so updateDimmedState has to follow, as it does after setDependencyFlag.
bool WYNControl::setChainedSource(unsigned source, bool active)
{
    const auto it = mLinkedParameters.find(source);
    if (it == mLinkedParameters.end())
        return false;
    return it->second.exchange(active) != active;
}

bool WYNControl::setDependencyFlag(unsigned index, bool set)
{
    return mDependencyFlags.at(index).exchange(set) != set;
}

void WYNControl::updateDimmedState()
{
    bool clear;
    // Without collecting, a single raised flag dims the control.
    if (mSpec.mCollectsDimmers == 0)
    {
        clear = std::none_of(mDependencyFlags.begin(), mDependencyFlags.end(), [](const auto& f) { return f.load(); });
    }
    else
    {
        // A collecting control dims at once for its own flag or an ignored source's. Otherwise one
        // clear link keeps it bright: with links 4 and 9, raising flag 4 changes nothing, raising
        // both dims it. With no link switched on it is dimmed too.
        clear = !mDependencyFlags[mIndex].load();
        for (const auto i : mSpec.mIgnoredDimmers)
            if (i >= 0 && static_cast<std::size_t>(i) < parameterCount && mDependencyFlags[static_cast<std::size_t>(i)].load())
                clear = false;
        bool anyLinkClear = false;
        for (const auto& [i, linked] : mLinkedParameters)
            if (linked.load() && !mDependencyFlags[i].load())
                anyLinkClear = true;
        clear = clear && anyLinkClear;
    }
    if (mDimmed.exchange(!clear) != !clear)
        mPainter->animation(1).restart();
}

void WYNControl::setLocked(bool locked)
{
    // Parameter 0 and momentary controls take no lock, the same rule by which updateEnablement
    // decides lockAllowed.
    if (mIndex == 0 || mSpec.mIsMomentary != 0)
        return;
    if (mPainter->staged().locked == locked)
        return;
    mPainter->staged().locked = locked;
    mPainter->publish();
    mPainterUpdateNeeded.store(true);
}

bool WYNControl::isHighlighted() const noexcept
{
    return mPainter->staged().covered;
}

void WYNControl::setHighlighted(bool covered)
{
    // An unchanged state must not restart the animation. While animation 3 runs, updatePainter
    // marks content and text as changed on each pass.
    if (mPainter->staged().covered == covered)
        return;
    mPainter->staged().covered = covered;
    mPainter->publish();
    mPainter->animation(3).restart();
}

void WYNControl::setLanguage(const LanguageSettings& settings)
{
    const std::string code = languageCode(settings.language);
    if (const auto it = mSpec.mLanguageOffsets.find(code); !code.empty() && it != mSpec.mLanguageOffsets.end())
        setTransform(juce::AffineTransform::translation(it->second.first, it->second.second));
    auto& data = mPainter->staged();
    data.language = settings.language;
    data.theme = settings.theme;
    data.hoverMarkers = settings.hoverMarkers;
    // setHover returns early once markers are off, so a hover still lit would otherwise stay lit.
    if (!settings.hoverMarkers)
        data.hover = false;
    updateMarkKeepOut(settings.language);
    data.hoverMarks = std::make_shared<const qzv::gfx::Path>(getHoverMarks());
    refitFocusRing();
    mPainter->publish();
    raiseContentFlags();
}

// ---- hover and tooltip ---------------------------------------------------------------------

void WYNControl::setHover(bool hover)
{
    if (!mPainter->staged().hoverMarkers)
        return;
    mPainter->staged().hover = hover;
    mPainter->publish();
    mPainter->animation(5).restart();
    mPainterUpdateNeeded.store(true);
}

void WYNControl::mouseEnter(const juce::MouseEvent&)
{
    setHover(true);
    mMouseInside = true;
}

void WYNControl::mouseExit(const juce::MouseEvent&)
{
    setHover(false);
    hideTooltip();
    mMouseInside = false;
}

void WYNControl::mouseMove(const juce::MouseEvent& e)
{
    if (isInValueArea(e.position.x, e.position.y) && mTooltipsEnabled)
    {
        if (mMouseInside)
            showTooltip();
    }
    else
    {
        hideTooltip();
    }
}

void WYNControl::setVisible(bool shouldBeVisible)
{
    // The request is stored apart from the result, because a hidden parameter keeps the control
    // invisible whatever was asked.
    mVisibleWish = shouldBeVisible;
    WYNComponent::setVisible(shouldBeVisible && (mParameter == nullptr || !mParameter->isHidden()));
}

bool WYNControl::hitTest(int x, int y)
{
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    // Areas without a size are skipped; with the inclusive edges used here, an all-zero entry
    // would otherwise block the point (0, 0).
    for (const auto& r : mSpec.mMouseExcludedAreas)
        if (r.mWidth > 0.0f && r.mHeight > 0.0f && fx >= r.mX && fx <= r.mX + r.mWidth && fy >= r.mY
            && fy <= r.mY + r.mHeight)
            return false;
    return WYNComponent::hitTest(x, y);
}

bool WYNControl::isInValueArea(float x, float y)
{
    // Half-open, unlike the excluded areas: with mX 10 and mWidth 20, x = 10 is inside and x = 30
    // is not.
    const auto& r = mSpec.mValueArea;
    return x >= r.mX && x < r.mX + r.mWidth && y >= r.mY && y < r.mY + r.mHeight;
}

// ---- focus and keys ------------------------------------------------------------------------

void WYNControl::focusGained(FocusChangeType cause)
{
    if (cause == focusChangedByMouseClick)
        mFocusByClickTime = WYNKeyHandler::nowMs();
    forgetHeldKeys();
    mPainterUpdateNeeded.store(true);
}

void WYNControl::focusLost(FocusChangeType)
{
    // Whatever the focus kept going ends here: the tap run, the wheel gesture, a half-typed entry
    // and held keys. Gestures still open after the keys are released are closed last, so each
    // begin gets its end.
    resetTapRun();
    endWheelGesture();
    cancelEntry();
    releaseAllKeys();
    while (mOpenKeyboardGestures > 0)
        endKeyboardGesture();
    mPainterUpdateNeeded.store(true);
}

bool WYNControl::isKeyHandler(juce::Component* originator)
{
    if (mMenuOpen || originator == nullptr)
        return false;
    return originator == this;
}

void WYNControl::beginKeyboardGesture()
{
    if (mParameter == nullptr)
        return;
    mParameter->beginSourceGesture(WYNAudioParameter::GestureKeyboard);
    ++mOpenKeyboardGestures;
}

void WYNControl::endKeyboardGesture()
{
    if (mParameter == nullptr || mOpenKeyboardGestures <= 0)
        return;
    mParameter->endSourceGesture(WYNAudioParameter::GestureKeyboard);
    --mOpenKeyboardGestures;
}

void WYNControl::setAndNotify(float normalised)
{
    if (mParameter == nullptr)
        return;
    mParameter->setValue(normalised);
    mParameter->sendValueChangedMessageToListeners(normalised);
}

// ---- painter updates -----------------------------------------------------------------------

bool WYNControl::updatePainter(bool force)
{
    if (!force && !isShownWithoutAsking(*this))
        return false;
    // Reading and clearing in one step keeps a request that another call raises during this pass
    // for the next one. The exchange stands before force so that a forced pass clears the flag as
    // well.
    bool changed = mPainterUpdateNeeded.exchange(false) || force;
    auto& dimAnimation = mPainter->animation(1);
    if (changed || dimAnimation.isRunning())
    {
        auto& data = mPainter->staged();
        const float target = mDimmed.load() ? 1.0f : 0.0f;
        // Moves from the amount last reached towards the target: from 0 to 1 with a factor of 0.5
        // gives 0.5, and the same factor on the next pass gives 0.75. A factor of 0 lands on the
        // target.
        if (dimAnimation.isRunning() && dimAnimation.getProgress() < 1.0f)
            data.dimAmount = target + dimAnimation.getFactor() * (data.dimAmount - target);
        else
            data.dimAmount = target;
        const std::uint32_t colour = Painter::controlColour(mSpec, data.theme);
        mFocusRingData->colour[0] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
        mFocusRingData->colour[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
        mFocusRingData->colour[2] = static_cast<float>(colour & 0xFF) / 255.0f;
        mFocusRingData->colour[3] = 1.0f;
        mPainter->publish();
    }
    if (mPainter->animation(3).isRunning())
    {
        mPainter->mContentChanged.store(true);
        mTextDirty.store(true);
    }
    bool typing = false;
    if (mOptions.valueKind == 2)
    {
        // For this kind, digits are committed once more than 250 ms have passed since the last
        // one, so this method has to be called regularly while an entry is pending.
        if (mTypingPending && nowMonotonicMs() - mLastDigitTime > 250.0)
        {
            commitEntry();
            mTypingPending = false;
        }
    }
    else if (mOptions.valueKind != 0)
    {
        // Unfinished text keeps the control repainting on each pass, even with no change and no
        // animation.
        typing = mEntryText.isNotEmpty();
    }
    if (!mPainter->anyAnimationRunning() && !changed && !typing)
        return false;
    refreshPainterData();
    getScaffold()->markDirty();
    for (std::size_t i = 0; i < mPainter->animationCount(); ++i)
    {
        auto& a = mPainter->animation(i);
        // The exchange makes each finish signal go out once. The one-time marks are cleared only
        // now, after refreshPainterData has run with them.
        if (a.finishedPending.exchange(false))
            a.finished.emit();
        a.instantOnce = false;
        a.restartPending.store(false);
    }
    return true;
}
