// The built plug-in's editor through real hosting on a private X server: qzv_host loads the VST3
// or LV2 bundle, opens the editor in a window while audio runs, and saves what the X server
// shows; the Standalone opens the same editor. One Xvfb serves the whole program.

#include "app/tests/EditorPictures.h"
#include "app/tests/HostRunner.h"
#include "ui/tests/DrawingTestSupport.h"
#include "ui/tests/harness/XvfbDisplay.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace
{

using namespace host_test;

class XServer : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Wide enough for the editor at 200 % with its advanced pane open (1804 x 720).
        display = std::make_unique<XvfbDisplay>("2048x1024x24");
        ASSERT_TRUE(display->isRunning()) << "Xvfb did not start";
    }
    void TearDown() override { display.reset(); }
    std::unique_ptr<XvfbDisplay> display;
};
[[maybe_unused]] auto* const gServer = ::testing::AddGlobalTestEnvironment(new XServer);

// The "editor WIDTHxHEIGHT FILE" lines qzv_host prints, in order.
std::vector<std::pair<int, int>> shotSizes(const std::string& output)
{
    std::vector<std::pair<int, int>> sizes;
    static const std::regex line(R"(editor (\d+)x(\d+) )");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        sizes.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return sizes;
}

// The plug-in builds without its editor while the editor is being assembled: qzv_host then says
// so, and the tests that need one are skipped, not passed.
bool pluginHasNoEditor(const HostRun& run)
{
    return run.exitCode == 4 && run.output.find("the plug-in has no editor") != std::string::npos;
}

std::string outputPath(const std::string& name)
{
    return std::string(QZV_HOST_EDITOR_PNG_DIR) + "/" + name;
}

struct Format
{
    const char* bundle;
    const char* name;
    const char* idPrefix;  // the format's parameter ids: "18" in the VST3, "p18" in the LV2
};
const Format vst3 = {QZV_VST3_BUNDLE, "vst3", ""};
const Format lv2 = {QZV_LV2_BUNDLE, "lv2", "p"};

struct Opening
{
    Format format;
    int scale;
    bool paneOpen;
};

// The LV2 editor is embedded in the host's window twice over (XEmbed); the VST3 one directly.
TEST(HostEditor, BothFormatsOpenTheEditorAtItsSizeWithBackgroundValuesAndMeters)
{
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    const Opening openings[] = {
        {vst3, 100, true}, {vst3, 200, false}, {vst3, 100, false}, {vst3, 200, true},
        {lv2, 100, true},  {lv2, 200, false},  {lv2, 100, false},  {lv2, 200, true},
    };
    for (const Opening& o : openings)
    {
        SCOPED_TRACE(std::string(o.format.name) + " " + std::to_string(o.scale) + (o.paneOpen ? " open" : " closed"));
        Scratch scratch;
        writePreferences(scratch, o.scale, o.paneOpen);
        const std::string png = outputPath(std::string("host_editor_") + o.format.name + "_" + std::to_string(o.scale) +
                                           (o.paneOpen ? "_open" : "_closed") + ".png");
        const auto run = runHost(scratch, {o.format.bundle, "--editor-screenshot", png, "--editor-frames", "60"});
        if (pluginHasNoEditor(run))
            GTEST_SKIP() << "the plug-in has no editor";
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const int width = (o.paneOpen ? 902 : 562) * o.scale / 100;
        const int height = 360 * o.scale / 100;
        const auto sizes = shotSizes(run.output);
        ASSERT_EQ(sizes.size(), 1u) << run.output;
        EXPECT_EQ(sizes[0], std::make_pair(width, height));
        const Picture picture = readPng(png);
        ASSERT_EQ(picture.width, width);
        ASSERT_EQ(picture.height, height);
        // Probes in the 902 x 360 design space, scaled. Background: a panel's face and the
        // footer, each in its own flat colour.
        const int s = o.scale / 100;
        EXPECT_EQ(picture.count(300 * s, 240 * s, 1, 1, 0xfbfafc, 3), 1);
        EXPECT_EQ(picture.count(100 * s, 330 * s, 1, 1, 0xe2dfe7, 3), 1);
        // Between the spring's track and the feedback's scale numbers the master card is bare.
        EXPECT_EQ(picture.count(387 * s, 100 * s, 20 * s, 40 * s, 0xfbfafc, 3), 800 * s * s);
        // A control's value text: the tempo's "120.0" is ink on its field.
        EXPECT_GT(70 * s * 20 * s - picture.count(70 * s, 282 * s, 70 * s, 20 * s, 0xf3eff5, 24), 60 * s * s);
        // The delay lines' live picture in the footer, fed from the audio thread.
        EXPECT_GT(235 * s * 12 * s - picture.count(205 * s, 343 * s, 235 * s, 12 * s, 0xe2dfe7, 12), 150 * s);
        // The far corner is the editor's too: nothing of the host's black fill shows through.
        EXPECT_EQ(picture.count(width - 4, height - 4, 4, 4, 0x000000, 8), 0);
    }
}

