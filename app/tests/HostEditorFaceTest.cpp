// What a user reads on the built plug-in's editor, through qzv_host on the private X server the
// editor tests share: the filter's frequency whole on its knob, the plug-in menu on its column,
// the footer's icons and the delay-time readout standing out in both themes, the readout's times
// before any audio, and every switch's two states told apart in every language.

#include "app/tests/EditorPictures.h"
#include "app/tests/HostRunner.h"
#include "ui/tests/DrawingTestSupport.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace host_test;

std::string facePicture(const std::string& name)
{
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    return std::string(QZV_HOST_EDITOR_PNG_DIR) + "/host_face_" + name + ".png";
}

bool noEditor(const HostRun& run)
{
    return run.exitCode == 4 && run.output.find("the plug-in has no editor") != std::string::npos;
}

// WCAG 2 relative luminance and contrast of two colours (0xRRGGBB).
double luminance(std::uint32_t rgb)
{
    const auto channel = [&](int shift) {
        const double c = double((rgb >> shift) & 0xFFu) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(16) + 0.7152 * channel(8) + 0.0722 * channel(0);
}

double contrast(std::uint32_t a, std::uint32_t b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast of any pixel of a rectangle (window pixels) against `under`.
double strongest(const Picture& p, int x0, int y0, int w, int h, std::uint32_t under)
{
    double best = 1.0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            best = std::max(best, contrast(p.at(x, y), under));
    return best;
}

// One opening of the editor through the VST3: preferences, options before the screenshot,
// further editor steps; the pictures it saved, in order.
struct Opening
{
    int scale = 100;
    int theme = 0;
    std::string language = "English";
    std::vector<std::string> options;
    std::vector<std::string> steps;
};

std::vector<Picture> open(const Opening& o, const std::vector<std::string>& pictures, bool& skipped)
{
    Scratch scratch;
    writePreferences(scratch, o.scale, true);
    writeSharedPreferences(scratch, "\"DarkMode\":" + std::to_string(o.theme) + ",\"Language\":\"" + o.language + "\"");
    std::vector<std::string> args{QZV_VST3_BUNDLE};
    args.insert(args.end(), o.options.begin(), o.options.end());
    args.insert(args.end(), {"--editor-screenshot", pictures.at(0), "--editor-frames", "60"});
    for (const std::string& step : o.steps)
        args.insert(args.end(), {"--editor-step", step});
    const auto run = runHost(scratch, args);
    skipped = noEditor(run);
    std::vector<Picture> out;
    if (skipped)
        return out;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const std::string& png : pictures)
        out.push_back(readPng(png));
    return out;
}

// The knob's face of a number control in window pixels: its centre and radius.
struct Face
{
    double cx, cy, r;
};

Face knobFace(const WYParameterSpec& spec, int s)
{
    const WYRectangle& v = spec.mValueArea;
    const double x = double(v.mX), y = double(v.mY), w = double(v.mWidth), h = double(v.mHeight);
    return {(int(spec.mBounds.mX) + x + w / 2.0) * s, (int(spec.mBounds.mY) + y + h / 2.0) * s, w / 2.0 * s};
}

// The ink of the knob's readout (pixels that stand out from the knob's light face and fill)
// nearest the face's edge: how far inside the edge it stays, in window pixels. The level mark
// (a line across the whole face, and its dot) is left out: it is no text.
double readoutMarginToEdge(const Picture& p, const Face& f, double level, const WYParameterSpec& spec, int s,
                           std::uint32_t card, int& inkCount)
{
    const double markX = (int(spec.mBounds.mX) + double(spec.mValueArea.mX) + level * double(spec.mValueArea.mWidth)) * s;
    double margin = 1e9;
    inkCount = 0;
    for (int y = int(f.cy - f.r); y <= int(f.cy + f.r); ++y)
        for (int x = int(f.cx - f.r); x <= int(f.cx + f.r); ++x)
        {
            const double d = std::hypot(x + 0.5 - f.cx, y + 0.5 - f.cy);
            if (d > f.r || std::abs(x + 0.5 - markX) <= 2.0 * s ||
                std::hypot(x + 0.5 - markX, y + 0.5 - f.cy) <= 6.0 * s)
                continue;
            if (contrast(p.at(x, y), card) < 2.0)
                continue;
            ++inkCount;
            margin = std::min(margin, f.r - d);
        }
    return margin;
}

// Ink of a rectangle against its most common colour (its background): a mask, row by row.
std::vector<bool> inkMask(const Picture& p, int x0, int y0, int w, int h)
{
    std::map<std::uint32_t, int> counts;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            ++counts[p.at(x, y)];
    const auto background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    std::vector<bool> mask;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            mask.push_back(contrast(p.at(x, y), background) >= 1.8);
    return mask;
}

nlohmann::json readGzipJson(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::string gz;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        gz.append(chunk, std::size_t(in.gcount()));
    return nlohmann::json::parse(drawing_test::gunzip(gz), nullptr, false);
}

// The boxes (window pixels at 100 %) of a control's labels in a language and in English: a label
// that stands inside a value area is no part of the value.
std::vector<std::array<int, 4>> labelBoxes(const WYParameterSpec& spec, const std::string& code)
{
    static const nlohmann::json english = readGzipJson(QZV_DRAWING_DOCUMENT);
    static const nlohmann::json translated = readGzipJson(QZV_TRANSLATIONS_SOURCE);
    std::vector<std::array<int, 4>> boxes;
    const std::string index = std::to_string(spec.mIndex);
    for (const auto* document : {&english, &translated})
        for (const std::string& c : {code, std::string("en")})
        {
            if (!document->is_object() || !document->contains("param-labels") || !(*document)["param-labels"].contains(index) ||
                !(*document)["param-labels"][index].contains(c))
                continue;
            for (const auto& element : (*document)["param-labels"][index][c])
                if (element.contains("bounds") && element["bounds"].size() == 4)
                {
                    const auto& b = element["bounds"];
                    const int x = int(spec.mBounds.mX) + int(std::floor(b[0].get<double>())) - 1;
                    const int y = int(spec.mBounds.mY) + int(std::floor(b[1].get<double>())) - 1;
                    boxes.push_back({x, y, int(std::ceil(b[2].get<double>())) + 3, int(std::ceil(b[3].get<double>())) + 3});
                }
        }
    return boxes;
}

// The ink of a switch's value area, its labels left out.
std::vector<bool> valueInk(const Picture& p, const WYParameterSpec& spec, const std::string& code)
{
    const WYRectangle& v = spec.mValueArea;
    const int x0 = int(spec.mBounds.mX + v.mX), y0 = int(spec.mBounds.mY + v.mY), w = int(v.mWidth), h = int(v.mHeight);
    std::vector<bool> mask = inkMask(p, x0, y0, w, h);
    for (const auto& b : labelBoxes(spec, code))
        for (int y = std::max(y0, b[1]); y < std::min(y0 + h, b[1] + b[3]); ++y)
            for (int x = std::max(x0, b[0]); x < std::min(x0 + w, b[0] + b[2]); ++x)
                mask[std::size_t((y - y0) * w + (x - x0))] = false;
    return mask;
}

// A mask grown by a pixel each way (3 x 3): how the ink reads where strokes a pixel apart run
// together, as they do at a glance.
std::vector<bool> grown(const std::vector<bool>& mask, int w)
{
    const int h = int(mask.size()) / w;
    std::vector<bool> out(mask.size(), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h && mask[std::size_t((y + dy) * w + x + dx)])
                        out[std::size_t(y * w + x)] = true;
    return out;
}

// How unlike two masks are: the share of the ink of either that the other lacks.
double unlikeness(const std::vector<bool>& a, const std::vector<bool>& b)
{
    std::size_t either = 0, one = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        either += a[i] || b[i] ? 1 : 0;
        one += a[i] != b[i] ? 1 : 0;
    }
    return either == 0 ? 0.0 : double(one) / double(either);
}

}  // namespace

