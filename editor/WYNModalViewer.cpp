/*
 * Shows one dialog at a time over a filled background and takes it down again in two stages.
 * Closing detaches the dialog at once but parks its pointer, and an async update drops it later.
 * Escape only emits mCloseRequested; whoever listens decides whether to call closeModal.
 */
#include "editor/WYNModalViewer.h"

#include <cmath>

#include "controls/WYNColourIds.h"
#include "controls/WYNLookAndFeel.h"
#include "controls/WYNTextButton.h"
#include "platform/gfx/Canvas.h"

WYNModalViewer::WYNModalViewer()
{
    mBackgroundPainter = std::make_shared<Painter>(getScaffold().get());
    setPainter(mBackgroundPainter);
}

WYNModalViewer::~WYNModalViewer()
{
    // No release callback may stay queued for a viewer that is being destroyed.
    cancelPendingUpdate();
    removeAllChildren();
}

std::uint8_t WYNModalViewer::Painter::alphaFor(float opacity) noexcept
{
    // Written as a negation so that NaN also gives 0.
    if (!(opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    return static_cast<std::uint8_t>(std::nearbyint(opacity * 255.0f));
}

void WYNModalViewer::Painter::paint(qzv::gfx::Canvas* canvas)
{
    // The scheme's dark accent in both schemes: light dialogs need a dark surround to stand out.
    const auto look = WYNLookAndFeelWrapper::getInstance();
    // The scheme colour's own alpha is masked off, leaving the opacity to set it: 0.925 x 255 =
    // 235.875, which rounds to 236.
    const std::uint32_t rgb = findNodeColour(scaffold, look.get(), kOverlayColourId) & 0x00FFFFFFu;
    canvas->drawColor(rgb | (std::uint32_t(alphaFor(opacity.load())) << 24), qzv::gfx::BlendMode::Src);
}

void WYNModalViewer::showModal(std::shared_ptr<juce::Component> modal, const ModalSettings& settings)
{
    // Has to run before the new settings are stored, because it resets mSettings.
    closeModal();
    mSettings = settings;
    mCurrentModal = std::move(modal);
    if (mCurrentModal != nullptr)
    {
        // Position 0 is the back of the child order, which keeps the close button in front and
        // lets resized() find the dialog as child 0.
        addAndMakeVisible(*mCurrentModal, 0);
        mCurrentModal->setBounds(getLocalBounds());
        if (auto framework = std::dynamic_pointer_cast<WYNComponent>(mCurrentModal))
            children.push_back(framework);
    }
    if (mCloseButton != nullptr && mSettings.flag)
    {
        addAndMakeVisible(*mCloseButton);
        mCloseButton->setBounds(closeButtonBounds());
        children.push_back(mCloseButton);
    }
    mBackgroundPainter->opacity.store(kShownOpacity);
    setPainter(mBackgroundPainter);
    repaint();
}

juce::Rectangle<int> WYNModalViewer::closeButtonBounds() const
{
    return {getWidth() - kCloseButtonSize - kCloseButtonInset, kCloseButtonInset, kCloseButtonSize, kCloseButtonSize};
}

void WYNModalViewer::closeModal()
{
    if (mCloseButton != nullptr)
        removeChildComponent(mCloseButton.get());
    children.clear();
    if (mCurrentModal != nullptr)
    {
        removeChildComponent(mCurrentModal.get());
        // The dialog may be closing from inside one of its own signals: it dies after that
        // signal has returned, on a later pass of the message loop.
        mClosedModals.push_back(std::move(mCurrentModal));
        mCurrentModal.reset();
        // Several closes before the message loop runs share one callback, so releaseClosedModals
        // empties the whole list.
        triggerAsyncUpdate();
    }
    mSettings = {};
}

void WYNModalViewer::releaseClosedModals()
{
    while (!mClosedModals.empty())
        mClosedModals.pop_back();
}

bool WYNModalViewer::keyPressed(const juce::KeyPress& key)
{
    if (mSettings.flag && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        mCloseRequested.emit();
        return true;
    }
    return mCurrentModal != nullptr && mCurrentModal->keyPressed(key);
}

void WYNModalViewer::resized()
{
    // If showModal was given no dialog, child 0 can be the close button; the lines below then put
    // it back in its corner.
    if (getNumChildComponents() > 0)
        getChildComponent(0)->setBounds(getLocalBounds());
    if (mCloseButton != nullptr && mCloseButton->getParentComponent() == this)
        mCloseButton->setBounds(closeButtonBounds());
}
