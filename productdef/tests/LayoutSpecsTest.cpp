/*
 * Checks the editor's layout tables for agreement among themselves and with the parameter tables.
 * Bar items and sketch elements must lie within the panel they belong to, and the panels must join
 * up into one canvas. Meters and the filter view are followed through to the parameter ranges and
 * the focus order they refer to.
 */
#include "productdef/WYLayoutSpecs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "productdef/WYProductConstants.h"
#include "productdef/WYValueCurves.h"

namespace {

// Shared edges count as inside, so an item may fill its area right to the border.
bool inside(const WYRectangle& r, const WYRectangle& outer)
{
    return r.mX >= outer.mX && r.mY >= outer.mY && r.mX + r.mWidth <= outer.mX + outer.mWidth
           && r.mY + r.mHeight <= outer.mY + outer.mHeight;
}

std::string withoutSpaces(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ')
            out += c;
    return out;
}

TEST(ControlLayouts, EachBarHoldsItsItemsInsideItsArea)
{
    // Id 1 is left out on purpose: the lookup at the end of this test expects it to be unknown.
    const std::vector<int32_t> expectedIds{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    std::vector<int32_t> ids;
    std::vector<int32_t> bars[3];
    for (const auto& [id, layout] : controlLayouts)
    {
        ids.push_back(id);
        EXPECT_EQ(layout.mId, id);
        // These two are ASSERTs because mBar subscripts bars on the next step; an EXPECT would
        // carry on and write outside the array.
        ASSERT_GE(layout.mBar, 0);
        ASSERT_LE(layout.mBar, 2);
        bars[layout.mBar].push_back(id);
        const WYRectangle& area = layout.mBar == 0 ? sideColumnBounds
                                  : layout.mBar == 1 ? mainToolbarBounds
                                                     : footerBounds;
        EXPECT_TRUE(inside(layout.mBounds, area)) << id;
        EXPECT_GT(layout.mGlyphSize, 0) << id;
    }
    // Vector equality covers order as well as content, so this also pins the order in which the
    // table is walked.
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(bars[0], (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(bars[1], (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(bars[2], (std::vector<int32_t>{12, 13, 14, 15, 16, 17, 18, 19}));

    // The plug-in menu opens at the bottom-left corner of item 2, the settings menu at the
    // top-left corner of item 12.
    const WYRectangle& options = controlLayouts.at(2).mBounds;
    EXPECT_EQ(options.mX, 504.0f);
    EXPECT_EQ(options.mY + options.mHeight, 358.0f);
    EXPECT_EQ(controlLayouts.at(12).mBounds.mX, 86.0f);
    EXPECT_EQ(controlLayouts.at(12).mBounds.mY, 338.0f);
    EXPECT_THROW((void)controlLayouts.at(1), std::out_of_range);
}

TEST(Panels, TheColumnsTileTheCanvas)
{
    // The sum fixes the total width, and the two checks after it make each column start where the
    // previous one ends, leaving no gap or overlap.
    EXPECT_EQ(mainPanelBounds.mWidth + sideColumnBounds.mWidth + advancedPaneBounds.mWidth, 902.0f);
    EXPECT_EQ(sideColumnBounds.mX, mainPanelBounds.mX + mainPanelBounds.mWidth);
    EXPECT_EQ(advancedPaneBounds.mX, sideColumnBounds.mX + sideColumnBounds.mWidth);
    // Takes the panel's height as its bottom edge, which is right as long as the panel starts at y
    // 0.
    EXPECT_EQ(mainToolbarBounds.mY, mainPanelBounds.mHeight);
    EXPECT_EQ(footerBounds.mY, mainToolbarBounds.mY + mainToolbarBounds.mHeight);
    EXPECT_EQ(footerBounds.mY + footerBounds.mHeight, 360.0f);
    EXPECT_EQ(hudSpec.mBounds, WYRectangle{});
    EXPECT_TRUE(hudSpec.mEntries.empty());
}

TEST(SketchSpecs, TheEightElements)
{
    // Stops here on a wrong count, before the lookups by id further down.
    ASSERT_EQ(sketchSpecs.size(), 8u);
    std::set<std::string> identifiers;
    for (const auto& [id, spec] : sketchSpecs)
    {
        SCOPED_TRACE(spec.mName);
        EXPECT_EQ(spec.mId, id);
        // The identifier is the name with its spaces removed, so renaming an element means
        // changing both.
        EXPECT_EQ(std::string(spec.mIdentifier), withoutSpaces(spec.mName));
        EXPECT_TRUE(identifiers.insert(spec.mIdentifier).second);
        EXPECT_TRUE(spec.mControlParameters.empty());
        EXPECT_STREQ(spec.mManualAnchor, "");
        // None lies inside the side column, so all paint with their dark colour in the dark theme.
        EXPECT_FALSE(inside(spec.mBounds, sideColumnBounds));
        // Elements of the advanced pane sit on it; the others on the main page.
        EXPECT_TRUE(inside(spec.mBounds, spec.mInAdvancedPane ? advancedPaneBounds : mainPanelBounds));
        if (spec.mHasFocusControl)
        {
            EXPECT_TRUE(spec.mFocusControl >= 0 && spec.mFocusControl < 71);
        }
    }

    // Meters take their range from their output gain and let the mouse through.
    for (int32_t id : {6, 7})
    {
        const WYSketchSpec& meter = sketchSpecs.at(id);
        EXPECT_TRUE(meter.mIsMeter);
        // parameterMinimum gives 0 for an index outside 0..70, so -96 also shows that the range
        // parameter is a real one.
        EXPECT_EQ(parameterMinimum(meter.mRangeParameter), -96.0f);
        EXPECT_EQ(parameterMaximum(meter.mRangeParameter), 12.0f);
    }
    EXPECT_EQ(sketchSpecs.at(6).mRangeParameter, 37);
    EXPECT_EQ(sketchSpecs.at(7).mRangeParameter, 38);

    // Delay views and meters draw only with metering; the timing views always.
    for (int32_t id : {2, 4, 6, 7})
        EXPECT_TRUE(sketchSpecs.at(id).mMeteringOnly) << id;
    for (int32_t id : {1, 3})
        EXPECT_FALSE(sketchSpecs.at(id).mMeteringOnly) << id;

    // Tab on the filter view moves to the control after Filter Amount: Filter Freq.
    const WYSketchSpec& filter = sketchSpecs.at(5);
    ASSERT_TRUE(filter.mHasFocusControl);
    EXPECT_EQ(filter.mFocusControl, 29);
    std::size_t position = 0;
    // The walk has no end test of its own and relies on parameterOrder holding the focus control:
    // 29 is found at place 49, and place 50 holds 30. Adding 1 to the index would not do in
    // general, since 33 is followed by 35.
    while (parameterOrder[position] != filter.mFocusControl)
        ++position;
    EXPECT_EQ(parameterOrder[position + 1], 30);
    EXPECT_FALSE(sketchSpecs.at(0).mHasFocusControl);
}

TEST(SketchSpecs, UnknownElementThrowsMapAt)
{
    // One id just past the highest and one below the lowest.
    for (int32_t id : {8, -1})
    {
        try
        {
            (void)sketchSpecs.at(id);
            // Reached only when the lookup returns instead of throwing.
            ADD_FAILURE() << id << " was found";
        }
        catch (const std::out_of_range& e)
        {
            // The message is compared exactly, both spaces after the colon included, which is why
            // the exception is caught by hand: EXPECT_THROW checks only the type.
            EXPECT_STREQ(e.what(), "map::at:  key not found");
        }
    }
}

} // namespace
