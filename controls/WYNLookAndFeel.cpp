/*
 * Builds the editor's colour scheme, and measures and draws popup menu rows and tooltips with it.
 * A mode number picks one of two colour lists; the values go into a colour table that the drawing
 * here reads, and from there into JUCE's own colours. Rows and tooltips are measured first and
 * drawn later, and both steps take their text from the same small paragraph caches, so the space
 * added when measuring has to agree with the offsets used when drawing. One shared instance serves
 * its holders and is made afresh once the last of them has let it go.
 */
#include "controls/WYNLookAndFeel.h"
#include "controls/WYNArgb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/WYNControl.h"
#include "ui/text/WYNTextLine.h"
#include "productdef/WYParameterSpec.h"

namespace
{
using Entry = WYNColourTable::Entry;

std::uint32_t hsb(float h, float s, float b, std::uint8_t alpha)
{
    return juce::Colour(h, s, b, alpha).getARGB();
}

// An opaque grey from a level between 0 and 1: 0.95 gives 242.25, rounded to 242, so 0xFFF2F2F2.
// The level is not limited here, and one above 1 would spill into the neighbouring channels.
std::uint32_t grey(float g)
{
    const auto v = static_cast<std::uint32_t>(std::lround(g * 255.0f));
    return 0xFF000000u | (v << 16) | (v << 8) | v;
}

using WYNArgb::withAlpha;

// Alpha scaled by a factor, rounded and limited to a byte.
std::uint32_t scaleAlpha(std::uint32_t argb, float factor)
{
    // The top byte is the alpha. 0xD9 (217) at factor 0.5 gives 108.5, rounded to 109. Only the
    // upper end is limited, so the factor must not be negative.
    const float a = static_cast<float>(argb >> 24) * factor;
    return withAlpha(argb, static_cast<std::uint32_t>(std::min(255.0f, std::round(a))));
}

std::string toUtf8(const juce::String& s)
{
    return s.toStdString();
}

// A paragraph without text measures 0 x 0 (the layout would still give it a line's height).
bool measurable(const std::shared_ptr<WYNParagraph>& p)
{
    return p && !p->isEmpty() && p->getParagraph() != nullptr && !p->getParagraph()->text().empty();
}

float paragraphHeight(const std::shared_ptr<WYNParagraph>& p)
{
    return measurable(p) ? p->getParagraph()->height() : 0.0f;
}

float paragraphLongestLine(const std::shared_ptr<WYNParagraph>& p)
{
    return measurable(p) ? p->getParagraph()->longestLine() : 0.0f;
}

// Written as UTF-8 bytes so that the source file's encoding does not matter. drawPopupItem passes
// both glyphs to drawSimpleText, which draws in font id 3.
constexpr const char* kTickGlyph = "\xE2\x9C\x94";        // U+2714
constexpr const char* kSubMenuGlyph = "\xEE\x88\xB8";     // U+E238
}  // namespace

// ---- paragraph cache ------------------------------------------------------------------------

bool WYNLookAndFeel::ParagraphCache::Key::operator<(const Key& o) const
{
    // Each field decides only when the ones before it are equal, which gives the map a strict
    // order. Styles that differ in a field not compared here count as the same key and share one
    // paragraph.
    if (const int c = text.compare(o.text); c != 0)
        return c < 0;
    if (style.mFontId != o.style.mFontId)
        return style.mFontId < o.style.mFontId;
    if (style.mSize != o.style.mSize)
        return style.mSize < o.style.mSize;
    if (style.mColour != o.style.mColour)
        return style.mColour < o.style.mColour;
    return style.mAlignment < o.style.mAlignment;
}

bool WYNLookAndFeel::ParagraphCache::contains(const std::string& text, const WYNTextStyle& style) const
{
    return mEntries.count(Key{text, style}) != 0;
}

