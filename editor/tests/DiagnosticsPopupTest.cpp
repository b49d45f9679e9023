/*
 * Checks the diagnostics popup from its menu item down to single draw calls. A fixture builds the
 * menu from a fixed report and two shared load counters, then digs out the row and its content so
 * that tests can paint or click them directly without showing a menu. Expected geometry comes from
 * laying out the same text runs a second time, and a recording canvas supplies the actual
 * coordinates and colours. Building the menu restarts both counters, so a test that wants a
 * certain load on a later paint must store it after the fixture is constructed.
 */
#include <atomic>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNPopupMenu.h"
#include "editor/WYNDiagnosticsPopup.h"
#include "ui/tests/TestFonts.h"
#include "ui/tests/harness/GLTestWindow.h"
#include "platform/gfx/RecordingCanvas.h"

namespace
{
// Runs during static initialisation, before any test body measures text. Nothing reads the bool;
// only the call matters.
[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();
using Usage = WYNAudioProcessor::CPUUsage;
using qzv::gfx::DrawOp;

DiagnosticMap briefMap()
{
    return {{"architecture", "x86_64"}, {"version", "3.15.0"},   {"format", "Standalone"},
            {"sampleRate", "48"},       {"bufferSize", "256"},   {"channels", "Stereo -> Stereo"},
            {"latency", "0"},           {"scale", "1.00"},       {"numFactoryPresets", "12"},
            {"numUserPresets", "1"},    {"prefsTest", "Passed"}};
}

// Must stay where it is constructed: the click action captures this, so a copy or move would count
// clicks in the wrong object.
struct Popup
{
    std::shared_ptr<Usage> dsp = std::make_shared<Usage>();
    std::shared_ptr<Usage> gpu = std::make_shared<Usage>();
    int clicks = 0;
    juce::PopupMenu menu;
    // Borrowed from the item that the menu holds, so row and content are valid only while menu
    // lives. Both stay null if the item is absent or of another type; the first test asserts that
    // they are not, and the others rely on it.
    WYNPopupMenu::CustomComponent* row = nullptr;
    WYNDiagnostic::TextCaches* content = nullptr;

    Popup()
    {
        // Stored before the menu is built, because building formats the first text from these
        // values and then resets them to -1.
        dsp->mMean.store(42.0f);
        gpu->mMean.store(7.0f);
        menu = WYNDiagnostic::getPopupMenu(briefMap(), dsp, gpu, nullptr, [this] { ++clicks; });
        juce::PopupMenu::MenuItemIterator it(menu);
        if (it.next())
        {
            row = dynamic_cast<WYNPopupMenu::CustomComponent*>(it.getItem().customComponent.get());
            content = row != nullptr ? dynamic_cast<WYNDiagnostic::TextCaches*>(row->mContent.get()) : nullptr;
        }
    }
};

// Builds the reference layout for the geometry tests. The colour is an arbitrary opaque one, since
// it has no effect on line widths or heights.
std::vector<std::shared_ptr<WYNParagraph>> laidOut(const std::vector<DiagnosticTextRun>& runs, float width)
{
    std::vector<std::shared_ptr<WYNParagraph>> paragraphs;
    buildParagraphs(runs, paragraphs, 0xff000000);
    for (auto& p : paragraphs)
        p->layout(width);
    return paragraphs;
}
} // namespace

TEST(DiagnosticsPopup, MenuHoldsOneRowThatAClickDoesNotTrigger)
{
    Popup popup;
    EXPECT_EQ(popup.menu.getNumItems(), 1);
    juce::PopupMenu::MenuItemIterator it(popup.menu);
    ASSERT_TRUE(it.next());
    const auto& item = it.getItem();
    EXPECT_EQ(item.itemID, WYNDiagnostic::kPopupItemId);
    EXPECT_EQ(item.subMenu, nullptr);
    EXPECT_TRUE(item.text.isEmpty());
    ASSERT_NE(popup.row, nullptr);
    ASSERT_NE(popup.content, nullptr);
    // With automatic triggering off, JUCE leaves the click to the content instead of choosing the
    // item and closing the menu at once, which gives the copied notice time to show.
    EXPECT_FALSE(popup.row->isTriggeredAutomatically());
    EXPECT_EQ(popup.row->mDismissDelayMs, 850);
    EXPECT_TRUE(popup.row->isTimerRunning());
    EXPECT_EQ(popup.row->getTimerInterval(), 1000);
    EXPECT_FALSE(it.next());
}

TEST(DiagnosticsPopup, BuildingSwitchesBothMeasurementsOnAndRestartsThem)
{
    Popup popup;
    for (const auto& usage : {popup.dsp, popup.gpu})
    {
        EXPECT_TRUE(usage->mEnabled.load());
        // -1 marks a counter that has measured nothing yet; a paint in this state shows
        // "Loading..." rather than a number.
        EXPECT_EQ(usage->mMean.load(), -1.0f);
    }
    // The row was formatted with the loads as they were before the restart.
    EXPECT_TRUE(joinRuns(popup.content->runs()).contains("DSP Usage: 42.0%"));
    EXPECT_TRUE(joinRuns(popup.content->runs()).contains("Editor Drawing: 7% of the time"));

    WYNDiagnostic::setMeasuring(popup.dsp.get(), false);
    EXPECT_FALSE(popup.dsp->mEnabled.load());
    EXPECT_EQ(popup.dsp->mMean.load(), -1.0f);
    WYNDiagnostic::setMeasuring(nullptr, true); // nothing to switch
}

TEST(DiagnosticsPopup, SizeIsTheReportsParagraphsWithTheirGaps)
{
    Popup popup;
    // A generous width, so that longestLine() gives the natural width of the text rather than that
    // of wrapped lines.
    const auto paragraphs = laidOut(popup.content->runs(), 1000.0f);
    ASSERT_EQ(paragraphs.size(), 3u); // title, key lines, closing line
    float width = 0.0f;
    float height = 0.0f;
    for (const auto& p : paragraphs)
    {
        width = std::max(width, p->getParagraph()->longestLine());
        height += p->getParagraph()->height();
    }
    // Three paragraphs have two gaps between them, and none above the first or below the last.
    height += 2 * WYNDiagnostic::kParagraphGap;
    EXPECT_FLOAT_EQ(popup.content->layoutWidth(), width + 20.0f);
    EXPECT_FLOAT_EQ(popup.content->contentHeight(), height);
    // The fraction is cut off before the margin is added: a longest line of 200.6 gives a layout
    // width of 220.6 and a component width of 220 + 4 = 224.
    EXPECT_EQ(popup.content->getWidth(), int(width + 20.0f) + 4);
    EXPECT_EQ(popup.content->getHeight(), int(height) + 4);
    int w = 0, h = 0;
    popup.row->getIdealSize(w, h);
    EXPECT_EQ(w, popup.content->getWidth());
    EXPECT_EQ(h, popup.content->getHeight());
    // A real report is several lines tall and wider than its longest label.
    EXPECT_GT(h, 150);
    EXPECT_GT(w, 150);
}

TEST(DiagnosticsPopup, EachPaintShowsTheLoadsAsTheyAreNow)
{
    Popup popup;
    WYNLookAndFeel lf;
    popup.content->setLookAndFeel(&lf);
    // Reads runs() after painting, because paint() is what refreshes the text from the counters.
    const auto paint = [&] {
        juce::Image image(juce::Image::ARGB, popup.content->getWidth(), popup.content->getHeight(), true);
        juce::Graphics g(image);
        popup.content->paint(g);
        return joinRuns(popup.content->runs());
    };
    // Restarted, nothing measured yet.
    EXPECT_TRUE(paint().contains("DSP Usage: Loading...\nEditor Drawing: Loading...\n"));
    // 3.25 is exact in binary and so a tie at one decimal; the expected text is 3.2, not 3.3. The
    // drawing load has no decimals, and 0.5 falls under the "< 1%" form.
    popup.dsp->mMean.store(3.25f);
    popup.gpu->mMean.store(0.5f);
    EXPECT_TRUE(paint().contains("DSP Usage: 3.2%\nEditor Drawing: < 1% of the time\n"));
    // The processor (owner of the measurements) gone: loading again, nothing dangling.
    popup.dsp.reset();
    popup.gpu.reset();
    // Had the content kept a shared_ptr of its own, the resets would free nothing and the old
    // loads would still appear.
    EXPECT_TRUE(paint().contains("DSP Usage: Loading...\nEditor Drawing: Loading...\n"));
    // lf is declared after popup and so destroyed first; JUCE requires that no component still
    // uses a look-and-feel when it goes.
    popup.content->setLookAndFeel(nullptr);
}

TEST(DiagnosticsPopup, ReportIsDrawnAsThreeCentredParagraphsWithTwoHairlines)
{
    Popup popup;
    WYNLookAndFeel lf;
    popup.content->setLookAndFeel(&lf);
    const uint32_t text = popup.content->findColour(juce::PopupMenu::textColourId).getARGB();
    qzv::gfx::RecordingCanvas canvas(float(popup.content->getWidth()), float(popup.content->getHeight()));
    popup.content->paintText(&canvas);

    const auto lines = canvas.callsOf(DrawOp::DrawLine);
    const auto paragraphs = canvas.callsOf(DrawOp::DrawParagraph);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(paragraphs.size(), 3u);
    // The component width is the truncated layout width plus 4, so the centred x below can be
    // slightly negative: a layout width of 220.6 gives 224, and (224 - 4 - 220.6) / 2 = -0.3.
    const float width = float(popup.content->getWidth());
    for (const auto* line : lines)
    {
        // Keeps the text colour's RGB and replaces its alpha with 0x26, about 15%: 0xffe0e0e0
        // would become 0x26e0e0e0.
        EXPECT_EQ(line->paint.color(), (text & 0x00ffffffu) | 0x26000000u);
        EXPECT_EQ(line->paint.strokeWidth(), 1.0f);
        EXPECT_EQ(line->x, 0.0f);
        // Coordinates are recorded before the canvas matrix applies. At a width of 200 the line
        // runs from 0 to 192, which the shift of 4 places at 4 to 196, leaving equal margins.
        EXPECT_EQ(line->x1, width - 8.0f);
        EXPECT_EQ(line->y, line->y1);
        // Inside the margin of 4 that the content is drawn with.
        EXPECT_EQ(line->matrix.mapPoint({0.0f, 0.0f}).x, 4.0f);
    }
    // Each hairline sits 4 below the paragraph above it, each paragraph 8 below that one's bottom.
    const auto expected = laidOut(popup.content->runs(), popup.content->layoutWidth());
    const float h0 = expected[0]->getParagraph()->height();
    const float h1 = expected[1]->getParagraph()->height();
    EXPECT_FLOAT_EQ(paragraphs[0]->y, 0.0f);
    // With h0 = 20 and h1 = 100 the sequence is: line at 24, paragraph at 28, line at 132,
    // paragraph at 136.
    EXPECT_FLOAT_EQ(lines[0]->y, h0 + 4.0f);
    EXPECT_FLOAT_EQ(paragraphs[1]->y, h0 + 8.0f);
    EXPECT_FLOAT_EQ(lines[1]->y, h0 + 8.0f + h1 + 4.0f);
    EXPECT_FLOAT_EQ(paragraphs[2]->y, h0 + 8.0f + h1 + 8.0f);
    // Centred horizontally in the content less its margins.
    for (const auto* p : paragraphs)
        EXPECT_FLOAT_EQ(p->x, (width - 4.0f - popup.content->layoutWidth()) * 0.5f);
    popup.content->setLookAndFeel(nullptr);
}

TEST(DiagnosticsPopup, AClickRunsTheActionAndShowsTheCopiedNotice)
{
    Popup popup;
    WYNLookAndFeel lf;
    popup.content->setLookAndFeel(&lf);
    popup.row->setBounds(0, 0, popup.content->getWidth(), popup.content->getHeight());
    EXPECT_FALSE(popup.content->copied());

    // A hand-made single left click at (10, 10), passed straight to the content, so no window or
    // hit testing is involved.
    const juce::MouseEvent click(juce::Desktop::getInstance().getMainMouseSource(), {10.0f, 10.0f},
                                 juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 popup.content, popup.content, juce::Time::getCurrentTime(), {10.0f, 10.0f},
                                 juce::Time::getCurrentTime(), 1, false);
    popup.content->mouseDown(click);
    EXPECT_EQ(popup.clicks, 1);
    EXPECT_TRUE(popup.content->copied());

    qzv::gfx::RecordingCanvas canvas(float(popup.content->getWidth()), float(popup.content->getHeight()));
    popup.content->paintText(&canvas);
    const auto fills = canvas.callsOf(DrawOp::DrawRect);
    ASSERT_EQ(fills.size(), 1u);
    const uint32_t background = popup.content->findColour(juce::PopupMenu::backgroundColourId).getARGB();
    // The popup's background colour at alpha 0xE6, about 90%.
    EXPECT_EQ(fills[0]->paint.color(), (background & 0x00ffffffu) | 0xE6000000u);
    EXPECT_EQ(fills[0]->rect.width(), float(popup.content->getWidth()));
    // One paragraph and no hairlines: the notice is drawn instead of the report, not on top of it.
    EXPECT_EQ(canvas.callsOf(DrawOp::DrawParagraph).size(), 1u);
    EXPECT_TRUE(canvas.callsOf(DrawOp::DrawLine).empty());
    popup.content->setLookAndFeel(nullptr);
    // The click asked for all menus to close after the delay: let that happen here, not in a
    // later test that shows a menu. A call after the same delay, asked for later, runs after it.
    auto passed = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared with the callback, so a callback that fires after a timed-out wait still
    // writes to live memory.
    juce::Timer::callAfterDelay(WYNDiagnostic::kDismissDelayMs, [passed] { passed->store(true); });
    EXPECT_TRUE(GLTestWindow::pumpUntil([&] { return passed->load(); }));
}

// Mode 0 aligns to the left or top, 1 centres, 2 aligns to the right or bottom. Horizontally the
// laid-out width of 100 counts, not the width of the text: centred x is 10 + (300 - 100) / 2 =
// 110, and right-aligned x is 310 - 100 = 210. The mixed cases would reveal swapped axes.
TEST(DiagnosticsPopup, DrawInRectPlacesByMode)
{
    WYNParagraph paragraph;
    paragraph.addText("Text", diagnosticBaseStyle());
    paragraph.layout(100.0f);
    const float h = paragraph.getParagraph()->height();
    struct Case
    {
        int horizontal, vertical;
        float x, y;
    };
    // Rectangle (10, 20) to (310, 220); laid-out width 100.
    for (const Case& c : std::vector<Case>{{0, 0, 10.0f, 20.0f},
                                           {1, 1, 110.0f, 120.0f - h * 0.5f},
                                           {2, 2, 210.0f, 220.0f - h},
                                           {0, 2, 10.0f, 220.0f - h},
                                           {2, 0, 210.0f, 20.0f}})
    {
        // A fresh canvas for each case, so that exactly one recorded paragraph can be expected.
        qzv::gfx::RecordingCanvas canvas(400.0f, 400.0f);
        WYNDiagnostic::drawInRect(&paragraph, canvas, c.horizontal, c.vertical, 10.0f, 20.0f, 310.0f, 220.0f);
        const auto drawn = canvas.callsOf(DrawOp::DrawParagraph);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_FLOAT_EQ(drawn[0]->x, c.x) << c.horizontal << c.vertical;
        EXPECT_FLOAT_EQ(drawn[0]->y, c.y) << c.horizontal << c.vertical;
    }
    // The paragraph's own offsets are added.
    paragraph.mXOffset = 3.0f;
    paragraph.mYOffset = -2.0f;
    qzv::gfx::RecordingCanvas shifted(400.0f, 400.0f);
    WYNDiagnostic::drawInRect(&paragraph, shifted, 0, 0, 10.0f, 20.0f, 310.0f, 220.0f);
    ASSERT_EQ(shifted.callsOf(DrawOp::DrawParagraph).size(), 1u);
    // 10 + 3 = 13 across and 20 - 2 = 18 down.
    EXPECT_FLOAT_EQ(shifted.callsOf(DrawOp::DrawParagraph)[0]->x, 13.0f);
    EXPECT_FLOAT_EQ(shifted.callsOf(DrawOp::DrawParagraph)[0]->y, 18.0f);
}

TEST(DiagnosticsPopup, DrawInRectSkipsMissingParagraphsAndRefusesOnesNeverLaidOut)
{
    qzv::gfx::RecordingCanvas canvas(100.0f, 100.0f);
    WYNDiagnostic::drawInRect(nullptr, canvas, 1, 1, 0, 0, 100, 100);
    // This one was never laid out either, yet it is skipped without an error: having no text is
    // enough, and only a paragraph with text needs a layout.
    WYNParagraph empty;
    WYNDiagnostic::drawInRect(&empty, canvas, 1, 1, 0, 0, 100, 100);
    EXPECT_TRUE(canvas.calls().empty());

    WYNParagraph notLaidOut;
    notLaidOut.addText("Text", diagnosticBaseStyle());
    try
    {
        WYNDiagnostic::drawInRect(&notLaidOut, canvas, 1, 1, 0, 0, 100, 100);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        // The message is compared too, so that a runtime_error from some other cause does not
        // pass.
        EXPECT_STREQ(e.what(), "QZVChecked: value not valid");
    }
    EXPECT_TRUE(canvas.calls().empty());
}
