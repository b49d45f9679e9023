/*
 * Takes a block's peak as the target level, moves the current level towards it frame by frame, and
 * derives the displayed fraction that sizes and colours the bar. onBlock writes only mTargetLevel;
 * the smoothing and mapping happen in update, so barRect and barColour reflect a new block only
 * after update has run.
 */
#include "visualisers/LevelMeterModel.h"

#include <algorithm>
#include <cmath>

#include "platform/Accelerate.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYValueCurves.h"
#include "visualisers/WYNMeterBlock.h"

namespace {

QZVColourF withLightness(const WYColour& c, bool dark)
{
    // Preset 1: the parameter's own colour, darkened for the light theme and lifted for the dark.
    const QZVColourF base = colourFrom(c, 0.5f);
    const float mx = std::max({base.r, base.g, base.b});
    const float mn = std::min({base.r, base.g, base.b});
    const float l = (mx + mn) * 0.5f;
    // The light theme halves the lightness and caps it at 0.3, the dark theme raises it to at
    // least 0.3: 0.4 becomes 0.2 in the light theme and stays 0.4 in the dark.
    const float target = dark ? std::max(0.3f, l) : std::min(0.3f, l * 0.5f);
    return adjustLightness(base, target - l);
}

} // namespace

QZVLevelMeterModel::QZVLevelMeterModel(const WYSketchSpec& row, int preset) : mRow(&row)
{
    // A row that is no meter keeps mLinkedParameter at -1 and the range 0..1, and barRect then
    // uses the row's own size.
    if (row.mIsMeter)
    {
        mLinkedParameter = row.mRangeParameter;
        mMinLevel = parameterMinimum(mLinkedParameter);
        mMaxLevel = parameterMaximum(mLinkedParameter);
    }
    switch (preset)
    {
    case kPresetGrey:
        mLightColours = {{0, 0, 0, 0.5f}, {0, 0, 0, 0.5f}, {1, 0, 0, 0.5f}};
        mDarkColours = {{1, 1, 1, 0.5f}, {1, 1, 1, 0.5f}, {1, 0.5f, 0.5f, 0.6f}};
        break;
    case kPresetParameterColour:
    {
        // at() rejects a negative index too, since the cast makes it huge.
        const WYParameterSpec& p = parameterSpecs.at(std::size_t(row.mRangeParameter));
        const QZVColourF light = withLightness(p.mColour, false);
        const QZVColourF dark = withLightness(p.mDarkColour, true);
        mLightColours = {light, light, {1, 0, 0, 0.5f}};
        mDarkColours = {dark, dark, {1, 0.5f, 0.5f, 0.6f}};
        break;
    }
    case kPresetRowColour:
        mLightColours = {colourFrom255(105, 105, 105, 0.25f), colourFrom(row.mColour, 0.5f), colourFrom(row.mColour, 0.5f)};
        mDarkColours = {{1, 1, 1, 0.2f}, colourFrom(row.mDarkColour, 0.75f), colourFrom(row.mDarkColour, 0.75f)};
        mClipIndicator = false;
        break;
    default:
        mLightColours = {};
        mDarkColours = {};
        break;
    }
    mTargetLevel = mMinLevel;
    mCurrentLevel = mMinLevel;
}

void QZVLevelMeterModel::onBlock(const float* data, uint32_t count) noexcept
{
    float peak = 0.0f;
    qzv::accel::maxmgv(data, 1, &peak, count);
    if (!std::isfinite(peak))
    {
        // A NaN or an infinity among the samples: read them one by one as every meter reads them
        // (NaN passed over, infinity at full scale).
        peak = 0.0f;
        for (uint32_t i = 0; i < count; ++i)
        {
            float x = 0.0f;
            if (WYNMeterBlock::readSample(data[i], x))
                peak = std::max(peak, std::fabs(x));
        }
    }
    float level = mUseDecibels ? 20.0f * std::log10(peak) : peak;
    // A silent block gives minus infinity, which the clamp turns into the resting level.
    mTargetLevel = std::clamp(level, mMinLevel, mMaxLevel);
}