std::shared_ptr<WYNParagraph> WYNLookAndFeel::ParagraphCache::get(const std::string& text, const WYNTextStyle& style)
{
    Key key{text, style};
    // A hit leaves mOrder as it is, so a text in constant use is still dropped once enough newer
    // ones have been made.
    if (const auto it = mEntries.find(key); it != mEntries.end())
        return it->second;
    // Makes room before adding: at capacity 2, a third text drops the first. The test for an empty
    // queue ends the loop even for a capacity of 0. Callers that still hold a dropped paragraph
    // keep it alive through their shared pointer.
    while (!mOrder.empty() && static_cast<int>(mOrder.size()) >= mCapacity)
    {
        // The map entry goes first, because front() refers to the key that pop_front() destroys.
        mEntries.erase(mOrder.front());
        mOrder.pop_front();
    }
    auto paragraph = std::make_shared<WYNParagraph>();
    paragraph->reset(false);
    paragraph->addText(text, style);
    // Text wider than 300 wraps, so a long menu text or tooltip grows in height rather than in
    // width.
    paragraph->layout(300.0f);
    // The queue takes its copy before the key is moved into the map. Both must hold the same keys,
    // or eviction would miss entries.
    mOrder.push_back(key);
    mEntries.emplace(std::move(key), paragraph);
    return paragraph;
}

// ---- colour scheme --------------------------------------------------------------------------

WYNLookAndFeel::ColourList WYNLookAndFeel::buildBaseColourList()
{
    // setDarkMode never replaces these entries, so a colour belongs here only if it suits both
    // schemes.
    return {
        {WYNColourIds::kAccent, 0xFF784785u},
        {WYNColourIds::kAccentDark, 0xFF5A3663u},
        {WYNColourIds::kBrightText, 0xF2FFFFFFu},
        {WYNColourIds::kSoftText, 0xBFFFFFFFu},
        {juce::ToggleButton::tickColourId, 0xFFFFFFFFu},
        {juce::TextEditor::outlineColourId, 0xFF936B9Du},
        {juce::TextEditor::focusedOutlineColourId, 0xFFFFFFFFu},
        {juce::TextEditor::textColourId, 0xFFFFFFFFu},
        {juce::TextEditor::highlightColourId, hsb(0.5472222f, 0.67f, 0.78f, 102)},
    };
}

WYNLookAndFeel::ColourList WYNLookAndFeel::buildModeColourList(int mode)
{
    const bool dark = mode == 1;
    // Text is the scheme's base colour (black on light, white on dark) at alpha 0xD9.
    const std::uint32_t base = dark ? 0xFFFFFFFFu : 0xFF000000u;
    const std::uint32_t text = withAlpha(base, 0xD9);
    return {
        {WYNColourIds::kText, text},
        {WYNColourIds::kPanelBackground, grey(dark ? 0.05f : 0.95f)},
        {WYNColourIds::kWindowBackground, dark ? 0xFF1A1A1Au : 0xFFF7F7F7u},
        {WYNColourIds::kSelection, hsb(0.79838717f, dark ? 0.46616542f : 0.4f, 1.0f, 140)},
        {WYNColourIds::kRaisedBackground, grey(dark ? 0.225f : 0.95f)},
        {WYNColourIds::kListBackground, grey(dark ? 0.165f : 0.95f)},
        {juce::PopupMenu::textColourId, text},
        {juce::PopupMenu::highlightedTextColourId, text},
        {juce::PopupMenu::highlightedBackgroundColourId,
         dark ? hsb(0.5972222f, 0.75f, 1.0f, 166) : hsb(0.5972222f, 0.8f, 1.0f, 76)},
        {juce::PopupMenu::backgroundColourId, grey(dark ? 0.165f : 0.95f)},
        {juce::TooltipWindow::backgroundColourId, grey(dark ? 0.22f : 0.95f)},
        {juce::TooltipWindow::textColourId, text},
        {juce::ScrollBar::trackColourId, withAlpha(base, 0x26)},
        {juce::ScrollBar::thumbColourId, grey(dark ? 0.65f : 0.45f)},
    };
}

