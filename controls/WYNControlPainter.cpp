/*
 * Draws one parameter control on the render side and prepares the value text it shows. The control
 * writes text into the painter's staged data and publishes it; paint() takes the latest published
 * data and draws the hover marks, the lock hatch, the cached layout drawings and finally the
 * control itself. Hatch, hover path and layout drawings are built on first need and kept between
 * paints. fillValueText() is the one place where a value becomes laid-out text, so shown and
 * measured text follow the same rules.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "controls/WYNControl.h"
#include "ui/drawing/WYTranslations.h"
#include "ui/text/WYNTextHelpers.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace
{
// Out-of-range channels are clamped, so a result stays within eight bits and controlColour() can
// shift it without touching a neighbouring channel. For example 0.5 gives 127.5, which rounds to
// 128.
std::uint32_t channelByte(float c)
{
    if (c <= 0.0f)
        return 0;
    if (c >= 1.0f)
        return 255;
    return static_cast<std::uint32_t>(std::lround(c * 255.0f));
}

constexpr float kPi = 3.14159265358979323846f;
}  // namespace

WYNControl::Painter::Painter(WYNControl* control, std::size_t animationCount, const WYParameterSpec* spec, float value)
    : WYNAnimatedPainter(animationCount), mScaffold(control != nullptr ? control->getScaffold().get() : nullptr), mSpec(spec)
{
    // The starting value is staged before publish(), so the first paint can already take it.
    mMover.staged.value = value;
    mDrawingJSON = WYDrawingJSON::getInstance();
    mMover.publish();
    animation(5).setDuration(500.0f);
    animation(1).animate = false;
    animation(3).animate = false;
    for (auto& a : mAnimations)
        a.restart();
}

std::uint32_t WYNControl::Painter::controlColour(const WYParameterSpec& spec, std::int32_t theme)
{
    // Theme 1 takes the dark colour and every other theme the normal one. The alpha is forced to
    // 0xFF, whatever the record holds.
    const WYColour& c = theme == 1 ? spec.mDarkColour : spec.mColour;
    return 0xFF000000u | (channelByte(c[0]) << 16) | (channelByte(c[1]) << 8) | channelByte(c[2]);
}

std::uint32_t WYNControl::Painter::valueTextColour(const WYParameterSpec& spec, std::int32_t theme, bool covered)
{
    const int kind = spec.mControlKind;
    const int style = spec.mStyle;
    // These number and slider styles write the value in the control's own colour; all other
    // combinations use opaque white.
    const bool coloured = (kind == WYControlNumber && (style == 1 || style == 9 || style == 11))
                          || (kind == WYControlSlider && (style == 1 || style == 11));
    std::uint32_t colour = coloured ? controlColour(spec, theme) : 0xFFFFFFFFu;
    // Covered text keeps its red, green and blue and loses only its alpha, so it is still laid out
    // and measured but not seen.
    if (covered)
        colour &= 0x00FFFFFFu;
    return colour;
}

// Works in the control's own coordinates, from 0,0 to w,h, with v as the value area inside it. The
// band depth d comes from the free margin around v: margins of 10 px at the sides and 4 px above
// and below give 10, which is clamped to 6.
qzv::gfx::Path WYNControl::Painter::buildHatch(float w, float h, const WYRectangle& v)
{
    qzv::gfx::Path path;
    const float horizontalMargin = std::min(v.mX, w - (v.mX + v.mWidth));
    const float verticalMargin = std::min(v.mY, h - (v.mY + v.mHeight));
    const float d = std::clamp(std::max(horizontalMargin, verticalMargin), 3.0f, 6.0f);

    // Short strokes 2.5 px apart along each band.
    const auto side = [&](float length, auto&& stroke) {
        // Rounds to a whole number of gaps, so the spacing is only near 2.5 px. A length of 60
        // with d = 6 leaves 48 px, hence 19 gaps of about 2.53 px and 18 strokes; both end
        // positions are left to the corners.
        const int n = static_cast<int>(std::lround((length - 2.0f * d) / 2.5f));
        // Also catches sides shorter than the two corner bands, where n is zero or negative.
        if (n <= 1)
            return;
        for (int i = 1; i < n; ++i)
            stroke(d + static_cast<float>(i) * (length - 2.0f * d) / static_cast<float>(n));
    };
    side(h, [&](float y) {
        path.moveTo(0.0f, y).lineTo(d, y);
        path.moveTo(w - d, y).lineTo(w, y);
    });
    side(w, [&](float x) {
        path.moveTo(x, 0.0f).lineTo(x, d);
        path.moveTo(x, h - d).lineTo(x, h);
    });
    // Nested L-shapes in the four corners.
    for (float e = d - 0.5f; e >= 2.0f; e -= 2.5f)
    {
        // With d = 6 the loop runs for e = 5.5 and 3.0, giving two nested shapes per corner; with
        // d = 3 only e = 2.5 remains.
        path.moveTo(0.0f, e).lineTo(e, e).lineTo(e, 0.0f);
        path.moveTo(w - e, 0.0f).lineTo(w - e, e).lineTo(w, e);
        path.moveTo(0.0f, h - e).lineTo(e, h - e).lineTo(e, h);
        path.moveTo(w - e, h).lineTo(w - e, h - e).lineTo(w, h - e);
    }
    return path;
}

void WYNControl::Painter::buildHoverPath()
{
    mHoverPath = hoverPath(*mSpec);
    // A separate flag rather than a test of the path, so an empty result also counts as built.
    mHoverPathBuilt = true;
}

void WYNControl::Painter::paint(qzv::gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    // Asked before take(), so that it tells whether this paint picks up newly published data.
    const bool fresh = mMover.hasNewValue();
    const Data* taken = mMover.take();
    if (taken == nullptr)
        return;
    const Data& data = *taken;
    // The opacity is stored in the shared text itself and needs setting once per publication. Full
    // dimming leaves 0.75.
    if (fresh && data.text)
        for (auto& list : data.text->lists)
            list.opacity = 1.0f - 0.25f * data.dimAmount;

    const std::uint32_t colour = controlColour(*mSpec, data.theme);

    if (data.hoverMarkers)
    {
        const float target = data.hover ? 1.0f : 0.0f;
        const auto& hoverAnimation = animation(5);
        // The factor scales the distance left at the previous paint, not the distance at the start
        // of the fade. Going from 0 towards 1, a factor of 0.5 gives 0.5. Once the animation stops
        // or reaches its end, the amount snaps to the target.
        mHoverAmount = hoverAnimation.isRunning() && hoverAnimation.getProgress() < 1.0f
                           ? target + hoverAnimation.getFactor() * (mHoverAmount - target)
                           : target;
        if (mHoverAmount > 0.0f)
        {
            // Marks supplied with the data take precedence, and the painter's own path is built
            // only when it is really needed.
            if (!mHoverPathBuilt && data.hoverMarks == nullptr)
                buildHoverPath();
            qzv::gfx::Paint stroke(colour);
            // Set after the colour, because it replaces the colour's opaque alpha. A full hover
            // therefore reaches 65 percent.
            stroke.setAlphaf(mHoverAmount * 0.65f);
            stroke.setStyle(qzv::gfx::PaintStyle::Stroke);
            stroke.setStrokeWidth(1.0f);
            canvas->drawPath(data.hoverMarks != nullptr ? *data.hoverMarks : mHoverPath, stroke);
        }
    }

    float opacity = 1.0f;
    const auto& tap = animation(6);
    // The square root makes a fast dip and a slower recovery: the opacity is 1 at progress 0,
    // lowest at 0.5 when progress is 0.25, and back to 1 at the end.
    if (tap.isRunning())
        opacity = 1.0f - 0.5f * std::sin(kPi * std::sqrt(tap.getProgress()));
    // Dimming multiplies with the tap dip and goes down to 0.4. A control with a floored or capped
    // parameter skips it.
    if (mSpec->mFlooredParameter == -1 && mSpec->mCappedParameter == -1)
        opacity *= 1.0f - 0.6f * data.dimAmount;
    // The count is taken before the optional layer, so the single restore at the end undoes both.
    const int saved = canvas->save();
    // One layer fades everything below as a unit, so overlapping shapes do not show through each
    // other. An opacity of 0.5 becomes alpha 128. Style 3 gets no layer.
    if (opacity != 1.0f && mSpec->mStyle != 3)
        canvas->saveLayerAlpha(nullptr, static_cast<unsigned>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f + 0.5f));

    if (data.lockAllowed && data.locked)
    {
        if (!mHatchBuilt)
        {
            const WYRectangle& bounds = mSpec->mUseAlternateBounds ? mSpec->mAlternateBounds : mSpec->mBounds;
            // Sketch areas show one hatch for the whole area, on the first parameter of its sketch.
            const bool showsHatch = mSpec->mControlKind != WYControlSketch || mSpec->mSketchIndex < 0
                                    || sketchFirstParameter(mSpec->mSketchIndex) == mSpec->mIndex;
            if (showsHatch)
                mHatchPath = buildHatch(bounds.mWidth, bounds.mHeight, mSpec->mValueArea);
            // Set even when no hatch is due here; the path then stays empty, and the
            // first-parameter search is not repeated on later paints.
            mHatchBuilt = true;
        }
        const std::uint32_t largest = std::max({(colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu});
        const std::uint32_t smallest = std::min({(colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu});
        // The mean of the largest and smallest channel. Channels 255 and 170 give about 0.83 and a
        // white hatch; pure yellow, with 255 and 0, gives 0.5 and a grey one.
        const float lightness = static_cast<float>(largest + smallest) / 2.0f / 255.0f;
        qzv::gfx::Paint stroke(lightness >= 0.8f ? 0x73FFFFFFu : 0x73808080u);
        stroke.setStyle(qzv::gfx::PaintStyle::Stroke);
        stroke.setStrokeWidth(1.0f);
        canvas->drawPath(mHatchPath, stroke);
    }

    if (mSpec->mFlooredParameter == -1 && mSpec->mCappedParameter == -1)
    {
        updateLayoutDrawings(data);
        mBackgroundDrawing.draw(*canvas);
        mLabelDrawing.draw(*canvas);
    }

    paintControl(canvas, data);
    // Advanced after all drawing, so every part of this paint sees the same animation progress.
    advanceAnimations();
    canvas->restoreToCount(saved);
}

void WYNControl::Painter::updateLayoutDrawings(const Data& data)
{
    // The drawings are rebuilt only when one of these three changes, so most paints return at
    // once.
    const LayoutKey key{data.language, data.theme, data.hoverMarkers};
    if (mLayoutValid && key == mLayoutKey)
        return;
    mLayoutKey = key;
    // Marked valid before the early return, so a painter without a drawing source does not try
    // again until the key changes.
    mLayoutValid = true;
    if (mDrawingJSON == nullptr)
        return;
    const std::string theme = data.theme == 1 ? "dark" : "default";
    const std::string index = std::to_string(mSpec->mIndex);
    static constexpr const char* codes[] = {"en", "ko", "ja", "pt", "fr", "it", "es",
                                            "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none"};
    std::string code = "en";
    if (data.language != 0)
    {
        // English is language 0 and skips the merge. For the others it has to come before load(),
        // so that the document read below holds the translations.
        ensureTranslationsMerged(*mDrawingJSON);
        // Language 1 gives "ko"; a number outside the table gives an empty code instead of reading
        // past its end.
        code = data.language > 0 && data.language <= 12 ? codes[data.language] : "";
    }
    const auto document = mDrawingJSON->load();
    // Stands in for a missing background entry. Being static, it can be bound by reference in the
    // conditional below.
    static const nlohmann::json none = nlohmann::json::array();
    const auto* background = findDrawingValue(*document, {"param-bgs", index});
    mBackgroundDrawing = WYDrawingData::fromJSON(background != nullptr ? *background : none, theme, {});
    mLabelDrawing = textDrawing(*document, {"param-labels", index}, code, theme, {});
}

int WYNControl::Painter::sketchFirstParameter(int sketchIndex)
{
    // Table order decides which parameter counts as first, and -1 means that none uses the sketch.
    // paint() compares the result with its own index, so just one control of a sketch draws the
    // hatch.
    for (const auto& spec : parameterSpecs)
        if (spec.mSketchIndex == sketchIndex)
            return spec.mIndex;
    return -1;
}

namespace
{
// A unit under its number: its size and the gap above its capitals, in the number's size.
constexpr float kUnitBelowScale = 0.6f;
// For a number of size 20 this gives a unit of size 12 and a gap of 3.4.
constexpr float kUnitBelowGap = 0.17f;

// Appends `text` on a line of its own under the lines laid so far, centred under them.
void appendLineBelow(WYNTextLineList& list, const std::string& text, const WYNTextStyle& style, float gap)
{
    // Shaped twice: once at the origin to learn its size, then at its final place. A unit 14 wide
    // under a number 40 wide starts at x = 13. The list's running width is left alone, so text
    // appended later continues after the number, not after the unit.
    WYNTextLine probe;
    probe.shape(text, style, {0.0f, 0.0f});
    const qzv::gfx::Rect b = probe.getBounds();
    WYNTextLine line;
    line.shape(text, style, {(list.mRunningWidth - b.width()) / 2.0f, gap + b.height()});
    list.mLines.push_back(std::move(line));
}

// The digits' share of a text's width, as far as it differs between texts of one form.
float digitWeight(const juce::String& text, const std::array<float, 10>& advances)
{
    // Only digits count, since texts of the same form share all their other characters. For "12.5"
    // this sums the advances of 1, 2 and 5.
    float w = 0.0f;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (const juce::juce_wchar c = p.getAndAdvance(); c >= '0' && c <= '9')
            w += advances[std::size_t(c - '0')];
    return w;
}

// A text's form: its digits made alike, its other characters and its unit as they are.
juce::String textForm(const juce::String& text, const juce::String& unit)
{
    // "12.5" with unit "Hz" becomes "00.0|Hz", so it is compared with "88.8" in Hz but not with
    // "125" or with another unit.
    juce::String form;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        form += c >= '0' && c <= '9' ? juce::juce_wchar('0') : c;
    }
    return form + "|" + unit;
}
}  // namespace

const std::vector<float>& WYNControl::widestTextValues()
{
    // Computed once per control and then kept, because the search formats thousands of values.
    if (!mWidestTextValues.empty())
        return mWidestTextValues;
    const auto index = static_cast<std::int32_t>(mIndex);
    // Minimum, default and maximum come first; the copy into the result further down relies on
    // these three places.
    std::vector<float> candidates{0.0f, plainToNormalised(index, mSpec.mDefaultValue), 1.0f};
    if (!mSpec.mValueTexts.empty())
    {
        // Each of the texts a switch or choice shows.
        const std::size_t n = mSpec.mValueTexts.size();
        // Texts are spaced one plain unit apart from the minimum, so text k belongs to minimum +
        // k. A lone text is measured at 1.
        for (std::size_t k = 0; k < n; ++k)
            candidates.push_back(n > 1 ? plainToNormalised(index, parameterMinimum(index) + float(k)) : 1.0f);
        mWidestTextValues = candidates;
        return mWidestTextValues;
    }
    for (const float allowed : mSpec.mAllowedValues)
        candidates.push_back(plainToNormalised(index, allowed));
    // Sampled across the range: every form a number takes (a unit changes, a digit or a decimal
    // comes or goes) shows up at this density on every curve the product uses.
    constexpr int kSamples = 2048;
    // Starts at 1 and stops short of kSamples, because both ends are already candidates.
    for (int k = 1; k < kSamples; ++k)
        candidates.push_back(float(k) / float(kSamples));

    const WYTextFont font = mSpec.mTextFonts.empty() ? WYTextFont{4, 18.0f, {}} : mSpec.mTextFonts.front();
    std::array<float, 10> advances{};
    for (std::size_t d = 0; d < advances.size(); ++d)
    {
        // Each digit is laid out alone in the value font to get its advance; the colour has no
        // influence on it.
        WYNTextLineList digit;
        appendTextLine(digit, std::to_string(d), WYNTextStyle(font.mFontId, 0xFF000000u, 1, 0xff111111, 0, font.mSize));
        advances[d] = digit.mRunningWidth;
    }
    struct Widest
    {
        float normalised;
        float weight;
    };
    std::map<juce::String, Widest> byForm;
    // These are kept whatever their width. One may appear again below if it also wins its form,
    // which only means measuring it twice.
    std::vector<float> out(candidates.begin(), candidates.begin() + 3);
    for (const float normalised : candidates)
    {
        // Snapped exactly as fillValueText() does, so only values that can really be shown
        // compete.
        const float plain = snapPlainValueAt(index, 0, normalisedToPlain(index, normalised));
        const juce::String text = formatParameterValue(index, false, WYNLanguage::English, false, plain).text;
        const juce::String form = textForm(text, parameterUnitText(index, true, plain));
        const float weight = digitWeight(text, advances);
        const auto found = byForm.find(form);
        // Strictly greater, so on equal width the earlier candidate stays. Of "11.1" and "88.8"
        // the one with the wider digits remains.
        if (found == byForm.end() || weight > found->second.weight)
            byForm[form] = {normalised, weight};
    }
    for (const auto& [form, widest] : byForm)
        out.push_back(widest.normalised);
    mWidestTextValues = std::move(out);
    return mWidestTextValues;
}

juce::Point<float> WYNControl::buildValueText()
{
    // Fresh lists for every build, so filling them leaves the text published earlier untouched.
    auto text = std::make_shared<Painter::TextData>();
    fillValueText(text->lists, mValue, true);
    // Read before the move below, after which the local pointer is empty.
    const qzv::gfx::Rect box = text->lists[0].bounds();
    mPainter->staged().text = std::move(text);
    mPainter->publish();
    mTextDirty.store(false);
    return {box.width(), box.height()};
}

juce::Rectangle<float> WYNControl::measureValueText(float normalised)
{
    // Local lists that are never published, so measuring leaves the shown text alone. Without
    // entry text the caret phase does not advance either.
    WYNValueText lists[2];
    fillValueText(lists, normalised, false);
    const qzv::gfx::Rect box = lists[0].bounds();
    return {box.left, box.top, box.width(), box.height()};
}

void WYNControl::fillValueText(WYNValueText (&lists)[2], float normalised, bool withEntry)
{
    for (auto& list : lists)
        list.lines.mLines.reserve(1);

    const int32_t index = static_cast<int32_t>(mIndex);
    // Language, theme and covering are read from the staged data, so a change counts here even
    // before it is published.
    const auto& data = mPainter->staged();
    const WYTextFont font = mSpec.mTextFonts.empty() ? WYTextFont{4, 18.0f, {}} : mSpec.mTextFonts.front();
    const auto language = static_cast<WYNLanguage::Language>(data.language);

    // One list: its text in the record's style, the unit in the unit font, a caret while typing.
    const auto fill = [&](WYNValueText& list, int kind, const juce::String* typed, float plain) {
        // Kind 0 shows number and unit, 1 the number alone, 2 the unit alone. With typed text,
        // kind and plain are ignored.
        WYTextFont style = font;
        juce::String shown;
        juce::String unit;
        bool allowed = true;
        if (typed != nullptr)
        {
            shown = *typed;
            // An accidental is recognised only in second place, as in "F#3" or "Bb3". It is
            // replaced before the upper-casing, which would turn the b into a B.
            if (shown.length() > 1 && shown[1] == '#')
                shown = shown.substring(0, 1) + unitGlyphs("#", 0) + shown.substring(2);
            else if (shown.length() > 1 && shown[1] == 'b')
                shown = shown.substring(0, 1) + unitGlyphs("b", 0) + shown.substring(2);
            shown = shown.toUpperCase();
        }
        else
        {
            const FormattedValue formatted = formatParameterValue(index, false, language, false, plain);
            if (kind != 2)
                shown = formatted.text;
            if (formatted.isLabel && mSpec.mTextFonts.size() > 1)
                style = mSpec.mTextFonts[1];
            if (kind != 1)
            {
                const int glyphSet = style.mFontId == 13 ? (mSpec.mControlKind == WYControlSlider ? 2 : 1) : 0;
                unit = unitGlyphs(parameterUnitText(index, true, plain), glyphSet);
            }
            // Without an attached parameter every value counts as allowed.
            allowed = mParameter == nullptr || mParameter->isValueAllowed(plain);
        }
        std::uint32_t colour = Painter::valueTextColour(mSpec, data.theme, data.covered);
        // Halves the alpha only: 0xFF becomes 0x7F, and covered text stays at 0.
        if (!allowed)
            colour = (colour & 0x00FFFFFFu) | (((colour >> 24) / 2u) << 24);
        list.clear(mSpec.mValueTextMode);
        const WYNTextStyle textStyle(style.mFontId, colour, 1, 0xff111111, 0, style.mSize);
        if (shown.isNotEmpty())
            appendTextLine(list.lines, shown.toStdString(), textStyle);
        if (unit.isNotEmpty())
        {
            // A list that holds just the unit has no number to sit under, so it stays on the first
            // line at normal size.
            const bool below = mUnitBelow && shown.isNotEmpty();
            float unitSize = style.mSize;
            if (below)
                unitSize = style.mSize * kUnitBelowScale;
            else if (style.mFontId == 13)
                unitSize = style.mSize - 1.0f;
            else if (shown.isNotEmpty())
                appendTextLine(list.lines, " ", WYNTextStyle(style.mFontId, colour, 1, 0xff111111, 0, style.mSize / 4.0f));
            // The unit has 60 percent of the text's alpha, after any halving: 255 gives 153, and
            // 127 gives 76.
            const std::uint32_t unitColour = (colour & 0x00FFFFFFu)
                                             | (static_cast<std::uint32_t>(std::lround(static_cast<float>(colour >> 24) * 0.6f)) << 24);
            const WYNTextStyle unitStyle(4, unitColour, 1, 0xff111111, 0, unitSize);
            if (below)
                appendLineBelow(list.lines, unit.toStdString(), unitStyle, style.mSize * kUnitBelowGap);
            else
                appendTextLine(list.lines, unit.toStdString(), unitStyle);
        }
        if (typed != nullptr)
        {
            // One blink per 66 updates.
            mCaretPhase = std::fmod(mCaretPhase + 0.015151517f, 1.0f);
            // The caret turns transparent for half of each cycle instead of being left out, so the
            // text's width does not jump as it blinks.
            const std::uint32_t caretColour = mCaretPhase >= 0.5f ? (colour & 0x00FFFFFFu) : colour;
            appendTextLine(list.lines, "|", WYNTextStyle(style.mFontId, caretColour, 1, 0xff111111, 0, style.mSize));
        }
        // Set last, when all the lines of the list are in place.
        list.ready.store(true);
    };

    // Typed text goes into the first list even for a sketch, and the second list is not filled
    // then.
    if (withEntry && mEntryText.isNotEmpty())
    {
        fill(lists[0], 0, &mEntryText, 0.0f);
    }
    else
    {
        const float plain = snapPlainValueAt(index, 0, normalisedToPlain(index, normalised));
        if (mIsSketch)
        {
            fill(lists[0], 1, nullptr, plain);
            fill(lists[1], 2, nullptr, plain);
        }
        else
        {
            fill(lists[0], 0, nullptr, plain);
        }
    }
}
