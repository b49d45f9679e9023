#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "productdef/WYCheckedLookup.h"
#include "productdef/WYParameterSpec.h"

// Where things sit in the editor and how its visual elements behave. Geometry is in pixels of the
// 902 by 360 canvas: the main page spans x 0..500, the side column 500..562, the advanced pane
// 562..902.

inline constexpr WYRectangle mainPanelBounds{0.0f, 0.0f, 500.0f, 308.0f};
inline constexpr WYRectangle advancedPaneBounds{562.0f, 0.0f, 340.0f, 360.0f};
inline constexpr WYRectangle sideColumnBounds{500.0f, 0.0f, 62.0f, 360.0f};
inline constexpr WYRectangle presetViewBounds{0.0f, 0.0f, 500.0f, 308.0f};
inline constexpr WYRectangle mainToolbarBounds{0.0f, 308.0f, 500.0f, 30.0f};
inline constexpr WYRectangle footerBounds{0.0f, 338.0f, 500.0f, 22.0f};

// The heads-up value panel: one multi-state button per entry, each state one plain value of the
// entry's parameter. This product's panel is empty.
struct WYHudState
{
    float plainValue = 0.0f;
    const char* label = "";
};

struct WYHudEntry
{
    bool remembersValue = false;
    uint32_t parameterIndex = 0;
    WYRectangle rect;
    std::vector<WYHudState> states;
};

struct WYHudSpec
{
    WYRectangle mBounds;
    std::vector<WYHudEntry> mEntries;
};

inline const WYHudSpec hudSpec{};

// A toolbar item or task button. Bar 0 holds the task buttons, 1 the main toolbar, 2 the banner
// toolbar; each bar builds its items in ascending id order.
struct WYControlLayout
{
    int32_t mId = 0;
    WYRectangle mBounds;
    int32_t mGlyphSize = 0;
    int32_t mBar = 0;
};

inline const WYCheckedMap<int32_t, WYControlLayout> controlLayouts{
    {0, {0, {511.0f, 238.0f, 40.0f, 40.0f}, 26, 0}},   // advanced pane
    {2, {2, {504.0f, 320.0f, 54.0f, 38.0f}, 46, 0}},   // plug-in options
    {3, {3, {500.0f, 0.0f, 62.0f, 62.0f}, 62, 0}},     // current settings
    {4, {4, {5.0f, 308.0f, 25.0f, 30.0f}, 13, 1}},     // undo
    {5, {5, {30.0f, 308.0f, 25.0f, 30.0f}, 13, 1}},    // redo
    {6, {6, {60.0f, 308.0f, 25.0f, 30.0f}, 15, 1}},    // previous preset
    {7, {7, {85.0f, 308.0f, 326.0f, 30.0f}, 13, 1}},   // preset name
    {8, {8, {411.0f, 308.0f, 25.0f, 30.0f}, 15, 1}},   // next preset
    {9, {9, {440.0f, 311.0f, 21.0f, 24.0f}, 15, 1}},   // A of the A/B comparison
    {10, {10, {461.0f, 311.0f, 14.0f, 24.0f}, 15, 1}}, // A/B middle item
    {11, {11, {475.0f, 311.0f, 21.0f, 24.0f}, 15, 1}}, // B of the A/B comparison
    {12, {12, {86.0f, 338.0f, 19.0f, 22.0f}, 14, 2}},  // settings menu
    {13, {13, {105.0f, 338.0f, 19.0f, 22.0f}, 14, 2}}, // diagnostics menu
    {14, {14, {124.0f, 338.0f, 19.0f, 22.0f}, 14, 2}}, // manual
    {16, {16, {143.0f, 338.0f, 19.0f, 22.0f}, 14, 2}}, // preset URL
    {15, {15, {162.0f, 338.0f, 19.0f, 22.0f}, 14, 2}}, // language menu
    {19, {19, {181.0f, 338.0f, 19.0f, 22.0f}, 14, 2}}, // MIDI learn menu
    {18, {18, {448.0f, 338.0f, 24.0f, 22.0f}, 14, 2}}, // window scale
    {17, {17, {472.0f, 338.0f, 24.0f, 22.0f}, 14, 2}}, // window scale
};

