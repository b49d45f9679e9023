// The built plug-in's editor driven as a user drives it, through qzv_host on the program's private
// X server with real X input (XTEST): values typed into the controls, MIDI learn with a controller
// played while the editor is open, the MIDI-learn button after learning, the preset dialogs opened
// from a menu, and the context-menu key. Shares the Xvfb of the host editor tests' program.

#include "app/tests/EditorPictures.h"
#include "app/tests/HostRunner.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// A namespace of its own: the program compiles its files together.
namespace host_editor_input
{

using namespace host_test;

struct Format
{
    const char* bundle;
    const char* name;
    const char* idPrefix;  // the format's parameter ids: "18" in the VST3, "p18" in the LV2
};
const Format vst3 = {QZV_VST3_BUNDLE, "vst3", ""};
const Format lv2 = {QZV_LV2_BUNDLE, "lv2", "p"};

constexpr int kFeedback = 16;
constexpr int kMix = 18;
constexpr int kOutputGain = 17;

std::string pngPath(const std::string& name)
{
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    return std::string(QZV_HOST_EDITOR_PNG_DIR) + "/" + name;
}

// "X,Y" of a point of the window at 100 %: the middle of a parameter's value area, where a user
// clicks the control.
std::string controlPoint(int index)
{
    const WYParameterSpec& spec = parameterSpecs.at(std::size_t(index));
    const int x = int(spec.mBounds.mX + spec.mValueArea.mX + spec.mValueArea.mWidth / 2.0f);
    const int y = int(spec.mBounds.mY + spec.mValueArea.mY + spec.mValueArea.mHeight / 2.0f);
    return std::to_string(x) + "," + std::to_string(y);
}

// The middle of a toolbar item (the banner's MIDI-learn menu is item 19).
std::string toolbarPoint(int item)
{
    const WYRectangle& b = controlLayouts.at(item).mBounds;
    return std::to_string(int(b.mX + b.mWidth / 2.0f)) + "," + std::to_string(int(b.mY + b.mHeight / 2.0f));
}
constexpr int kMidiLearnMenu = 19;

// The steps of a qzv_host run, each "--editor-step" and its argument.
struct Steps
{
    std::vector<std::string> args;
    Steps& operator()(const std::string& step)
    {
        args.push_back("--editor-step");
        args.push_back(step);
        return *this;
    }
    // A menu opened by a click at a point (a right click when `right`), the pointer then moved off
    // it (a menu highlights the item under the pointer, which would take the keys' place).
    Steps& openMenu(const std::string& point, bool right = false)
    {
        return (*this)((right ? "rclick:" : "click:") + point)("wait:300")("move:" + kAwayFromMenus)("wait:100");
    }
    // MIDI learn switched on or off from the banner's MIDI-learn menu: its learn item is the one
    // after "Mapped (0)" while nothing is mapped.
    Steps& toggleLearnFromTheBanner()
    {
        return openMenu(toolbarPoint(kMidiLearnMenu))("key:Down")("key:Down")("key:Return")("wait:300");
    }
    // A point of the window that no menu opened by these tests covers.
    inline static const std::string kAwayFromMenus = "120,120";
};

struct Value
{
    std::string id;
    double normalised = 0.0;
    double shown = 0.0;  // the leading number of the value text
    std::string text;
};

// The "editor value ID NAME NORMALISED TEXT" lines qzv_host printed, in order.
std::vector<Value> printedValues(const std::string& output)
{
    std::vector<Value> values;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("editor value ", 0) != 0)
            continue;
        std::vector<std::string> fields;
        std::istringstream cells(line.substr(13));
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (fields.size() != 4)
            continue;
        Value v;
        v.id = fields[0];
        v.normalised = std::stod(fields[2]);
        v.text = fields[3];
        const char* begin = v.text.data();
        std::from_chars(begin, begin + v.text.size(), v.shown);
        // Times from a second up read in seconds ("1.000 s").
        if (v.text.size() > 2 && v.text.compare(v.text.size() - 2, 2, " s") == 0)
            v.shown *= 1000.0;
        values.push_back(v);
    }
    return values;
}

