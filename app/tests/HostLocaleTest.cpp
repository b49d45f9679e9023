// The built plug-in in a host whose process runs under a decimal-comma locale (de_DE.UTF-8, as
// hosts built on Qt set it from the user's session): qzv_host --locale sets it for the process,
// and the environment carries it as a session does. Host texts, typed values, states and the
// editor's OpenGL check are those of the "C" locale, in both formats. Before, typing 97.3 into the
// tempo stored 97, parameters showed the host "900,0" or "1,000 s", and on an OpenGL 3.3 driver the
// editor showed only its background.

#include "app/tests/EditorPictures.h"
#include "app/tests/HostRunner.h"
#include "platform/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace host_test;

std::string readBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The environment and options of a run under the comma locale.
struct Comma
{
    std::string environment;
    std::vector<std::string> options;
};

Comma commaLocale()
{
    const std::string folder = qzv::test::commaLocaleFolder();
    EXPECT_FALSE(folder.empty()) << "localedef could not make " << qzv::test::kCommaLocale;
    return {"LOCPATH=" + quote(folder) + " LC_ALL=" + qzv::test::kCommaLocale, {"--locale", qzv::test::kCommaLocale}};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The value text of a parameter in a --list output ("id<TAB>name<TAB>normalised<TAB>text").
std::string listedText(const std::string& list, const std::string& name)
{
    const std::size_t at = list.find("\t" + name + "\t");
    if (at == std::string::npos)
        return {};
    const std::size_t end = list.find('\n', at);
    const std::string line = list.substr(at, end - at);
    return line.substr(line.rfind('\t') + 1);
}

const char* const kFormats[] = {QZV_VST3_BUNDLE, QZV_LV2_BUNDLE};

} // namespace

// Every value text, plain values set by the host and the saved state, as in the "C" locale; a
// state saved under either locale restores under the other.
TEST(HostLocale, TextsValuesAndStatesAreThoseOfTheCLocaleInBothFormats)
{
    const Comma comma = commaLocale();
    for (const char* bundle : kFormats)
    {
        SCOPED_TRACE(bundle);
        Scratch scratch;
        const std::vector<std::string> settings = {bundle,      "--value", "Tempo Mode=1", "--value", "Tempo BPM=97.3",
                                                   "--value",   "Mix=33.3", "--value",     "A: Time=412.5"};
        const HostRun classic = runHost(scratch, joined(settings, {"--save-state", scratch.path("c.state"), "--list"}));
        const HostRun local = runHost(
            scratch, joined(joined(settings, comma.options), {"--save-state", scratch.path("de.state"), "--list"}),
            comma.environment);
        ASSERT_EQ(classic.exitCode, 0) << classic.output;
        ASSERT_EQ(local.exitCode, 0) << local.output;
        EXPECT_EQ(local.output, classic.output);
        EXPECT_EQ(listedText(local.output, "Tempo BPM"), "97.3");
        EXPECT_EQ(readBytes(scratch.path("de.state")), readBytes(scratch.path("c.state")));

        const HostRun restoredHere =
            runHost(scratch, joined({bundle, "--load-state", scratch.path("c.state"), "--list"}, comma.options),
                    comma.environment);
        const HostRun restoredThere = runHost(scratch, {bundle, "--load-state", scratch.path("de.state"), "--list"});
        EXPECT_EQ(restoredHere.output, classic.output);
        EXPECT_EQ(restoredThere.output, classic.output);
    }
}

// The tempo typed into the editor with real keys keeps its decimals.
TEST(HostLocale, ATempoTypedIntoTheEditorKeepsItsDecimals)
{
    const Comma comma = commaLocale();
    Scratch scratch;
    writePreferences(scratch, 100, false);
    // The tempo field at 100 %, in the editor's design pixels; BPM Free lets it take values.
    const HostRun run = runHost(
        scratch,
        joined({QZV_VST3_BUNDLE, "--value", "Tempo Mode=1", "--editor-screenshot", scratch.path("before.png"),
                "--editor-frames", "20", "--editor-step", "click:98,292", "--editor-step", "type:97", "--editor-step",
                "key:period", "--editor-step", "type:3", "--editor-step", "key:Return", "--editor-step", "wait:300",
                "--list"},
               comma.options),
        comma.environment);
    if (run.exitCode == 4 && run.output.find("the plug-in has no editor") != std::string::npos)
        GTEST_SKIP() << "the plug-in has no editor";
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(listedText(run.output, "Tempo BPM"), "97.3") << run.output;
}

// On an OpenGL 3.3 driver ("3.3 (Core Profile) Mesa ...") the editor draws its controls, as in
// the "C" locale, not the background alone that it shows below OpenGL 3.2.
TEST(HostLocale, OnOpenGL33TheEditorDrawsItsControls)
{
    const Comma comma = commaLocale();
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    const auto picture = [](const std::string& name, const std::string& environment, const std::vector<std::string>& options) {
        Scratch scratch;
        writePreferences(scratch, 100, false);
        const std::string png = std::string(QZV_HOST_EDITOR_PNG_DIR) + "/host_locale_" + name + ".png";
        const HostRun run = runHost(scratch,
                                    joined({QZV_VST3_BUNDLE, "--editor-input", "silence", "--editor-step", "wait:3000",
                                            "--editor-step", "shot:" + png},
                                           options),
                                    environment);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return readPng(png);
    };
    const std::string gl33 = "MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330";
    const Picture local = picture("gl33_comma", gl33 + " " + comma.environment, comma.options);
    const Picture classic = picture("gl33", gl33, {});
    const Picture layoutsOnly = picture("gl30", "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=130", {});
    ASSERT_EQ(local.width, 562);
    ASSERT_EQ(classic.width, local.width);
    ASSERT_EQ(layoutsOnly.width, local.width);
    const auto differing = [](const Picture& a, const Picture& b) {
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
            {
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(int((a.at(x, y) >> shift) & 0xff) - int((b.at(x, y) >> shift) & 0xff)) <= 24;
                n += near ? 0 : 1;
            }
        return n;
    };
    EXPECT_GT(differing(classic, layoutsOnly), 5000) << "the reference pictures do not differ";
    EXPECT_LT(differing(local, classic), 100);
    EXPECT_GT(differing(local, layoutsOnly), 5000);
}
