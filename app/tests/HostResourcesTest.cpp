// A user's copy of each plug-in format, in a fresh home and with none of the QZV_* variables the
// other tests use: the editor must find the fonts and the translations the format carries. Each
// copy's picture, in Spanish with the advanced pane open, is compared with the build's own format
// given Debian's fonts and the translations file explicitly; outside the live pictures they must
// be the same. Without the fonts, or without the translations, the same comparison fails (checked
// here too, so the comparison has something to find).

#include "app/tests/EditorPictures.h"
#include "app/tests/HostRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace
{

using namespace host_test;

void clearQzvVariables()
{
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string_view(*entry).starts_with("QZV_"))
            names.emplace_back(*entry, std::string_view(*entry).find('='));
    for (const std::string& name : names)
        ::unsetenv(name.c_str());
}

// Spanish, light, 100 %, advanced pane open: the labels of both panes are drawn from the
// translations, the values and the preset name in the text fonts.
void writeSpanishPreferences(const Scratch& home)
{
    writePreferences(home, 100, true);
    std::ofstream(home.path(".config/com.tovarine.json")) << R"({"Language":"Spanish","DarkMode":0})";
}

// The variables that hand the build's own format the files explicitly: Debian's fonts under the
// product's names, and the translations file of the sources.
std::vector<std::pair<std::string, std::string>> explicitFiles(const Scratch& scratch)
{
    const fs::path fonts = fs::path(scratch.dir()) / "explicit-fonts";
    fs::create_directories(fonts);
    fs::create_symlink(QZV_TEXT_FONT, fonts / ".textv.1");
    fs::create_symlink(QZV_SECOND_FONT, fonts / ".text2v.1");
    return {{"QZV_ASSETS_DIR", fonts.string()}, {"QZV_TRANSLATIONS_FILE", QZV_TRANSLATIONS_SOURCE}};
}

std::string asWords(const std::vector<std::pair<std::string, std::string>>& variables)
{
    std::string words;
    for (const auto& [name, value] : variables)
        words += name + "=" + quote(value) + " ";
    return words;
}

// Pixels that changed between pictures of one run (the pulsing playheads, the panners' dots),
// widened so that a moving dot's other positions are covered too: left out of the comparisons.
struct LiveMask
{
    int width = 0;
    int height = 0;
    std::vector<bool> live;

    static LiveMask of(const std::vector<Picture>& shots)
    {
        LiveMask mask;
        mask.width = shots.front().width;
        mask.height = shots.front().height;
        mask.live.assign(std::size_t(mask.width * mask.height), false);
        constexpr int kMargin = 10;
        for (std::size_t s = 1; s < shots.size(); ++s)
            for (int y = 0; y < mask.height; ++y)
                for (int x = 0; x < mask.width; ++x)
                    if (shots[s].at(x, y) != shots[0].at(x, y))
                        for (int dy = -kMargin; dy <= kMargin; ++dy)
                            for (int dx = -kMargin; dx <= kMargin; ++dx)
                            {
                                const int u = x + dx, v = y + dy;
                                if (u >= 0 && v >= 0 && u < mask.width && v < mask.height)
                                    mask.live[std::size_t(v * mask.width + u)] = true;
                            }
        return mask;
    }

    double liveShare() const { return double(std::count(live.begin(), live.end(), true)) / double(live.size()); }

    // Pixels outside the live parts that differ; every pixel when the sizes differ.
    int differing(const Picture& a, const Picture& b) const
    {
        if (a.width != width || b.width != width || a.height != height || b.height != height)
            return width * height;
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += !live[std::size_t(y * width + x)] && a.at(x, y) != b.at(x, y) ? 1 : 0;
        return n;
    }
};

// A missing font or a missing translations file changes hundreds to thousands of pixels (about 900
// and 8000 in Spanish: labels and note switches are outlines either way, only the live texts, such
// as the delay times and the preset's name, change face); a copy that finds its files differs at
// most where a live dot (driven by the host's audio) stood in none of the reference's pictures, a
// few dozen pixels a dot.
constexpr int kMissingFilesDiffer = 500;
constexpr int kSame = 300;

std::string pngPath(const std::string& name)
{
    return std::string(QZV_HOST_EDITOR_PNG_DIR) + "/host_resources_" + name + ".png";
}