// The windows besides the editor's that each "screen" step saw (the menus open then).
std::vector<int> windowsShown(const std::string& output)
{
    std::vector<int> counts;
    static const std::regex line(R"(screen \S+ windows([^\n]*))");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    {
        const std::string list = (*it)[1];
        int n = 0;
        for (const char c : list)
            n += c == 'x' ? 1 : 0;
        counts.push_back(n);
    }
    return counts;
}

// Every note length the manual names, straight, dotted and triplet, typed with real keys into the
// time controls and committed with Return: each sets the time it means. The line times count in
// thousandths of the line's beat (a quarter note is 1000, whatever the tempo); the tempo's and the
// glide's milliseconds follow the tempo (120 BPM). Plain numbers still go in as they are.
TEST(HostEditorInput, TypedNoteLengthsSetTheTimesTheyMean)
{
    struct Row
    {
        int parameter;
        const char* typed;
        double expected;  // in the value text's unit
    };
    const Row rows[] = {
        {2, "1/4", 1000.0},  {2, "1/8", 500.0},    {2, "1/8T", 333.3},  {2, "1/8D", 750.0},
        {2, "1/16", 250.0},  {2, "1/16T", 166.7},  {2, "1/16D", 375.0}, {2, "1/32", 125.0},
        {2, "1/32D", 187.5}, {2, "1/4T", 666.7},   {2, "1/2", 1000.0},  {2, "640", 640.0},
        {7, "1/8T", 333.3},  {7, "1/16D", 375.0},  {7, "1/4", 1000.0},
        {11, "1/4", 500.0},  {11, "1/8T", 167.0},  {11, "1/8D", 375.0}, {11, "1/2", 1000.0},
        {42, "1/16", 125.0}, {42, "1/4D", 750.0},
    };
    for (const Format& format : {vst3, lv2})
    {
        SCOPED_TRACE(format.name);
        Scratch scratch;
        writePreferences(scratch, 100, true);  // the pane open: the glide is there
        Steps steps;
        // JUCE's LV2 hosting, which embeds the plug-in's window in one of its own, takes the
        // keyboard back once after the first click into it (seen in this host only): a user there
        // clicks twice, and so does the test before its table.
        if (format.idPrefix[0] != 0)
            steps("click:" + controlPoint(rows[0].parameter))("wait:300");
        for (const Row& r : rows)
            steps("click:" + controlPoint(r.parameter))("type:" + std::string(r.typed))("key:Return")("wait:150")(
                "value:" + std::string(format.idPrefix) + std::to_string(r.parameter));
        steps("shot:" + pngPath(std::string("host_editor_typed_times_") + format.name + ".png"));
        std::vector<std::string> args{format.bundle, "--value", "Tempo Mode=2", "--editor-frames", "30"};
        args.push_back("--editor-screenshot");
        args.push_back(pngPath(std::string("host_editor_typed_times_before_") + format.name + ".png"));
        args.insert(args.end(), steps.args.begin(), steps.args.end());
        const auto run = runHost(scratch, args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto values = printedValues(run.output);
        ASSERT_EQ(values.size(), std::size(rows)) << run.output;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i].shown, rows[i].expected, 0.051)
                << parameterSpecs.at(std::size_t(rows[i].parameter)).mName << " <- " << rows[i].typed << ": "
                << values[i].text;
    }
}