// At 100 % and 200 %, light and dark, with the filter at 1.26 kHz and then 18.7 kHz: the
// frequency's readout reads whole inside its knob (it showed ".26kH" and ".8.7kH"), the plug-in
// menu's three bars stand on the purple column, which reaches the window's foot (they hung half
// over the grey footer), the footer's icons reach 3:1 against the footer (white on light grey was
// 1.4:1) and the delay-time readout 4.5:1 against its card (3.7:1).
TEST(HostEditorFace, ReadoutsIconsAndThePluginMenuReadAtEverySizeAndTheme)
{
    const WYParameterSpec& freq = parameterSpecs.at(30);
    ASSERT_STREQ(freq.mName, "Filter Freq");
    const float high = plainToNormalised(30, 18700.0f);
    for (const int scale : {100, 200})
        for (const int theme : {0, 1})
        {
            const std::string tag = std::to_string(scale) + (theme == 1 ? "_dark" : "_light");
            SCOPED_TRACE(tag);
            const std::vector<std::string> pngs{facePicture("freq_1260_" + tag), facePicture("freq_18700_" + tag)};
            std::ostringstream set;
            set << "set:30=" << high;
            bool skipped = false;
            const auto pictures = open({scale, theme, "English", {"--value", "30=1260"},
                                        {set.str(), "settle:1500", "shot:" + pngs[1]}},
                                       pngs, skipped);
            if (skipped)
                GTEST_SKIP() << "the plug-in has no editor";
            ASSERT_EQ(pictures.size(), 2u);
            const int s = scale / 100;
            const int width = 902 * s, height = 360 * s;
            for (const Picture& p : pictures)
                ASSERT_TRUE(p.width == width && p.height == height) << p.width << " x " << p.height;
            const std::uint32_t card = theme == 1 ? 0x26252D : 0xFBFAFC;
            const std::uint32_t footer = theme == 1 ? 0x111015 : 0xD8D4DE;

            // The readout, whole: its ink keeps clear of the face's edge, where a clipped glyph is
            // cut (the cut ".26kH" reached 0.1 px from it; a glyph's soft edge alone spreads half
            // a pixel).
            const Face face = knobFace(freq, s);
            const double levels[2] = {double(plainToNormalised(30, 1260.0f)), double(high)};
            for (std::size_t k = 0; k < 2; ++k)
            {
                int inkCount = 0;
                const double margin = readoutMarginToEdge(pictures[k], face, levels[k], freq, s, card, inkCount);
                EXPECT_GT(inkCount, 40 * s * s) << "no readout on the knob in " << pngs[k];
                EXPECT_GE(margin, 0.5 * s) << "the readout runs to the knob's edge in " << pngs[k];
            }

            const Picture& p = pictures[0];
            // The side column reaches the foot of the window: no footer beside the menu button.
            const auto& menu = controlLayouts.at(2).mBounds;
            EXPECT_EQ(p.count(int(menu.mX) * s, 340 * s, int(menu.mWidth) * s, 20 * s, footer, 6), 0)
                << "footer colour under the plug-in menu";
            // Its bars stand on purple: the pixels round them are the column's, not grey.
            for (const int y : {342, 350, 358})
            {
                const std::uint32_t c = p.at(503 * s, y * s);
                const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
                EXPECT_TRUE(r > g + 10 && b > g + 10) << std::hex << c << " at the column's foot, y " << std::dec << y;
            }

            // The footer's six icons and the two zoom steps (both possible at 100 %).
            const std::uint32_t under = p.at(76 * s, 358 * s);
            EXPECT_LT(contrast(under, footer), 1.05) << std::hex << under;
            for (const int id : {12, 13, 14, 15, 16, 19, 17, 18})
            {
                if (scale == 200 && id == 17)
                    continue;  // no larger size: shown faded as an inactive step
                const auto& r = controlLayouts.at(id).mBounds;
                EXPECT_GE(strongest(p, int(r.mX) * s, int(r.mY) * s, int(r.mWidth) * s, int(r.mHeight) * s, footer), 3.0)
                    << "footer item " << id;
            }

            // The delay-time readouts ("450ms") at 4.5:1 on their card.
            const auto& readout = sketchSpecs.at(0).mBounds;
            for (const float top : {8.0f, readout.mHeight - 21.0f})
                EXPECT_GE(strongest(p, int(readout.mX + 4) * s, int(readout.mY + top) * s, int(readout.mWidth - 8) * s,
                                    13 * s, card),
                          4.5)
                    << "delay-time readout at " << top;
        }
}

