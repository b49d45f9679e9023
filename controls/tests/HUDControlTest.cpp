// The heads-up value panel: buttons per entry, states that set and follow their parameters, the
// remembered value of on/off entries, drawings looked up per entry, state and language in a
// document of the test's own, tooltips, bad entries and pictures.
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNHUDControl.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/HUDControlTestPanel.h"
#include "controls/tests/KindPictures.h"
#include "controls/tests/KindTestSupport.h"
#include "platform/gfx/RecordingCanvas.h"

using namespace controls_test;

namespace
{
const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);

// Builds the panel from the test's own specification and drawings. Entry 0 follows Mix and has two
// states, at plain 0 and 100; entry 1 follows A: Input Mode and has three, at 0, 1 and 2. Nothing
// feeds the reported values back to the panel, so a test that wants it to follow a parameter calls
// parameterChanged itself.
class HUDControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel = std::make_unique<WYNHUDControl>(hudTestSpec(), hudTestDocument());
        panel->mValueSelected.connect(&reports, &HudReports::selected);
        mix = static_cast<unsigned>(indexOf("Mix"));
        mode = static_cast<unsigned>(indexOf("A: Input Mode"));
    }
    // Sends the press alone, since a button picks its next state on mouse-down. An entry that does
    // not exist throws through at() instead of being passed over.
    void click(std::size_t entry)
    {
        auto& b = *panel->getButtons().at(entry);
        b.mouseDown(mouseEvent(b, {5.0f, 5.0f}, kLeft));
    }
    // The colour of the drawing a button shows for a state.
    static std::uint32_t stateColour(const WYNTextButton& b, unsigned state)
    {
        // Reads the first element's fill, which is enough to tell the test's drawings apart. A
        // state without data, without a drawing or with an empty drawing gives 0, but a state
        // index out of range throws.
        const auto& data = b.getStates().at(state);
        if (!data || !data->drawing || data->drawing->elements.empty())
            return 0;
        return data->drawing->elements.front().fillColour;
    }

    std::unique_ptr<WYNHUDControl> panel;
    HudReports reports;
    unsigned mix = 0;
    unsigned mode = 0;
};
}  // namespace

TEST_F(HUDControl, TheProductsEmptyPanelHasNoButtonsAndDrawsOnlyItsBackground)
{
    WYNHUDControl empty(hudSpec);
    EXPECT_TRUE(empty.getButtons().empty());
    EXPECT_NO_THROW(empty.loadDrawings(0));
    EXPECT_FALSE(empty.updatePainter(true));

    // The painter takes its size from the node's bounds, so these must match the canvas for the
    // clip rectangle checked below to come out as 60 by 30.
    empty.getScaffold()->node.bounds = {0, 0, 60, 30};
    qzv::gfx::RecordingCanvas canvas(60.0f, 30.0f);
    empty.getScaffold()->loadPainter()->paint(&canvas);
    const auto clips = canvas.callsOf(qzv::gfx::DrawOp::ClipRRect);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_TRUE(clips[0]->antiAlias);
    EXPECT_EQ(clips[0]->rrect.rect, qzv::gfx::Rect::makeWH(60.0f, 30.0f));
    EXPECT_EQ(clips[0]->rrect.rx, 2.0f);
    const auto fills = canvas.callsOf(qzv::gfx::DrawOp::DrawRect);
    ASSERT_EQ(fills.size(), 1u);
    // Colours are alpha first: black at 0x0D, 13 of 255 or about 5 percent. The outline below is
    // black at 0x2B, about 17 percent.
    EXPECT_EQ(fills[0]->paint.color(), 0x0D000000u);
    const auto outlines = canvas.callsOf(qzv::gfx::DrawOp::DrawRRect);
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0]->paint.color(), 0x2B000000u);
    EXPECT_EQ(outlines[0]->paint.style(), qzv::gfx::PaintStyle::Stroke);
    EXPECT_EQ(outlines[0]->paint.strokeWidth(), 1.0f);
    EXPECT_NE(outlines[0]->paint.maskFilter(), nullptr) << "the outline is soft";
    EXPECT_TRUE(canvas.callsOf(qzv::gfx::DrawOp::DrawPath).empty());
}