// A visual element drawn by the visualisers.
struct WYSketchSpec
{
    int32_t mId = 0;
    // For a meter, the parameter whose bounds are the bottom and top of its range.
    int32_t mRangeParameter = 0;
    // Meters take their range from mRangeParameter and let the mouse through to what lies below.
    bool mIsMeter = false;
    const char* mName = "";
    const char* mIdentifier = "";
    const char* mManualAnchor = "";
    WYRectangle mBounds;
    // Initial mark of every draw layer: not drawn while the Metering preference is off.
    bool mMeteringOnly = false;
    WYColour mColour{};
    WYColour mDarkColour{};
    bool mInAdvancedPane = false;
    // 4: moves with the advanced pane; anything else keeps its canvas position.
    int32_t mAttachment = 0;
    const char* mReservedText = "";
    std::vector<uint32_t> mControlParameters;
    int32_t mReservedMarker = -1;
    std::map<std::string, std::vector<std::array<int32_t, 3>>> mReservedMap;
    // Tab from the element moves the focus to the control after this parameter's control.
    int32_t mFocusControl = 0;
    bool mHasFocusControl = false;
};

namespace wy_detail
{

constexpr WYColour colourFrom255(int r, int g, int b) noexcept
{
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f};
}

inline WYSketchSpec sketchSpec(int32_t id, const char* name, const char* identifier, WYRectangle bounds,
                               WYColour colour, WYColour darkColour, int32_t rangeParameter, bool isMeter,
                               bool meteringOnly, bool inAdvancedPane, int32_t attachment,
                               int32_t reservedMarker, int32_t focusControl, bool hasFocusControl)
{
    WYSketchSpec s;
    s.mId = id;
    s.mRangeParameter = rangeParameter;
    s.mIsMeter = isMeter;
    s.mName = name;
    s.mIdentifier = identifier;
    s.mBounds = bounds;
    s.mMeteringOnly = meteringOnly;
    s.mColour = colour;
    s.mDarkColour = darkColour;
    s.mInAdvancedPane = inAdvancedPane;
    s.mAttachment = attachment;
    s.mReservedMarker = reservedMarker;
    s.mFocusControl = focusControl;
    s.mHasFocusControl = hasFocusControl;
    return s;
}

} // namespace wy_detail

// Looking up an id outside 0..7 throws std::out_of_range ("map::at:  key not found").
inline const WYCheckedMap<int32_t, WYSketchSpec> sketchSpecs = [] {
    using wy_detail::colourFrom255;
    using wy_detail::sketchSpec;
    // id, name, identifier, bounds, colour, dark colour, range parameter, meter, metering only,
    // in advanced pane, attachment, reserved marker, focus control, has focus control
    return WYCheckedMap<int32_t, WYSketchSpec>{
        {0, sketchSpec(0, "Delay Times Readout", "DelayTimesReadout", {0, 90, 64, 173}, colourFrom255(120, 71, 133),
                       colourFrom255(192, 140, 206), 0, false, false, false, 0, -1, 0, false)},
        {1, sketchSpec(1, "Delay Timing A", "DelayTimingA", {64, 22, 262, 76}, colourFrom255(206, 87, 36),
                       colourFrom255(222, 116, 71), 0, false, false, false, 0, -1, 3, true)},
        {2, sketchSpec(2, "Delay Viz A", "DelayVizA", {64, 22, 262, 76}, colourFrom255(213, 189, 219),
                       colourFrom255(75, 45, 83), 0, false, true, false, 0, -1, 3, true)},
        {3, sketchSpec(3, "Delay Timing B", "DelayTimingB", {64, 166, 262, 76}, colourFrom255(206, 87, 36),
                       colourFrom255(222, 116, 71), 0, false, false, false, 0, -1, 8, true)},
        {4, sketchSpec(4, "Delay Viz B", "DelayVizB", {64, 166, 262, 76}, colourFrom255(213, 189, 219),
                       colourFrom255(75, 45, 83), 0, false, true, false, 0, -1, 8, true)},
        {5, sketchSpec(5, "Filter Viz", "FilterViz", {636, 228, 8, 101}, colourFrom255(148, 172, 209),
                       colourFrom255(77, 117, 178), 0, false, false, true, 2, 0, 29, true)},
        {6, sketchSpec(6, "A Output Meter", "AOutputMeter", {650, 131, 56, 113}, colourFrom255(204, 204, 204),
                       colourFrom255(76, 76, 76), 37, true, true, true, 2, 0, 37, true)},
        {7, sketchSpec(7, "B Output Meter", "BOutputMeter", {846, 131, 56, 113}, colourFrom255(204, 204, 204),
                       colourFrom255(76, 76, 76), 38, true, true, true, 2, 0, 38, true)},
    };
}();
