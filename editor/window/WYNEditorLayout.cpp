#include <algorithm>
#include <cmath>

#include "controls/WYNPainterAnimation.h"
#include "controls/WYNToolbars.h"
#include "editor/window/WYNAudioProcessorEditor.h"

// The advanced pane and the window size. The window shows the whole 902 x 360 design space with
// the pane open and its left 562 x 360 with the pane closed, both times the window scale; the
// content container keeps design coordinates and is scaled as a whole by its transform.

bool WYNAudioProcessorEditor::readAdvancedPaneChoice() const
{
    auto lock = mProcessor.lockState();
    return mProcessor.pluginState().isAdvancedPaneOpen(mPrefs.mAlwaysOpenAdvPane.mValue
                                                       == WYNUserPrefs::AlwaysOpenAdvPane::Open);
}

void WYNAudioProcessorEditor::setAdvancedPaneOpen(bool open, bool force)
{
    if (!force && open == mAdvancedPaneOpen)
        return;
    auto* paneButton = mTaskButtons && mTaskButtons->mButtons.count(kAdvancedPaneButton) != 0
                           ? mTaskButtons->mButtons.at(kAdvancedPaneButton).get()
                           : nullptr;
    const float scale = float(mPrefs.mUIScale.mValue) / 100.0f;

    if (open)
    {
        // The pane's controls were not drawn while it was closed: draw them afresh, without
        // animating from stale values.
        for (auto& control : mControls)
        {
            const int page = control->getSpec().mPageGroup;
            if (page != WYPageAdvanced && page != WYPageAdvancedOther)
                continue;
            if (const auto& painter = control->getPainter())
                for (std::size_t a = 0; a < painter->animationCount(); ++a)
                    painter->animation(a).instantOnce = true;
            control->getScaffold()->markDirty();
        }
        if (force && paneButton != nullptr)
            paneButton->setState(1, false);
        if (!setWindowScale(true, scale))
        {
            if (paneButton != nullptr)
                paneButton->setState(0, false);
            return;
        }
        mContent.setBounds(0, 0, kOpenWidth, kHeight);
        mSketchHost.mPaneOpen.set(true);
        mAdvancedPanel.setVisible(true);
        storeAdvancedPaneState(true);
        mAdvancedPaneOpen = true;
        return;
    }

    if (force && paneButton != nullptr)
        paneButton->setState(0, false);
    if (setWindowScale(false, scale))
    {
        mContent.setBounds(0, 0, kClosedWidth, kHeight);
        mSketchHost.mPaneOpen.set(false);
        mAdvancedPanel.setVisible(false);
        storeAdvancedPaneState(false);
        mAdvancedPaneOpen = false;
    }
    else if (paneButton != nullptr)
    {
        paneButton->setState(1, false);
    }
    moveFocusOutOfAdvancedPane();
}

void WYNAudioProcessorEditor::storeAdvancedPaneState(bool open)
{
    auto lock = mProcessor.lockState();
    mProcessor.pluginState().setAdvancedPaneOpen(open ? 1 : 0);
}

void WYNAudioProcessorEditor::moveFocusOutOfAdvancedPane()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || !isParentOf(focused) || !mAdvancedPanel.isParentOf(focused))
        return;
    if (isEnabled() && getWantsKeyboardFocus())
        grabKeyboardFocus();
    else
        focused->giveAwayKeyboardFocus();
}

bool WYNAudioProcessorEditor::setWindowScale(bool advancedPaneOpen, float scale)
{
    const int designWidth = advancedPaneOpen ? kOpenWidth : kClosedWidth;
    // A damaged preference or a NaN cannot make a window of absurd size.
    if (!std::isfinite(scale))
        scale = 1.0f;
    scale = std::clamp(scale, kMinimumScale, kMaximumScale);
    const int width = juce::roundToInt(float(designWidth) * scale);
    const int height = juce::roundToInt(float(kHeight) * scale);
    mRequestedSize = {width, height};
    const float previousScale = mContentScale;
    mContentScale = scale;
    if (getWidth() == width && getHeight() == height)
    {
        if (previousScale != scale)
            resized();
        return true;
    }
    setSize(width, height);
    const bool reached = getWidth() == width && getHeight() == height;
    if (!reached)
    {
        // The host kept another size: the content follows the height it got.
        mContentScale = float(getHeight()) / float(kHeight);
        resized();
    }
    return reached;
}

void WYNAudioProcessorEditor::resized()
{
    mContent.setTransform(juce::AffineTransform::scale(mContentScale));
}

void WYNAudioProcessorEditor::setScaleFactor(float newScale)
{
    // NaN never equals the stored factor, so it is passed on like any new factor.
    if (newScale == mHostScaleFactor)
        return;
    mHostScaleFactor = newScale;
    juce::AudioProcessorEditor::setScaleFactor(newScale);
}
