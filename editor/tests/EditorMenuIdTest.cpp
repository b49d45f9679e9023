// The pure parts of the editor's menus: the item id pairing and its decoding, the system test for
// the dark-mode submenu and the texts of MIDI sources.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "editor/WYNAudioProcessorEditor.h"

namespace
{
using Editor = WYNAudioProcessorEditor;

// Action and choice share one id through the pairing (a + c)(a + c + 1) / 2 + c. For action 11,
// choice 1 the sum is 12, so the id is 12 * 13 / 2 + 1 = 79.
struct IdCase
{
    int action;
    int choice;
    int id;
};

// Every fixed id the menus use, and a few language items.
const IdCase idCases[] = {
    {1, 0, 1},     {2, 0, 3},     {3, 0, 6},     {5, 0, 15},    {6, 0, 21},    {7, 0, 28},
    {8, 0, 36},    {9, 0, 45},    {11, 0, 66},   {11, 1, 79},   {12, 0, 78},   {12, 1, 92},
    {13, 0, 91},   {14, 0, 105},  {15, 0, 120},  {16, 0, 136},  {16, 1, 154},  {17, 0, 153},
    {18, 0, 171},  {19, 0, 190},  {20, 0, 210},  {21, 0, 231},  {22, 0, 253},  {23, 0, 276},
    {23, 6, 441},  {23, 9, 537},  {24, 0, 300},  {25, 0, 325},  {25, 1, 352},  {25, 2, 380},
    {26, 0, 351},  {27, 0, 378},  {28, 0, 406},  {28, 1, 436},  {29, 0, 435},
};
}  // namespace

// The literal ids pin the numbering itself; a round trip alone would also pass with a different
// pairing.
TEST(EditorMenuIds, PairingAndDecodingByTable)
{
    for (const auto& c : idCases)
    {
        SCOPED_TRACE(testing::Message() << "action " << c.action << ", choice " << c.choice);
        EXPECT_EQ(Editor::menuItemId(c.action, c.choice), c.id);
        const auto decoded = Editor::decodeMenuItemId(c.id);
        // The lines below dereference the result, so an empty one has to end the test here.
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->action, c.action);
        EXPECT_EQ(decoded->choice, c.choice);
    }
}

TEST(EditorMenuIds, EveryActionAndChoiceRoundTrips)
{
    // Action 0 is left out because its ids decode to nothing. The choices run to 12, past 9, the
    // largest one in the table.
    for (int action = 1; action <= Editor::kToggleMidiLearn; ++action)
        for (int choice = 0; choice <= 12; ++choice)
        {
            const auto decoded = Editor::decodeMenuItemId(Editor::menuItemId(action, choice));
            ASSERT_TRUE(decoded.has_value()) << action << ", " << choice;
            EXPECT_EQ(*decoded, (Editor::MenuChoice{action, choice}));
        }
}

// menuItemId(30, 0) is 465 and menuItemId(0, 7) is 28 + 7 = 35: the pairing can produce both
// numbers, so the decoder has to check the range of the action it recovers.
TEST(EditorMenuIds, IdsOutsideTheActionsDecodeToNothing)
{
    // Dismissed (0), headers (-1), action 0 (ids of the form d(d+1)/2 + d) and actions above 29.
    for (const int id : {0, -1, -5, 2, 5, 9, 14, Editor::menuItemId(30, 0), Editor::menuItemId(31, 4),
                         Editor::menuItemId(0, 7), 1000000})
        EXPECT_FALSE(Editor::decodeMenuItemId(id).has_value()) << id;
}

TEST(EditorMenuIds, DarkModeChoicesOnlyWhereTheSystemHasADarkAppearance)
{
    using OS = juce::SystemStats;
    const std::pair<int, bool> cases[] = {
        {OS::Linux, false},        {OS::Windows10, false},    {OS::MacOSX_10_13, false},
        {OS::MacOSX_10_7, false},  {OS::MacOSX_10_14, true},  {OS::MacOS_13, true},
        {OS::MacOSX, true},        // a version the system does not name counts as later
        {OS::MacOSX | 4, true},    // below 10.7 likewise
    };
    for (const auto& [type, choices] : cases)
        EXPECT_EQ(Editor::offersDarkModeChoices(type), choices) << std::hex << type;
    // The machine that runs the tests must itself be one without the choices; on macOS 10.14 or
    // later this line fails.
    EXPECT_FALSE(Editor::offersDarkModeChoices(int(OS::getOperatingSystemType())));
}

TEST(EditorMenuIds, MidiSourceTexts)
{
    using T = MidiMessageType;
    // The octave is number / 12 - 1, so 60 gives C4 and 127 = 10 * 12 + 7 gives G9; 61 is spelled
    // as a flat. 128 lies beyond the MIDI range and leaves only the prefix. Pitch bend has no
    // number of its own and carries -1.
    const std::pair<MidiMap::key_type, const char*> cases[] = {
        {{T::PitchBend, -1}, "Pitch Bend"}, {{T::Controller, 74}, "CC #74"}, {{T::Controller, 0}, "CC #0"},
        {{T::Note, 60}, "Note C4"},         {{T::Note, 61}, "Note Db4"},     {{T::Note, 0}, "Note C-1"},
        {{T::Note, 127}, "Note G9"},        {{T::Note, 128}, "Note "},       {{T::Other, 0}, ""},
    };
    for (const auto& [source, text] : cases)
        EXPECT_EQ(Editor::midiSourceText(source), juce::String(text));
}

// In mode 0 a click takes the focus unless it lands on parameter 48 during learning; in mode 1
// none of the listed clicks takes it.
TEST(EditorMenuIds, TakesFocusOnClick)
{
    // keyboard-entry mode, learning, parameter, answer
    const std::tuple<int, bool, unsigned, bool> cases[] = {
        {0, false, 16, true}, {0, false, 48, true}, {0, true, 16, true},  {0, true, 48, false},
        {1, false, 16, false}, {1, true, 48, false}, {1, false, 48, false},
    };
    for (const auto& [mode, learning, index, takes] : cases)
        EXPECT_EQ(Editor::takesFocusOnClick(mode, learning, index), takes) << mode << learning << index;
}
