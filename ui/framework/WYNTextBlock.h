#pragma once

#include <memory>
#include <string>

#include "ui/framework/WYNSkiaComponent.h"
#include "ui/text/WYNFonts.h"
#include "ui/text/WYNParagraph.h"

// A drawn block of wrapping styled text. Runs are added on the message thread in the block's
// current style, then the paragraph is laid out at the block's width and published to the painter
// as a whole. A published paragraph is never touched again: the next text starts a new one, so
// the render thread can paint it while the message thread builds the next.
class WYNTextBlock : public WYNComponent
{
public:
    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        // Paints the published paragraph at (0, 0) when it has text and a layout.
        void paint(qzv::gfx::Canvas* canvas) override;

        std::shared_ptr<WYNParagraph> paragraph;  // atomic shared-pointer operations only
    };

    WYNTextBlock();
    ~WYNTextBlock() override;

    // Adds a run in the current style to the paragraph being built.
    void addText(const std::string& text);
    // Lays the paragraph being built out at the block's width and hands it to the painter.
    void publish();

    WYNTextStyle style{1, 0xffffffff, 0, 0xff111111, 0, 14.0f};
    const std::shared_ptr<WYNParagraph>& building() const noexcept { return mParagraph; }

private:
    std::shared_ptr<WYNParagraph> mParagraph;
    std::shared_ptr<Painter> mPainter;
};
