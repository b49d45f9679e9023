#pragma once

#include "ui/text/WYNFonts.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/text/Paragraph.h"
#include "processor/QZVChecked.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

// One wrapping paragraph of styled runs (dialog texts, the diagnostics popup, preset names).
// Runs collect in a builder; layout builds the paragraph and keeps it until the text or the
// width changes. Built and laid out on the message thread; the render thread only paints a
// published paragraph, which is never changed afterwards.
class WYNParagraph
{
public:
    WYNParagraph();

    // Drops the runs and the laid-out paragraph; a new builder, with "…" when asked.
    void reset(bool ellipsis);
    // Adds a run in the style's family (id 0's for an id outside 0..13), colour and size, with
    // tabular figures; the style's alignment becomes the paragraph's. Nothing without a builder.
    void addText(const std::string& text, const WYNTextStyle& style);
    // Builds and lays out at `width` unless empty or already laid out at that width.
    void layout(float width);

    // The width of the last layout; throws "QZVChecked: value not valid" before one.
    float getLaidOutWidth() const { return mLaidOutWidth.get(); }
    bool isLaidOut() const { return mParagraph != nullptr && mLaidOutWidth.isValid(); }
    bool isEmpty() const { return mEmpty; }
    int32_t getAlignment() const { return mAlignment; }
    // The UTF-8 text of the runs added since the last reset.
    const std::string& getText() const { return mBuilder->text(); }
    // The laid-out paragraph, or null.
    const qzv::gfx::Paragraph* getParagraph() const { return mParagraph.get(); }
    // Paints the laid-out paragraph with its top-left corner at (x, y); nothing when there is none.
    void paint(qzv::gfx::Canvas& canvas, float x, float y) const;

    float mFactor = 1.0f;  // kept for the drawing helpers that scale paragraphs
    float mXOffset = 0.0f; // added to the drawing position by the diagnostics popup
    float mYOffset = 0.0f;

private:
    std::unique_ptr<qzv::gfx::Paragraph> mParagraph;
    std::unique_ptr<qzv::gfx::ParagraphBuilder> mBuilder;
    QZVChecked<float> mLaidOutWidth;
    int32_t mAlignment = 1;
    bool mEmpty = true;
};

// A styled run: the input of buildParagraphs.
struct WYNTextRun
{
    juce::String mText;
    WYNTextStyle mStyle;
};

// Turns runs into one paragraph per alignment group, appended to `paragraphs`, every run in
// `colour`. A run followed by one of the same alignment adds its whole text; any other run adds
// only its text up to its first newline (the newline before an alignment change is not drawn).
void buildParagraphs(const std::vector<WYNTextRun>& runs, std::vector<std::shared_ptr<WYNParagraph>>& paragraphs,
                     uint32_t colour);
