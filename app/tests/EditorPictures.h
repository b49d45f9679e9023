#pragma once

// Pictures of the plug-in's editor for the end-to-end tests: PNG files qzv_host saved, the X
// server's picture of the Standalone's window, and the preferences the editor opens with.

#include "app/tests/HostRunner.h"
#include "ui/tests/harness/ChildProcess.h"

#include <png.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace host_test
{

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB

    std::uint32_t at(int x, int y) const { return pixels.at(std::size_t(y) * std::size_t(width) + std::size_t(x)); }

    // How many pixels of the rectangle are within `tolerance` of the colour in every channel.
    int count(int x0, int y0, int w, int h, std::uint32_t colour, int tolerance) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
            {
                const std::uint32_t p = at(x, y);
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(int((p >> shift) & 0xff) - int((colour >> shift) & 0xff)) <= tolerance;
                n += near ? 1 : 0;
            }
        return n;
    }
    // Distinct colours in the rectangle: text and drawings have many, a flat fill one.
    std::size_t colours(int x0, int y0, int w, int h) const
    {
        std::vector<std::uint32_t> seen;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (std::find(seen.begin(), seen.end(), at(x, y)) == seen.end())
                    seen.push_back(at(x, y));
        return seen.size();
    }
};

inline Picture readPng(const std::string& path)
{
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return picture;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = (std::uint32_t(rgb[3 * i]) << 16) | (std::uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    return picture;
}

inline bool writePicture(const Picture& picture, const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb;
    for (const std::uint32_t p : picture.pixels)
        for (int shift : {16, 8, 0})
            rgb.push_back(std::uint8_t((p >> shift) & 0xff));
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// The user preferences the editor opens with: window size in percent and the advanced pane.
inline void writePreferences(const Scratch& scratch, int scalePercent, bool paneOpen)
{
    fs::create_directories(fs::path(scratch.dir()) / ".config");
    std::ofstream(scratch.path(".config/com.tovarine.0052.json"))
        << "{\"UIScale\":" << scalePercent << ",\"AlwaysOpenAdvPane\":" << (paneOpen ? 1 : 0) << "}";
}

// The preferences shared by the maker's products (language, theme ...): a JSON object's members.
inline void writeSharedPreferences(const Scratch& scratch, const std::string& members)
{
    fs::create_directories(fs::path(scratch.dir()) / ".config");
    std::ofstream(scratch.path(".config/com.tovarine.json")) << "{" << members << "}";
}

// The X windows of class name `name` below `root`, in tree order.
inline void findWindows(Display* display, ::Window root, const std::string& name, std::vector<::Window>& found)
{
    // By class: JUCE names its windows in _NET_WM_NAME, which XFetchName does not read.
    XClassHint hint{};
    if (XGetClassHint(display, root, &hint) != 0)
    {
        if (hint.res_name != nullptr && name == hint.res_name)
            found.push_back(root);
        if (hint.res_name != nullptr)
            XFree(hint.res_name);
        if (hint.res_class != nullptr)
            XFree(hint.res_class);
    }
    ::Window parent = 0, rootReturn = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0)
    {
        for (unsigned i = 0; i < count; ++i)
            findWindows(display, children[i], name, found);
        if (children != nullptr)
            XFree(children);
    }
}

// The editor's panel faces and footer, drawn by its frame, fill much of the window.
inline bool showsPanel(const Picture& picture)
{
    return picture.width > 0 && picture.count(0, 0, picture.width, picture.height, 0xfbfafc, 3) > 40000 &&
           picture.count(0, 0, picture.width, picture.height, 0xe2dfe7, 3) > 5000;
}

// The Standalone program run with HOME set to a scratch folder (and further variables), ended
// when this goes.
class StandaloneRun
{
public:
    StandaloneRun(const std::string& program, const Scratch& home,
                  const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        mPid = fork();
        if (mPid == 0)
        {
            setenv("HOME", home.dir().c_str(), 1);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~StandaloneRun()
    {
        if (mPid > 0)
            endChildProcess(mPid, "Standalone");
    }
    StandaloneRun(const StandaloneRun&) = delete;
    StandaloneRun& operator=(const StandaloneRun&) = delete;

    bool started() const { return mPid > 0; }

    // Pictures of the program's shown window until one satisfies `done` or `seconds` pass; the
    // last picture taken (empty when no window showed). The first frames can take seconds on a
    // loaded machine.
    Picture pictureWhen(const std::function<bool(const Picture&)>& done, int seconds = 40) const
    {
        Picture picture;
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return picture;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            // JUCE names hidden helper windows after the application too: the shown one counts.
            std::vector<::Window> named;
            findWindows(display, DefaultRootWindow(display), "KL52", named);
            ::Window window = 0;
            XWindowAttributes attributes{};
            for (const ::Window w : named)
                if (XGetWindowAttributes(display, w, &attributes) != 0 && attributes.map_state == IsViewable &&
                    attributes.width >= 562 && attributes.height >= 360)
                {
                    window = w;
                    break;
                }
            if (window == 0)
                continue;
            if (XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                                          unsigned(attributes.height), AllPlanes, ZPixmap))
            {
                picture.width = attributes.width;
                picture.height = attributes.height;
                picture.pixels.resize(std::size_t(picture.width * picture.height));
                for (int y = 0; y < picture.height; ++y)
                    for (int x = 0; x < picture.width; ++x)
                        picture.pixels[std::size_t(y * picture.width + x)] =
                            std::uint32_t(XGetPixel(image, x, y) & 0xffffff);
                XDestroyImage(image);
            }
            if (done(picture))
                break;
        }
        XCloseDisplay(display);
        return picture;
    }

private:
    pid_t mPid = -1;
};

} // namespace host_test