// A host whose engine has not started never processes: the readout shows the times the
// parameters set (it showed "0ms"), the same picture as while audio plays.
TEST(HostEditorFace, TheDelayReadoutShowsTheSetTimesBeforeAnyAudio)
{
    const auto& readout = sketchSpecs.at(0).mBounds;
    Picture shown[2];
    for (const int playing : {0, 1})
    {
        const std::string png = facePicture(playing ? "readout_playing" : "readout_no_audio");
        Opening o;
        o.options = {"--value", "2=700", "--value", "7=300"};
        if (!playing)
            o.options.insert(o.options.end(), {"--editor-input", "none"});
        bool skipped = false;
        const auto pictures = open(o, {png}, skipped);
        if (skipped)
            GTEST_SKIP() << "the plug-in has no editor";
        ASSERT_EQ(pictures.size(), 1u);
        shown[playing] = pictures[0];
        ASSERT_EQ(shown[playing].width, 902);
    }
    for (const float top : {8.0f, readout.mHeight - 21.0f})
    {
        int differing = 0, inked = 0;
        for (int y = int(readout.mY + top); y < int(readout.mY + top) + 13; ++y)
            for (int x = int(readout.mX + 4); x < int(readout.mX + readout.mWidth - 4); ++x)
            {
                const std::uint32_t a = shown[0].at(x, y), b = shown[1].at(x, y);
                inked += contrast(b, 0xFBFAFC) > 2.0 ? 1 : 0;
                differing += contrast(a, b) > 1.3 ? 1 : 0;
            }
        EXPECT_GT(inked, 40) << "no readout while playing, at " << top;
        EXPECT_LE(differing, 4) << "the readout before audio is not the one audio shows, at " << top;
    }
}