// The rectangles the English group labels of both layouts occupy, in the 902 x 360 design space,
// from the drawing the plug-in embeds: where every language sets its own.
std::vector<std::array<int, 4>> groupLabelBoxes()
{
    std::ifstream in(QZV_DRAWING_DOCUMENT, std::ios::binary);
    std::string gz;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        gz.append(chunk, std::size_t(in.gcount()));
    const nlohmann::json document = nlohmann::json::parse(drawing_test::gunzip(gz), nullptr, false);
    std::vector<std::array<int, 4>> boxes;
    for (const char* key : {"clump-labels", "clump-labels-adv"})
    {
        if (!document.is_object() || !document.contains(key) || !document[key].contains("en"))
            continue;
        for (const auto& element : document[key]["en"])
            if (element.contains("bounds") && element["bounds"].size() == 4)
            {
                const auto& b = element["bounds"];
                boxes.push_back({int(std::floor(b[0].get<double>())), int(std::floor(b[1].get<double>())),
                                 int(std::ceil(b[2].get<double>())) + 1, int(std::ceil(b[3].get<double>())) + 1});
            }
    }
    return boxes;
}

// Every language the menu offers, light theme, pane open: each draws its own group labels where
// English draws its (the translations file as the tests give it; where the plug-in finds it by
// itself is tested apart), and without the file a further language shows English, never nothing.
TEST(HostEditor, EveryLanguageShowsItsLabels)
{
    struct Language
    {
        const char* name;
        const char* code;
    };
    const Language languages[] = {{"English", "en"},           {"Korean", "ko"},
                                  {"Japanese", "ja"},          {"Portuguese", "pt"},
                                  {"French", "fr"},            {"Italian", "it"},
                                  {"Spanish", "es"},           {"ChineseSimplified", "zh-Hans"},
                                  {"ChineseTraditional", "zh-Hant"}};
    const auto boxes = groupLabelBoxes();
    ASSERT_GE(boxes.size(), 3u);
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    const auto shoot = [](const std::string& language, const std::string& file, const std::string& environment) {
        Scratch scratch;
        writePreferences(scratch, 100, true);
        writeSharedPreferences(scratch, "\"DarkMode\":0,\"Language\":\"" + language + "\"");
        const std::string png = outputPath(file);
        const auto run = runHost(scratch, {QZV_VST3_BUNDLE, "--editor-screenshot", png, "--editor-frames", "60"},
                                 environment);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return readPng(png);
    };
    // The pixels of every label box; each box must hold ink (the page or card behind is flat).
    const auto labelPixels = [&boxes](const Picture& picture) {
        std::vector<std::uint32_t> pixels;
        for (const auto& [x, y, w, h] : boxes)
        {
            EXPECT_GT(picture.colours(x, y, w, h), 4u) << "no label at " << x << "," << y;
            for (int yy = y; yy < y + h; ++yy)
                for (int xx = x; xx < x + w; ++xx)
                    pixels.push_back(picture.at(xx, yy));
        }
        return pixels;
    };
    const std::string withFile = std::string("QZV_TRANSLATIONS_FILE=") + quote(QZV_TRANSLATIONS_SOURCE);
    std::vector<std::vector<std::uint32_t>> seen;
    for (const Language& language : languages)
    {
        SCOPED_TRACE(language.name);
        const Picture picture =
            shoot(language.name, std::string("host_editor_language_") + language.code + ".png", withFile);
        ASSERT_EQ(picture.width, 902);
        ASSERT_EQ(picture.height, 360);
        auto pixels = labelPixels(picture);
        // The language's own words: no two languages draw their group labels alike.
        for (std::size_t k = 0; k < seen.size(); ++k)
            EXPECT_TRUE(pixels != seen[k]) << "the same labels as " << languages[k].name;
        seen.push_back(std::move(pixels));
    }
    // Without the file, Korean draws the English labels.
    const Picture fallback = shoot("Korean", "host_editor_language_ko_without_file.png",
                                   "QZV_TRANSLATIONS_FILE=/nonexistent/0052_i18n.gz");
    ASSERT_EQ(fallback.width, 902);
    EXPECT_TRUE(labelPixels(fallback) == seen[0]) << "Korean without its file draws other labels than English";
}

