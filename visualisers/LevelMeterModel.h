#pragma once

#include <cstdint>
#include <functional>

#include "visualisers/VisColour.h"

struct WYSketchSpec;
struct WYParameterSpec;

// The numbers behind a level meter: the block peak in dB, attack/release ballistics, the clip
// indicator, the fade, the displayed fraction of the track and the bar's rectangle and colour.
// Kept apart from the drawing element so that every rule can be checked without a canvas; the
// element (QZVLevelMeter) owns one and only adds the layer around it.
class QZVLevelMeterModel
{
public:
    enum ColorPreset : int
    {
        kPresetGrey = 0,
        kPresetParameterColour = 1,
        kPresetRowColour = 2,
    };

    struct Colours
    {
        QZVColourF low, high, clip;
    };

    struct BarRect
    {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        bool empty() const noexcept { return !(bottom > top) || !(right > left); }
    };

    // The row gives the range (its linked parameter's bounds when it has one) and the colours of
    // presets 1 and 2. Preset 1 with a linked index above 70 throws std::out_of_range.
    QZVLevelMeterModel(const WYSketchSpec& row, int preset);

    // The block's largest magnitude as the new target, in dB when mUseDecibels is set, clamped to
    // the range. NaN samples are passed over (a block of nothing but NaN counts as silence) and an
    // infinity counts as full scale.
    void onBlock(const float* data, uint32_t count) noexcept;

    // One frame of dt seconds: ballistics, clip indicator, displayed value and fade.
    void update(float dt) noexcept;

    // Back to the resting end at once; clip amount and fade stay.
    void resetVisualisation() noexcept;

    // The filled bar in element pixels for the current displayed value (empty when nothing shows).
    BarRect barRect() const;
    // The bar's colour: low to high by the displayed value, then towards the clip colour.
    QZVColourF barColour(bool dark) const noexcept;

    bool hasLinkedParameter() const noexcept { return mLinkedParameter >= 0; }
    int linkedParameter() const noexcept { return mLinkedParameter; }

    float mMinLevel = 0.0f;
    float mMaxLevel = 1.0f;
    bool mUseDecibels = true;
    bool mClampToUnit = true;
    bool mClipIndicator = true;
    bool mBallistics = true;
    bool mRawValue = false;
    int mShape = 0;
    int mInverted = 0;
    int mRoundCaps = 0;
    float mThickness = 8.0f;
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
    float mTargetLevel = 0.0f;
    float mCurrentLevel = 0.0f;
    float mClipAmount = 0.0f;
    float mDisplayValue = 0.0f;
    float mTargetAlpha = 1.0f;
    float mAlpha = 1.0f;
    Colours mLightColours;
    Colours mDarkColours;
    std::function<float(const float&)> mValueMap;
    float mAttackMs = 10.0f;
    float mReleaseMs = 250.0f;

private:
    const WYSketchSpec* mRow;
    int mLinkedParameter = -1;
};
