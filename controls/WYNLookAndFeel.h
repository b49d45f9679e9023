#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNColourIds.h"
#include "controls/WYNControlLookAndFeel.h"
#include "ui/framework/WYNColourTable.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/text/WYNFonts.h"
#include "ui/text/WYNParagraph.h"
#include "platform/gfx/Canvas.h"

// The editor's one look-and-feel: the light and dark colour scheme (as a colour table render
// nodes read on the render thread, and as JUCE colours for JUCE's own components), and the
// drawing of popup menu rows and tooltips with the drawing layer.
class WYNLookAndFeel : public juce::LookAndFeel_V4, public WYNControlLookAndFeelMethods
{
public:
    // Laid-out texts, least recently made evicted first: menus and tooltips repaint the same few
    // texts, and laying out a paragraph costs far more than finding it.
    class ParagraphCache
    {
    public:
        explicit ParagraphCache(int capacity) : mCapacity(capacity) {}

        // The paragraph of the text in the style, laid out at 300 px (made on a miss).
        std::shared_ptr<WYNParagraph> get(const std::string& text, const WYNTextStyle& style);
        std::size_t size() const noexcept { return mEntries.size(); }
        bool contains(const std::string& text, const WYNTextStyle& style) const;

    private:
        // Text bytewise, then font id, size, colour and alignment; outlines take no part.
        struct Key
        {
            std::string text;
            WYNTextStyle style;
            bool operator<(const Key& o) const;
        };
        int mCapacity;
        std::deque<Key> mOrder;
        std::map<Key, std::shared_ptr<WYNParagraph>> mEntries;
    };

    using ColourList = std::vector<WYNColourTable::Entry>;

    WYNLookAndFeel();
    ~WYNLookAndFeel() override;

    // The nine colours both schemes share, then the fourteen of the mode (1 dark, else light).
    static ColourList buildColourList(int mode);
    static ColourList buildBaseColourList();
    static ColourList buildModeColourList(int mode);

    // 1 dark, every other value light. Render nodes see the new colours at their next paint.
    void setDarkMode(int mode);
    int getDarkMode() const noexcept { return mDarkMode.load(); }
    bool isDark() const noexcept { return mDarkMode.load() == 1; }

    // The scheme's colour of an id, 0 when the scheme has none. Any thread.
    std::uint32_t schemeColour(int colourId) const noexcept { return mColours.colour(colourId, 0); }
    const WYNColourTable& colours() const noexcept { return mColours; }

    // The colour of a parameter's control in the current scheme (opaque ARGB); an index above 70
    // throws std::out_of_range.
    std::uint32_t getParameterColour(unsigned parameterIndex) const;
    std::uint32_t getControlColour(const WYNControl& control) const override;

    // juce::LookAndFeel_V4
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                      const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options) override;
    void getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                              int& idealWidth, int& idealHeight,
                                              const juce::PopupMenu::Options& options) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    // One popup row, drawn with the drawing layer (menu items, section headers, drawn choices).
    void drawPopupItem(qzv::gfx::Canvas* canvas, const juce::Rectangle<int>& area, bool isHighlighted,
                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options, bool isSectionHeader);
    // The size a row asks for: (width, height).
    std::pair<int, int> getPopupItemSize(const juce::String& text, bool isSeparator,
                                         const juce::PopupMenu::Options& options, bool isSectionHeader);
    // The symbol-font glyph shown at the right of some menu items (UTF-8; empty for none).
    static std::string getItemGlyph(const juce::String& itemText, bool isSectionHeader);

    // A short symbol-font text centred in the box (x centred, baseline centring the cap height).
    static void drawSimpleText(qzv::gfx::Canvas* canvas, const std::string& text, std::uint32_t colour,
                               juce::Point<float> topLeft, juce::Point<float> bottomRight, float size);
    // The text in the regular style at size 14, left aligned, in the colour.
    static std::shared_ptr<WYNParagraph> getTextParagraph(ParagraphCache& cache, const juce::String& text,
                                                          std::uint32_t colour);
    // The bold style of section headers.
    static WYNTextStyle sectionHeaderStyle(std::uint32_t colour);

    ParagraphCache& tooltipParagraphs() noexcept { return mTooltipParagraphs; }
    ParagraphCache& menuParagraphs() noexcept { return mMenuParagraphs; }

    std::atomic<int> mDarkMode{2};
    // The editor's window size in percent; tooltips are placed in unscaled units.
    std::atomic<int> mUIScale{100};

private:
    void applyJuceColours();

    ParagraphCache mTooltipParagraphs{2};
    ParagraphCache mMenuParagraphs{20};
    WYNColourTable mColours;
};

// The process-wide look-and-feel, alive while anyone holds it. The first holder makes it JUCE's
// default look-and-feel; the last one lets JUCE forget it before it is destroyed.
class WYNLookAndFeelWrapper
{
public:
    static std::shared_ptr<WYNLookAndFeel> getInstance();
};

// A render node's colour: its own table first, then the scheme's, else 0.
std::uint32_t findNodeColour(const WYNSkiaComponent::Scaffold* scaffold, const WYNLookAndFeel* lookAndFeel,
                             int colourId);
