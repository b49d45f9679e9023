#pragma once

#include <array>
#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNTextButton.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/text/WYNTextLine.h"
#include "presets/WYNModalSettings.h"
#include "presets/WYNPresetComponent.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNViewport.h"
#include "processor/WYNSignals.h"

// The title band of the browser: "Presets" over a band with a soft shadow below it. Clicks fall
// through it to the list.
class WYNPresetToolbar : public WYNComponent
{
public:
    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        explicit Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold);
        void paint(qzv::gfx::Canvas* canvas) override;
        WYNTextLine title;  // shaped before the painter is handed over

    private:
        std::weak_ptr<WYNSkiaComponent::Scaffold> mScaffold;
        const std::shared_ptr<WYNLookAndFeel> mLookAndFeel;
    };

    explicit WYNPresetToolbar(std::shared_ptr<WYNPresetController> controller);
    void resized() override {}
    // Shapes the title again in the scheme's text colour.
    void updateTitle();

    std::shared_ptr<WYNPresetController> controller;
    std::shared_ptr<Painter> painter;
};

// The preset browser: a title band with Save, menu and close buttons over a scrolling list of
// the presets. It rebuilds the list after every reload, keeps the current preset in view, shows
// the preset menu, answers shortcuts and asks its owner for dialogs and for closing.
class WYNPresetView : public WYNMetaComponent, public WYNSignals::Trackable, public juce::AsyncUpdater
{
public:
    static constexpr int kBandHeight = 24;
    // Menu item ids.
    enum MenuItem : int
    {
        kMakeDefault = 1,
        kEdit = 2,
        kUpdate = 3,
        kDelete = 4
    };

    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        explicit Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold);
        void paint(qzv::gfx::Canvas* canvas) override;

    private:
        std::weak_ptr<WYNSkiaComponent::Scaffold> mScaffold;
        const std::shared_ptr<WYNLookAndFeel> mLookAndFeel;
    };

    struct ToolbarButton
    {
        int side = 0;  // 0 left, 1 right
        std::shared_ptr<WYNTextButton> button;
        std::string glyph;
    };

    explicit WYNPresetView(std::shared_ptr<WYNPresetController> controller);
    ~WYNPresetView() override;

    WYNSignals::Signal<void()> closeRequested;
    WYNSignals::Signal<void(WYNModalSettings)> modalRequested;
    WYNSignals::Signal<void(bool)> menuShown;

    void rebuildList(bool deferred);
    void setVisible(bool shouldBeVisible) override;
    void lookAndFeelChanged() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent&) override {}
    void resized() override;
    bool updatePainter(bool force) override;
    virtual void refresh();
    void handleAsyncUpdate() override;

    void scrollToPreset(unsigned int index);
    // The menu of the preset with the uuid, or (invalid uuid) of the current preset.
    void showPresetMenu(QZVChecked<std::string> uuid);
    // The menu's answer; also what tests call in place of a click in the menu.
    void presetMenuResult(int result, const std::string& uuid);
    // The menu's items for a preset: (id, text) after the header.
    juce::PopupMenu buildPresetMenu(unsigned int index) const;
    void makeDefaultByUuid(const juce::String& uuid);
    void resetToolbarButtons();

    const std::shared_ptr<WYNPresetComponent>& list() const noexcept { return mList; }
    WYNViewport& viewport() noexcept { return mViewport; }
    const std::array<ToolbarButton, 3>& toolbarButtons() const noexcept { return mButtons; }
    const std::shared_ptr<WYNPresetToolbar>& toolbar() const noexcept { return mToolbar; }

private:
    void makeToolbarButtons();
    void layoutList();
    void toolbarClicked(unsigned int state, unsigned int id);
    void presetMenuSlot(std::string uuid) { showPresetMenu(QZVChecked<std::string>(uuid, true)); }
    void presetsReloaded() { rebuildList(true); }
    void requestDialog(int kind, const juce::String& uuid);
    // The current preset's index and whether it is a user preset; invalid with no current preset.
    QZVChecked<unsigned int> currentIndex() const;

    WYNViewport mViewport;
    std::shared_ptr<WYNPresetToolbar> mToolbar;
    std::array<ToolbarButton, 3> mButtons;
    std::shared_ptr<WYNPresetComponent> mList;
    std::shared_ptr<WYNPresetController> mController;
    std::shared_ptr<Painter> mPainter;
};