// Used for the table's first filling; a later change of mode goes through buildModeColourList
// alone.
WYNLookAndFeel::ColourList WYNLookAndFeel::buildColourList(int mode)
{
    ColourList list = buildBaseColourList();
    const ColourList modeList = buildModeColourList(mode);
    list.insert(list.end(), modeList.begin(), modeList.end());
    return list;
}

// Mode 2 is light and matches the initial value of mDarkMode, so the flag and the table agree from
// the start.
WYNLookAndFeel::WYNLookAndFeel() : mColours(buildColourList(2))
{
    applyJuceColours();
}

WYNLookAndFeel::~WYNLookAndFeel() = default;

void WYNLookAndFeel::applyJuceColours()
{
    // JUCE's own components look colours up in the look-and-feel and not in the table, so this has
    // to run after each change to the table.
    for (const auto& [id, argb] : mColours.entries())
        setColour(id, juce::Colour(argb));
}

void WYNLookAndFeel::setDarkMode(int mode)
{
    mDarkMode.exchange(mode);
    for (const auto& [id, argb] : buildModeColourList(mode))
        mColours.exchange(id, argb);
    applyJuceColours();
}

std::uint32_t WYNLookAndFeel::getParameterColour(unsigned parameterIndex) const
{
    // The flag may hold 2 or any other number, while the painter is given a theme of 1 for dark or
    // 0 for light. The at() call is what rejects an index out of range.
    return WYNControl::Painter::controlColour(parameterSpecs.at(parameterIndex), mDarkMode.load() == 1 ? 1 : 0);
}

std::uint32_t WYNLookAndFeel::getControlColour(const WYNControl& control) const
{
    return getParameterColour(control.getParameterIndex());
}

// ---- JUCE look-and-feel ---------------------------------------------------------------------

juce::Font WYNLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // A button 20 high gets a font of height 14. The lower limit keeps the height above zero for a
    // button that has no size yet.
    return juce::Font(std::clamp(0.7f * static_cast<float>(buttonHeight), 0.1f, 10000.0f));
}

WYNTextStyle WYNLookAndFeel::sectionHeaderStyle(std::uint32_t colour)
{
    // Same size as an ordinary row's text but another font id, so a header and a row with equal
    // text have separate cache entries.
    return WYNTextStyle(2, colour, 0, 0xff111111, 0, 14.0f);
}

std::shared_ptr<WYNParagraph> WYNLookAndFeel::getTextParagraph(ParagraphCache& cache, const juce::String& text,
                                                                std::uint32_t colour)
{
    // The colour is part of the cache key: a row shown plain, highlighted and disabled takes one
    // entry for each different colour.
    return cache.get(toUtf8(text), WYNTextStyle(0, colour, 0, 0xff111111, 0, 14.0f));
}

void WYNLookAndFeel::drawSimpleText(qzv::gfx::Canvas* canvas, const std::string& text, std::uint32_t colour,
                                    juce::Point<float> topLeft, juce::Point<float> bottomRight, float size)
{
    if (canvas == nullptr || text.empty())
        return;
    const WYNTextStyle style(3, colour, 1, 0, 0, size);
    WYNTextLine line;
    line.shape(text, style, {0.0f, 0.0f});
    // Text wider than the box gives a negative remainder and overhangs equally on both sides;
    // nothing here clips it.
    const float boxWidth = bottomRight.x - topLeft.x;
    const float boxHeight = bottomRight.y - topLeft.y;
    const float x = topLeft.x + (boxWidth - line.getWidth()) / 2.0f;
    // Half the cap height below the middle puts capitals evenly about it: in a box from 0 to 20
    // with a cap height of 10, the baseline is at 15 and capitals reach from 5 to 15.
    const float baseline = topLeft.y + boxHeight / 2.0f + style.mFont.capHeight() / 2.0f;
    line.draw(*canvas, {x, baseline}, qzv::gfx::Rect{});
}

