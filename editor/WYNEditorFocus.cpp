#include "ui/framework/WYNFocusRing.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "productdef/WYProductConstants.h"

// The editor's answers to JUCE's window-level callbacks: the Tab order of the controls, focus
// changes anywhere in the process, the desktop's dark appearance, and files dragged onto the
// window. Message thread only.

// ---- keyboard focus order ----------------------------------------------------------------------

std::unique_ptr<juce::ComponentTraverser> WYNAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<WYNKeyboardFocusTraverser>(this, &mControls, mAdvancedPaneOpen);
}

WYNControl* WYNAudioProcessorEditor::WYNKeyboardFocusTraverser::controlAt(int position) const
{
    const int index = parameterOrder.at(std::size_t(position % int(parameterCount)));
    return controls->at(std::size_t(index)).get();
}

bool WYNAudioProcessorEditor::WYNKeyboardFocusTraverser::focusable(int position) const
{
    const int index = parameterOrder.at(std::size_t(position % int(parameterCount)));
    const int page = parameterSpecs.at(std::size_t(index)).mPageGroup;
    if (!advancedPaneOpen && (page == WYPageAdvanced || page == WYPageAdvancedOther))
        return false;
    const WYNControl* control = controls->at(std::size_t(index)).get();
    if (control == nullptr)
        return false;
    // isEnabled is false when the control or any ancestor is disabled.
    if (!control->isEnabled() || !control->isVisible() || !control->isShowing())
        return false;
    if (!control->getWantsKeyboardFocus())
        return false;
    // Controls under the preset browser or a dialog are out of reach.
    return !control->isHighlighted();
}

juce::Component* WYNAudioProcessorEditor::WYNKeyboardFocusTraverser::step(juce::Component* current,
                                                                           int direction) const
{
    constexpr int count = int(parameterCount);
    const auto* control = dynamic_cast<const WYNControl*>(current);
    if (control == nullptr)
    {
        const int start = direction > 0 ? 0 : count - 1;
        return focusable(start) ? controlAt(start) : nullptr;
    }
    const int q = parameterSpecs.at(control->getParameterIndex()).mOrderPosition;
    int p = q;
    // At most every position once, the control's own last.
    for (int visited = 0; visited < count; ++visited)
    {
        p = direction > 0 ? (p + 1) % count : (p + count - 1) % count;
        if (focusable(p))
            return controlAt(p);
    }
    return nullptr;
}

juce::Component* WYNAudioProcessorEditor::WYNKeyboardFocusTraverser::getDefaultComponent(juce::Component*)
{
    if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
        return editor;
    return nullptr;
}

juce::Component* WYNAudioProcessorEditor::WYNKeyboardFocusTraverser::getNextComponent(juce::Component* current)
{
    return step(current, 1);
}

juce::Component* WYNAudioProcessorEditor::WYNKeyboardFocusTraverser::getPreviousComponent(juce::Component* current)
{
    return step(current, -1);
}

// ---- focus changes -----------------------------------------------------------------------------

void WYNAudioProcessorEditor::globalFocusChanged(juce::Component* focused)
{
    // A dialog over the window keeps the keyboard: when the window gets the focus back (a menu
    // that opened the dialog has closed, say), JUCE hands it to the control that had it before,
    // under the dialog, where typing would go nowhere the user can see.
    if (focused != nullptr && isParentOf(focused) && mModalViewer != nullptr && mModalViewer->isShowing()
        && focused != mModalViewer.get() && !mModalViewer->isParentOf(focused))
    {
        if (auto* dialog = mModalViewer->mCurrentModal.get(); dialog != nullptr && dialog->isShowing())
        {
            dialog->grabKeyboardFocus();
            return;
        }
    }
    // Focus inside another window (another instance of the plug-in, say) is not this editor's:
    // learn mode here must not bind to a parameter focused over there.
    int id = -1;
    if (const auto* ring = dynamic_cast<const WYNFocusRing*>(focused); ring != nullptr && isParentOf(focused))
        id = ring->getFocusRingData()->id;
    setFocusedParameter(id);
}

void WYNAudioProcessorEditor::setFocusedParameter(int parameterIndex)
{
    mSketchHost.mFocusedParameter.set(parameterIndex);
    // A control pressed while learning stays the target when the keyboard focus goes nowhere: a
    // host window that never takes the keyboard reports no focus at all after the press (JUCE
    // tells of focus changes later, so that report comes after the press itself).
    if (parameterIndex < 0 && mMidiLearnActive && mClickedLearnTarget >= 0)
        return;
    mProcessor.setFocusedParameter(parameterIndex);
}

// ---- appearance --------------------------------------------------------------------------------

void WYNAudioProcessorEditor::darkModeSettingChanged()
{
    mSystemDarkMode = juce::Desktop::getInstance().isDarkModeActive();
    // With the preference on "Auto" the theme follows the new appearance; "On" and "Off" stay.
    setDarkMode(int(mPrefs.mDarkMode.mValue));
}

// ---- file drops --------------------------------------------------------------------------------

bool WYNAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;
    return mSketchHost.isInterestedInFileDrag(files);
}

void WYNAudioProcessorEditor::filesDropped(const juce::StringArray& files, int x, int y)
{
    if (files.isEmpty())
        return;
    // The pictures work in design coordinates, which the window scale does not change.
    const auto p = mContent.getLocalPoint(this, juce::Point<int>(x, y));
    mSketchHost.filesDropped(files, p.x, p.y);
}

// ---- tooltip window ----------------------------------------------------------------------------

bool WYNTooltipWindow::hitTest(int x, int y)
{
    if (x < kRim || y < kRim || x >= getWidth() - kRim || y >= getHeight() - kRim)
        return false;
    return juce::TooltipWindow::hitTest(x, y);
}