TEST_F(HUDControl, OneRoundedShadowedButtonPerEntryPlacedInThePanel)
{
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(600, 50, 64, 32));
    const auto& buttons = panel->getButtons();
    ASSERT_EQ(buttons.size(), 2u);
    // Two squares of 26 pixels. The first covers x from 3 to 29 and the second from 34 to 60,
    // which leaves a 5 pixel gap that the picture test samples.
    const std::vector<juce::Rectangle<int>> expected{{3, 3, 26, 26}, {34, 3, 26, 26}};
    for (std::size_t k = 0; k < buttons.size(); ++k)
    {
        const auto& b = *buttons[k];
        // A button's id is its entry's position in the panel.
        EXPECT_EQ(b.getId(), k);
        EXPECT_EQ(b.getNumStates(), panel->getEntries()[k].states.size());
        EXPECT_EQ(b.getBounds(), expected[k]) << "entry " << k;
        EXPECT_EQ(b.getParentComponent(), panel.get());
        EXPECT_TRUE(b.isVisible());
        EXPECT_TRUE(b.mCyclesOnClick);
        EXPECT_EQ(b.getPainter()->mData.staged.shape, WYNTextButton::RoundedRect);
        EXPECT_TRUE(b.getPainter()->mData.staged.dropShadow);
        const auto colours = b.getScaffold()->loadColours();
        // Zero is fully transparent, so an "on" button gets no fill or outline of its own and
        // looks like an "off" one apart from its drawing.
        EXPECT_EQ(colours->colour(WYNTextButton::kBackgroundOn), 0u);
        EXPECT_EQ(colours->colour(WYNTextButton::kOutlineOn), 0u);
    }
    // Before any parameter change has arrived, every entry remembers 0.
    EXPECT_EQ(panel->getRememberedValues(), (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(HUDControl, AClickPicksTheNextStateAndReportsIndexAndNormalisedValue)
{
    // Starting from state 0, three clicks on a three-state entry go to 1, to 2 and back round to
    // 0.
    click(1);
    click(1);
    click(1);
    EXPECT_EQ(reports.seen, (std::vector<std::pair<unsigned, float>>{hudReport("A: Input Mode", 1.0f), hudReport("A: Input Mode", 2.0f), hudReport("A: Input Mode", 0.0f)}));
    EXPECT_EQ(panel->getButtons()[1]->getCurrentState(), 0u);
}

TEST_F(HUDControl, AnOnOffEntryRestoresTheValueItHadBeforeStateOne)
{
    // 37 is neither state's own value, so the entry counts as being in state 0, and 37 is kept in
    // plain units for the way back.
    panel->parameterChanged(mix, plainToNormalised(static_cast<std::int32_t>(mix), 37.0f));
    EXPECT_EQ(panel->getButtons()[0]->getCurrentState(), 0u);
    EXPECT_EQ(panel->getRememberedValues()[0], 37.0f);
    // The first click goes to state 1 and reports 100. The second returns to state 0 and reports
    // the remembered 37 rather than that state's own 0.
    click(0);
    click(0);
    EXPECT_EQ(reports.seen, (std::vector<std::pair<unsigned, float>>{hudReport("Mix", 100.0f), hudReport("Mix", 37.0f)}));
    // A parameter at state 0's own value reads as that value.
    reports.seen.clear();
    // This replaces the remembered 37, so the way back from state 1 now leads to 0.
    panel->parameterChanged(mix, plainToNormalised(static_cast<std::int32_t>(mix), 0.0f));
    click(0);
    click(0);
    EXPECT_EQ(reports.seen, (std::vector<std::pair<unsigned, float>>{hudReport("Mix", 100.0f), hudReport("Mix", 0.0f)}));
}

TEST_F(HUDControl, AChangeElsewhereSelectsTheMatchingStateWithoutAnimationAndNamesIt)
{
    // Past construction and its first frames: a restart now would animate.
    auto& first = *panel->getButtons()[0];
    first.getScaffold()->node.bounds = {0, 0, 26, 26};
    for (int i = 0; i < 3; ++i)
    {
        // Updating and painting in turn lets the painter take up its staged data and get its
        // start-up frames behind it.
        first.updatePainter(true);
        qzv::gfx::RecordingCanvas canvas(26.0f, 26.0f);
        first.getPainter()->paint(&canvas);
    }
    // If an animation were still running here, the check after the change could not tell a
    // leftover from a restart, so the test stops.
    ASSERT_FALSE(first.getPainter()->animation(0).isRunning());
    panel->parameterChanged(mix, plainToNormalised(static_cast<std::int32_t>(mix), 100.0f));
    const auto& b = *panel->getButtons()[0];
    EXPECT_EQ(b.getCurrentState(), 1u);
    EXPECT_FALSE(b.getPainter()->animation(0).isRunning()) << "no pop for a change the user did not click";
    // The escaped bytes are the UTF-8 form of a long dash, placed between the parameter's name and
    // the state's name.
    EXPECT_EQ(panel->getTooltip(0), juce::String::fromUTF8("Mix \xe2\x80\x94 Wet"));
    EXPECT_TRUE(reports.seen.empty()) << "following a change reports nothing";

    struct Case
    {
        float plain;
        unsigned state;
        const char* tooltip;
    };
    // The order begins with 2 because the button starts in state 0: this way each case, including
    // the one for 0, is a real change. Only state 0 of this entry has a name to append, so the
    // other two tooltips are the parameter's name alone.
    for (const Case c : {Case{2.0f, 2, "A: Input Mode"}, Case{0.0f, 0, "A: Input Mode \xe2\x80\x94 One"},
                         Case{1.0f, 1, "A: Input Mode"}})
    {
        panel->parameterChanged(mode, plainToNormalised(static_cast<std::int32_t>(mode), c.plain));
        EXPECT_EQ(panel->getButtons()[1]->getCurrentState(), c.state) << c.plain;
        EXPECT_EQ(panel->getTooltip(1), juce::String::fromUTF8(c.tooltip)) << c.plain;
    }
}

TEST_F(HUDControl, StatesBeyondAnEntryAndUnknownButtonsChangeNothing)
{
    auto spec = hudTestSpec();
    // Cutting the entry short leaves parameter value 2 without a matching state.
    spec.mEntries[1].states.resize(2);  // the parameter has three values, the entry two
    WYNHUDControl short2(spec, hudTestDocument());
    short2.parameterChanged(mode, plainToNormalised(static_cast<std::int32_t>(mode), 1.0f));
    const juce::String before = short2.getTooltip(1);
    // With no state for 2, the button stays in state 1 and the tooltip keeps its text.
    short2.parameterChanged(mode, plainToNormalised(static_cast<std::int32_t>(mode), 2.0f));
    EXPECT_EQ(short2.getButtons()[1]->getCurrentState(), 1u);
    EXPECT_EQ(short2.getTooltip(1), before);

    // A value that is no number changes nothing and is not remembered.
    short2.parameterChanged(mix, plainToNormalised(static_cast<std::int32_t>(mix), 37.0f));
    short2.parameterChanged(mix, std::numeric_limits<float>::quiet_NaN());
    short2.parameterChanged(mix, std::numeric_limits<float>::infinity());
    // Both non-finite values came after 37. Had either been stored, the next return to state 0
    // would have reported it to the parameter.
    EXPECT_EQ(short2.getRememberedValues()[0], 37.0f);
    EXPECT_EQ(short2.getButtons()[0]->getCurrentState(), 0u);

    HudReports r;
    short2.mValueSelected.connect(&r, &HudReports::selected);
    // One of these two calls names an entry the panel does not have and the other a state beyond
    // its entry. Both must return without a report, and an exception would fail the test.
    short2.stateClicked(5, 1);
    short2.stateClicked(0, 9);
    short2.parameterChanged(70, 0.5f);  // not shown on the panel
    EXPECT_TRUE(r.seen.empty());
}

TEST_F(HUDControl, DrawingsComeFromTheEntryStateAndLanguageKeys)
{
    // Language 0 is English. The buttons are kept when drawings are loaded again, so the
    // references taken here stay usable for the second load below.
    panel->loadDrawings(0);
    const auto& b0 = *panel->getButtons()[0];
    const auto& b1 = *panel->getButtons()[1];
    EXPECT_EQ(stateColour(b0, 0), kHudRed);
    EXPECT_EQ(stateColour(b0, 1), kHudBlue);
    EXPECT_EQ(stateColour(b1, 0), kHudRed);
    EXPECT_EQ(stateColour(b1, 1), kHudBlue);
    EXPECT_EQ(stateColour(b1, 2), kHudGreen);
    // The current state's drawing is what the painter shows.
    EXPECT_EQ(std::atomic_load(&b1.getPainter()->mButtonData), b1.getStates()[0]);

    // Under this key every state of both entries finds the same green drawing, so the colours that
    // differed in English become equal.
    panel->loadDrawings(12);  // no language: "none"
    for (unsigned s = 0; s < 2; ++s)
        EXPECT_EQ(stateColour(b0, s), kHudGreen) << s;
    for (unsigned s = 0; s < 3; ++s)
        EXPECT_EQ(stateColour(b1, s), kHudGreen) << s;
}

TEST_F(HUDControl, AnAbsentLanguageShowsEnglishAndAnAbsentDrawingLeavesTheButtonEmptyAndLogsOnce)
{
    CapturedLog log;
    // Both cases end at the English drawings, so the colours match those of language 0.
    for (int language : {4, 99}) // French, which the document lacks; no such language
    {
        EXPECT_NO_THROW(panel->loadDrawings(language));
        const auto& b1 = *panel->getButtons()[1];
        EXPECT_EQ(stateColour(b1, 0), kHudRed) << language;
        EXPECT_EQ(stateColour(b1, 2), kHudGreen) << language;
    }
    // Falling back to English is normal and leaves no message. Only a drawing that cannot be found
    // at all is logged.
    EXPECT_TRUE(log.messages.isEmpty());

    // Without English either: empty buttons, one line in the log.
    panel = std::make_unique<WYNHUDControl>(hudTestSpec(), std::make_shared<WYDrawingJSON>(nlohmann::json::object()));
    // Drops whatever building the panel may have logged, so the count below covers the two loads
    // alone.
    log.messages.clear();
    EXPECT_NO_THROW(panel->loadDrawings(4));
    EXPECT_NO_THROW(panel->loadDrawings(99));
    for (const auto& b : panel->getButtons())
        for (unsigned s = 0; s < b->getNumStates(); ++s)
        {
            // The state data and its drawing exist even when nothing was found. Only the element
            // list is empty, so code that follows these pointers needs no special case.
            ASSERT_NE(b->getStates()[s], nullptr);
            ASSERT_NE(b->getStates()[s]->drawing, nullptr);
            EXPECT_TRUE(b->getStates()[s]->drawing->elements.empty());
        }
    // Two loads over five states make ten failed lookups but a single message. It names "fr", the
    // language of the first load, so later failures are silent.
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].contains("\"fr\""));

    // An empty button paints its shape only.
    auto& b = *panel->getButtons()[0];
    // Without bounds the button would have no area to paint its shape in.
    b.getScaffold()->node.bounds = {0, 0, 26, 26};
    qzv::gfx::RecordingCanvas canvas(26.0f, 26.0f);
    EXPECT_NO_THROW(b.getPainter()->paint(&canvas));
    EXPECT_TRUE(canvas.callsOf(qzv::gfx::DrawOp::DrawPath).empty());
}

