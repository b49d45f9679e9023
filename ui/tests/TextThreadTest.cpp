// The render thread draws shaped lines and laid-out paragraphs while the message thread shapes
// and lays out new ones, handing each over whole by an atomic exchange of a shared pointer, as
// painters do. Run under ThreadSanitizer (scripts/test.sh) this checks the text layer shares
// nothing unguarded between the two.

#include "ui/text/WYNParagraph.h"
#include "ui/text/WYNTextLine.h"
#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace
{

struct Published
{
    WYNTextLine line;
    std::shared_ptr<WYNParagraph> paragraph;
};

TEST(TextThreads, renderThreadDrawsWhileTheMessageThreadShapes)
{
    const WYNTextStyle lineStyle(0, 0xff202020, 1, 0xff000000, 2, 18.0f);
    const WYNTextStyle paragraphStyle(2, 0xff202020, 0, 0xff000000, 0, 14.0f);

    const auto make = [&](int i) {
        auto p = std::make_shared<Published>();
        const std::string n = std::to_string(i);
        // Latin, Hebrew, Arabic and a fallback character: every path of the shaper.
        p->line.shape("Time " + n + " ms \xD7\xA9\xD7\x9C \xD9\x85\xD8\xB1 \xE2\x98\x83", lineStyle, {0.0f, 20.0f});
        p->paragraph = std::make_shared<WYNParagraph>();
        p->paragraph->addText("Feedback " + n + " % sends the delayed signal back into the lines", paragraphStyle);
        p->paragraph->layout(120.0f + float(i % 7));
        return p;
    };

    std::shared_ptr<const Published> published = make(0);
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};

    std::thread render([&] {
        auto surface = qzv::gfx::Surface::makeRaster(160, 120);
        while (!done.load())
        {
            const auto p = std::atomic_load(&published);
            auto& canvas = surface->canvas();
            canvas.clear(0xffffffff);
            p->line.draw(canvas, {0.0f, 0.0f}, {0.0f, 0.0f, 160.0f, 30.0f});
            p->paragraph->paint(canvas, 0.0f, 30.0f);
            surface->flush();
            frames.fetch_add(1);
        }
    });

    for (int i = 1; i < 40; ++i)
        std::atomic_store(&published, std::shared_ptr<const Published>(make(i)));
    while (frames.load() < 5)
        std::this_thread::yield();
    done.store(true);
    render.join();

    const auto last = std::atomic_load(&published);
    EXPECT_GT(last->line.getWidth(), 50.0f);
    EXPECT_GE(last->paragraph->getParagraph()->lineCount(), 2u);
}

} // namespace
