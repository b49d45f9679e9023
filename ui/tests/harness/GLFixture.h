#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ui/tests/harness/GLTestWindow.h"

// A small window whose OpenGL context tests borrow: gl(f) runs f on the OpenGL thread with the
// context current.
class GLFixture : public ::testing::Test
{
public:
    // The pixels of the bound read framebuffer, 0xAARRGGBB, bottom row first (GL's order).
    static std::vector<std::uint32_t> readBound(int width, int height);

protected:
    void SetUp() override
    {
        mWindow = std::make_unique<GLTestWindow>(64, 64, GLTestWindow::Callbacks{});
        ASSERT_TRUE(mWindow->waitForContext()) << "no OpenGL context";
    }
    void TearDown() override { mWindow.reset(); }

    void gl(std::function<void()> f) { mWindow->runOnGL(std::move(f)); }

    std::unique_ptr<GLTestWindow> mWindow;
};