TEST_F(HUDControl, AnEntryNamingNoParameterIsReportedAndItsClicksSetNothing)
{
    auto spec = hudTestSpec();
    // No parameter has index 80. The entry is still built, so the positions of the entries and
    // their buttons do not shift.
    spec.mEntries[1].parameterIndex = 80;
    // The capture has to exist before the panel, because the bad index is reported during
    // construction.
    CapturedLog log;
    std::unique_ptr<WYNHUDControl> bad;
    EXPECT_NO_THROW(bad = std::make_unique<WYNHUDControl>(spec, hudTestDocument()));
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].contains("80"));
    HudReports r;
    bad->mValueSelected.connect(&r, &HudReports::selected);
    auto& b = *bad->getButtons()[1];
    // The press reaches a real button, but with no parameter behind the entry there is nothing to
    // report, and it must not throw either.
    EXPECT_NO_THROW(b.mouseDown(mouseEvent(b, {5.0f, 5.0f}, kLeft)));
    EXPECT_NO_THROW(bad->parameterChanged(80, 0.5f));
    EXPECT_TRUE(r.seen.empty());
    // Asked directly for the entry's text, the panel has no name to give.
    EXPECT_THROW(bad->updateValueText(0, 1), std::out_of_range);
    // The good entry still works.
    auto& good = *bad->getButtons()[0];
    // One bad entry must not disable its neighbours: this press gives the only report in the test.
    good.mouseDown(mouseEvent(good, {5.0f, 5.0f}, kLeft));
    EXPECT_EQ(r.seen.size(), 1u);
}

