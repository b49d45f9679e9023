// The heads-up value panel: buttons per entry, states that set and follow their parameters, the
// remembered value of on/off entries, drawings looked up per entry, state and language in a
// document of the test's own, tooltips, bad entries and pictures.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "controls/WYNHUDControl.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/KindPictures.h"
#include "platform/gfx/RecordingCanvas.h"

using namespace controls_test;

namespace
{
constexpr std::uint32_t kRed = 0xFFD02020u;
constexpr std::uint32_t kBlue = 0xFF2040D0u;
constexpr std::uint32_t kGreen = 0xFF20A040u;

// A filled square of `side` pixels from the origin.
nlohmann::json square(float side, std::uint32_t colour)
{
    return {{"default", {{"fill", {"f", colour}}}},
            {"sk_pts", {{0.0f, 0.0f}, {side, 0.0f}, {side, side}, {0.0f, side}}},
            {"sk_verbs", {0, 1, 1, 1, 5}}};
}

// Entry 0 (Mix, on/off with memory): state 0 red, state 1 blue; the no-language key "none" holds
// green. Entry 1 (A: Input Mode, three states): red, blue, green. Nothing for other languages.
std::shared_ptr<WYDrawingJSON> testDocument()
{
    nlohmann::json hud;
    hud["0"]["0"]["en"] = nlohmann::json::array({square(12.0f, kRed)});
    hud["0"]["1"]["en"] = nlohmann::json::array({square(12.0f, kBlue)});
    hud["0"]["0"]["none"] = nlohmann::json::array({square(12.0f, kGreen)});
    hud["0"]["1"]["none"] = nlohmann::json::array({square(12.0f, kGreen)});
    hud["1"]["0"]["en"] = nlohmann::json::array({square(10.0f, kRed)});
    hud["1"]["1"]["en"] = nlohmann::json::array({square(10.0f, kBlue)});
    hud["1"]["2"]["en"] = nlohmann::json::array({square(10.0f, kGreen)});
    hud["1"]["0"]["none"] = nlohmann::json::array({square(10.0f, kGreen)});
    hud["1"]["1"]["none"] = nlohmann::json::array({square(10.0f, kGreen)});
    hud["1"]["2"]["none"] = nlohmann::json::array({square(10.0f, kGreen)});
    nlohmann::json doc;
    doc["hud-controls"] = hud;
    return std::make_shared<WYDrawingJSON>(std::move(doc));
}

WYNHUDControl::Spec testSpec()
{
    WYNHUDControl::Spec spec;
    spec.mBounds = {600.0f, 50.0f, 64.0f, 32.0f};
    WYNHUDControl::Entry mix;
    mix.remembersValue = true;
    mix.parameterIndex = static_cast<std::uint32_t>(indexOf("Mix"));
    mix.rect = {603.5f, 53.0f, 26.0f, 26.0f};
    mix.states = {{0.0f, "Dry"}, {100.0f, "Wet"}};
    WYNHUDControl::Entry mode;
    mode.parameterIndex = static_cast<std::uint32_t>(indexOf("A: Input Mode"));
    mode.rect = {634.0f, 53.0f, 26.0f, 26.0f};
    mode.states = {{0.0f, "One"}, {1.0f, ""}, {2.0f, nullptr}};
    spec.mEntries = {mix, mode};
    return spec;
}

// Records the panel's reports.
struct Reports : WYNSignals::Trackable
{
    void selected(unsigned index, float value) { seen.emplace_back(index, value); }
    std::vector<std::pair<unsigned, float>> seen;
};

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);

class HUDControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel = std::make_unique<WYNHUDControl>(testSpec(), testDocument());
        panel->mValueSelected.connect(&reports, &Reports::selected);
        mix = static_cast<unsigned>(indexOf("Mix"));
        mode = static_cast<unsigned>(indexOf("A: Input Mode"));
    }
    void click(std::size_t entry)
    {
        auto& b = *panel->getButtons().at(entry);
        b.mouseDown(mouseEvent(b, {5.0f, 5.0f}, kLeft));
    }
    std::pair<unsigned, float> report(unsigned index, float plain) const
    {
        return {index, plainToNormalised(static_cast<std::int32_t>(index), plain)};
    }
    // The colour of the drawing a button shows for a state.
    static std::uint32_t stateColour(const WYNTextButton& b, unsigned state)
    {
        const auto& data = b.getStates().at(state);
        if (!data || !data->drawing || data->drawing->elements.empty())
            return 0;
        return data->drawing->elements.front().fillColour;
    }

    std::unique_ptr<WYNHUDControl> panel;
    Reports reports;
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
    const std::vector<juce::Rectangle<int>> expected{{3, 3, 26, 26}, {34, 3, 26, 26}};
    for (std::size_t k = 0; k < buttons.size(); ++k)
    {
        const auto& b = *buttons[k];
        EXPECT_EQ(b.getId(), k);
        EXPECT_EQ(b.getNumStates(), panel->getEntries()[k].states.size());
        EXPECT_EQ(b.getBounds(), expected[k]) << "entry " << k;
        EXPECT_EQ(b.getParentComponent(), panel.get());
        EXPECT_TRUE(b.isVisible());
        EXPECT_TRUE(b.mCyclesOnClick);
        EXPECT_EQ(b.getPainter()->mData.staged.shape, WYNTextButton::RoundedRect);
        EXPECT_TRUE(b.getPainter()->mData.staged.dropShadow);
        const auto colours = b.getScaffold()->loadColours();
        EXPECT_EQ(colours->colour(WYNTextButton::kBackgroundOn), 0u);
        EXPECT_EQ(colours->colour(WYNTextButton::kOutlineOn), 0u);
    }
    EXPECT_EQ(panel->getRememberedValues(), (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(HUDControl, AClickPicksTheNextStateAndReportsIndexAndNormalisedValue)
{
    click(1);
    click(1);
    click(1);
    EXPECT_EQ(reports.seen, (std::vector<std::pair<unsigned, float>>{report(mode, 1.0f), report(mode, 2.0f), report(mode, 0.0f)}));
    EXPECT_EQ(panel->getButtons()[1]->getCurrentState(), 0u);
}

TEST_F(HUDControl, AnOnOffEntryRestoresTheValueItHadBeforeStateOne)
{
    panel->parameterChanged(mix, plainToNormalised(static_cast<std::int32_t>(mix), 37.0f));
    EXPECT_EQ(panel->getButtons()[0]->getCurrentState(), 0u);
    EXPECT_EQ(panel->getRememberedValues()[0], 37.0f);
    click(0);
    click(0);
    EXPECT_EQ(reports.seen, (std::vector<std::pair<unsigned, float>>{report(mix, 100.0f), report(mix, 37.0f)}));
    // A parameter at state 0's own value reads as that value.
    reports.seen.clear();
    panel->parameterChanged(mix, plainToNormalised(static_cast<std::int32_t>(mix), 0.0f));
    click(0);
    click(0);
    EXPECT_EQ(reports.seen, (std::vector<std::pair<unsigned, float>>{report(mix, 100.0f), report(mix, 0.0f)}));
}

TEST_F(HUDControl, AChangeElsewhereSelectsTheMatchingStateWithoutAnimationAndNamesIt)
{
    // Past construction and its first frames: a restart now would animate.
    auto& first = *panel->getButtons()[0];
    first.getScaffold()->node.bounds = {0, 0, 26, 26};
    for (int i = 0; i < 3; ++i)
    {
        first.updatePainter(true);
        qzv::gfx::RecordingCanvas canvas(26.0f, 26.0f);
        first.getPainter()->paint(&canvas);
    }
    ASSERT_FALSE(first.getPainter()->animation(0).isRunning());
    panel->parameterChanged(mix, plainToNormalised(static_cast<std::int32_t>(mix), 100.0f));
    const auto& b = *panel->getButtons()[0];
    EXPECT_EQ(b.getCurrentState(), 1u);
    EXPECT_FALSE(b.getPainter()->animation(0).isRunning()) << "no pop for a change the user did not click";
    EXPECT_EQ(panel->getTooltip(0), juce::String::fromUTF8("Mix \xe2\x80\x94 Wet"));
    EXPECT_TRUE(reports.seen.empty()) << "following a change reports nothing";

    struct Case
    {
        float plain;
        unsigned state;
        const char* tooltip;
    };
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
    auto spec = testSpec();
    spec.mEntries[1].states.resize(2);  // the parameter has three values, the entry two
    WYNHUDControl short2(spec, testDocument());
    short2.parameterChanged(mode, plainToNormalised(static_cast<std::int32_t>(mode), 1.0f));
    const juce::String before = short2.getTooltip(1);
    short2.parameterChanged(mode, plainToNormalised(static_cast<std::int32_t>(mode), 2.0f));
    EXPECT_EQ(short2.getButtons()[1]->getCurrentState(), 1u);
    EXPECT_EQ(short2.getTooltip(1), before);

    Reports r;
    short2.mValueSelected.connect(&r, &Reports::selected);
    short2.stateClicked(5, 1);
    short2.stateClicked(0, 9);
    short2.parameterChanged(70, 0.5f);  // not shown on the panel
    EXPECT_TRUE(r.seen.empty());
}

TEST_F(HUDControl, DrawingsComeFromTheEntryStateAndLanguageKeys)
{
    panel->loadDrawings(0);
    const auto& b0 = *panel->getButtons()[0];
    const auto& b1 = *panel->getButtons()[1];
    EXPECT_EQ(stateColour(b0, 0), kRed);
    EXPECT_EQ(stateColour(b0, 1), kBlue);
    EXPECT_EQ(stateColour(b1, 0), kRed);
    EXPECT_EQ(stateColour(b1, 1), kBlue);
    EXPECT_EQ(stateColour(b1, 2), kGreen);
    // The current state's drawing is what the painter shows.
    EXPECT_EQ(std::atomic_load(&b1.getPainter()->mButtonData), b1.getStates()[0]);

    panel->loadDrawings(12);  // no language: "none"
    for (unsigned s = 0; s < 2; ++s)
        EXPECT_EQ(stateColour(b0, s), kGreen) << s;
    for (unsigned s = 0; s < 3; ++s)
        EXPECT_EQ(stateColour(b1, s), kGreen) << s;
}

TEST_F(HUDControl, AnAbsentDrawingLeavesTheButtonEmptyAndLogsOnce)
{
    CapturedLog log;
    EXPECT_NO_THROW(panel->loadDrawings(4));  // French: the document has none
    EXPECT_NO_THROW(panel->loadDrawings(99)); // no such language
    for (const auto& b : panel->getButtons())
        for (unsigned s = 0; s < b->getNumStates(); ++s)
        {
            ASSERT_NE(b->getStates()[s], nullptr);
            ASSERT_NE(b->getStates()[s]->drawing, nullptr);
            EXPECT_TRUE(b->getStates()[s]->drawing->elements.empty());
        }
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].contains("\"fr\""));

    // An empty button paints its shape only.
    auto& b = *panel->getButtons()[0];
    b.getScaffold()->node.bounds = {0, 0, 26, 26};
    qzv::gfx::RecordingCanvas canvas(26.0f, 26.0f);
    EXPECT_NO_THROW(b.getPainter()->paint(&canvas));
    EXPECT_TRUE(canvas.callsOf(qzv::gfx::DrawOp::DrawPath).empty());
}