// MIDI learn as a user does it in a host: learn on from the banner's menu, a click on Feedback,
// a controller moved. The controller then moves Feedback, the learn menu lists it, and the map is
// in the plug-in's state: a fresh instance loaded from it follows the controller without
// learning. Before the click the controller moves nothing.
TEST(HostEditorInput, MidiLearnBindsTheClickedControlToAController)
{
    for (const Format& format : {vst3, lv2})
    {
        SCOPED_TRACE(format.name);
        Scratch scratch;
        writePreferences(scratch, 100, false);
        const std::string feedback = std::string(format.idPrefix) + std::to_string(kFeedback);
        const std::string state = scratch.path("learnt.state");
        Steps steps;
        steps("value:" + feedback)("midi:B0077F")("wait:300")("value:" + feedback);  // not learnt: no change
        steps.toggleLearnFromTheBanner();
        steps("midi:B00760")("wait:300")("value:" + feedback);  // learning, no control chosen yet
        steps("click:" + controlPoint(kFeedback))("value:" + feedback)("midi:B00740")("wait:300")("midi:B00710")(
            "wait:400")("value:" + feedback);
        steps("shot:" + pngPath(std::string("host_editor_learnt_") + format.name + ".png"));
        // The learn menu lists the mapping: "Mapped (1)" opens its list, "CC #7: Feedback".
        steps.openMenu(toolbarPoint(kMidiLearnMenu))("key:Down")("key:Down")("key:Right")("wait:300")(
            "screen:" + pngPath(std::string("host_editor_learn_menu_after_") + format.name + ".png"))("key:Escape")(
            "key:Escape")("wait:300");
        std::vector<std::string> args{format.bundle, "--editor-frames", "30"};
        args.insert(args.end(), steps.args.begin(), steps.args.end());
        args.insert(args.end(), {"--save-state", state});
        const auto run = runHost(scratch, args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto values = printedValues(run.output);
        ASSERT_EQ(values.size(), 5u) << run.output;
        const double atDefault = values[0].shown;
        EXPECT_EQ(values[1].shown, atDefault) << "an unlearnt controller moved Feedback";
        EXPECT_EQ(values[2].shown, atDefault) << "learning bound a controller before a control was chosen";
        EXPECT_EQ(values[3].shown, atDefault) << "the click changed Feedback";
        // Controller value 16 of 127, on Feedback's curve and grid.
        const float expected = snapPlainValue(kFeedback, normalisedToPlain(kFeedback, 16.0f / 127.0f));
        EXPECT_NEAR(values[4].shown, expected, 0.051) << values[4].text;
        EXPECT_NE(values[4].shown, atDefault);
        // "Mapped (0)" would open no list.
        const auto menus = windowsShown(run.output);
        ASSERT_EQ(menus.size(), 1u) << run.output;
        EXPECT_EQ(menus[0], 2) << "the learn menu and its list of one mapping";

        // The learnt map came with the state: controller 7 at its top moves Feedback to its top.
        // An LV2 host owns its control ports: with no editor open it goes on showing the value it
        // restored while the plug-in follows the controller (the README says so), and the open
        // editor hands the value that plays to the host's control. So the LV2 is asked with its
        // editor open.
        if (std::string(format.name) == "lv2")
        {
            const auto reloaded =
                runHost(scratch, {format.bundle, "--load-state", state, "--editor-frames", "30", "--editor-step",
                                  "midi:B0077F", "--editor-step", "wait:500", "--editor-step", "value:" + feedback});
            ASSERT_EQ(reloaded.exitCode, 0) << reloaded.output;
            const auto shown = printedValues(reloaded.output);
            ASSERT_EQ(shown.size(), 1u) << reloaded.output;
            EXPECT_EQ(shown[0].shown, 200.0) << reloaded.output; // Feedback at the top of its range, in %
            continue;
        }
        const auto reloaded = runHost(scratch, {format.bundle, "--load-state", state, "--midi", "0:B0077F", "--list"});
        ASSERT_EQ(reloaded.exitCode, 0) << reloaded.output;
        const std::regex row("\\n" + feedback + "\\tFeedback\\t([0-9.]+)\\t");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(reloaded.output, m, row)) << reloaded.output;
        EXPECT_EQ(std::stod(m[1]), 1.0) << reloaded.output;
    }
}

