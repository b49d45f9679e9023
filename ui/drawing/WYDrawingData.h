#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>
#include <nlohmann/json.hpp>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Path.h"

// One element array of the drawing description turned into drawable paths with their paints, for
// one theme and one set of hidden parameters. Parsing allocates, so owners keep the result and
// build it again only when theme, language or hidden set change; drawing only reads it.
struct WYDrawingData
{
    struct Stroke
    {
        float width = 0.0f;
        uint32_t colour = 0;
        bool operator==(const Stroke&) const = default;
    };

    struct Shadow
    {
        uint32_t colour = 0;
        int radius = 0;
        std::array<int, 4> clip{}; // x, y, width, height
        bool operator==(const Shadow&) const = default;
    };

    struct Element
    {
        std::array<float, 4> bounds{};                      // x, y, width, height; not drawn
        juce::FillType fillType{juce::Colour(0xff000000u)}; // for owners that recolour elements
        std::optional<Stroke> outline;                      // likewise
        std::optional<Shadow> shadow;
        qzv::gfx::Path path;
        uint32_t fillColour = 0; // 0: no plain fill
        std::optional<Stroke> stroke;
        std::shared_ptr<const qzv::gfx::Shader> shader;
        std::shared_ptr<const qzv::gfx::PathEffect> pathEffect; // dash or jitter: plain fill and stroke
        std::shared_ptr<const qzv::gfx::MaskFilter> maskFilter; // blur: plain fill only

        void draw(qzv::gfx::Canvas& canvas) const;
        void drawFill(qzv::gfx::Canvas& canvas) const;
    };

    std::vector<Element> elements;
    float opacity = 1.0f;

    // Builds the drawing of `elements` (an array, or an object read in key order) under theme
    // "default" or "dark" (an element without the theme's style uses its "default" one). An element
    // listing parameters in "hideIfParametersVisible" is kept only while all of them are in
    // `hidden`. A malformed element (wrong types, short lists, verbs its points do not match,
    // coordinates that are not finite or beyond any drawing) is left out; the others stay. Never
    // throws: the OpenGL thread builds drawings while it paints.
    static WYDrawingData fromJSON(const nlohmann::json& elements, const std::string& themeKey,
                                  const std::set<int>& hidden);

    void draw(qzv::gfx::Canvas& canvas) const;
};

// Coordinates beyond this (design pixels, either sign) mark an element as damaged.
inline constexpr float kMaxDrawingCoordinate = 100000.0f;