struct Theme
{
    const char* name;
    int darkMode;
    std::uint32_t card;   // the face of a card
    std::uint32_t track;  // a slider's track on it
};
const Theme themes[] = {{"light", 0, 0xfbfafc, 0xddd8e3}, {"dark", 1, 0x26252d, 0x3e3b47}};

int distanceFromCard(std::uint32_t pixel, const Theme& theme)
{
    int distance = 0;
    for (int shift : {0, 8, 16})
        distance = std::max(distance, std::abs(int((pixel >> shift) & 0xff) - int((theme.card >> shift) & 0xff)));
    return distance;
}

// Between the card's face and the track's colour in every channel (a dimmed control draws its
// track at part opacity), and clearly not the bare card.
bool looksLikeTrack(std::uint32_t pixel, const Theme& theme)
{
    bool between = true;
    for (int shift : {0, 8, 16})
    {
        const int p = int((pixel >> shift) & 0xff), c = int((theme.card >> shift) & 0xff),
                  t = int((theme.track >> shift) & 0xff);
        between = between && p >= std::min(c, t) - 4 && p <= std::max(c, t) + 4;
    }
    return between && distanceFromCard(pixel, theme) >= 6;
}

// Every slider's track along its track rectangle, at both sizes, in both themes, with the pane
// open and closed: probed where neither its thumb nor a scale tick sits. The pictures are kept for
// people to look at.
TEST(HostEditor, EverySlidersTrackIsDrawnAlongItsTrackRectangle)
{
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    for (const int scale : {100, 200})
        for (const Theme& theme : themes)
            for (const bool paneOpen : {false, true})
            {
                const std::string name = std::string("host_editor_face_") + std::to_string(scale) + "_" + theme.name +
                                         (paneOpen ? "_open" : "_closed");
                SCOPED_TRACE(name);
                Scratch scratch;
                writePreferences(scratch, scale, paneOpen);
                writeSharedPreferences(scratch, "\"DarkMode\":" + std::to_string(theme.darkMode));
                const std::string png = outputPath(name + ".png");
                const auto run = runHost(scratch, {vst3.bundle, "--editor-screenshot", png, "--editor-frames", "60"});
                if (pluginHasNoEditor(run))
                    GTEST_SKIP() << "the plug-in has no editor";
                ASSERT_EQ(run.exitCode, 0) << run.output;
                const Picture picture = readPng(png);
                ASSERT_EQ(picture.width, (paneOpen ? 902 : 562) * scale / 100);
                const float s = float(scale) / 100.0f;
                int sliders = 0;
                for (unsigned i = 0; i < parameterCount; ++i)
                {
                    const WYParameterSpec& spec = parameterSpecs.at(i);
                    if (spec.mControlKind != WYControlSlider || (i == 13))  // 13 hides behind 12 by default
                        continue;
                    const WYRectangle& b = spec.mBounds;
                    if ((b.mX + b.mWidth) * s > float(picture.width))
                        continue;  // in the closed pane
                    ++sliders;
                    const WYRectangle& v = spec.mValueArea;
                    const bool horizontal = spec.mIsHorizontal;
                    const float start = horizontal ? b.mX + v.mX : b.mY + v.mY;
                    const float length = horizontal ? v.mWidth : v.mHeight;
                    const float across = horizontal ? b.mY + v.mY + v.mHeight / 2.0f : b.mX + v.mX + v.mWidth / 2.0f;
                    const float value = plainToNormalised(int32_t(i), spec.mDefaultValue);
                    const float thumb = start + (horizontal ? value : 1.0f - value) * length;
                    int probed = 0, drawn = 0;
                    for (float along = start + 1.0f; along < start + length - 1.0f; along += 3.0f)
                    {
                        if (std::abs(along - thumb) < 18.0f)
                            continue;
                        bool onTick = false;
                        for (const auto& mark : spec.mScaleMarks)
                            onTick = onTick || std::abs(along - (horizontal ? b.mX : b.mY) - (mark.mStart + mark.mEnd) / 2.0f) < 2.0f;
                        if (onTick)
                            continue;
                        const int x = int(std::floor((horizontal ? along : across) * s));
                        const int y = int(std::floor((horizontal ? across : along) * s));
                        ++probed;
                        // The output gains carry the level meter in their track, from below: a
                        // dimmed track lets it show through.
                        const bool meter = (i == 37 || i == 38) && distanceFromCard(picture.at(x, y), theme) >= 6;
                        drawn += looksLikeTrack(picture.at(x, y), theme) || meter ? 1 : 0;
                    }
                    EXPECT_GT(probed, 5) << spec.mName;
                    EXPECT_EQ(drawn, probed) << spec.mName << ": the track is missing at " << (probed - drawn)
                                             << " of " << probed << " places";
                }
                EXPECT_EQ(sliders, paneOpen ? 17 : 10);
            }
}

