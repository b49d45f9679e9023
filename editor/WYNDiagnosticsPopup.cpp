/*
 * Shows the short diagnostic report as a custom item of a popup menu. getPopupMenu creates the
 * content, formats it, switches the load measurements on and measures the text, in that order,
 * because the menu item needs a fixed size. From then on each paint formats the report again, so
 * the two loads stay current while the map remains as it was when the menu was made. A click runs
 * the caller's action and replaces the report with a notice.
 */
#include "editor/WYNDiagnosticsPopup.h"

#include <algorithm>

#include "controls/WYNArgb.h"
#include "controls/WYNPopupMenu.h"
#include "ui/framework/WYNSkiaComponent.h"

namespace WYNDiagnostic
{
namespace
{
// Wide enough that report lines normally stay unwrapped in the first layout, so that the longest
// line tells the natural width.
constexpr float kLayoutWidth = 1000.0f;
constexpr float kMargin = 4.0f;

float paragraphHeight(const WYNParagraph& paragraph)
{
    return paragraph.getParagraph() != nullptr ? paragraph.getParagraph()->height() : 0.0f;
}

using WYNArgb::withAlpha;
} // namespace

// For both alignments 0 means left or top, 2 means right or bottom, and any other value centres: a
// width of 60 between 0 and 100 starts at 20. The paragraph must have been laid out before, since
// its width and height decide the position.
void drawInRect(const WYNParagraph* paragraph, qzv::gfx::Canvas& canvas, int horizontal, int vertical, float left,
                float top, float right, float bottom)
{
    if (paragraph == nullptr || paragraph->isEmpty())
        return;
    const float width = paragraph->getLaidOutWidth();
    const float height = paragraphHeight(*paragraph);
    const float x = horizontal == 0 ? left : horizontal == 2 ? right - width : left + (right - left - width) * 0.5f;
    const float y = vertical == 0 ? top : vertical == 2 ? bottom - height : top + (bottom - top - height) * 0.5f;
    paragraph->paint(canvas, x + paragraph->mXOffset, y + paragraph->mYOffset);
}

void setMeasuring(CPUUsage* usage, bool enabled)
{
    if (usage == nullptr)
        return;
    usage->mEnabled.exchange(enabled);
    // -1 stands for no measurement, so the report says "Loading..." instead of a figure from an
    // earlier session until a new mean arrives.
    usage->mMean.exchange(-1.0f);
}

// The usages are held weakly, so an open popup does not keep them alive. Once one is gone, its
// lock gives null and its line returns to "Loading...".
TextCaches::TextCaches(DiagnosticMap map, std::weak_ptr<CPUUsage> dsp, std::weak_ptr<CPUUsage> gpu,
                       std::function<void()> onClick)
    : mMap(std::move(map)), mDsp(std::move(dsp)), mGpu(std::move(gpu)), mOnClick(std::move(onClick))
{
}

TextCaches::~TextCaches() = default;

void TextCaches::reformat()
{
    formatDiagnosticInfo(mRuns, mMap, mDsp.lock(), mGpu.lock(), true);
}

// Works on mRuns, so reformat must have run first. The colour passed here has no influence on the
// size; paintText builds the paragraphs anew with the menu's text colour.
void TextCaches::measure()
{
    std::vector<std::shared_ptr<WYNParagraph>> paragraphs;
    buildParagraphs(mRuns, paragraphs, 0xff000000);
    float width = 0.0f;
    float height = 0.0f;
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
    {
        paragraphs[i]->layout(kLayoutWidth);
        if (const auto* laidOut = paragraphs[i]->getParagraph())
            width = std::max(width, laidOut->longestLine());
        height += paragraphHeight(*paragraphs[i]) + (i > 0 ? kParagraphGap : 0.0f);
    }
    // The 20 extra units give the longest line some slack when paintText lays out at this width. A
    // longest line of 300 gives a layout width of 320 and, with the margin, a component 324 wide.
    mLayoutWidth = width + 20.0f;
    mHeight = height;
    setSize(int(mLayoutWidth) + int(kMargin), int(mHeight) + int(kMargin));
}

// The caller's action runs first, then the notice is switched on. JUCE gives a click to the
// component under the mouse, so the parent row is told explicitly, with the position converted to
// its coordinates.
void TextCaches::mouseDown(const juce::MouseEvent& e)
{
    if (mOnClick)
        mOnClick();
    mCopied = true;
    repaint();
    // The row closes the menus after its delay.
    if (auto* parent = getParentComponent())
        parent->mouseDown(e.getEventRelativeTo(parent));
}

void TextCaches::paint(juce::Graphics& g)
{
    // Fetches the current loads before drawing. The size is not measured again, so the popup keeps
    // its dimensions while the figures change.
    reformat();
    paintSkiaIntoGraphics(
        g, [this](qzv::gfx::Canvas* canvas) { paintText(canvas); }, getLocalBounds().toFloat());
}

void TextCaches::paintText(qzv::gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    const uint32_t textColour = findColour(juce::PopupMenu::textColourId).getARGB();
    const float width = float(getWidth());
    const float height = float(getHeight());

    if (mCopied)
    {
        const uint32_t background = findColour(juce::PopupMenu::backgroundColourId).getARGB();
        canvas->drawRect(qzv::gfx::Rect::makeXYWH(0.0f, 0.0f, width, height),
                         qzv::gfx::Paint(withAlpha(background, 0xE6)));
        WYNParagraph notice;
        notice.addText("Diagnostics copied to clipboard", WYNTextStyle(1, textColour, 1, 0xff111111, 0, 18.0f));
        // The lower limit of 1 keeps the layout width positive in a very narrow component.
        notice.layout(std::max(width - 20.0f, 1.0f));
        drawInRect(&notice, *canvas, 1, 1, 0.0f, 0.0f, width, height);
        return;
    }

    std::vector<std::shared_ptr<WYNParagraph>> paragraphs;
    buildParagraphs(mRuns, paragraphs, textColour);
    for (const auto& paragraph : paragraphs)
        paragraph->layout(mLayoutWidth);
    if (paragraphs.empty())
        return;

    qzv::gfx::Paint hairline(withAlpha(textColour, 0x26));
    hairline.setStyle(qzv::gfx::PaintStyle::Stroke);
    hairline.setStrokeWidth(1.0f);

    canvas->save();
    canvas->translate(kMargin, kMargin);
    // From here y is the bottom edge of what has been drawn. The first paragraph, the heading, has
    // no gap and no line above it.
    float y = paragraphHeight(*paragraphs.front());
    drawInRect(paragraphs.front().get(), *canvas, 1, 1, 0.0f, 0.0f, width - kMargin, y);
    for (std::size_t i = 1; i < paragraphs.size(); ++i)
    {
        const float h = paragraphHeight(*paragraphs[i]);
        canvas->drawLine(0.0f, y + kParagraphGap * 0.5f, width - 2.0f * kMargin, y + kParagraphGap * 0.5f, hairline);
        drawInRect(paragraphs[i].get(), *canvas, 1, 1, 0.0f, y + kParagraphGap, width - kMargin, y + kParagraphGap + h);
        // Advances by the same gap and height that measure added up, so the drawn paragraphs fill
        // the measured height. The separator lies in the middle of each gap.
        y += kParagraphGap + h;
    }
    canvas->restore();
}

juce::PopupMenu getPopupMenu(DiagnosticMap map, std::shared_ptr<CPUUsage> dsp, std::shared_ptr<CPUUsage> gpu,
                             juce::LookAndFeel*, std::function<void()> onClick)
{
    auto content = std::make_unique<TextCaches>(std::move(map), dsp, gpu, std::move(onClick));
    // Must come before measure, which would otherwise find no runs and size the popup for an empty
    // text.
    content->reformat();
    setMeasuring(dsp.get(), true);
    setMeasuring(gpu.get(), true);
    content->measure();

    // The size is taken now because the content is moved into the menu item next, which leaves
    // this pointer null.
    const int w = content->getWidth();
    const int h = content->getHeight();
    auto item = std::make_unique<WYNPopupMenu::CustomComponent>(std::move(content));
    item->mIdealSize[0] = w;
    item->mIdealSize[1] = h;
    item->mDismissDelayMs = kDismissDelayMs;
    // The loads are read only while painting, so regular repaints are what keeps the figures
    // moving.
    item->startTimer(kRepaintIntervalMs);

    juce::PopupMenu menu;
    menu.addCustomItem(kPopupItemId, std::move(item));
    return menu;
}
} // namespace WYNDiagnostic
