/*
 * Checks how styled text runs become paragraphs and how those paragraphs are laid out, measured,
 * hit-tested and painted. buildParagraphs groups runs into WYNParagraph objects; the other tests
 * drive single paragraphs through addText, layout and then getParagraph, which gives null until
 * some text has been laid out. Adding more text makes isLaidOut false again, so layout has to run
 * once more before measuring or painting. Many expected sizes are bounds rather than exact
 * numbers, because glyph widths depend on the fonts in use.
 */
#include "ui/text/WYNParagraph.h"
#include "platform/gfx/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace qzv::gfx;

namespace
{

// Alignment is 0 for left, 1 for centre and 2 for right. The size stays at 14 and the outline
// width at 0, so tests using this helper differ just in alignment and font id.
WYNTextStyle aligned(int32_t alignment, int32_t fontId = 0)
{
    return WYNTextStyle(fontId, 0xff000000, alignment, 0xff111111, 0, 14.0f);
}

// Copies the strings out so that a whole list can be compared by value; comparing the shared
// pointers would compare addresses.
std::vector<std::string> texts(const std::vector<std::shared_ptr<WYNParagraph>>& ps)
{
    std::vector<std::string> out;
    for (const auto& p : ps)
        out.push_back(p->getText());
    return out;
}

struct GroupingCase
{
    const char* name;
    std::vector<std::pair<const char*, int32_t>> runs; // text, alignment
    std::vector<std::string> paragraphs;
};

// A run's text is cut at its first newline when the next run has another alignment or when it is
// the last run. In "last run cut at newline" the middle run is followed by the same alignment and
// keeps "B\nmore", while the final "x\ny" shrinks to "x", giving "AB\nmorex". A run cut to nothing
// still opens a paragraph: "\nB" leaves an empty one that "C" then fills, or that stays as "" when
// no run follows.
TEST(TextParagraphs, buildParagraphsGroupsByAlignmentAndDropsTheNewlineBeforeAChange)
{
    const GroupingCase cases[] = {
        {"label/value lines", {{"A", 0}, {"B\n", 2}, {"C", 0}, {"D\n", 2}}, {"A", "B", "C", "D"}},
        {"same alignment keeps all", {{"A", 0}, {"B\nmore", 0}}, {"AB"}},
        {"last run cut at newline", {{"A", 0}, {"B\nmore", 0}, {"x\ny", 0}}, {"AB\nmorex"}},
        {"empty run opens a paragraph", {{"A", 0}, {"\nB", 2}, {"C", 0}}, {"A", "C"}},
        {"empty run at the end stays empty", {{"A", 0}, {"\nB", 2}}, {"A", ""}},
        {"centre then right", {{"one", 1}, {"two", 1}, {"three", 2}}, {"onetwo", "three"}},
        {"utf-8 cut by characters", {{"\xD7\x90\xD7\x91\n\xD7\x92", 0}, {"z", 2}}, {"\xD7\x90\xD7\x91", "z"}},
        {"nothing", {}, {}},
    };
    for (const GroupingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<WYNTextRun> runs;
        // The explicit UTF-8 pointer matters for the Hebrew case: its newline is at byte 4 but at
        // character 2, so a cut that mixed up the two counts would give the wrong text.
        for (const auto& [text, alignment] : c.runs)
            runs.push_back({juce::String(juce::CharPointer_UTF8(text)), aligned(alignment)});
        std::vector<std::shared_ptr<WYNParagraph>> paragraphs;
        buildParagraphs(runs, paragraphs, 0xff00ff00);
        EXPECT_EQ(texts(paragraphs), c.paragraphs);
    }
}

TEST(TextParagraphs, buildParagraphsAppendsAfterExistingParagraphsAndReusesAnEmptyOne)
{
    std::vector<std::shared_ptr<WYNParagraph>> paragraphs;
    paragraphs.push_back(std::make_shared<WYNParagraph>());
    // The default paragraph starts centred, yet "left" goes into it and turns its alignment to 0,
    // because an empty paragraph takes over the style of the first text it gets. "right" then
    // needs a second paragraph.
    buildParagraphs({{"left", aligned(0)}, {"right", aligned(2)}}, paragraphs, 0xff00ff00);
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0]->getText(), "left");
    EXPECT_EQ(paragraphs[0]->getAlignment(), 0);
    EXPECT_EQ(paragraphs[1]->getAlignment(), 2);
    // The last paragraph holds right-aligned text, so this left-aligned run opens a third one and
    // does not join "left" at the front.
    buildParagraphs({{"again", aligned(0)}}, paragraphs, 0xff00ff00);
    EXPECT_EQ(texts(paragraphs), (std::vector<std::string>{"left", "right", "again"}));
}

