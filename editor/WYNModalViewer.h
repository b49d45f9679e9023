#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/framework/WYNSkiaComponent.h"
#include "presets/WYNModalSettings.h"
#include "processor/WYNSignals.h"

class WYNTextButton;

// A container that shows nothing but a background of its own.
class WYNMetaComponentWithBackground : public WYNMetaComponent
{
};

// The overlay that shows one preset dialog over the whole editor, on a dimming background. A
// closed dialog is not destroyed at once: it may be closing from inside one of its own signals
// (its dismiss request), so it waits in mClosedModals until the message loop comes back here.
class WYNModalViewer : public WYNMetaComponentWithBackground, public juce::AsyncUpdater, public WYNSignals::Trackable
{
public:
    using ModalSettings = WYNModalSettings;

    // Fills the viewer with the scheme's overlay colour at a given opacity, in source mode (the
    // texture takes the colour; nothing below is blended in).
    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        explicit Painter(WYNSkiaComponent::Scaffold* scaffoldIn) : scaffold(scaffoldIn) {}
        void paint(qzv::gfx::Canvas* canvas) override;
        // 0 at or below 0, 255 at or above 1, else opacity x 255 rounded to nearest even.
        static std::uint8_t alphaFor(float opacity) noexcept;

        WYNSkiaComponent::Scaffold* scaffold;
        // Set on the message thread while the render thread may be painting.
        std::atomic<float> opacity{0.5f};
    };

    static constexpr float kIdleOpacity = 0.5f;
    static constexpr float kShownOpacity = 0.925f;
    static constexpr int kOverlayColourId = 0x3000002;
    // The close button sits in the top-right corner, 4 pixels in from both edges.
    static constexpr int kCloseButtonSize = 28;
    static constexpr int kCloseButtonInset = 4;

    WYNModalViewer();
    ~WYNModalViewer() override;

    // Shows the dialog (replacing one shown before) and remembers its settings.
    void showModal(std::shared_ptr<juce::Component> modal, const ModalSettings& settings);
    // Closes the dialog shown; it is released on a later pass of the message loop.
    void closeModal();
    void requestClose() { mCloseRequested.emit(); }
    virtual void releaseClosedModals();
    juce::Rectangle<int> closeButtonBounds() const;

    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void handleAsyncUpdate() override { releaseClosedModals(); }

    WYNSignals::Signal<void()> mCloseRequested;
    ModalSettings mSettings;
    std::shared_ptr<WYNTextButton> mCloseButton;
    std::shared_ptr<juce::Component> mCurrentModal;
    std::vector<std::shared_ptr<juce::Component>> mClosedModals;
    std::atomic<bool> mShown{false};
    std::shared_ptr<Painter> mBackgroundPainter;
};