TEST_F(HUDControl, LanguageCodes)
{
    // Covers each code from 0 to 12 and one index past either end. An index out of range gives an
    // empty string, which differs from 12, whose code is the word "none" and is a key that
    // drawings can be stored under.
    const std::vector<std::pair<int, std::string>> cases{{0, "en"},       {1, "ko"},       {2, "ja"},  {3, "pt"},
                                                         {4, "fr"},       {5, "it"},       {6, "es"},  {7, "ar"},
                                                         {8, "zh-Hans"},  {9, "zh-Hant"},  {10, "zxx"}, {11, "he"},
                                                         {12, "none"},    {13, ""},        {-1, ""}};
    for (const auto& [language, code] : cases)
        EXPECT_EQ(std::string(WYNHUDControl::languageCode(language)), code) << language;
}

TEST_F(HUDControl, PicturesLightAndDarkAtBothScales)
{
    panel->loadDrawings(0);
    // Puts the mode button in state 1, so the two buttons show different colours, red and blue,
    // and a mix-up between them would be seen.
    panel->parameterChanged(mode, plainToNormalised(static_cast<std::int32_t>(mode), 1.0f));
    const auto bounds = panel->getLocalBounds();
    // The bounds are set by hand, here and for each button below, because the painters are used
    // directly and take their size from the node.
    panel->getScaffold()->node.bounds = {0, 0, bounds.getWidth(), bounds.getHeight()};
    // Layers are painted in order, so the panel's background comes first and the buttons go over
    // it, each shifted to its position in the panel.
    std::vector<PictureLayer> layers{{panel->getScaffold()->loadPainter(), 0.0f, 0.0f}};
    for (const auto& b : panel->getButtons())
    {
        b->getScaffold()->node.bounds = {b->getX(), b->getY(), b->getWidth(), b->getHeight()};
        layers.push_back({b->getPainter(), static_cast<float>(b->getX()), static_cast<float>(b->getY())});
    }
    for (const int theme : {0, 1})
    {
        // The theme changes only the backdrop and the picture's name here; the panel itself is the
        // same in both.
        const std::uint32_t background = theme == 1 ? 0xFF2A2A2Au : 0xFFF2F2F2u;
        for (const int scale : {1, 2})
        {
            const auto picture = layeredPicture(layers, bounds.getWidth(), bounds.getHeight(), scale, background,
                                                std::string("hud-") + (theme == 1 ? "dark" : "light"),
                                                [&] { panel->updatePainter(true); });
            // Each button shows its current state's square in the middle; the "on" mode button
            // keeps a clear background (the panel's buttons have no on colour).
            const auto& b0 = *panel->getButtons()[0];
            const auto& b1 = *panel->getButtons()[1];
            // 13 is half of a button's 26 pixels, so this is its centre: (16, 16) for the first
            // button and (47, 16) for the second. The scale is passed along, as the coordinates
            // are in unscaled panel units.
            EXPECT_EQ(pixelAt(*picture, b0.getX() + 13.0f, b0.getY() + 13.0f, scale), kHudRed) << "scale " << scale;
            EXPECT_EQ(pixelAt(*picture, b1.getX() + 13.0f, b1.getY() + 13.0f, scale), kHudBlue) << "scale " << scale;
            // Between the buttons lies the panel's faint tint over the background.
            const auto tint = juce::Colour(background).overlaidWith(juce::Colour(0x0D000000u)).getARGB();
            // x = 31.5 is the middle of the gap between 29 and 34, clear of both squares.
            const auto between = pixelAt(*picture, 31.5f, 4.0f, scale);
            // Backdrop and tint are neutral greys, so comparing the lowest channel is enough. On
            // the light backdrop 242 darkens to about 230, and the tolerance of 2 leaves room for
            // rounding in the blend.
            EXPECT_NEAR(static_cast<int>(between & 0xFF), static_cast<int>(tint & 0xFF), 2) << std::hex << between;
        }
    }
}