TEST(TextParagraphs, aNewParagraphIsEmptyCentredAndNotLaidOut)
{
    WYNParagraph p;
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.getAlignment(), 1);
    EXPECT_EQ(p.mFactor, 1.0f);
    EXPECT_EQ(p.mXOffset, 0.0f);
    EXPECT_EQ(p.getParagraph(), nullptr);
    try
    {
        (void) p.getLaidOutWidth();
        FAIL() << "no layout yet";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "QZVChecked: value not valid");
    }
    p.layout(100.0f); // empty: nothing to lay out
    EXPECT_EQ(p.getParagraph(), nullptr);
}

TEST(TextParagraphs, layoutBuildsOncePerWidthAndAgainAfterMoreText)
{
    WYNParagraph p;
    p.addText("Mix 50 %", aligned(2));
    EXPECT_FALSE(p.isEmpty());
    EXPECT_EQ(p.getAlignment(), 2);
    p.layout(200.0f);
    const Paragraph* first = p.getParagraph();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p.getLaidOutWidth(), 200.0f);
    // The same width with unchanged text keeps the existing Paragraph, so pointers taken from
    // getParagraph stay equal across repeated calls.
    p.layout(200.0f);
    EXPECT_EQ(p.getParagraph(), first);
    p.addText(" wet", aligned(2));
    EXPECT_FALSE(p.isLaidOut());
    p.layout(200.0f);
    // From here on the old pointer serves just as an address to compare with; it is not
    // dereferenced after the rebuild.
    EXPECT_NE(p.getParagraph(), first);
    EXPECT_EQ(p.getParagraph()->text(), "Mix 50 % wet");
    p.reset(false);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.getParagraph(), nullptr);
}

// With a line of width w in a 300 wide layout, the box starts at 0, (300 - w) / 2 or 300 - w. A w
// of 40 would give 0, 130 and 260, which is why the three left edges must rise in this order.
TEST(TextParagraphs, alignmentPlacesTheLineAndRangeBoxesFollowIt)
{
    float lefts[3];
    for (int32_t a = 0; a < 3; ++a)
    {
        WYNParagraph p;
        p.addText("Tempo", aligned(a));
        p.layout(300.0f);
        const auto boxes = p.getParagraph()->rectsForRange(0, 5);
        ASSERT_EQ(boxes.size(), 1u);
        lefts[a] = boxes[0].left;
        EXPECT_NEAR(boxes[0].right - boxes[0].left, p.getParagraph()->longestLine(), 0.5f);
    }
    EXPECT_NEAR(lefts[0], 0.0f, 0.01f);
    EXPECT_GT(lefts[1], 100.0f);
    EXPECT_GT(lefts[2], lefts[1]);
}

TEST(TextParagraphs, hitTestsFindCaretPositions)
{
    WYNParagraph p;
    p.addText("Delay time", aligned(0));
    p.layout(500.0f);
    const Paragraph* para = p.getParagraph();
    // Points outside the text snap to its ends: left of the line gives offset 0, far to the right
    // gives 10, the length of "Delay time".
    EXPECT_EQ(para->glyphPositionAtCoordinate(-10.0f, 5.0f).offset, 0u);
    EXPECT_EQ(para->glyphPositionAtCoordinate(1000.0f, 5.0f).offset, 10u);
    // The caret after "Delay" is where the box of "Delay" ends.
    const auto box = para->rectsForRange(0, 5);
    ASSERT_EQ(box.size(), 1u);
    // Half a unit past the edge is still nearer to the caret at 5 than to the one after the space.
    EXPECT_EQ(para->glyphPositionAtCoordinate(box[0].right + 0.5f, 5.0f).offset, 5u);
    // An empty range has no box, and a range running past the end is cut to the text, so 8 to 100
    // covers the last two characters.
    EXPECT_TRUE(para->rectsForRange(4, 4).empty());
    EXPECT_TRUE(para->rectsForRange(8, 100).size() == 1u);
}