// A picture taken after the value moved must show it: a host window that only kept the pixels of
// an earlier frame (an embedded window clipped away) fails here even when its first picture
// looked right.
TEST(HostEditor, AutomationFromTheHostShowsOnItsControl)
{
    for (const Format& format : {vst3, lv2})
    {
        SCOPED_TRACE(format.name);
        Scratch scratch;
        writePreferences(scratch, 100, true);
        const std::string before = outputPath(std::string("host_editor_automation_") + format.name + "_before.png");
        const std::string after = outputPath(std::string("host_editor_automation_") + format.name + "_after.png");
        // "A: Time" from its lowest to its highest value; then the screenshot after a while (the
        // two-tick bound itself is checked in-process by the editor window tests: here the value
        // goes through the format's queue, the audio thread, the tick and a software frame).
        const std::string time = std::string(format.idPrefix) + "2";
        const auto run = runHost(scratch, {format.bundle, "--set", time + "=0", "--editor-screenshot", before,
                                           "--editor-step", "set:" + time + "=1", "--editor-step", "wait:800",
                                           "--editor-step", "shot:" + after});
        if (pluginHasNoEditor(run))
            GTEST_SKIP() << "the plug-in has no editor";
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const Picture a = readPng(before), b = readPng(after);
        ASSERT_EQ(a.width, b.width);
        ASSERT_GT(a.width, 0);
        int differing = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i)
            differing += a.pixels[i] != b.pixels[i] ? 1 : 0;
        EXPECT_GT(differing, 50);
    }
}

// A rectangle in window pixels.
struct Box
{
    int x, y, w, h;
};

// How many pixels of the box differ between two pictures (same size), each box taken at its own
// place: a at `first`, b at `second` (both the size of `first`).
int differingPixels(const Picture& a, const Box& first, const Picture& b, const Box& second, int tolerance)
{
    int n = 0;
    for (int y = 0; y < first.h; ++y)
        for (int x = 0; x < first.w; ++x)
        {
            const std::uint32_t p = a.at(first.x + x, first.y + y);
            const std::uint32_t q = b.at(second.x + x, second.y + y);
            bool near = true;
            for (int shift : {0, 8, 16})
                near = near && std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) <= tolerance;
            n += near ? 0 : 1;
        }
    return n;
}

