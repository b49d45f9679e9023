/*
 * Collects styled runs in a paragraph of its own, then lays it out and swaps it into the painter
 * for the render thread.
 */
#include "ui/framework/WYNTextBlock.h"

void WYNTextBlock::Painter::paint(qzv::gfx::Canvas* canvas)
{
    // This reference keeps the paragraph alive if publish swaps in another during the paint.
    const auto p = std::atomic_load(&paragraph);
    if (p && !p->isEmpty() && p->isLaidOut())
        p->paint(*canvas, 0.0f, 0.0f);
}

WYNTextBlock::WYNTextBlock() : mPainter(std::make_shared<Painter>())
{
    setPainter(mPainter);
}

WYNTextBlock::~WYNTextBlock() = default;

void WYNTextBlock::addText(const std::string& text)
{
    if (!mParagraph)
        mParagraph = std::make_shared<WYNParagraph>();  // made reset, without ellipsis
    else if (mParagraph->isEmpty())
        mParagraph->reset(false);
    mParagraph->addText(text, style);
}

void WYNTextBlock::publish()
{
    // Publishing without new text replaces the shown paragraph with an empty one, which clears the
    // block.
    if (!mParagraph)
        mParagraph = std::make_shared<WYNParagraph>();
    mParagraph->layout(static_cast<float>(getWidth()));
    std::atomic_store(&mPainter->paragraph, std::move(mParagraph));
    mParagraph.reset();
    getScaffold()->markDirty();
}
