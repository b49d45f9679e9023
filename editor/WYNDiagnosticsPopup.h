#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/text/WYNParagraph.h"
#include "editor/WYNDiagnosticReport.h"

// The diagnostics popup: a menu of one row that shows the short report with live load figures
// and copies the long report when clicked. Message thread.
namespace WYNDiagnostic
{
inline constexpr int kPopupItemId = 351;
inline constexpr int kDismissDelayMs = 850;
inline constexpr int kRepaintIntervalMs = 1000;
inline constexpr float kParagraphGap = 8.0f;

using CPUUsage = WYNAudioProcessor::CPUUsage;

// Paints a laid-out paragraph inside (left, top, right, bottom): horizontal mode 0 left, 1
// centred, 2 right; vertical mode 0 top, 1 centred, 2 bottom; the paragraph's own offsets added.
// A missing or empty paragraph draws nothing; one never laid out throws "QZVChecked: value not
// valid".
void drawInRect(const WYNParagraph* paragraph, qzv::gfx::Canvas& canvas, int horizontal, int vertical, float left,
                float top, float right, float bottom);

// Switches a load measurement on (restarting its statistics) or off. The popup switches both on
// when it is built; whoever handles the menu's result switches them off when it closes, so
// nothing is measured while no diagnostics are shown.
void setMeasuring(CPUUsage* usage, bool enabled);

// The row's content: the report, re-formatted at each repaint so the loads stay current, and
// after a click the notice that the report was copied.
class TextCaches : public juce::Component
{
public:
    TextCaches(DiagnosticMap map, std::weak_ptr<CPUUsage> dsp, std::weak_ptr<CPUUsage> gpu,
               std::function<void()> onClick);
    ~TextCaches() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintText(qzv::gfx::Canvas* canvas);

    // Formats the popup form from the stored map and the loads as they are now.
    void reformat();
    // Lays the current report out and sizes the component to it.
    void measure();

    const std::vector<DiagnosticTextRun>& runs() const { return mRuns; }
    bool copied() const { return mCopied; }
    float layoutWidth() const { return mLayoutWidth; }
    float contentHeight() const { return mHeight; }

private:
    DiagnosticMap mMap;
    bool mCopied = false;
    float mLayoutWidth = 0.0f;
    float mHeight = 0.0f;
    std::vector<DiagnosticTextRun> mRuns;
    std::weak_ptr<CPUUsage> mDsp;
    std::weak_ptr<CPUUsage> mGpu;
    std::function<void()> mOnClick;
};

// The popup: one custom row with result id 351 that is not triggered by a click, sized to the
// report, repainted every second and closing all menus 850 ms after a click. Building it switches
// both measurements on. The look-and-feel is the menu's business; the row only reads its colours.
juce::PopupMenu getPopupMenu(DiagnosticMap map, std::shared_ptr<CPUUsage> dsp, std::shared_ptr<CPUUsage> gpu,
                             juce::LookAndFeel* lookAndFeel, std::function<void()> onClick);
} // namespace WYNDiagnostic