// On the software renderer these tests run on, the window keeps its last frame and each frame
// draws only where something changed, straight into it. After changes drawn that way the window
// shows what the editor opened afresh draws whole, and what the editor's own framebuffer (the way
// of drivers that do not keep their frame) shows.
TEST(HostEditor, FramesDrawnOnlyWhereTheyChangedLeaveTheWholePicture)
{
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    const auto picturesAfterChanges = [](const char* name, const std::string& environment) {
        Scratch scratch;
        writePreferences(scratch, 200, true);
        const std::string base = outputPath(std::string("host_editor_partial_") + name);
        const std::string first = base + "_first.png", changed = base + "_changed.png", reopened = base + "_reopened.png";
        // "A: Time" and the spring's amount, a while apart: each change a frame of its own.
        const auto run = runHost(scratch,
                                 {QZV_VST3_BUNDLE, "--editor-input", "silence", "--editor-screenshot", first,
                                  "--editor-step", "set:2=0.8", "--editor-step", "wait:400", "--editor-step",
                                  "set:15=0.3", "--editor-step", "wait:400", "--editor-step", "set:2=0.1",
                                  "--editor-step", "wait:2500", "--editor-step", "shot:" + changed, "--editor-step",
                                  "close", "--editor-step", "open", "--editor-step", "wait:2500", "--editor-step",
                                  "shot:" + reopened},
                                 environment);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return std::array<Picture, 3>{readPng(first), readPng(changed), readPng(reopened)};
    };
    // Pixels further apart than the tolerance in some channel, over the whole of two pictures of
    // one size.
    const auto differing = [](const Picture& a, const Picture& b, int tolerance) {
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        if (a.width != b.width || a.height != b.height)
            return -1;
        return differingPixels(a, {0, 0, a.width, a.height}, b, {0, 0, b.width, b.height}, tolerance);
    };
    // A slider's thumb moved by the host rests a fraction of a pixel away from where a fresh
    // editor draws it, a few steps on its edge's pixels, and not the same fraction every run; a
    // change left undrawn (a thumb or a value where it was) is far more than that.
    constexpr int kRounding = 24;
    const auto kept = picturesAfterChanges("kept", "");
    ASSERT_EQ(kept[0].width, 1804);
    EXPECT_GT(differing(kept[0], kept[1], kRounding), 50) << "the changes did not show";
    EXPECT_EQ(differing(kept[1], kept[2], kRounding), 0);
    const auto own = picturesAfterChanges("own", "QZV_EDITOR_OWN_FRAMEBUFFER=1");
    EXPECT_EQ(differing(kept[1], own[1], kRounding), 0);
    EXPECT_EQ(differing(kept[2], own[2], kRounding), 0);
}

TEST(HostEditor, BelowOpenGL32TheEditorStillShowsItsBackgroundAndLabels)
{
    Scratch scratch;
    writePreferences(scratch, 100, true);
    const std::string png = outputPath("host_editor_gl30.png");
    const auto run = runHost(scratch, {QZV_VST3_BUNDLE, "--editor-screenshot", png, "--editor-frames", "60"},
                             "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=130");
    if (pluginHasNoEditor(run))
        GTEST_SKIP() << "the plug-in has no editor";
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Picture picture = readPng(png);
    ASSERT_EQ(picture.width, 902);
    ASSERT_EQ(picture.height, 360);
    // Not blank: JUCE painted the layouts (background with labels) itself.
    EXPECT_LT(picture.count(0, 0, 902, 360, 0x000000, 0), 902 * 360 / 4);
    EXPECT_GT(picture.colours(0, 0, 300, 300), 20u);
}