// qzv_host's pictures of `bundle`: the first after 60 frames, then one every 250 ms.
std::vector<Picture> hostPictures(const Scratch& home, const std::string& bundle, const std::string& name,
                                  const std::string& environment, int count)
{
    std::vector<std::string> args{bundle, "--editor-screenshot", pngPath(name + "_0"), "--editor-frames", "60"};
    for (int i = 1; i < count; ++i)
        for (const std::string& step : {std::string("wait:250"), "shot:" + pngPath(name + "_" + std::to_string(i))})
        {
            args.emplace_back("--editor-step");
            args.push_back(step);
        }
    const auto run = runHost(home, args, environment);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<Picture> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(readPng(pngPath(name + "_" + std::to_string(i))));
    return pictures;
}

class HostResources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearQzvVariables();
        fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
        writeSpanishPreferences(mHome);
        mExplicit = explicitFiles(mHome);
    }

    // A copy of a built format, made as a user copies a plug-in: the whole bundle (or the
    // Standalone's folder), hidden files included.
    std::string userCopy(const fs::path& built, const std::string& into)
    {
        const fs::path folder = fs::path(mHome.dir()) / "copies" / into;
        fs::create_directories(folder);
        const fs::path copy = folder / built.filename();
        fs::copy(built, copy, fs::copy_options::recursive);
        return copy.string();
    }

    Scratch mHome;
    std::vector<std::pair<std::string, std::string>> mExplicit;
};

TEST_F(HostResources, CopiedPluginBundlesFindTheirFontsAndTranslations)
{
    struct Format
    {
        const char* name;
        const char* bundle;
    };
    for (const Format format : {Format{"vst3", QZV_VST3_BUNDLE}, Format{"lv2", QZV_LV2_BUNDLE}})
    {
        SCOPED_TRACE(format.name);
        const std::vector<Picture> reference =
            hostPictures(mHome, format.bundle, std::string(format.name) + "_explicit", asWords(mExplicit), 8);
        ASSERT_GT(reference.front().width, 0);
        // The mask from the later pictures only: on a loaded machine the first may come before the
        // audio thread has reported its delay times.
        const LiveMask mask = LiveMask::of({reference.begin() + 1, reference.end()});
        EXPECT_LT(mask.liveShare(), 0.05);
        const Picture& settled = reference.back();

        // The copy's pictures until one shows what the reference settled on (the same early lag).
        const std::string copy = userCopy(format.bundle, format.name);
        const std::vector<Picture> copied = hostPictures(mHome, copy, std::string(format.name) + "_copy", "", 12);
        int closest = std::numeric_limits<int>::max();
        for (const Picture& picture : copied)
            closest = std::min(closest, mask.differing(picture, settled));
        EXPECT_LE(closest, kSame);

        if (std::string(format.name) != "vst3")
            continue;
        // The comparison sees a missing font and a missing translations file.
        const Picture noFonts = hostPictures(mHome, copy, "vst3_no_fonts", "QZV_ASSETS_DIR=/nonexistent", 1).front();
        EXPECT_GT(mask.differing(noFonts, settled), kMissingFilesDiffer);
        const Picture noTexts =
            hostPictures(mHome, copy, "vst3_no_translations", "QZV_TRANSLATIONS_FILE=/nonexistent", 1).front();
        EXPECT_GT(mask.differing(noTexts, settled), kMissingFilesDiffer);
    }
}

TEST_F(HostResources, ACopiedStandaloneFindsItsFontsAndTranslations)
{
    // The build's own program, given the files explicitly: pictures until its panel shows and
    // five more, for the parts that change by themselves.
    std::vector<Picture> reference;
    {
        const StandaloneRun standalone(QZV_STANDALONE, mHome, mExplicit);
        ASSERT_TRUE(standalone.started());
        reference.push_back(standalone.pictureWhen(showsPanel));
        ASSERT_TRUE(showsPanel(reference.back())) << "the Standalone showed no editor";
        for (int i = 0; i < 5; ++i)
            reference.push_back(standalone.pictureWhen([](const Picture&) { return true; }));
    }
    // The mask from the later pictures only: the first may have been taken mid-frame.
    const LiveMask mask = LiveMask::of({reference.rbegin(), reference.rend() - 1});
    EXPECT_LT(mask.liveShare(), 0.05);
    const Picture& settled = reference.back();
    EXPECT_TRUE(writePicture(settled, pngPath("standalone_explicit")));

    const std::string copy = userCopy(fs::path(QZV_STANDALONE).parent_path(), "standalone");
    const StandaloneRun standalone((fs::path(copy) / fs::path(QZV_STANDALONE).filename()).string(), mHome);
    ASSERT_TRUE(standalone.started());
    const Picture copied = standalone.pictureWhen(
        [&](const Picture& picture) { return showsPanel(picture) && mask.differing(picture, settled) <= kSame; });
    EXPECT_TRUE(writePicture(copied, pngPath("standalone_copy")));
    EXPECT_LE(mask.differing(copied, settled), kSame);
}

} // namespace