// The item's displayed English text is the key and case counts, so renaming or translating an item
// removes its glyph. getPopupItemSize asks here too, which keeps the reserved width in step with
// what is drawn.
std::string WYNLookAndFeel::getItemGlyph(const juce::String& itemText, bool isSectionHeader)
{
    if (isSectionHeader)
        return {};
    if (itemText == "Language")
        return "\xEE\x84\x9C";  // U+E11C
    if (itemText == "MIDI Learn")
        return "\xEE\x84\xA0";  // U+E120
    if (itemText == "Diagnostics")
        return "\xEE\x84\x9E";  // U+E11E
    if (itemText == "Preferences")
        return "\xEE\x84\x84";  // U+E104
    if (itemText == "Reset Meters")
        return "\xEE\x84\x9F";  // U+E11F
    if (itemText.endsWith("Manual"))
        return "\xEE\x84\x9B";  // U+E11B
    if (itemText.length() >= 11 && itemText.startsWith("Copy as URL"))
        return "\xEE\x84\x9D";  // U+E11D
    return {};
}

void WYNLookAndFeel::drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  bool isHighlighted, const juce::PopupMenu::Item& item,
                                                  const juce::PopupMenu::Options& options)
{
    const auto clip = g.getClipBounds();
    // The rectangle starts at the origin and not at the clip's corner, so the row can be drawn at
    // area's own coordinates. The lambda refers to local variables and must not outlive this call.
    paintSkiaIntoGraphics(
        g, [&](qzv::gfx::Canvas* canvas) { drawPopupItem(canvas, area, isHighlighted, item, options, false); },
        juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(clip.getRight()), static_cast<float>(clip.getBottom())));
}

void WYNLookAndFeel::drawPopupItem(qzv::gfx::Canvas* canvas, const juce::Rectangle<int>& area, bool isHighlighted,
                                   const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&,
                                   bool isSectionHeader)
{
    if (canvas == nullptr)
        return;
    // A submenu without any active item still gets its arrow when the row has no id of its own.
    const bool hasSubMenu = item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->containsAnyActiveItems());
    const float ax = static_cast<float>(area.getX());
    const float ay = static_cast<float>(area.getY());

    if (item.isSeparator)
    {
        // Takes the text colour's red, green and blue at a low alpha, or black if the table has no
        // such entry. The line sits 5 below the top of a row that getPopupItemSize makes 8 high.
        const std::uint32_t textColour = mColours.contains(juce::PopupMenu::textColourId)
                                             ? mColours.colour(juce::PopupMenu::textColourId)
                                             : 0xFF000000u;
        qzv::gfx::Paint line(withAlpha(textColour, 0x26));
        line.setStyle(qzv::gfx::PaintStyle::Stroke);
        line.setStrokeWidth(1.0f);
        canvas->drawLine(ax + 10.0f, ay + 5.0f, ax + static_cast<float>(area.getWidth()) - 10.0f, ay + 5.0f, line);
        return;
    }

    // An ARGB of 0 is JUCE's default for an item and means that it has no colour of its own.
    std::uint32_t textColour = item.colour.getARGB() != 0 ? item.colour.getARGB()
                                                          : mColours.colour(juce::PopupMenu::textColourId);
    const auto r = area.reduced(1);
    const float rx = static_cast<float>(r.getX());
    const float ry = static_cast<float>(r.getY());
    const float rw = static_cast<float>(std::max(r.getWidth(), 0));
    const float rh = static_cast<float>(std::max(r.getHeight(), 0));

    // A disabled row gets no highlight bar even under the pointer. On an enabled one the
    // highlight's text colour replaces the item's own colour too.
    if (isHighlighted && item.isEnabled)
    {
        canvas->drawRect(qzv::gfx::Rect::makeXYWH(rx, ry, rw, rh),
                         qzv::gfx::Paint(mColours.colour(juce::PopupMenu::highlightedBackgroundColourId)));
        textColour = mColours.colour(juce::PopupMenu::highlightedTextColourId);
    }
    else
    {
        textColour = scaleAlpha(textColour, item.isEnabled ? 1.0f : 0.5f);
    }

    // For a row 200 wide at x 0: m is 5, r spans 1 to 199, v is 188 and w is 14. So x0 is 6, the
    // text starts at 20 and the content ends at 194. The limits at 0 keep very narrow rows from
    // giving negative widths.
    const int m = std::min(area.getWidth() / 20, 5);
    const int v = std::max(std::max(r.getWidth(), 0) - 2 * m, 0);
    const int w = std::min(v, isSectionHeader ? 4 : 14);
    const float x0 = rx + static_cast<float>(m);
    const float fw = static_cast<float>(w);

    if (item.isTicked)
        drawSimpleText(canvas, kTickGlyph, textColour, {x0 - 2.0f, ry}, {x0 - 2.0f + fw, ry + rh}, 16.0f);

    // The width left between the text's start and the content's right edge, 174 in the example
    // above. An arrow takes up to 16 of it, leaving 158, so a glyph then ends at 178, just left of
    // the arrow.
    float c = static_cast<float>(v - w);
    if (hasSubMenu)
    {
        const float k = std::min(c, 16.0f);
        const float right = x0 + static_cast<float>(v);
        drawSimpleText(canvas, kSubMenuGlyph, textColour, {right - k, ry}, {right, ry + rh}, 16.0f);
        c -= k;
    }

    const std::string glyph = getItemGlyph(item.text, isSectionHeader);
    if (!glyph.empty())
    {
        const float boxWidth = std::min(c, hasSubMenu ? 16.0f : 30.0f);
        const float right = x0 + fw + c;
        drawSimpleText(canvas, glyph, scaleAlpha(textColour, 0.75f), {right - boxWidth, ry}, {right, ry + rh}, 14.0f);
    }

    if (isSectionHeader)
    {
        // The offsets of 4 here and 2 below go with the extra heights of 7 and 4 in
        // getPopupItemSize; change them together.
        const auto paragraph = mMenuParagraphs.get(toUtf8(item.text), sectionHeaderStyle(textColour));
        paragraph->paint(*canvas, x0 + fw, ry + 4.0f);
    }
    else
    {
        getTextParagraph(mMenuParagraphs, item.text, textColour)->paint(*canvas, x0 + fw, ry + 2.0f);
    }
}

