#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNTextButton.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/text/WYNParagraph.h"
#include "ui/text/WYNTextLine.h"
#include "presets/WYNPresetController.h"
#include "processor/WYNSignals.h"

// One preset of the browser's list: its name and note as a wrapping paragraph, a mark for the
// current preset and a glyph for the default one. Mouse events go to the section header, which
// loads, asks for the menu or drags.
class WYNPresetElement : public WYNComponent, public WYNSignals::Trackable
{
public:
    static constexpr int kTextLeft = 28;
    // Room kept at the right for the viewport's scroll bar.
    static constexpr int kScrollBarRoom = 8;

    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold, int index);
        void paint(qzv::gfx::Canvas* canvas) override;

        std::shared_ptr<WYNParagraph> paragraph;  // atomic shared-pointer operations only
        const int index;
        std::atomic<std::int32_t> currentIndex{-1};
        std::atomic<std::int32_t> defaultIndex{-1};

    private:
        std::weak_ptr<WYNSkiaComponent::Scaffold> mScaffold;
        const std::shared_ptr<WYNLookAndFeel> mLookAndFeel;
    };

    WYNPresetElement(std::shared_ptr<WYNPresetController> controller, WYNPresetController::Preset preset, int index);
    ~WYNPresetElement() override;

    // uuid, event, true for a mouse-up.
    WYNSignals::Signal<void(std::string, const juce::MouseEvent&, bool)> rowMouse;

    // Lays the text out for the width (only when the width changed or the layout was dropped) and
    // sets the row's size; answers the row height.
    int layoutForWidth(int width);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress&) override { return false; }
    void resized() override;

    void modifiedChanged(bool modified);
    void currentPresetChanged(unsigned int index);
    void defaultPresetChanged();

    const WYNPresetController::Preset& preset() const noexcept { return mPreset; }
    int index() const noexcept { return mIndex; }
    int textHeight() const noexcept { return mTextHeight; }
    bool isModified() const noexcept { return mModified; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }

private:
    std::shared_ptr<WYNPresetController> mController;
    WYNPresetController::Preset mPreset;
    int mLayoutWidth = 0;
    int mTextHeight = 0;
    int mIndex = 0;
    bool mModified = false;
    std::shared_ptr<Painter> mPainter;
};

// One section of the list: a 20-pixel header row with the expand arrow and the section name,
// then its rows. Loads presets on row clicks and, in user sections, reorders them by dragging.
class WYNHeaderElement : public WYNMetaComponent, public WYNSignals::Trackable
{
public:
    static constexpr int kHeaderHeight = 20;

    // The drop marker drawn over the rows while one is dragged.
    class DraggableElement : public WYNComponent
    {
    public:
        class Painter : public WYNSkiaComponent::PainterBase
        {
        public:
            explicit Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold);
            void paint(qzv::gfx::Canvas* canvas) override;
            std::atomic<std::int32_t> marker{0};
            std::atomic<bool> markerVisible{false};

        private:
            std::weak_ptr<WYNSkiaComponent::Scaffold> mScaffold;
            const std::shared_ptr<WYNLookAndFeel> mLookAndFeel;
        };

        explicit DraggableElement(std::vector<std::shared_ptr<WYNPresetElement>> rows);
        void beginDrag(unsigned int position);
        void endDrag();

        bool dragging = false;
        unsigned int sourcePosition = 0;
        int dragOffset = 0;
        std::vector<std::shared_ptr<WYNPresetElement>> rows;
        std::shared_ptr<Painter> painter;
    };

    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        explicit Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold);
        void paint(qzv::gfx::Canvas* canvas) override;

        WYNTextLine name;                 // shaped once, before the painter is handed over
        std::atomic<bool> expanded{false};
        std::atomic<bool> lastSection{false};

    private:
        std::weak_ptr<WYNSkiaComponent::Scaffold> mScaffold;
        const std::shared_ptr<WYNLookAndFeel> mLookAndFeel;
    };

    WYNHeaderElement(std::shared_ptr<WYNPresetController> controller, unsigned int sectionIndex, bool readOnly,
                     int firstIndex);
    ~WYNHeaderElement() override;

    WYNSignals::Signal<void()> sizeChanged;
    WYNSignals::Signal<void(std::string)> presetMenuRequested;

    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress&) override { return false; }
    void resized() override;
    bool updatePainter(bool force) override;

    void toggleExpanded();
    void arrowClicked(unsigned int, unsigned int) { toggleExpanded(); }
    void expandedChanged(unsigned int sectionIndex);
    void handleRowMouse(std::string uuid, const juce::MouseEvent& e, bool mouseUp);
    // The list index of the row an event came from, when that row's preset has no uuid.
    QZVChecked<unsigned int> uuidlessRowIndex(const juce::MouseEvent& e) const;

    // Builds the rows, the overlay, the name and the arrow; called once by the list.
    void build(const WYNPresetController::Section& section, const std::vector<WYNPresetController::Preset>& presets,
               bool lastSection);

    bool isExpanded() const;
    unsigned int sectionIndex() const noexcept { return mSectionIndex; }
    bool isReadOnly() const noexcept { return mReadOnly; }
    int firstIndex() const noexcept { return mFirstIndex; }
    const std::vector<std::shared_ptr<WYNPresetElement>>& rows() const noexcept { return mRows; }
    DraggableElement& overlay() noexcept { return *mOverlay; }
    WYNTextButton& arrow() noexcept { return mArrow; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }

private:
    void applyExpanded(bool expanded);
    // The drop position for the current drag, or -1 when there is none.
    int dropTarget() const;

    std::shared_ptr<WYNPresetController> mController;
    unsigned int mSectionIndex;
    bool mReadOnly;
    int mFirstIndex;
    WYNTextButton mArrow{0, 2};
    std::vector<std::shared_ptr<WYNPresetElement>> mRows;
    std::unique_ptr<DraggableElement> mOverlay;
    std::shared_ptr<Painter> mPainter;
};

// The browser's scrolling content: every section of the controller's list, stacked. The arrow
// keys step through the whole merged list.
class WYNPresetComponent : public WYNMetaComponent, public WYNSignals::Trackable
{
public:
    explicit WYNPresetComponent(std::shared_ptr<WYNPresetController> controller);
    ~WYNPresetComponent() override;

    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    void currentPresetChanged(unsigned int index);
    void sectionSizeChanged();
    // Sizes every section for the component's width and the component to their total height.
    void layoutSections();

    std::vector<std::shared_ptr<WYNHeaderElement>> headers;

private:
    std::shared_ptr<WYNPresetController> mController;
};
