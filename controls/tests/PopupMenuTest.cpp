/*
 * Exercises popup-menu rows without opening a menu: the tests ask a row for its ideal size, or
 * paint it into a cleared image and count the pixels that changed. Header rows and drawn choice
 * rows depend on WYNLookAndFeel, so they are also run under a plain LookAndFeel_V4, where they
 * must paint nothing. The custom row is driven by calling its timer callback directly, so no
 * message loop is needed. A look-and-feel set on a row is cleared again before the test ends,
 * because the plain one is destroyed before the row.
 */
#include <gtest/gtest.h>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNPopupMenu.h"

namespace
{
// The comparison is exact, so even a faint antialiased edge counts. Callers pass transparentBlack
// with an image created cleared: 0 shows that nothing was painted, a count above 20 that something
// was.
int countNonBackground(const juce::Image& image, juce::Colour background)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != background)
                ++n;
    return n;
}
}  // namespace

TEST(PopupMenu, HeaderAsksForItsBoldTextAndKeepsSizesUnderAnotherLookAndFeel)
{
    WYNLookAndFeel lf;
    WYNPopupMenu::Header header("Settings");
    header.setLookAndFeel(&lf);
    int w = 0, h = 0;
    header.getIdealSize(w, h);
    const auto bold = lf.menuParagraphs().get("Settings", WYNLookAndFeel::sectionHeaderStyle(0xD9000000));
    // The expectation is measured from the same paragraph, so it holds whatever the font's
    // metrics. The fraction is cut before the margin is added: a longest line of 52.8 gives 52 +
    // 34 = 86.
    EXPECT_EQ(w, static_cast<int>(bold->getParagraph()->longestLine()) + 34);
    EXPECT_EQ(h, static_cast<int>(bold->getParagraph()->height()) + 7);

    juce::LookAndFeel_V4 other;
    header.setLookAndFeel(&other);
    // Odd starting values show any write: with a foreign look-and-feel the out parameters must
    // come back untouched.
    int ow = 123, oh = 45;
    header.getIdealSize(ow, oh);
    EXPECT_EQ(ow, 123);
    EXPECT_EQ(oh, 45);
    header.setLookAndFeel(nullptr);
}

TEST(PopupMenu, HeaderDrawsOnlyWithOurLookAndFeel)
{
    WYNLookAndFeel lf;
    WYNPopupMenu::Header header("Settings");
    header.setBounds(0, 0, 160, 24);

    header.setLookAndFeel(&lf);
    juce::Image drawn(juce::Image::ARGB, 160, 24, true);
    {
        juce::Graphics g(drawn);
        header.paint(g);
    }
    EXPECT_GT(countNonBackground(drawn, juce::Colours::transparentBlack), 20);
    // No highlight fill: the top-left corner stays clear.
    EXPECT_EQ(drawn.getPixelAt(2, 2), juce::Colours::transparentBlack);

    juce::LookAndFeel_V4 other;
    header.setLookAndFeel(&other);
    juce::Image blank(juce::Image::ARGB, 160, 24, true);
    {
        juce::Graphics g(blank);
        header.paint(g);
    }
    EXPECT_EQ(countNonBackground(blank, juce::Colours::transparentBlack), 0);
    header.setLookAndFeel(nullptr);
}

TEST(PopupMenu, AddHeaderMakesAnItemWithIdMinusOne)
{
    juce::PopupMenu menu;
    WYNPopupMenu::addHeader(menu, "MIDI");
    juce::PopupMenu::MenuItemIterator it(menu);
    ASSERT_TRUE(it.next());
    // JUCE reports a dismissed menu as 0, so 0 cannot serve as a custom item's ID.
    EXPECT_EQ(it.getItem().itemID, -1);
    ASSERT_NE(it.getItem().customComponent, nullptr);
    EXPECT_EQ(it.getItem().customComponent->getName(), "MIDI");
}

TEST(PopupMenu, CustomRowHostsItsContentAndRepaintsOnItsTimer)
{
    auto content = std::make_unique<juce::Component>();
    // Taken before the move, since the row owns the component afterwards.
    auto* contentPtr = content.get();
    WYNPopupMenu::CustomComponent row(std::move(content));
    row.mIdealSize[0] = 240;
    row.mIdealSize[1] = 90;
    row.mDismissDelayMs = 850;
    int w = 0, h = 0;
    row.getIdealSize(w, h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 90);
    EXPECT_EQ(contentPtr->getParentComponent(), &row);
    EXPECT_TRUE(contentPtr->isVisible());
    row.setBounds(0, 0, 240, 90);
    EXPECT_EQ(contentPtr->getBounds(), row.getLocalBounds());
    row.timerCallback();
    row.timerCallback();
    EXPECT_EQ(row.repaintCount(), 2);

    // Not highlighted (outside a menu): the row paints nothing itself.
    juce::Image image(juce::Image::ARGB, 240, 90, true);
    {
        juce::Graphics g(image);
        row.paint(g);
    }
    EXPECT_EQ(countNonBackground(image, juce::Colours::transparentBlack), 0);
}

