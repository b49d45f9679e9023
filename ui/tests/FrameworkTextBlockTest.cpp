/*
 * Checks how text travels from a text block to its picture: addText() fills a paragraph under
 * construction, publish() hands it to the painter held by the scaffold, and the painter draws
 * nothing that has not been published. Painting is judged by counting inked pixels on a raster
 * surface, publishing by comparing paragraph pointers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/framework/WYNTextBlock.h"
#include "ui/tests/TestFonts.h"
#include "platform/gfx/Surface.h"

namespace
{
// The editor's font files point at Debian's fonts for this program, before any text is made.
[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

// Inked pixels of a surface (alpha above a quarter).
int inked(const qzv::gfx::Surface& s)
{
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            n += qzv::gfx::colorA(s.getPixel(x, y)) > 64 ? 1 : 0;
    return n;
}

int paintBlock(WYNTextBlock& block)
{
    auto surface = qzv::gfx::Surface::makeRaster(block.getWidth(), block.getHeight());
    // Goes through the scaffold's painter without a null check, relying on a painter being there
    // from construction, even before the first publish().
    block.getScaffold()->loadPainter()->paint(&surface->canvas());
    surface->flush();
    return inked(*surface);
}
}  // namespace

TEST(FrameworkTextBlock, DefaultStyleIsWhiteLeftAlignedFourteen)
{
    const WYNTextBlock block;
    EXPECT_EQ(block.style.mFontId, 1);
    EXPECT_EQ(block.style.mColour, 0xffffffffu);
    EXPECT_EQ(block.style.mAlignment, 0);
    EXPECT_EQ(block.style.mSize, 14.0f);
    EXPECT_NE(block.getScaffold()->loadPainter(), nullptr);
}

TEST(FrameworkTextBlock, PaintsOnlyAPublishedLaidOutParagraphWithText)
{
    WYNTextBlock block;
    block.setSize(160, 40);
    EXPECT_EQ(paintBlock(block), 0);  // nothing published

    block.publish();  // published, but empty
    EXPECT_EQ(paintBlock(block), 0);

    block.addText("Feedback 42 %");
    EXPECT_EQ(paintBlock(block), 0);  // added, not yet published
    // Cleared by hand, so that a true flag below comes from publish() and not from the earlier
    // calls.
    block.getScaffold()->dirty = false;
    block.publish();
    EXPECT_TRUE(block.getScaffold()->dirty.load());
    EXPECT_GT(paintBlock(block), 20);
}

TEST(FrameworkTextBlock, APublishedParagraphIsNeverChangedAfterwards)
{
    WYNTextBlock block;
    block.setSize(200, 40);
    block.addText("First");
    block.publish();
    auto* painter = dynamic_cast<WYNTextBlock::Painter*>(block.getScaffold()->loadPainter().get());
    ASSERT_NE(painter, nullptr);
    // Holding this shared pointer keeps the first paragraph alive, so no later paragraph can reuse
    // its address and the inequality checks below really mean different objects.
    const auto first = std::atomic_load(&painter->paragraph);
    ASSERT_TRUE(first);
    const float width = first->getLaidOutWidth();

    block.addText("Second, a longer text");
    EXPECT_NE(block.building(), first);  // the next text is a new paragraph
    EXPECT_TRUE(first->isLaidOut());
    EXPECT_EQ(first->getLaidOutWidth(), width);
    block.publish();
    EXPECT_NE(std::atomic_load(&painter->paragraph), first);
}
