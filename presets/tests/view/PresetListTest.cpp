// The preset list: sections and rows, their heights, loading by click and key, the preset menu
// request and reordering the user file by dragging, with synthetic events on the real components.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "presets/WYNPresetComponent.h"
#include "presets/tests/view/BrowserTestSupport.h"

using namespace browser_test;

namespace
{
// Has no SetUp of its own: each test calls build() when it is ready, so it can choose the width or
// write another user file first.
class PresetList : public BrowserHome
{
protected:
    void build(int width = 400)
    {
        controller = makeController();
        // Every section open, so every row has a place.
        for (auto& section : controller->mSections)
            section.expanded = true;
        list = std::make_shared<WYNPresetComponent>(controller);
        // The height is given as 0 because layoutSections() works it out from the sections. It has
        // to be called again after a change of width.
        list->setSize(width, 0);
        list->layoutSections();
    }

    // Pairs a section with its header by position, so it relies on the list keeping the headers in
    // the controller's order. Throws for an unknown name, which ends the test with that name in
    // the message.
    WYNHeaderElement& section(const std::string& name)
    {
        for (std::size_t i = 0; i < controller->mSections.size(); ++i)
            if (controller->mSections[i].name.toStdString() == name)
                return *list->headers.at(i);
        throw std::runtime_error("no section " + name);
    }
    // Finds the first row of that name, going through the sections in order. The reference belongs
    // to the current list, so it must be fetched again after another build().
    WYNPresetElement& row(const std::string& name)
    {
        for (const auto& header : list->headers)
            for (const auto& r : header->rows())
                if (r->preset().name.toStdString() == name)
                    return *r;
        throw std::runtime_error("no row " + name);
    }
    unsigned current() const { return controller->mCurrent.get(); }
    // The place in the merged list of all presets, which is what the controller's current and
    // default indices count, not the place within a section.
    unsigned indexOf(const std::string& name) const
    {
        for (std::size_t i = 0; i < controller->mPresets.size(); ++i)
            if (controller->mPresets[i].name.toStdString() == name)
                return static_cast<unsigned>(i);
        throw std::runtime_error("no preset " + name);
    }

    // Presses on the row's middle, drags by dy in steps and lets go there.
    void drag(WYNPresetElement& r, int dy)
    {
        // All positions are relative to the row. The press is in its middle, and four moves follow
        // at a quarter, half, three quarters and all of dy: for 40 pixels at 10, 20, 30 and 40.
        const juce::Point<float> down(40.0f, r.getHeight() / 2.0f);
        r.mouseDown(mouseAt(r, down.x, down.y, leftButton()));
        const int steps = 4;
        for (int i = 1; i <= steps; ++i)
            r.mouseDrag(mouseAt(r, down.x, down.y + static_cast<float>(dy * i) / steps, leftButton(), down, true));
        // Let go at the last drag position, now with no button held.
        r.mouseUp(mouseAt(r, down.x, down.y + static_cast<float>(dy), {}, down, true));
    }

    std::shared_ptr<WYNPresetController> controller;
    std::shared_ptr<WYNPresetComponent> list;
};
}  // namespace

TEST_F(PresetList, SectionsFollowTheControllerWithTheirRowsInOrder)
{
    build();
    ASSERT_EQ(list->headers.size(), controller->mSections.size());
    auto& mine = section("Mine");
    EXPECT_FALSE(mine.isReadOnly());
    EXPECT_TRUE(section("Factory").isReadOnly());
    std::vector<std::string> rows;
    for (const auto& r : mine.rows())
        rows.push_back(r->preset().name.toStdString());
    EXPECT_EQ(rows, (std::vector<std::string>{"U1", "U2", "U3", "U4"}));
    // Row indices count through the merged list, so the first row of a section starts at that
    // section's first index and not at 0.
    EXPECT_EQ(mine.rows().front()->index(), mine.firstIndex());
}