void QZVLevelMeterModel::update(float dt) noexcept
{
    if (mBallistics)
    {
        // With mInverted set, a falling level is the one that takes the attack time.
        const bool rising = mInverted ? mCurrentLevel > mTargetLevel : mTargetLevel > mCurrentLevel;
        const float timeMs = rising ? mAttackMs : mReleaseMs;
        // The share of the distance left after dt: with 10 ms attack and dt = 0.01 it is exp(-1),
        // about 0.37; with 250 ms release about 0.96.
        const float c = std::exp(-1000.0f / timeMs * dt);
        mCurrentLevel = (mCurrentLevel - mTargetLevel) * c + mTargetLevel;
        if (mClipIndicator)
        {
            // Tests the target, not the smoothed level, so a block reaching 0 dB counts before the
            // bar gets there. The amount rises with a time constant of 10 ms and fades with one of
            // 1 s.
            if (mTargetLevel >= 0.0f)
                mClipAmount = (mClipAmount - 1.0f) * std::exp(-100.0f * dt) + 1.0f;
            else
                mClipAmount = mClipAmount * std::exp(-dt);
        }
    }
    else
        mCurrentLevel = mTargetLevel;

    float v = mCurrentLevel;
    // The map takes precedence over the parameter's scale; without either, the level itself is
    // displayed.
    if (mValueMap)
        v = mValueMap(v);
    else if (mLinkedParameter >= 0 && !mRawValue)
        v = plainToNormalised(mLinkedParameter, v);
    if (mClampToUnit)
        v = std::clamp(v, 0.0f, 1.0f);
    mDisplayValue = v;

    if (mAlpha != mTargetAlpha)
    {
        const float t = (mAlpha - mTargetAlpha) * std::exp(-4.0f * dt) + mTargetAlpha;
        // The exponential only creeps towards its target; snapping within 0.01 makes the two
        // equal, which ends the fade.
        mAlpha = std::fabs(t - mTargetAlpha) < 0.01f ? mTargetAlpha : t;
    }
}

void QZVLevelMeterModel::resetVisualisation() noexcept
{
    const float rest = mInverted ? mMaxLevel : mMinLevel;
    mTargetLevel = rest;
    mCurrentLevel = rest;
}

QZVLevelMeterModel::BarRect QZVLevelMeterModel::barRect() const
{
    // The bar lives in the track of the linked parameter's control; without one, in the element.
    float trackLeft = mOffsetX, trackTop = -mOffsetY, trackW = mRow->mBounds.mWidth, trackH = mRow->mBounds.mHeight;
    int kind = 0;
    if (mLinkedParameter >= 0)
    {
        const WYParameterSpec& p = parameterSpecs.at(std::size_t(mLinkedParameter));
        trackLeft = p.mBounds.mX - mRow->mBounds.mX + mOffsetX + p.mValueArea.mX;
        // mOffsetY is subtracted, so a positive offset moves the bar up, as y grows downwards.
        trackTop = p.mBounds.mY - mRow->mBounds.mY - mOffsetY + p.mValueArea.mY;
        trackW = p.mValueArea.mWidth;
        trackH = p.mValueArea.mHeight;
        kind = p.mControlKind;
    }
    // Inverted, a displayed 0.25 fills 0.75 of the track. The cap on the height below matters when
    // mClampToUnit is off and the value can exceed 1.
    const float v = mInverted ? 1.0f - mDisplayValue : mDisplayValue;
    const float h = std::min(trackH * v, trackH);
    const float bottom = trackTop + trackH;
    const float left = kind == 11 ? trackLeft : trackLeft + (trackW - mThickness) * 0.5f;
    BarRect r;
    if (h > 0.0f)
        r = {left, bottom - h, left + mThickness, bottom};
    return r;
}

QZVColourF QZVLevelMeterModel::barColour(bool dark) const noexcept
{
    const Colours& set = dark ? mDarkColours : mLightColours;
    const float v = mInverted ? 1.0f - mDisplayValue : mDisplayValue;
    const QZVColourF c1 = blendColoursHsl(set.low, set.high, v);
    QZVColourF c2 = blendColoursHsl(c1, set.clip, mClipAmount);
    // Scaled last, so that the fade covers the clip colour as well.
    c2.a *= mAlpha;
    return c2;
}
