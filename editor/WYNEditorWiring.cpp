#include <algorithm>

#include "controls/WYNHUDControl.h"
#include "controls/WYNPainterAnimation.h"
#include "controls/WYNToolbars.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "presets/WYNPresetController.h"
#include "productdef/WYValueCurves.h"

// What the editor does when its components, the processor or the preset controller signal, and
// the one handler every parameter change passes through.

namespace
{
bool lists(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The advanced-pane button's second animation: the closed pane signals a change inside it.
constexpr std::size_t kAttentionAnimation = 1;
}  // namespace

void WYNAudioProcessorEditor::hudValueChanged(int index, float value)
{
    if (index < 0 || index >= WYNAudioProcessor::kNumParameters)
        return;
    auto* parameter = mProcessor.getParameterByIndex(index);
    parameter->setValueNotifyingHost(value);
}

void WYNAudioProcessorEditor::parameterValueChanged(int index, float value, float second)
{
    // 1: the control.
    auto& control = *mControls.at(std::size_t(index));
    const bool controlChanged = control.setValue(value);

    // 2: the pictures keep both values; they redraw only for a pair they have not seen.
    const WYNSketchValuePair previous =
        mSketchHost.mParameterValues.at(std::size_t(index)).exchange(WYNSketchValuePair{value, second});
    if (previous.mLatest != value || previous.mBefore != second)
        mSketchHost.mValuesChanged.store(true);

    // 3: the heads-up panel.
    if (mHud)
        mHud->parameterChanged(unsigned(index), value);

    const WYParameterSpec& spec = parameterSpecs.at(std::size_t(index));
    const float snapped = normalisedToSnappedPlain(index, value);

    // 4: controls shown and hidden by this value.
    if (!spec.mHiddenByValue.empty() && !spec.mShownByValue.empty())
    {
        const int v = int(snapped);
        if (v >= 0 && std::size_t(v) < spec.mHiddenByValue.size() && std::size_t(v) < spec.mShownByValue.size())
        {
            for (const int32_t m : spec.mHiddenByValue[std::size_t(v)])
                mControls.at(std::size_t(m))->setVisible(false);
            for (const int32_t m : spec.mShownByValue[std::size_t(v)])
                mControls.at(std::size_t(m))->setVisible(true);
        }
    }

    // 5: controls dimmed by this value.
    if (!spec.mDimmedByValue.empty())
    {
        const auto entry = spec.mDimmedByValue.find(snapped);
        for (const int32_t m : spec.mDimTargets)
        {
            const bool dims = entry != spec.mDimmedByValue.end() && lists(entry->second, m);
            auto& target = *mControls.at(std::size_t(m));
            if (target.setDependencyFlag(unsigned(index), dims))
                target.updateDimmedState();
        }
    }

    // 6: dimming that passes through a dimmed control to the controls that collect it.
    for (std::size_t s = 0; s < parameterCount; ++s)
    {
        const bool sourceDimmed = mControls.at(s)->isDimmed();
        for (const int32_t m : parameterSpecs.at(s).mDimTargets)
        {
            const WYParameterSpec& target = parameterSpecs.at(std::size_t(m));
            if (target.mCollectsDimmers != 1)
                continue;
            auto& targetControl = *mControls.at(std::size_t(m));
            if (targetControl.setChainedSource(unsigned(s), !sourceDimmed))
                targetControl.updateDimmedState();
        }
    }

    // 7: picture elements that follow this value.
    if (!spec.mSketchStatesByValue.empty())
    {
        const auto entry = spec.mSketchStatesByValue.find(snapped);
        for (const int32_t element : spec.mSketchTargets)
            mSketchHost.setControlState(element, index,
                                        entry != spec.mSketchStatesByValue.end() && lists(entry->second, element));
    }

    // 8: the preset's modified mark.
    mPresetController->updatePresetModified(QZVChecked<unsigned int>(unsigned(index), true),
                                            QZVChecked<float>(value, true));

    // 9: a change inside the closed pane shows on the pane's button.
    if (!mAdvancedPaneOpen && controlChanged
        && (spec.mPageGroup == WYPageAdvanced || spec.mPageGroup == WYPageAdvancedOther) && mTaskButtons
        && mTaskButtons->mButtons.count(kAdvancedPaneButton) != 0)
    {
        auto& painter = mTaskButtons->mButtons.at(kAdvancedPaneButton)->getPainter();
        if (painter && painter->animationCount() > kAttentionAnimation)
            painter->animation(kAttentionAnimation).restart();
    }
}