// Pixels of a box of two pictures that differ by more than `tolerance` in some channel.
int boxDifference(const Picture& a, const Picture& b, int x, int y, int w, int h, int tolerance)
{
    int n = 0;
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
        {
            const std::uint32_t p = a.at(xx, yy), q = b.at(xx, yy);
            for (int shift : {0, 8, 16})
                if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > tolerance)
                {
                    ++n;
                    break;
                }
        }
    return n;
}

// The MIDI-learn button blinks while learning. Switched off after several seconds (many blinks,
// the audio and the pictures running), with the pointer left on the button as after choosing from
// its menu, it is drawn exactly as before learning once the pointer has gone, not on a dim frame
// of its blink.
TEST(HostEditorInput, TheMidiLearnButtonIsAtRestAfterLearning)
{
    Scratch scratch;
    writePreferences(scratch, 100, false);
    const std::string before = pngPath("host_editor_learn_button_before.png");
    const std::string learning = pngPath("host_editor_learn_button_learning.png");
    const std::string after = pngPath("host_editor_learn_button_after.png");
    Steps steps;
    // The menu's learn item by keys, the pointer still on the button (it opens no menu item under
    // itself until it moves).
    const auto toggle = [&] {
        steps("click:" + toolbarPoint(kMidiLearnMenu))("wait:300")("key:Down")("key:Down")("key:Return")("wait:300");
    };
    steps("move:300,200")("settle:3000")("shot:" + before);
    toggle();
    steps("wait:5000")("move:300,200")("wait:200")("shot:" + learning);
    toggle();
    steps("move:300,200")("wait:1000")("settle:3000")("shot:" + after);
    std::vector<std::string> args{QZV_VST3_BUNDLE, "--editor-frames", "30"};
    args.insert(args.end(), steps.args.begin(), steps.args.end());
    const auto run = runHost(scratch, args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Picture a = readPng(before), l = readPng(learning), b = readPng(after);
    ASSERT_EQ(a.width, 562);
    ASSERT_EQ(b.width, 562);
    const WYRectangle& r = controlLayouts.at(kMidiLearnMenu).mBounds;
    const int x = int(r.mX), y = int(r.mY), w = int(r.mWidth), h = int(r.mHeight);
    // The pink frame of learning lies along the window's edge, over the button.
    EXPECT_GT(boxDifference(a, l, x, y, w, h, 8), 20) << "learning does not show";
    EXPECT_EQ(boxDifference(a, b, x, y, w, h, 1), 0) << "the button did not come back to rest";
}

// The user presets file of the scratch home, parsed; null when there is none.
nlohmann::json userPresets(const Scratch& scratch)
{
    std::ifstream in(scratch.path(".local/share/Tovarine/QzvUserPresets.json"));
    if (!in)
        return nullptr;
    return nlohmann::json::parse(in, nullptr, false);
}

// A member of a JSON object, when it is there and of that kind; null otherwise.
const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string text(const nlohmann::json* value)
{
    const auto* s = value == nullptr ? nullptr : value->get_ptr<const std::string*>();
    return s == nullptr ? std::string() : *s;
}

// The uuid and URL of the user preset with that name; empty when there is none.
std::pair<std::string, std::string> userPreset(const nlohmann::json& file, const std::string& name)
{
    if (!file.is_object())
        return {};
    for (const auto& entry : file)
        if (const auto* sections = member(entry, "sections"); sections != nullptr && sections->is_array())
            for (const auto& section : *sections)
                if (const auto* presets = member(section, "presets"); presets != nullptr && presets->is_array())
                    for (const auto& preset : *presets)
                        if (text(member(preset, "name")) == name)
                            return {text(member(preset, "uuid")), text(member(preset, "url"))};
    return {};
}

std::string favourite(const nlohmann::json& file)
{
    if (!file.is_object())
        return {};
    for (const auto& entry : file)
        if (const std::string uuid = text(member(entry, "favorite")); !uuid.empty())
            return uuid;
    return {};
}

// "Create New Preset" from a control's menu (its last item), as from the browser's "+": the name
// field has the keyboard, so the name typed goes into it and Return saves the preset.
TEST(HostEditorInput, CreateNewPresetFromAMenuTakesTheTypedName)
{
    Scratch scratch;
    writePreferences(scratch, 100, false);
    Steps steps;
    steps.openMenu(controlPoint(kMix), true)("key:Up")("key:Return")("wait:500")("type:Typed Name")(
        "wait:200")("shot:" + pngPath("host_editor_create_from_menu.png"))("key:Return")("wait:500");
    std::vector<std::string> args{QZV_VST3_BUNDLE, "--editor-frames", "30"};
    args.insert(args.end(), steps.args.begin(), steps.args.end());
    const auto run = runHost(scratch, args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(userPreset(userPresets(scratch), "Typed Name").first.empty()) << "no preset of the typed name";
}

// A preset saved as the default, then saved over from the menu's "Create New Preset" with Make
// Default left as the dialog starts (unticked): the default is still the user's preset, now the
// one that replaced it.
TEST(HostEditorInput, SavingOverTheDefaultPresetKeepsItTheDefault)
{
    Scratch scratch;
    writePreferences(scratch, 100, false);
    // The dialog's Make Default box and Save button as drawn at 100 %.
    const std::string makeDefault = "247,160", save = "238,271";
    Steps steps;
    const auto create = [&] { steps.openMenu(controlPoint(kMix), true)("key:Up")("key:Return")("wait:500"); };
    create();
    steps("type:Mine")("click:" + makeDefault)("click:" + save)("wait:500");
    steps("set:" + std::to_string(kMix) + "=0.3")("wait:300");
    create();
    // Return saves; the name is taken, so the Replace dialog asks, and Return on its button replaces.
    steps("type:Mine")("key:Return")("wait:500")("shot:" + pngPath("host_editor_replace_default.png"))("key:Return")(
        "wait:500");
    std::vector<std::string> args{QZV_VST3_BUNDLE, "--editor-frames", "30"};
    args.insert(args.end(), steps.args.begin(), steps.args.end());
    const auto run = runHost(scratch, args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto file = userPresets(scratch);
    const auto [uuid, url] = userPreset(file, "Mine");
    ASSERT_FALSE(uuid.empty()) << file.dump();
    EXPECT_NE(url.find("mix=30"), std::string::npos) << "not replaced: " << url;
    EXPECT_EQ(favourite(file), uuid) << file.dump();
}

// The context-menu key on a focused control opens the control's menu, the one its right click
// opens.
TEST(HostEditorInput, TheContextMenuKeyOpensTheFocusedControlsMenu)
{
    Scratch scratch;
    writePreferences(scratch, 100, false);
    Steps steps;
    steps("click:" + controlPoint(kOutputGain))("screen:" + pngPath("host_editor_menu_key_before.png"))("key:Menu")(
        "wait:300")("screen:" + pngPath("host_editor_menu_key.png"))("key:Escape")("wait:300")(
        "rclick:" + controlPoint(kOutputGain))("wait:300")("screen:" + pngPath("host_editor_menu_right_click.png"))(
        "key:Escape");
    std::vector<std::string> args{QZV_VST3_BUNDLE, "--editor-frames", "30"};
    args.insert(args.end(), steps.args.begin(), steps.args.end());
    const auto run = runHost(scratch, args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    static const std::regex line(R"(screen \S+ windows([^\n]*))");
    std::vector<std::string> lists;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), line); it != std::sregex_iterator(); ++it)
        lists.push_back((*it)[1]);
    ASSERT_EQ(lists.size(), 3u) << run.output;
    EXPECT_EQ(lists[0], "") << "a menu before the key";
    ASSERT_EQ(windowsShown(run.output)[1], 1) << "the key opened no menu";
    // The same menu as the right click's: a window of the same size.
    const auto size = [](const std::string& list) { return list.substr(list.rfind(',') + 1); };
    EXPECT_EQ(size(lists[1]), size(lists[2]));
}

} // namespace host_editor_input