// Each switch with an On and an Off, off and then on, in every language, at 100 %: the two
// states' words (or bodies) must look clearly unlike (開 and 關 were one 9 px blob on HQ, Link,
// Spring Dry ...), judged by the ink of the value area against its background. French, Spanish,
// Portuguese and Italian read the switch's On and Off as English does (they read Yes and No).
TEST(HostEditorFace, EverySwitchsTwoStatesLookUnlikeInEveryLanguage)
{
    // Every switch whose states are Off and On but the power (off, it dims the rest) and the
    // wobble's stereo switch, which names its states MONO and STEREO.
    std::vector<const WYParameterSpec*> switches;
    for (const auto& spec : parameterSpecs)
        if (spec.mValueTexts.size() == 2 && std::string(spec.mValueTexts[0]) == "Off" &&
            std::string(spec.mValueTexts[1]) == "On" && spec.mIndex != 0 && spec.mIndex != 27)
            switches.push_back(&spec);
    ASSERT_GE(switches.size(), 10u);
    // The ping-pong switch: Off, or the line it starts on ("A").
    switches.push_back(&parameterSpecs.at(4));
    const auto onValue = [](const WYParameterSpec* spec) { return spec->mIndex == 4 ? "=0.5" : "=1"; };
    const std::pair<const char*, const char*> languages[] = {
        {"English", "en"}, {"Korean", "ko"},  {"Japanese", "ja"}, {"Portuguese", "pt"},        {"French", "fr"},
        {"Italian", "it"}, {"Spanish", "es"}, {"ChineseSimplified", "zh-Hans"}, {"ChineseTraditional", "zh-Hant"}};
    std::map<std::string, std::vector<Picture>> byLanguage;
    // A switch another one dims looks faint: the spring's dry switch while the spring is off, line
    // B's switch while the lines are linked. So: every switch off (the spring's own off state),
    // then the spring on (every other off state), then every switch on but the link, then the
    // link on too (its own on state).
    constexpr int kSpring = 44, kLink = 32;
    const auto pictureOf = [&](const WYParameterSpec* spec, bool on) {
        return on ? (spec->mIndex == kLink ? 3 : 2) : (spec->mIndex == kSpring ? 0 : 1);
    };
    for (const auto& [language, code] : languages)
    {
        SCOPED_TRACE(language);
        Opening o;
        o.language = language;
        for (const auto* spec : switches)
            o.options.insert(o.options.end(), {"--set", std::to_string(spec->mIndex) + "=0"});
        std::vector<std::string> pngs;
        for (const char* state : {"all_off", "off", "on", "linked"})
            pngs.push_back(facePicture(std::string("switches_") + state + "_" + language));
        o.steps = {"set:" + std::to_string(kSpring) + "=1", "settle:1500", "shot:" + pngs[1]};
        for (const auto* spec : switches)
            if (spec->mIndex != kLink)
                o.steps.push_back("set:" + std::to_string(spec->mIndex) + onValue(spec));
        o.steps.insert(o.steps.end(), {"settle:1500", "shot:" + pngs[2], "set:" + std::to_string(kLink) + "=1",
                                       "settle:1500", "shot:" + pngs[3]});
        bool skipped = false;
        auto pictures = open(o, pngs, skipped);
        if (skipped)
            GTEST_SKIP() << "the plug-in has no editor";
        ASSERT_EQ(pictures.size(), 4u);
        for (const auto* spec : switches)
        {
            const auto off = valueInk(pictures[std::size_t(pictureOf(spec, false))], *spec, code);
            const auto on = valueInk(pictures[std::size_t(pictureOf(spec, true))], *spec, code);
            // Unlike even where strokes a pixel apart run together: 開 and 關 at 13 px differ
            // only in the fine strokes inside their shared 門 (2 % of their grown ink); オン and
            // オフ, 켬 and 끔, On and Off 15 % and more.
            const int w = int(spec->mValueArea.mWidth);
            EXPECT_GE(unlikeness(grown(off, w), grown(on, w)), 0.1) << spec->mName << ": off and on look alike";
        }
        byLanguage[language] = std::move(pictures);
    }
    // The Romance languages show each switch's states as English does, POWER included (on).
    std::vector<const WYParameterSpec*> compared = switches;
    compared.push_back(&parameterSpecs.at(0));
    for (const auto& [language, code] : languages)
    {
        const std::string l = language;
        if (l != "French" && l != "Spanish" && l != "Portuguese" && l != "Italian")
            continue;
        for (const auto* spec : compared)
            for (const bool on : {false, true})
            {
                if (spec->mIndex == 0 && !on)
                    continue;  // the power stays on in every picture
                const auto k = std::size_t(spec->mIndex == 0 ? 2 : pictureOf(spec, on));
                const double d = unlikeness(valueInk(byLanguage[language][k], *spec, code),
                                            valueInk(byLanguage["English"][k], *spec, "en"));
                EXPECT_LT(d, 0.05) << language << ": " << spec->mName << (on ? " on" : " off")
                                   << " does not read as the English switch";
            }
    }
}