TEST_F(PresetList, RowsAreTheirTextHeightPlusThreeAndSectionsAddTwentyTwo)
{
    build();
    int total = 0;
    for (const auto& header : list->headers)
    {
        int rows = 0;
        // Rows start 21 pixels down, and the section ends one pixel below its last row, which
        // makes the 22. Two rows with text 17 high are 20 each: they lie at 21 and 41, and the
        // section is 62 high.
        int y = 21;
        for (const auto& r : header->rows())
        {
            EXPECT_GT(r->textHeight(), 10);
            EXPECT_EQ(r->getHeight(), r->textHeight() + 3);
            EXPECT_EQ(r->getY(), y);
            EXPECT_EQ(r->getWidth(), 400);
            y += r->getHeight();
            rows += r->getHeight();
        }
        EXPECT_EQ(header->getHeight(), 22 + rows);
        EXPECT_EQ(header->getY(), total);
        total += header->getHeight();
    }
    EXPECT_EQ(list->getHeight(), total);

    // Collapsing a section leaves 21 pixels of it and moves the ones below up.
    auto& factory = section("Factory");
    const int before = list->getHeight();
    const int factoryHeight = factory.getHeight();
    // A press on the header is enough to toggle the section; no release is sent.
    factory.mouseDown(mouseAt(factory, 100.0f, 10.0f, leftButton()));
    EXPECT_FALSE(factory.isExpanded());
    EXPECT_EQ(factory.getHeight(), 21);
    EXPECT_EQ(factory.arrow().getCurrentState(), 0u);
    EXPECT_EQ(list->getHeight(), before - factoryHeight + 21);
    for (const auto& r : factory.rows())
        EXPECT_FALSE(r->isVisible());
    // And the arrow opens it again.
    factory.arrow().mouseDown(mouseAt(factory.arrow(), 10.0f, 10.0f, leftButton()));
    EXPECT_TRUE(factory.isExpanded());
    EXPECT_EQ(factory.getHeight(), factoryHeight);
    EXPECT_EQ(factory.arrow().getCurrentState(), 1u);
}

TEST_F(PresetList, ALongNoteWrapsAndMakesItsRowTaller)
{
    build(400);
    // Measured at the full width, as the height of a row with one line of text.
    const int one = row("U1").getHeight();
    EXPECT_EQ(row("U2").getHeight(), one);  // a short note stays on the line
    list->setSize(90, 0);
    list->layoutSections();
    // "U2 – warm and wide" no longer fits 90 - 36 pixels.
    EXPECT_GT(row("U2").getHeight(), row("U1").getHeight());
}

TEST_F(PresetList, ARowClickLoadsItsPresetInEverySection)
{
    build();
    for (const char* name : {"U3", "F2", "U1"})
    {
        auto& r = row(name);
        r.mouseDown(mouseAt(r, 50.0f, 5.0f, leftButton()));
        r.mouseUp(mouseAt(r, 50.0f, 5.0f));
        EXPECT_EQ(current(), indexOf(name)) << name;
        EXPECT_EQ(controller->getLastPresetRecorded(), r.preset().uuid) << name;
        // Every row's painter follows the current index.
        EXPECT_EQ(row("U4").getPainter()->currentIndex.load(), static_cast<int>(indexOf(name)));
    }
}

