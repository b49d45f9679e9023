/*
 * Gives the modal viewer its background painter and a conversion from opacity to an alpha byte;
 * the modal and key handlers have empty or neutral bodies.
 */
#include "editor/window/WYNModalViewer.h"

#include <cmath>

#include "controls/WYNTextButton.h"

WYNModalViewer::WYNModalViewer()
{
    mBackgroundPainter = std::make_shared<Painter>(getScaffold().get());
    setPainter(mBackgroundPainter);
}

WYNModalViewer::~WYNModalViewer()
{
    // Stops a queued update from reaching a destroyed viewer.
    cancelPendingUpdate();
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

void WYNModalViewer::Painter::paint(qzv::gfx::Canvas*) {}

void WYNModalViewer::showModal(std::shared_ptr<juce::Component>, const ModalSettings&) {}
void WYNModalViewer::closeModal() {}
void WYNModalViewer::releaseClosedModals() {}
bool WYNModalViewer::keyPressed(const juce::KeyPress&) { return false; }
void WYNModalViewer::resized() {}