// A starved machine: the first frame is held back (tests/frame_hold) past the 15 s the editor
// waits for a context to begin one, then let go. The controls are drawn as soon as it can: the
// picture matches an editor that was never held, and not the layouts alone that JUCE paints when
// OpenGL is given up (below OpenGL 3.2), which is what the window kept for good before.
TEST(HostEditor, AFirstFrameHeldPastTheWaitShowsTheControlsOnceLetGo)
{
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    const auto picture = [](const char* name, const std::string& environment, int waitMs) {
        Scratch scratch;
        writePreferences(scratch, 100, false);
        const std::string png = outputPath(std::string("host_editor_first_frame_") + name + ".png");
        const auto run = runHost(scratch,
                                 {QZV_VST3_BUNDLE, "--editor-input", "silence", "--editor-step",
                                  "wait:" + std::to_string(waitMs), "--editor-step", "shot:" + png},
                                 environment);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return readPng(png);
    };
    const Picture held = picture("held",
                                 "LD_PRELOAD=" + quote(QZV_FRAME_HOLD) +
                                     " QZV_HOLD_FIRST_FRAME_MS=17000 ASAN_OPTIONS=verify_asan_link_order=0",
                                 23000);
    const Picture normal = picture("normal", "", 3000);
    const Picture layoutsOnly = picture("layouts_only", "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=130", 3000);
    ASSERT_EQ(held.width, 562);
    ASSERT_EQ(held.height, 360);
    ASSERT_EQ(normal.width, held.width);
    ASSERT_EQ(layoutsOnly.width, held.width);
    const Box whole{0, 0, held.width, held.height};
    // The two drawings differ over the controls; the held one is the full one, pixel for pixel
    // within a rounding step of a control's edge.
    EXPECT_GT(differingPixels(layoutsOnly, whole, normal, whole, 24), 5000) << "the reference pictures do not differ";
    EXPECT_LT(differingPixels(held, whole, normal, whole, 24), 100);
    EXPECT_GT(differingPixels(held, whole, layoutsOnly, whole, 24), 5000);
}

// A starved machine closing the editor while a frame is being drawn: every draw call takes 300 ms
// for the first 8 s (tests/frame_hold), so the first frame, some 75 draw calls, is still being
// drawn 3 s in, and JUCE's detach waits for the frame it is in (for the rest of the 8 s, and
// with no end to the slowness some 20 s). Closed then, the frame ends at its next step: the
// window goes within a fraction of a second, the process ends normally, and an editor opened
// again once the machine has recovered draws everything, as one never held does.
TEST(HostEditor, ClosingWhileAFrameIsHeldInTheMiddleOfDrawingEndsPromptly)
{
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    Scratch scratch;
    writePreferences(scratch, 100, false);
    const std::string png = outputPath("host_editor_after_held_close.png");
    const auto run = runHost(scratch,
                             {QZV_VST3_BUNDLE, "--editor-input", "silence", "--editor-step", "wait:3000", "--editor-step",
                              "close", "--editor-step", "wait:6000", "--editor-step", "open", "--editor-step",
                              "wait:3000", "--editor-step", "shot:" + png},
                             "LD_PRELOAD=" + quote(QZV_FRAME_HOLD) +
                                 " QZV_SLOW_DRAW_MS=300 QZV_SLOW_DRAW_FOR_MS=8000 ASAN_OPTIONS=verify_asan_link_order=0");
    if (pluginHasNoEditor(run))
        GTEST_SKIP() << "the plug-in has no editor";
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.output, m, std::regex(R"(editor closed in (\d+) ms)"))) << run.output;
    EXPECT_LT(std::stol(m[1]), 2000) << run.output;
    // The first frame was under way: the draw calls seen ran at 300 ms each through most of the 3 s.
    ASSERT_TRUE(std::regex_search(run.output, m, std::regex(R"(frame hold: (\d+) draw calls)"))) << run.output;
    EXPECT_GE(std::stol(m[1]), 5) << run.output;

    Scratch normalScratch;
    writePreferences(normalScratch, 100, false);
    const std::string normalPng = outputPath("host_editor_after_held_close_normal.png");
    const auto normalRun = runHost(normalScratch, {QZV_VST3_BUNDLE, "--editor-input", "silence", "--editor-step",
                                                   "wait:3000", "--editor-step", "shot:" + normalPng});
    ASSERT_EQ(normalRun.exitCode, 0) << normalRun.output;
    const Picture reopened = readPng(png);
    const Picture normal = readPng(normalPng);
    ASSERT_EQ(reopened.width, 562);
    ASSERT_EQ(reopened.height, 360);
    ASSERT_EQ(normal.width, reopened.width);
    const Box whole{0, 0, reopened.width, reopened.height};
    EXPECT_LT(differingPixels(reopened, whole, normal, whole, 24), 100);
}