TEST_F(HUDControl, AnEntryNamingNoParameterIsReportedAndItsClicksSetNothing)
{
    auto spec = testSpec();
    spec.mEntries[1].parameterIndex = 80;
    CapturedLog log;
    std::unique_ptr<WYNHUDControl> bad;
    EXPECT_NO_THROW(bad = std::make_unique<WYNHUDControl>(spec, testDocument()));
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].contains("80"));
    Reports r;
    bad->mValueSelected.connect(&r, &Reports::selected);
    auto& b = *bad->getButtons()[1];
    EXPECT_NO_THROW(b.mouseDown(mouseEvent(b, {5.0f, 5.0f}, kLeft)));
    EXPECT_NO_THROW(bad->parameterChanged(80, 0.5f));
    EXPECT_TRUE(r.seen.empty());
    // Asked directly for the entry's text, the panel has no name to give.
    EXPECT_THROW(bad->updateValueText(0, 1), std::out_of_range);
    // The good entry still works.
    auto& good = *bad->getButtons()[0];
    good.mouseDown(mouseEvent(good, {5.0f, 5.0f}, kLeft));
    EXPECT_EQ(r.seen.size(), 1u);
}

TEST_F(HUDControl, LanguageCodes)
{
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
    panel->parameterChanged(mode, plainToNormalised(static_cast<std::int32_t>(mode), 1.0f));
    const auto bounds = panel->getLocalBounds();
    panel->getScaffold()->node.bounds = {0, 0, bounds.getWidth(), bounds.getHeight()};
    std::vector<PictureLayer> layers{{panel->getScaffold()->loadPainter(), 0.0f, 0.0f}};
    for (const auto& b : panel->getButtons())
    {
        b->getScaffold()->node.bounds = {b->getX(), b->getY(), b->getWidth(), b->getHeight()};
        layers.push_back({b->getPainter(), static_cast<float>(b->getX()), static_cast<float>(b->getY())});
    }
    for (const int theme : {0, 1})
    {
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
            EXPECT_EQ(pixelAt(*picture, b0.getX() + 13.0f, b0.getY() + 13.0f, scale), kRed) << "scale " << scale;
            EXPECT_EQ(pixelAt(*picture, b1.getX() + 13.0f, b1.getY() + 13.0f, scale), kBlue) << "scale " << scale;
            // Between the buttons lies the panel's faint tint over the background.
            const auto tint = juce::Colour(background).overlaidWith(juce::Colour(0x0D000000u)).getARGB();
            const auto between = pixelAt(*picture, 31.5f, 4.0f, scale);
            EXPECT_NEAR(static_cast<int>(between & 0xFF), static_cast<int>(tint & 0xFF), 2) << std::hex << between;
        }
    }
}