void WYNLookAndFeel::getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator, int,
                                                          int& idealWidth, int& idealHeight,
                                                          const juce::PopupMenu::Options& options)
{
    const auto [w, h] = getPopupItemSize(text, isSeparator, options, false);
    idealWidth = w;
    idealHeight = h;
}

std::pair<int, int> WYNLookAndFeel::getPopupItemSize(const juce::String& text, bool isSeparator,
                                                     const juce::PopupMenu::Options& options, bool isSectionHeader)
{
    if (isSeparator)
        return {50, 8};
    // Measuring in the plain text colour means that drawing an enabled row without highlight or
    // own colour finds this same paragraph in the cache.
    const std::uint32_t colour = mColours.colour(juce::PopupMenu::textColourId);
    const auto paragraph = isSectionHeader ? mMenuParagraphs.get(toUtf8(text), sectionHeaderStyle(colour))
                                           : getTextParagraph(mMenuParagraphs, text, colour);
    // The measured height is cut to a whole number before the extra is added: 17.6 gives 17 + 4 =
    // 21 for an ordinary row.
    const int height = static_cast<int>(paragraphHeight(paragraph)) + (isSectionHeader ? 7 : 4);
    // A glyph reserves 30, the widest box drawPopupItem gives it, and then the menu's minimum
    // width is not added. With a longest line of 80.5 and a glyph, the width is 80 + 34 + 30 =
    // 144.
    const int extra = getItemGlyph(text, isSectionHeader).empty() ? options.getMinimumWidth() : 30;
    const int width = static_cast<int>(paragraphLongestLine(paragraph)) + 34 + extra;
    return {width, height};
}

