#pragma once
// What the real-window tests share: waiting on the message loop with a deadline, saving pictures
// beside the build and counting the pixels that differ from a colour.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/tests/harness/GLTestWindow.h"

namespace window_test
{
// Runs the message loop until pred holds or the time is up; the last answer of pred.
template <typename Pred>
bool waitFor(Pred pred, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until)
    {
        if (pred())
            return true;
        GLTestWindow::pump(20);
    }
    return pred();
}

inline std::string pngPath(const char* name)
{
    std::filesystem::create_directories(QZV_EDITOR_WINDOW_PNG_DIR);
    return std::string(QZV_EDITOR_WINDOW_PNG_DIR) + "/" + name;
}

inline void savePng(const juce::Image& image, const std::string& path)
{
    juce::File file(path);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk()) << path;
    juce::PNGImageFormat png;
    ASSERT_TRUE(png.writeImageToStream(image, out)) << path;
}

// Pixels of the area (clipped to the image) that differ clearly from the colour.
inline int countDiffering(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour c = image.getPixelAt(x, y);
            if (std::abs(c.getRed() - colour.getRed()) + std::abs(c.getGreen() - colour.getGreen())
                    + std::abs(c.getBlue() - colour.getBlue()) > 96)
                ++n;
        }
    return n;
}
}  // namespace window_test