// Fifty times, under the sanitizers, is the editor window tests' and the real-time program's job;
// here ten, through the host.
TEST(HostEditor, OpeningAndClosingTenTimesWhileAudioRuns)
{
    Scratch scratch;
    writePreferences(scratch, 100, false);
    const std::string png = outputPath("host_editor_after_cycles.png");
    const auto run = runHost(scratch, {QZV_VST3_BUNDLE, "--editor-frames", "5", "--editor-step", "cycle:10",
                                       "--editor-step", "wait:300", "--editor-step", "shot:" + png});
    if (pluginHasNoEditor(run))
        GTEST_SKIP() << "the plug-in has no editor";
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto sizes = shotSizes(run.output);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], std::make_pair(562, 360));
    // The audio thread kept going throughout.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.output, m, std::regex(R"(editor audio blocks (\d+))"))) << run.output;
    EXPECT_GT(std::stol(m[1]), 50);
}

// The value rectangle of a parameter's control in window pixels at 100 %.
Box valueBox(const WYParameterSpec& spec)
{
    return {int(spec.mBounds.mX + spec.mValueArea.mX), int(spec.mBounds.mY + spec.mValueArea.mY),
            int(spec.mValueArea.mWidth), int(spec.mValueArea.mHeight)};
}

// Every switch (the on/off ones, the momentary buttons and the twenty note switches) off and
// then on, in both themes, through the built VST3 at 100 % with the pane open: each shows its
// state, and each note switch looks unlike its neighbours in both states. The power switch
// stays on in the "off" picture (off, it dims everything else) and has a picture of its own.
// The "on" pictures are the ones with every note switch on.
TEST(HostEditor, EverySwitchShowsItsStateAndEveryNoteSwitchItsNote)
{
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    std::vector<const WYParameterSpec*> switches;
    for (const auto& spec : parameterSpecs)
        if (spec.mControlKind == WYControlIndexed1)
            switches.push_back(&spec);
    ASSERT_GE(switches.size(), 30u);
    const WYParameterSpec& power = parameterSpecs[0];
    ASSERT_STREQ(power.mName, "Master On/Off");
    for (const int theme : {0, 1})
    {
        const std::string name = theme == 1 ? "dark" : "light";
        SCOPED_TRACE(name);
        // 0: every switch off but the power; 1: every switch on; 2: every switch on but the power.
        Picture pictures[3];
        const char* tags[3] = {"_off.png", "_on.png", "_power_off.png"};
        for (const int shot : {0, 1, 2})
        {
            Scratch scratch;
            writePreferences(scratch, 100, true);
            writeSharedPreferences(scratch, "\"DarkMode\":" + std::to_string(theme));
            std::vector<std::string> args{QZV_VST3_BUNDLE};
            for (const auto* spec : switches)
            {
                const bool on = spec == &power ? shot != 2 : shot != 0;
                args.push_back("--set");
                args.push_back(std::to_string(spec->mIndex) + (on ? "=1" : "=0"));
            }
            const std::string png = outputPath("host_editor_switches_" + name + tags[shot]);
            args.insert(args.end(), {"--editor-screenshot", png, "--editor-frames", "60"});
            const auto run = runHost(scratch, args);
            if (pluginHasNoEditor(run))
                GTEST_SKIP() << "the plug-in has no editor";
            ASSERT_EQ(run.exitCode, 0) << run.output;
            pictures[shot] = readPng(png);
            ASSERT_EQ(pictures[shot].width, 902);
            ASSERT_EQ(pictures[shot].height, 360);
        }
        for (const auto* spec : switches)
        {
            const Box box = valueBox(*spec);
            const Picture& off = pictures[spec == &power ? 2 : 0];
            // The power switch shows its state by its text alone; the others light a body.
            const int needed = spec->mStyle == 5 ? 40 : box.w * box.h / 6;
            EXPECT_GT(differingPixels(off, box, pictures[1], box, 40), needed) << spec->mName;
        }
        for (const int shot : {0, 1})
            for (const auto* spec : switches)
                for (const auto* neighbour : switches)
                {
                    const bool next = spec->mNoteKind != 0 && neighbour->mNoteKind != 0 &&
                                      spec->mNoteLine == neighbour->mNoteLine &&
                                      neighbour->mOrderPosition == spec->mOrderPosition + 1;
                    if (!next)
                        continue;
                    // The same size of box at each switch's own place.
                    Box a = valueBox(*spec);
                    Box b = valueBox(*neighbour);
                    a.w = b.w = std::min(a.w, b.w);
                    b.h = a.h;
                    EXPECT_GT(differingPixels(pictures[shot], a, pictures[shot], b, 24), 20)
                        << spec->mName << " and " << neighbour->mName << (shot == 1 ? " on" : " off");
                }
    }
}

