/*
 * Collects styled runs in a paragraph builder, lays them out for a width and draws the result. The
 * order is addText, layout, paint: nothing is drawn until layout has built mParagraph.
 * buildParagraphs fills a list of such paragraphs from text runs and leaves their layout to the
 * caller.
 */
#include "ui/text/WYNParagraph.h"

#include "platform/gfx/Canvas.h"

WYNParagraph::WYNParagraph()
{
    reset(false);
}

void WYNParagraph::reset(bool ellipsis)
{
    mLaidOutWidth.invalidate();
    mAlignment = 1;
    mEmpty = true;
    qzv::gfx::ParagraphStyle style;
    style.ellipsis = ellipsis;
    mBuilder = std::make_unique<qzv::gfx::ParagraphBuilder>(style, buildFontCollection());
    mParagraph.reset();
}

void WYNParagraph::addText(const std::string& text, const WYNTextStyle& style)
{
    if (mBuilder == nullptr)
        return;
    qzv::gfx::ParagraphTextStyle runStyle;
    runStyle.family = fontFamilyName(style.mFontId);
    runStyle.colour = style.mColour;
    runStyle.size = style.mSize;
    runStyle.features = "tnum=1";
    // Alignment belongs to the whole paragraph, so the run added last decides it.
    mAlignment = style.mAlignment;
    mBuilder->pushStyle(runStyle);
    mBuilder->addText(text);
    mBuilder->pop();
    // Makes the next layout build again even when the width is unchanged.
    mLaidOutWidth.invalidate();
    mEmpty = false;
}

void WYNParagraph::layout(float width)
{
    if (mEmpty || (mLaidOutWidth.isValid() && mLaidOutWidth.raw() == width))
        return;
    mLaidOutWidth.set(width);
    const auto align = mAlignment == 2   ? qzv::gfx::TextAlign::Right
                       : mAlignment == 1 ? qzv::gfx::TextAlign::Center
                                         : qzv::gfx::TextAlign::Left;
    mParagraph = mBuilder->build(align);
    if (mParagraph != nullptr)
        mParagraph->layout(width);
}

void WYNParagraph::paint(qzv::gfx::Canvas& canvas, float x, float y) const
{
    if (mParagraph != nullptr && !mEmpty)
        canvas.drawParagraph(*mParagraph, x, y);
}

void buildParagraphs(const std::vector<WYNTextRun>& runs, std::vector<std::shared_ptr<WYNParagraph>>& paragraphs,
                     uint32_t colour)
{
    bool anyAppended = false;
    int32_t lastAlignment = 0;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const WYNTextRun& run = runs[i];
        const bool nextSameAlignment = i + 1 < runs.size() && runs[i + 1].mStyle.mAlignment == run.mStyle.mAlignment;
        // juce::String counts characters, so a cut never splits a UTF-8 sequence.
        const int newline = run.mText.indexOfChar('\n');
        // Text is cut at its first newline only in the last run or before a run of another
        // alignment. There "a\nb" gives "a"; before a run of the same alignment it stays whole.
        const juce::String text = nextSameAlignment || newline < 0 ? run.mText : run.mText.substring(0, newline);

        WYNTextStyle style = run.mStyle;
        style.mColour = colour;

        if (!anyAppended || style.mAlignment != lastAlignment)
        {
            // An empty paragraph at the end of the list is reused. One that already holds text,
            // perhaps from before this call, is left alone and a new one started.
            if (paragraphs.empty() || !paragraphs.back()->isEmpty())
                paragraphs.push_back(std::make_shared<WYNParagraph>());
        }
        if (text.isEmpty())
            continue;
        paragraphs.back()->addText(text.toStdString(), style);
        lastAlignment = style.mAlignment;
        anyAppended = true;
    }
}
