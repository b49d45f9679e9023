#pragma once
// The heads-up panel the panel's tests share: two entries over real parameters and a drawing
// document of the tests' own (this product's description has no "hud-controls" content).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "controls/WYNHUDControl.h"
#include "plugin/tests/ParameterSetFixture.h"

namespace controls_test
{
inline constexpr std::uint32_t kHudRed = 0xFFD02020u;
inline constexpr std::uint32_t kHudBlue = 0xFF2040D0u;
inline constexpr std::uint32_t kHudGreen = 0xFF20A040u;

// A filled square of `side` pixels from the origin.
inline nlohmann::json hudSquare(float side, std::uint32_t colour)
{
    return {{"default", {{"fill", {"f", colour}}}},
            {"sk_pts", {{0.0f, 0.0f}, {side, 0.0f}, {side, side}, {0.0f, side}}},
            {"sk_verbs", {0, 1, 1, 1, 5}}};
}

// Entry 0 (Mix, on/off with memory): state 0 red, state 1 blue. Entry 1 (A: Input Mode, three
// states): red, blue, green. The no-language key "none" holds green for every state; other
// languages have nothing.
inline std::shared_ptr<WYDrawingJSON> hudTestDocument()
{
    nlohmann::json hud;
    const std::uint32_t colours[] = {kHudRed, kHudBlue, kHudGreen};
    for (int state = 0; state < 3; ++state)
    {
        const auto s = std::to_string(state);
        if (state < 2)
        {
            hud["0"][s]["en"] = nlohmann::json::array({hudSquare(12.0f, colours[state])});
            hud["0"][s]["none"] = nlohmann::json::array({hudSquare(12.0f, kHudGreen)});
        }
        hud["1"][s]["en"] = nlohmann::json::array({hudSquare(10.0f, colours[state])});
        hud["1"][s]["none"] = nlohmann::json::array({hudSquare(10.0f, kHudGreen)});
    }
    nlohmann::json doc;
    doc["hud-controls"] = hud;
    return std::make_shared<WYDrawingJSON>(std::move(doc));
}

// A 64 x 32 panel at (600, 50) with the two entries' 26-pixel buttons at (3.5, 3) and (34, 3).
inline WYNHUDControl::Spec hudTestSpec()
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

// Records the panel's reports, as the editor's slot would receive them.
struct HudReports : WYNSignals::Trackable
{
    void selected(unsigned index, float value) { seen.emplace_back(index, value); }
    std::vector<std::pair<unsigned, float>> seen;
};

// The report a click that picks `plain` for the named parameter gives.
inline std::pair<unsigned, float> hudReport(const char* name, float plain)
{
    const int32_t i = indexOf(name);
    return {static_cast<unsigned>(i), plainToNormalised(i, plain)};
}
}  // namespace controls_test
