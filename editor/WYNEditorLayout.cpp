#include <algorithm>
#include <cmath>

#include "controls/WYNPainterAnimation.h"
#include "controls/WYNToolbars.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "editor/WYNMidiLearnOverlay.h"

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
    // Hosts limit AAX windows more narrowly.
    const bool aax = mProcessor.wrapperType == juce::AudioProcessor::wrapperType_AAX;
    const int minimumWidth = aax ? 453 : 100;
    const int maximumWidth = aax ? 1511 : 2000;
    // A damaged value cannot make a window of absurd size: NaN counts as the standard scale, a
    // negative scale as 0 and so as the narrowest window.
    if (std::isnan(scale))
        scale = 1.0f;
    const float widthWanted = std::floor(std::max(scale, 0.0f) * float(designWidth));
    const int width = int(std::clamp(widthWanted, float(minimumWidth), float(maximumWidth)));
    const float reached = float(width) / float(designWidth);
    const int height = int(std::floor(float(kHeight) * reached));

    const float previousScale = mContentScale;
    mContentScale = reached;
    mRequestedSize = {width, height};
    if (getWidth() != width || getHeight() != height)
        setBounds(getX(), getY(), width, height);
    else if (previousScale != reached)
        resized();

    const auto showReadout = [&](float s) {
        if (mBannerToolbar != nullptr)
            mBannerToolbar->setScaleReadout(int(std::lround(s * 100.0f)), minimumWidth, maximumWidth, designWidth);
    };
    if (getWidth() == width && getHeight() == height)
    {
        showReadout(reached);
        return true;
    }
    // The host chose another size: the content follows its width.
    const float kept = float(getWidth()) / float(designWidth);
    mContentScale = kept;
    mRequestedSize = {getWidth(), getHeight()};
    resized();
    showReadout(kept);
    return false;
}

void WYNAudioProcessorEditor::resized()
{
    refreshStopDrawing();  // an empty editor loses its context
    mContent.setTransform(juce::AffineTransform::scale(mContentScale));
    if (mMidiLearnOverlay != nullptr)
        mMidiLearnOverlay->setBounds(0, 0, mContent.getWidth(), mContent.getHeight());
}

void WYNAudioProcessorEditor::setScaleFactor(float newScale)
{
    // NaN never equals the stored factor, so it is passed on like any new factor.
    if (newScale == mHostScaleFactor)
        return;
    mHostScaleFactor = newScale;
    juce::AudioProcessorEditor::setScaleFactor(newScale);
}