TEST_F(PresetList, APopupClickAsksForTheMenuAndLoadsNothing)
{
    build();
    auto& r = row("U4");
    // Loads U1 first, so that the last check can tell a list that stayed put from one that loaded
    // U4. The press alone loads it.
    row("U1").mouseDown(mouseAt(row("U1"), 5.0f, 5.0f, leftButton()));
    std::vector<std::string> asked;
    struct Sink : WYNSignals::Trackable
    {
        std::vector<std::string>* out;
        void menu(std::string uuid) { out->push_back(uuid); }
    } sink;
    sink.out = &asked;
    section("Mine").presetMenuRequested.connect(&sink, &Sink::menu);
    r.mouseDown(mouseAt(r, 5.0f, 5.0f, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ(asked, std::vector<std::string>{"u-4"});
    EXPECT_EQ(current(), indexOf("U1"));
}

TEST_F(PresetList, DraggingAUserRowReordersTheUserFile)
{
    struct Case
    {
        const char* row;
        // dy in units of the row height
        float rows;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> same{"U1", "U2", "U3", "U4"};
    // With rows one unit high, U1 moved by 1.2 has its lower edge at 2.2, past U2's middle at 1.5
    // but short of U3's at 2.5, so it lands between them. U3 moved by -0.7 has its upper edge at
    // 1.3, above U2's middle, and goes before it. U2 moved by 2.7 has its upper edge at 3.7, below
    // U4's middle at 3.5, and then nothing is moved.
    const Case cases[] = {
        {"U1", 0.4f, same},                                // half its height or less: nothing
        {"U1", 1.2f, {"U2", "U1", "U3", "U4"}},            // past half: one place down
        {"U3", -0.7f, {"U1", "U3", "U2", "U4"}},           // up to the middle of the one above
        {"U3", -0.3f, same},                               // not far enough up
        {"U1", 1.7f, {"U2", "U3", "U1", "U4"}},            // two places
        {"U2", 1.7f, {"U1", "U3", "U4", "U2"}},            // between the last two middles: the end
        {"U2", 2.7f, same},                                // past the middle of the last row
        {"U1", 3.7f, same},                                // past the middle of the last row
    };
    for (const auto& c : cases)
    {
        // The previous case may have reordered the file, so each one starts from the original
        // text, written before the controller is made.
        writeText(userFile(), kUserFile);
        build();
        auto& r = row(c.row);
        drag(r, static_cast<int>(static_cast<float>(r.getHeight()) * c.rows));
        EXPECT_EQ(userFileNames(), c.expected) << c.row << " by " << c.rows;
        EXPECT_FALSE(section("Mine").overlay().dragging);
        EXPECT_FALSE(section("Mine").overlay().painter->markerVisible.load());
        // Taken down from the outside in: the list uses the controller, so it goes first. The next
        // build() then starts with nothing left from this case.
        list.reset();
        controller.reset();
        mProcessor.reset();
    }
}

TEST_F(PresetList, TheMarkerShowsWhereTheRowWouldLand)
{
    build();
    auto& mine = section("Mine");
    auto& r = row("U1");
    const juce::Point<float> down(40.0f, 5.0f);
    r.mouseDown(mouseAt(r, down.x, down.y, leftButton()));
    r.mouseDrag(mouseAt(r, down.x, down.y + r.getHeight() * 1.2f, leftButton(), down, true));
    ASSERT_TRUE(mine.overlay().dragging);
    EXPECT_TRUE(mine.overlay().isVisible());
    EXPECT_TRUE(mine.overlay().painter->markerVisible.load());
    // Under U2: the top of U3 in the overlay's coordinates.
    EXPECT_EQ(mine.overlay().painter->marker.load(), row("U3").getY() - mine.overlay().getY());
    // Back to one pixel from the start, where letting go would move nothing: the marker disappears
    // although the button is still held.
    r.mouseDrag(mouseAt(r, down.x, down.y + 1.0f, leftButton(), down, true));
    EXPECT_FALSE(mine.overlay().painter->markerVisible.load());
    // The overlay itself goes only with the release. The file keeps its order because the last
    // position counts, not the farthest one reached.
    r.mouseUp(mouseAt(r, down.x, down.y + 1.0f, {}, down, true));
    EXPECT_FALSE(mine.overlay().isVisible());
    EXPECT_EQ(userFileNames(), (std::vector<std::string>{"U1", "U2", "U3", "U4"}));
}

TEST_F(PresetList, FactoryRowsLoadButNeverDrag)
{
    build();
    const auto before = WYNPresetFiles::readText(userFile());
    auto& r = row("F1");
    // Two rows down would be far enough to reorder a user section. The press at its start still
    // loads F1, as any click on a row does.
    drag(r, r.getHeight() * 2);
    EXPECT_EQ(current(), indexOf("F1"));
    EXPECT_FALSE(section("Factory").overlay().dragging);
    EXPECT_EQ(WYNPresetFiles::readText(userFile()), before);
}

TEST_F(PresetList, ArrowKeysStepThroughTheMergedListAndStopAtItsEnds)
{
    build();
    const unsigned last = static_cast<unsigned>(controller->mPresets.size() - 1);
    ASSERT_TRUE(controller->loadPreset(0, 1, true));
    // At an end the key is reported as not handled and the current preset stays, with no jump to
    // the other end.
    EXPECT_FALSE(list->keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_FALSE(list->keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_EQ(current(), 0u);
    EXPECT_TRUE(list->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(current(), 1u);
    // Right does the same as down, and holding shift does not change that.
    EXPECT_TRUE(list->keyPressed(juce::KeyPress(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(current(), 2u);
    EXPECT_TRUE(list->keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_EQ(current(), 1u);
    ASSERT_TRUE(controller->loadPreset(last, 1, true));
    EXPECT_FALSE(list->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(current(), last);
    EXPECT_FALSE(list->keyPressed(juce::KeyPress('a')));
}

TEST_F(PresetList, TheDefaultRowAndModifiedFlagFollowTheController)
{
    build();
    ASSERT_TRUE(controller->setDefaultPreset(indexOf("U2")));
    // Read from U1, which is neither the old nor the new default here, so the new index must have
    // been given to other rows too.
    EXPECT_EQ(row("U1").getPainter()->defaultIndex.load(), static_cast<int>(indexOf("U2")));
    ASSERT_TRUE(controller->loadPresetByUuid("u-3"));
    // Sent by hand, as no parameter is changed in this test. The flag belongs to the loaded
    // preset, so U3 shows it and U2 does not, though U2 is the default.
    controller->mModifiedChanged.emit(true);
    EXPECT_TRUE(row("U3").isModified());
    EXPECT_FALSE(row("U2").isModified());
}