// Pixels of a box (design pixels times s) that are not the panel's face colour.
int ink(const Picture& picture, const Box& b, int s, std::uint32_t face)
{
    return b.w * s * b.h * s - picture.count(b.x * s, b.y * s, b.w * s, b.h * s, face, 10);
}

// The visualisers (the delay readout, the timing lines and delay rings of both lines, and the
// footer's live picture) are in the first picture the window shows, at both sizes: as much of
// them as in a picture taken a second later, when they have long arrived.
TEST(HostEditor, TheFirstPictureAlreadyShowsTheVisualisers)
{
    struct Region
    {
        const char* what;
        Box box;
        std::uint32_t face;
    };
    // Design pixels: the readout's column, the two delay lines' pictures (over their time
    // sliders) and the footer's strip.
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    const Region regions[] = {{"readout", {2, 92, 60, 169}, 0xfbfafc},
                              {"line A timing and rings", {66, 24, 258, 72}, 0xfbfafc},
                              {"line B timing and rings", {66, 168, 258, 72}, 0xfbfafc},
                              {"footer picture", {205, 343, 235, 12}, 0xe2dfe7}};
    for (const int scale : {100, 200})
        for (const bool paneOpen : {false, true})
        {
            SCOPED_TRACE(std::to_string(scale) + (paneOpen ? " open" : " closed"));
            Scratch scratch;
            writePreferences(scratch, scale, paneOpen);
            const std::string tag = std::to_string(scale) + (paneOpen ? "_open" : "_closed");
            const std::string first = outputPath("host_editor_first_" + tag + ".png");
            const std::string later = outputPath("host_editor_later_" + tag + ".png");
            const auto run = runHost(scratch, {QZV_VST3_BUNDLE, "--editor-step", "first:" + first, "--editor-step",
                                               "wait:1000", "--editor-step", "shot:" + later});
            if (pluginHasNoEditor(run))
                GTEST_SKIP() << "the plug-in has no editor";
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const Picture a = readPng(first), b = readPng(later);
            const int s = scale / 100;
            ASSERT_EQ(a.height, 360 * s);
            ASSERT_EQ(b.height, 360 * s);
            for (const Region& r : regions)
            {
                const int settled = ink(b, r.box, s, r.face);
                EXPECT_GT(settled, 40 * s * s) << r.what << ": the later picture shows it";
                EXPECT_GE(ink(a, r.box, s, r.face) * 10, settled * 7) << r.what;
            }
        }
}

TEST(HostEditor, TheStandaloneOpensTheSameEditor)
{
    Scratch scratch;
    writePreferences(scratch, 100, false);
    const StandaloneRun standalone(QZV_STANDALONE, scratch);
    ASSERT_TRUE(standalone.started());
    const Picture picture = standalone.pictureWhen(showsPanel);
    ASSERT_GT(picture.width, 0) << "the Standalone showed no window";
    ASSERT_GE(picture.width, 562);
    ASSERT_GE(picture.height, 360);
    EXPECT_GT(picture.count(0, 0, picture.width, picture.height, 0xfbfafc, 3), 40000);
    EXPECT_GT(picture.count(0, 0, picture.width, picture.height, 0xe2dfe7, 3), 5000);
    EXPECT_TRUE(writePicture(picture, outputPath("host_editor_standalone.png")));
}

} // namespace