TEST(TextParagraphs, wrappingAndEllipsis)
{
    const std::string words = "Feedback sends the delayed signal back into both lines again and again";
    WYNParagraph wrapped;
    wrapped.addText(words, aligned(0));
    wrapped.layout(120.0f);
    EXPECT_GE(wrapped.getParagraph()->lineCount(), 3u);
    EXPECT_LE(wrapped.getParagraph()->longestLine(), 120.0f);

    WYNParagraph cut;
    // The true flag selects a single line with the overflow cut off. It is set before addText
    // because reset also clears the text.
    cut.reset(true);
    cut.addText(words, aligned(0));
    cut.layout(120.0f);
    EXPECT_EQ(cut.getParagraph()->lineCount(), 1u);
    EXPECT_TRUE(cut.getParagraph()->didExceedMaxLines());
    // The wrapped text has at least three lines, so one line must be less than half as high.
    EXPECT_LT(cut.getParagraph()->height(), wrapped.getParagraph()->height() / 2.0f);
}

TEST(TextParagraphs, unregisteredFamiliesFallBackToSystemFonts)
{
    for (int32_t id : {10, 12, 99})
    {
        WYNParagraph p;
        p.addText("Level 12", aligned(0, id));
        p.layout(300.0f);
        EXPECT_GT(p.getParagraph()->height(), 10.0f) << id;
        EXPECT_GT(p.getParagraph()->longestLine(), 20.0f) << id;
    }
}

TEST(TextParagraphs, badWidthsAndTextAreClamped)
{
    WYNParagraph p;
    // The length is passed explicitly, and the text ends in the first byte of a two-byte UTF-8
    // character. That lone byte comes back as U+FFFD, the three bytes EF BF BD.
    p.addText(std::string("ok\xC3", 3), aligned(0));
    for (float width : {NAN, -5.0f, INFINITY, 1e30f, 0.0f})
    {
        p.layout(width);
        ASSERT_NE(p.getParagraph(), nullptr);
        EXPECT_TRUE(std::isfinite(p.getParagraph()->height()));
        // A NaN width would fail this comparison too, so it checks both the upper limit and that
        // the width is a number.
        EXPECT_LE(p.getParagraph()->width(), 1e6f);
    }
    EXPECT_EQ(p.getParagraph()->text(), "ok\xEF\xBF\xBD");
    WYNParagraph huge;
    huge.addText("x", WYNTextStyle(0, 0xff000000, 0, 0, 0, 1e30f));
    huge.layout(100.0f);
    EXPECT_TRUE(std::isfinite(huge.getParagraph()->height()));
}

TEST(TextParagraphs, paintDrawsOnlyALaidOutParagraph)
{
    RecordingCanvas canvas(200, 100);
    WYNParagraph p;
    p.paint(canvas, 0, 0);
    p.addText("x", aligned(0));
    // Text has been added but not laid out, so painting must still record nothing.
    p.paint(canvas, 0, 0);
    EXPECT_TRUE(canvas.callsOf(DrawOp::DrawParagraph).empty());
    p.layout(100.0f);
    p.paint(canvas, 3.0f, 4.0f);
    const auto calls = canvas.callsOf(DrawOp::DrawParagraph);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->paragraph, p.getParagraph());
    EXPECT_EQ(calls[0]->x, 3.0f);
}

} // namespace

namespace
{

// The layout width of 1000 is meant to keep these short texts on one line, so that longestLine is
// the full text width.
float lineWidth(int32_t fontId, const char* text)
{
    WYNParagraph p;
    p.addText(text, WYNTextStyle(fontId, 0xff000000, 0, 0, 0, 20.0f));
    p.layout(1000.0f);
    return p.getParagraph()->longestLine();
}

TEST(TextParagraphs, familiesDrawInTheirOwnInstance)
{
    const char* text = "Delay Feedback 123";
    // Width 50 at weight 800 against width 100 at weight 800: about half as wide.
    EXPECT_NEAR(lineWidth(8, text) / lineWidth(2, text), 0.5f, 0.05f);
    // Bold is wider than regular; the symbol font's unit glyph exists under its name.
    EXPECT_GT(lineWidth(2, text), lineWidth(13, text) * 0.5f);
    EXPECT_GT(lineWidth(2, "Mix"), lineWidth(0, "Mix") * 1.02f);
    // These bytes are U+E801, the glyph that unitGlyphs gives for "kHz" outside sets 1 and 2.
    EXPECT_GT(lineWidth(3, "\xEE\xA0\x81"), 5.0f);
}

} // namespace