#include "controls/WYNDrawableCustomComponent.h"
#include "ui/drawing/WYDrawingJSON.h"

TEST(PopupMenu, DrawnChoiceAsksForItsDrawingAndShowsItBesideTheTick)
{
    const auto json = WYDrawingJSON::getInstance();
    const auto document = json->load();
    const auto* label = findDrawingValue(*document, {"param-labels", "18", "en"});
    ASSERT_NE(label, nullptr);
    WYDrawingData drawing = WYDrawingData::fromJSON(*label, "default", {});
    ASSERT_FALSE(drawing.elements.empty());
    // As a choice drawing comes: placed where it sits in its control, well off its origin.
    for (auto& e : drawing.elements)
    {
        // Outline and bounds are stored separately, so both must be shifted or they would
        // disagree.
        e.path.transform(qzv::gfx::Matrix::translate(30.0f, 12.0f));
        e.bounds[0] += 30.0f;
        e.bounds[1] += 12.0f;
    }

    juce::PopupMenu::Item item("ignored");
    item.itemID = 3;
    item.isTicked = true;
    WYNDrawableCustomComponent row(item, drawing);
    EXPECT_EQ(row.mItem.itemID, 3);
    EXPECT_TRUE(row.mItem.isTicked);
    EXPECT_TRUE(row.mItem.text.isEmpty());
    int w = 0, h = 0;
    row.getIdealSize(w, h);
    // The row goes by the drawing's own box, wherever that sits from the drawing's origin: the
    // tick column, the box and room on the right; at least as high as a text row.
    const qzv::gfx::Rect box = row.drawingBox();
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GT(box.left, 29.0f);
    // A box 40.3 wide and 12.1 high gives w = 16 + 41 + 12 = 69 and h = max(13 + 8, 22) = 22.
    EXPECT_EQ(w, 16 + static_cast<int>(std::ceil(box.width())) + 12);
    EXPECT_EQ(h, std::max(static_cast<int>(std::ceil(box.height())) + 8, 22));
    // Saved because the empty row below overwrites w and h.
    const int rowWidth = w;
    const int rowHeight = h;

    WYDrawingData empty;
    WYNDrawableCustomComponent blank(item, empty);
    blank.getIdealSize(w, h);
    // Without elements only the tick column remains, and the minimum height of 22 does not apply.
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 0);

    // Drawn with our look-and-feel: the tick and the drawing; with another, nothing.
    WYNLookAndFeel lf;
    row.setLookAndFeel(&lf);
    // w is 16 here, left by the empty row, so the row becomes 200 wide.
    row.setBounds(0, 0, std::max(w, 200), 40);
    juce::Image image(juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
    {
        juce::Graphics g(image);
        row.paint(g);
    }
    EXPECT_GT(countNonBackground(image, juce::Colours::transparentBlack), 20);
    // Drawn at its ideal size, the drawing starts right of the tick column, keeps clear of the
    // right border and is centred in the row's height.
    w = rowWidth;
    h = rowHeight;
    row.setBounds(0, 0, w, h);
    juce::Image fitted(juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g(fitted);
        row.paint(g);
    }
    // The extent starts inside out: if no pixel differs, right stays -1 and the assertion below
    // stops the test.
    int left = w, right = -1, top = h, bottom = -1;
    const juce::Colour rowBackground = fitted.getPixelAt(w - 2, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (fitted.getPixelAt(x, y) != rowBackground && x >= 16)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "the drawing shows";
    EXPECT_GE(left, 16);
    EXPECT_LE(right, w - 10) << "room before the border";
    // Pixel rows run from 0 to h - 1: with h = 22 the middle is 10.5, and ink in rows 5 to 16 has
    // the same middle.
    EXPECT_NEAR((top + bottom) / 2.0, (h - 1) / 2.0, 1.5) << "centred in the row";
    juce::LookAndFeel_V4 other;
    row.setLookAndFeel(&other);
    juce::Image none(juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
    {
        juce::Graphics g(none);
        row.paint(g);
    }
    EXPECT_EQ(countNonBackground(none, juce::Colours::transparentBlack), 0);
    row.setLookAndFeel(nullptr);
}
