#include <gtest/gtest.h>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNPopupMenu.h"

namespace
{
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
    EXPECT_EQ(w, static_cast<int>(bold->getParagraph()->longestLine()) + 34);
    EXPECT_EQ(h, static_cast<int>(bold->getParagraph()->height()) + 7);

    juce::LookAndFeel_V4 other;
    header.setLookAndFeel(&other);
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
    EXPECT_EQ(it.getItem().itemID, -1);
    ASSERT_NE(it.getItem().customComponent, nullptr);
    EXPECT_EQ(it.getItem().customComponent->getName(), "MIDI");
}

TEST(PopupMenu, CustomRowHostsItsContentAndRepaintsOnItsTimer)
{
    auto content = std::make_unique<juce::Component>();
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