juce::Rectangle<int> WYNLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    // Colour 0 will do for measuring, but it makes a different key from the one drawTooltip uses.
    // One tooltip can therefore fill both places of the cache.
    const auto paragraph = getTextParagraph(mTooltipParagraphs, tipText, 0);
    // The 10 and 2 are twice the offsets of 5 and 1 at which drawTooltip paints the text, leaving
    // equal margins on opposite sides.
    const int width = static_cast<int>(paragraphLongestLine(paragraph) + 10.0f);
    const int height = static_cast<int>(paragraphHeight(paragraph) + 2.0f);

    // A scale of 0 or less counts as 100. Dividing by the scale brings the parent's edges into the
    // tooltip's units: at 200, a parent 800 wide at x 0 spans 0 to 400. Rounding goes outwards, so
    // no part of the parent is lost.
    const int percent = mUIScale.load();
    const float s = static_cast<float>(percent > 0 ? percent : 100) * 0.01f;
    const float px = static_cast<float>(parentArea.getX()) / s;
    const float py = static_cast<float>(parentArea.getY()) / s;
    const int left = static_cast<int>(std::floor(px));
    const int top = static_cast<int>(std::floor(py));
    const int right = static_cast<int>(std::ceil(px + static_cast<float>(parentArea.getWidth()) / s));
    const int bottom = static_cast<int>(std::ceil(py + static_cast<float>(parentArea.getHeight()) / s));

    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    const int cx = std::clamp(screenPos.x, left, std::max(left, right));
    const int cy = std::clamp(screenPos.y, top, std::max(top, bottom));
    // The tip goes right of and below the pointer, and each axis flips on its own if it would
    // cross the far edge. With a right edge of 400, a pointer at 380 and a width of 100, 388 + 100
    // is too far, so x becomes 272.
    int x = cx + 8;
    int y = cy + 18;
    if (x + width > right)
        x = cx - width - 8;
    if (y + height > bottom)
        y = cy - height - 8;
    return {x, y, width, height};
}

void WYNLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    paintSkiaIntoGraphics(
        g,
        [&](qzv::gfx::Canvas* canvas) {
            canvas->drawRect(qzv::gfx::Rect::makeXYWH(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)),
                             qzv::gfx::Paint(mColours.colour(juce::TooltipWindow::backgroundColourId)));
            getTextParagraph(mTooltipParagraphs, text, mColours.colour(juce::TooltipWindow::textColourId))
                ->paint(*canvas, 5.0f, 1.0f);
        },
        juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)));
}

// ---- the shared instance --------------------------------------------------------------------

std::shared_ptr<WYNLookAndFeel> WYNLookAndFeelWrapper::getInstance()
{
    // JUCE's spin lock cannot be taken twice by one thread, so nothing that may call back into
    // this function can run while it is held.
    static juce::SpinLock lock;
    static std::weak_ptr<WYNLookAndFeel> current;
    std::shared_ptr<WYNLookAndFeel> made;
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        // Taking a strong reference tests and keeps the instance in one step. After the last
        // holder has gone this fails, and the new instance starts with the light scheme and a
        // scale of 100 again.
        if (auto alive = current.lock())
            return alive;
        // JUCE points at its default through a weak reference that clears itself when the
        // instance is deleted. Deleting without setting another default tells no component, so
        // the last release (often a painter's, while components are on screen) never calls back
        // into this function.
        made = std::shared_ptr<WYNLookAndFeel>(new WYNLookAndFeel(), [](WYNLookAndFeel* p) { delete p; });
        current = made;
    }
    // Outside the lock: JUCE tells every component on screen, and their handlers ask for the
    // instance again, which they now find.
    juce::LookAndFeel::setDefaultLookAndFeel(made.get());
    return made;
}

std::uint32_t findNodeColour(const WYNSkiaComponent::Scaffold* scaffold, const WYNLookAndFeel* lookAndFeel,
                             int colourId)
{
    // The local shared pointer keeps the node's table alive during the lookup. Because contains()
    // decides, an entry of 0 in the node's own table still wins over the scheme's colour.
    if (scaffold != nullptr)
        if (const auto own = scaffold->loadColours(); own && own->contains(colourId))
            return own->colour(colourId);
    return lookAndFeel != nullptr ? lookAndFeel->schemeColour(colourId) : 0;
}
