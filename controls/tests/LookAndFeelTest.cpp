/*
 * Checks WYNLookAndFeel from the outside: which colour an id yields in light and dark mode, how
 * menu rows and tooltips are measured, and what a row draws. Colour tests compare the class
 * against the table below, through its own lookup and through JUCE's. Drawing tests pass one row
 * to drawPopupItem on a RecordingCanvas and read positions and paints from the recorded calls.
 * Text colour and weight are checked indirectly: drawing leaves the laid-out paragraph in
 * menuParagraphs(), so finding a style there shows that it was used. Apart from the
 * shared-instance and cache-key tests, each test builds its own look and feel, so modes, scale and
 * cached text don't carry over.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNLookAndFeel.h"
#include "platform/gfx/RecordingCanvas.h"

namespace
{
using qzv::gfx::DrawOp;
using qzv::gfx::RecordingCanvas;

// One colour id with the ARGB value, alpha in the top byte, expected in each mode.
struct SchemeRow
{
    int id;
    std::uint32_t light;
    std::uint32_t dark;
};

// Every colour of both schemes, as the product shows them.
const std::vector<SchemeRow> kScheme = {
    {0x3000001, 0xFF784785, 0xFF784785},
    {0x3000002, 0xFF5A3663, 0xFF5A3663},
    {0x3000003, 0xF2FFFFFF, 0xF2FFFFFF},
    {0x3000004, 0xBFFFFFFF, 0xBFFFFFFF},
    {juce::ToggleButton::tickColourId, 0xFFFFFFFF, 0xFFFFFFFF},
    {juce::TextEditor::outlineColourId, 0xFF936B9D, 0xFF936B9D},
    {juce::TextEditor::focusedOutlineColourId, 0xFFFFFFFF, 0xFFFFFFFF},
    {juce::TextEditor::textColourId, 0xFFFFFFFF, 0xFFFFFFFF},
    {juce::TextEditor::highlightColourId, 0x6642A1C7, 0x6642A1C7},
    {0x3000005, 0xD9000000, 0xD9FFFFFF},
    {0x3000006, 0xFFF2F2F2, 0xFF0D0D0D},
    {0x300000B, 0xFFF7F7F7, 0xFF1A1A1A},
    {0x3000007, 0x8CEA99FF, 0x8CE688FF},
    {0x3000008, 0xFFF2F2F2, 0xFF393939},
    {0x3000009, 0xFFF2F2F2, 0xFF2A2A2A},
    {juce::PopupMenu::textColourId, 0xD9000000, 0xD9FFFFFF},
    {juce::PopupMenu::highlightedTextColourId, 0xD9000000, 0xD9FFFFFF},
    {juce::PopupMenu::highlightedBackgroundColourId, 0x4C3388FF, 0xA6408FFF},
    {juce::PopupMenu::backgroundColourId, 0xFFF2F2F2, 0xFF2A2A2A},
    {juce::TooltipWindow::backgroundColourId, 0xFFF2F2F2, 0xFF383838},
    {juce::TooltipWindow::textColourId, 0xD9000000, 0xD9FFFFFF},
    {juce::ScrollBar::trackColourId, 0x26000000, 0x26FFFFFF},
    {juce::ScrollBar::thumbColourId, 0xFF737373, 0xFFA6A6A6},
};

// Compares a look and feel with one column of the table. Each id is read twice, from the class's
// own scheme and from JUCE's colour table, because stock JUCE widgets only see the latter; a mode
// change that updates one of them alone fails here.
void expectScheme(const WYNLookAndFeel& lf, bool dark)
{
    // The loop only visits ids that have a row, so this count is what notices a colour added to
    // the class without one.
    EXPECT_EQ(lf.colours().size(), kScheme.size());
    for (const auto& row : kScheme)
    {
        const std::uint32_t want = dark ? row.dark : row.light;
        EXPECT_EQ(lf.schemeColour(row.id), want) << std::hex << "id 0x" << row.id << (dark ? " dark" : " light");
        // Asked before findColour, which in JUCE falls back to black for an id nobody has set.
        EXPECT_TRUE(lf.isColourSpecified(row.id));
        EXPECT_EQ(lf.findColour(row.id).getARGB(), want)
            << std::hex << "JUCE colour of id 0x" << row.id;
    }
}
}  // namespace

// The mode starts as 2, not 0, and still gives the light column; the colours are complete without
// any call to setDarkMode.
TEST(LookAndFeel, ConstructionIsLightAlthoughModeIsAuto)
{
    WYNLookAndFeel lf;
    EXPECT_EQ(lf.getDarkMode(), 2);
    expectScheme(lf, false);
}

TEST(LookAndFeel, DarkModeSwitchesBothTablesAndOnlyOneMeansDark)
{
    WYNLookAndFeel lf;
    lf.setDarkMode(1);
    expectScheme(lf, true);
    lf.setDarkMode(2);
    expectScheme(lf, false);
    // Going dark first means that the light result after 7 must come from that call and is not
    // left over from the step before.
    lf.setDarkMode(1);
    lf.setDarkMode(7);
    expectScheme(lf, false);
}

// Zero is the answer for "no such colour", so a caller can't tell it from a colour set to fully
// transparent black. The last check uses a known id: with neither a node nor a look and feel to
// ask, it reads zero too.
TEST(LookAndFeel, UnknownColourIdReadsZero)
{
    WYNLookAndFeel lf;
    EXPECT_EQ(lf.schemeColour(0x3000042), 0u);
    EXPECT_EQ(findNodeColour(nullptr, &lf, 0x3000042), 0u);
    EXPECT_EQ(findNodeColour(nullptr, nullptr, WYNColourIds::kText), 0u);
}

TEST(LookAndFeel, RenderNodeOwnColourComesFirstThenTheScheme)
{
    WYNLookAndFeel lf;
    WYNSkiaComponent::Scaffold node;
    // The node has no colour of its own yet, so the scheme answers, and the same node follows the
    // mode change below without being touched.
    EXPECT_EQ(findNodeColour(&node, &lf, WYNColourIds::kText), 0xD9000000u);
    lf.setDarkMode(1);
    EXPECT_EQ(findNodeColour(&node, &lf, WYNColourIds::kText), 0xD9FFFFFFu);
    node.setColour(WYNColourIds::kText, 0xFF123456u);
    EXPECT_EQ(findNodeColour(&node, &lf, WYNColourIds::kText), 0xFF123456u);
}

TEST(LookAndFeel, ParameterColourFollowsTheScheme)
{
    WYNLookAndFeel lf;
    // A: On/Off has the purple pair: (120, 71, 133) light, (172, 114, 188) dark.
    EXPECT_EQ(lf.getParameterColour(1), 0xFF784785u);
    lf.setDarkMode(1);
    EXPECT_EQ(lf.getParameterColour(1), 0xFFAC72BCu);
    // An index beyond the parameter table throws; there is no fallback colour as there is for
    // unknown ids.
    EXPECT_THROW(lf.getParameterColour(71), std::out_of_range);
}

TEST(LookAndFeel, SharedInstanceIsJucesDefaultWhileHeld)
{
    auto a = WYNLookAndFeelWrapper::getInstance();
    auto b = WYNLookAndFeelWrapper::getInstance();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), a.get());
    // Kept for its address only; the object must not be used through it once both handles are
    // released.
    const WYNLookAndFeel* old = a.get();
    a.reset();
    b.reset();
    EXPECT_NE(&juce::LookAndFeel::getDefaultLookAndFeel(), old);
    // A new instance may be given the same address as the old one, so the check below compares
    // with the new handle instead of with old.
    auto c = WYNLookAndFeelWrapper::getInstance();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), c.get());
}

TEST(LookAndFeel, TextButtonFontIsSevenTenthsOfTheHeight)
{
    WYNLookAndFeel lf;
    juce::TextButton button;
    EXPECT_FLOAT_EQ(lf.getTextButtonFont(button, 20).getHeight(), 14.0f);
    // A height of 0 gives 0.1 and not 0, the smallest height a JUCE font takes.
    EXPECT_FLOAT_EQ(lf.getTextButtonFont(button, 0).getHeight(), 0.1f);
}

TEST(LookAndFeel, ItemGlyphs)
{
    struct Row
    {
        const char* text;
        bool header;
        std::string glyph;
    };
    // Names must match to the last character, so a missing letter or a trailing space gives no
    // glyph. "Copy as URL" is also found with a suffix, as in "Copy as URL (A)". A section header
    // gets none even when its text matches.
    const std::vector<Row> rows = {
        {"Language", false, "\xEE\x84\x9C"},
        {"MIDI Learn", false, "\xEE\x84\xA0"},
        {"Diagnostics", false, "\xEE\x84\x9E"},
        {"Preferences", false, "\xEE\x84\x84"},
        {"Reset Meters", false, "\xEE\x84\x9F"},
        {"User Manual", false, "\xEE\x84\x9B"},
        {"Copy as URL", false, "\xEE\x84\x9D"},
        {"Copy as URL (A)", false, "\xEE\x84\x9D"},
        {"Copy as UR", false, ""},
        {"MIDI Learn ", false, ""},
        {"Language", true, ""},
        {"Dark Mode", false, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(WYNLookAndFeel::getItemGlyph(r.text, r.header), r.glyph) << r.text;
}

TEST(LookAndFeel, ParagraphCacheEvictsTheOldestBeyondCapacity)
{
    WYNLookAndFeel lf;
    auto& cache = lf.menuParagraphs();
    const WYNTextStyle style(0, 0xD9000000, 0, 0xff111111, 0, 14.0f);
    // The capacity is 20, so the 21st text pushes out exactly one, "item 0". Every text is
    // requested once, which makes the first one added also the one unused for longest.
    for (int i = 0; i < 21; ++i)
        cache.get("item " + std::to_string(i), style);
    EXPECT_EQ(cache.size(), 20u);
    EXPECT_FALSE(cache.contains("item 0", style));
    EXPECT_TRUE(cache.contains("item 1", style));
    EXPECT_TRUE(cache.contains("item 20", style));
}

TEST(LookAndFeel, ParagraphCacheKeysIgnoreTheOutline)
{
    WYNLookAndFeel::ParagraphCache cache(4);
    const WYNTextStyle a(0, 0xFF000000, 0, 0xff111111, 0, 14.0f);
    // Differs from a only in the fourth and fifth arguments, and gets the paragraph already made
    // for a. Whichever of the two is requested first therefore decides the outline both share.
    const WYNTextStyle b(0, 0xFF000000, 0, 0xff00ff00, 3, 14.0f);
    const WYNTextStyle c(0, 0xFF000001, 0, 0xff111111, 0, 14.0f);
    const auto pa = cache.get("Text", a);
    EXPECT_EQ(cache.get("Text", b), pa);
    EXPECT_NE(cache.get("Text", c), pa);
    EXPECT_NE(cache.get("Text ", a), pa);
    // Four requests leave three entries: a and b share one, while the other colour and the
    // trailing space each make their own. A capacity of 4 keeps eviction out of the count.
    EXPECT_EQ(cache.size(), 3u);
    ASSERT_TRUE(pa->isLaidOut());
    EXPECT_FLOAT_EQ(pa->getLaidOutWidth(), 300.0f);
}

TEST(LookAndFeel, TooltipSitsBelowRightOfThePointerAndFlipsAtTheEdges)
{
    WYNLookAndFeel lf;
    // With room on both sides, the corner lies 8 right of and 18 below the pointer: 100 + 8 and
    // 100 + 18.
    const auto inMiddle = lf.getTooltipBounds("Mix", {100, 100}, {0, 0, 902, 360});
    EXPECT_EQ(inMiddle.getX(), 108);
    EXPECT_EQ(inMiddle.getY(), 118);
    EXPECT_GT(inMiddle.getWidth(), 10);
    EXPECT_GT(inMiddle.getHeight(), 2);

    // From x = 908 the tip would pass the right edge at 902, so it turns to the other side and
    // ends 8 before the pointer, at 892; the same happens vertically, ending at 347. Its size
    // stays the same.
    const auto nearCorner = lf.getTooltipBounds("Mix", {900, 355}, {0, 0, 902, 360});
    EXPECT_EQ(nearCorner.getRight(), 900 - 8);
    EXPECT_EQ(nearCorner.getBottom(), 355 - 8);
    EXPECT_EQ(nearCorner.getWidth(), inMiddle.getWidth());

    // At 200 % the area is halved first: (902 x 360) becomes (451 x 180).
    lf.mUIScale = 200;
    const auto scaled = lf.getTooltipBounds("Mix", {440, 100}, {0, 0, 902, 360});
    EXPECT_EQ(scaled.getRight(), 440 - 8);
    // The pointer lies outside the halved area, so x = 600 is first pulled back to 451 and the
    // flip counts from there: 451 - 8 = 443.
    const auto clamped = lf.getTooltipBounds("Mix", {600, 50}, {0, 0, 902, 360});
    EXPECT_EQ(clamped.getRight(), 451 - 8);

    // Without text only the padding is left, 10 by 2, which is why the first case expects more
    // than these. The scale is still 200 here and doesn't shrink it.
    const auto empty = lf.getTooltipBounds("", {10, 10}, {0, 0, 902, 360});
    EXPECT_EQ(empty.getWidth(), 10);
    EXPECT_EQ(empty.getHeight(), 2);
}

TEST(LookAndFeel, PopupItemSizes)
{
    WYNLookAndFeel lf;
    juce::PopupMenu::Options options = juce::PopupMenu::Options().withMinimumWidth(17);
    // A separator has a fixed size; the minimum width of 17 has no effect on it.
    EXPECT_EQ(lf.getPopupItemSize("", true, options, false), std::make_pair(50, 8));

    const auto plain = lf.getPopupItemSize("MIDI Learn", false, {}, false);
    const auto paragraph = WYNLookAndFeel::getTextParagraph(lf.menuParagraphs(), "MIDI Learn", 0xD9000000);
    // The width is cut to a whole number before the fixed parts are added, and the expected values
    // must round in the same order.
    const int textWidth = static_cast<int>(paragraph->getParagraph()->longestLine());
    // 34 is added for every text row, and 30 more for the glyph column because "MIDI Learn" has a
    // glyph.
    EXPECT_EQ(plain.first, textWidth + 34 + 30);
    EXPECT_EQ(plain.second, static_cast<int>(paragraph->getParagraph()->height()) + 4);

    const auto noGlyph = lf.getPopupItemSize("Dark", false, options, false);
    const auto darkText = WYNLookAndFeel::getTextParagraph(lf.menuParagraphs(), "Dark", 0xD9000000);
    // The minimum width is added to the row, not used as a lower limit: text + 34 + 17. "Dark" has
    // no glyph, so the 30 is absent.
    EXPECT_EQ(noGlyph.first, static_cast<int>(darkText->getParagraph()->longestLine()) + 34 + 17);

    const auto header = lf.getPopupItemSize("Dark", false, {}, true);
    // Headers are measured in their own style; the plain paragraph of the same text would give the
    // wrong width.
    const auto bold = lf.menuParagraphs().get("Dark", WYNLookAndFeel::sectionHeaderStyle(0xD9000000));
    EXPECT_EQ(header.first, static_cast<int>(bold->getParagraph()->longestLine()) + 34);
    EXPECT_EQ(header.second, static_cast<int>(bold->getParagraph()->height()) + 7);
    EXPECT_GT(header.first, 34);
}

namespace
{
juce::PopupMenu::Item menuItem(const char* text, bool enabled, bool ticked)
{
    juce::PopupMenu::Item item(text);
    item.itemID = 1;
    item.isEnabled = enabled;
    item.isTicked = ticked;
    return item;
}

// Returns null both for no call and for several, so a non-null result also proves that the
// operation happened exactly once.
const qzv::gfx::RecordedCall* onlyCall(const RecordingCanvas& canvas, DrawOp op)
{
    const auto calls = canvas.callsOf(op);
    return calls.size() == 1 ? calls[0] : nullptr;
}
}  // namespace

TEST(LookAndFeel, HighlightedRowFillsInsetAreaAndUsesHighlightText)
{
    WYNLookAndFeel lf;
    RecordingCanvas canvas(200, 30);
    lf.drawPopupItem(&canvas, {0, 0, 200, 24}, true, menuItem("Dark", true, false), {}, false);
    const auto* fill = onlyCall(canvas, DrawOp::DrawRect);
    ASSERT_NE(fill, nullptr);
    // The fill stays 1 px inside the row on all sides: 200 x 24 becomes (1, 1) to (199, 23).
    EXPECT_EQ(fill->rect, qzv::gfx::Rect::makeLTRB(1, 1, 199, 23));
    EXPECT_EQ(fill->paint.color(), 0x4C3388FFu);
    const auto* text = onlyCall(canvas, DrawOp::DrawParagraph);
    ASSERT_NE(text, nullptr);
    // margin m = min(200 / 20, 5) = 5; the tick column is 14 px.
    EXPECT_FLOAT_EQ(text->x, 1 + 5 + 14);
    EXPECT_FLOAT_EQ(text->y, 1 + 2);
}

TEST(LookAndFeel, DisabledRowHasHalfAlphaAndNoHighlight)
{
    WYNLookAndFeel lf;
    RecordingCanvas canvas(200, 30);
    // Highlighting is requested here, but the disabled item wins and no rectangle is drawn.
    lf.drawPopupItem(&canvas, {0, 0, 200, 24}, true, menuItem("Dark", false, false), {}, false);
    EXPECT_TRUE(canvas.callsOf(DrawOp::DrawRect).empty());
    // The text was laid out in 0xD9 / 2 = 0x6D (108.5 rounds to 109 = 0x6D).
    EXPECT_TRUE(lf.menuParagraphs().contains("Dark", WYNTextStyle(0, 0x6D000000, 0, 0xff111111, 0, 14.0f)));
}

TEST(LookAndFeel, TickedRowShowsTheTickInItsColumnAndHeadersUseAFourPixelColumn)
{
    WYNLookAndFeel lf;
    RecordingCanvas ticked(200, 30);
    lf.drawPopupItem(&ticked, {0, 0, 200, 24}, false, menuItem("Dark", true, true), {}, false);
    // The tick and the item glyphs are both text blobs. "Dark" has no glyph, so the single blob
    // must be the tick.
    const auto* tick = onlyCall(ticked, DrawOp::DrawTextBlob);
    ASSERT_NE(tick, nullptr);
    // Centred in the box (x0 - 2 .. x0 + 12) = (4 .. 18).
    EXPECT_GT(tick->x, 4.0f);
    EXPECT_LT(tick->x, 18.0f);

    RecordingCanvas header(200, 30);
    lf.drawPopupItem(&header, {0, 0, 200, 24}, false, menuItem("Section", true, false), {}, true);
    const auto* text = onlyCall(header, DrawOp::DrawParagraph);
    ASSERT_NE(text, nullptr);
    // The header's column is 4 px instead of 14, which puts its text at x = 10 where a normal row
    // has 20.
    EXPECT_FLOAT_EQ(text->x, 1 + 5 + 4);
    EXPECT_FLOAT_EQ(text->y, 1 + 4);
    EXPECT_TRUE(lf.menuParagraphs().contains("Section", WYNLookAndFeel::sectionHeaderStyle(0xD9000000)));
}

TEST(LookAndFeel, GlyphItemDrawsItsGlyphAtTheRight)
{
    WYNLookAndFeel lf;
    RecordingCanvas canvas(200, 30);
    lf.drawPopupItem(&canvas, {0, 0, 200, 24}, false, menuItem("MIDI Learn", true, false), {}, false);
    // The item isn't ticked, so the only text blob is the glyph.
    const auto* glyph = onlyCall(canvas, DrawOp::DrawTextBlob);
    ASSERT_NE(glyph, nullptr);
    // Box of 30 px ending at x0 + w + C = 6 + 14 + (188 - 14) = 194, in the text colour at 0.75 alpha.
    EXPECT_GT(glyph->x, 164.0f);
    EXPECT_LT(glyph->x, 194.0f);
    EXPECT_EQ(glyph->paint.color(), 0xA3000000u);  // 0xD9 x 0.75 = 162.75 -> 163
}

TEST(LookAndFeel, SeparatorIsOneFaintLine)
{
    WYNLookAndFeel lf;
    RecordingCanvas canvas(200, 30);
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    lf.drawPopupItem(&canvas, {0, 0, 200, 8}, false, separator, {}, false);
    const auto* line = onlyCall(canvas, DrawOp::DrawLine);
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(line->x, 10.0f);
    EXPECT_FLOAT_EQ(line->x1, 190.0f);
    EXPECT_FLOAT_EQ(line->y, 5.0f);
    EXPECT_EQ(line->paint.color(), 0x26000000u);
    // The line is the whole drawing: no fill, text or layer comes with it.
    EXPECT_EQ(canvas.calls().size(), 1u);
}
