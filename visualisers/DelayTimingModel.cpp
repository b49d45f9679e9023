#include "visualisers/DelayTimingModel.h"

#include <stdexcept>

#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"

namespace {

constexpr int kSyncIndex = 5;

const std::map<int, QZVChecked<float>>::mapped_type& checkedAt(const std::map<int, QZVChecked<float>>& m, int key)
{
    const auto it = m.find(key);
    if (it == m.end())
        throw std::out_of_range("map::at:  key not found");
    return it->second;
}

} // namespace

float quantiseTowardsGrid(float snapped, const std::vector<float>& grid, float q) noexcept
{
    if (grid.empty())
        return snapped;
    float note = grid.back();
    for (std::size_t i = 1; i <= grid.size(); ++i)
    {
        if (i - 1 == grid.size() - 1)
        {
            note = grid.back();
            break;
        }
        const float mid = (grid[i] - grid[i - 1]) * 0.5f + grid[i - 1];
        if (mid >= snapped)
        {
            note = grid[i - 1];
            break;
        }
    }
    return snapped + q * (note - snapped);
}

QZVDelayTimingModel::QZVDelayTimingModel(bool isB)
    : mIsB(isB), mTimeIndex(isB ? 7 : 2), mQuantIndex(isB ? 8 : 3), mNotes(isB ? &quantizeNoteValuesB : &quantizeNoteValuesA)
{
    for (const auto& [key, note] : *mNotes)
        mValues[key];
    mValues[mQuantIndex];
    mValues[mTimeIndex];
    mValues[0];
    if (isB)
    {
        mValues[6];
        mValues[kSyncIndex];
    }
    else
        mValues[1];
}

bool QZVDelayTimingModel::setParameterValue(int index, float normalised)
{
    const auto it = mValues.find(index);
    if (it == mValues.end())
        return false;
    if (it->second.isValid() && it->second.raw() == normalised)
        return false;
    it->second.set(normalised);
    return true;
}

float QZVDelayTimingModel::updateTiming(bool changed, float other)
{
    if (!changed)
        return mQuantised;
    const float timeNorm = checkedAt(mValues, mTimeIndex).get();
    mSnapped = snapPlainValue(mTimeIndex, std::pow(timeNorm, 1.2223924f) * 875.0f + 125.0f);
    const float q = checkedAt(mValues, mQuantIndex).get();
    std::vector<float> grid;
    grid.reserve(mNotes->size());
    for (const auto& [key, note] : *mNotes)
        if (checkedAt(mValues, key).get() > 0.0f)
            grid.push_back(float(note.numerator) / float(note.denominator) * 1000.0f);
    mQuantised = quantiseTowardsGrid(mSnapped, grid, q);
    if (mIsB)
    {
        const float s = checkedAt(mValues, kSyncIndex).get();
        mSyncTarget = (other - mQuantised) * (1.0f - s) + mQuantised;
    }
    return mQuantised;
}

float QZVDelayTimingModel::trackCentreY() const
{
    const WYRectangle& track = parameterSpecs[std::size_t(mTimeIndex)].mValueArea;
    return track.mY + track.mHeight * 0.5f;
}

float QZVDelayTimingModel::quantisedY() const
{
    const float m = trackCentreY();
    return m + (20.0f - m) * checkedAt(mValues, mQuantIndex).get();
}

float QZVDelayTimingModel::xOfTime(float thousandths) const
{
    const WYRectangle& track = parameterSpecs[std::size_t(mTimeIndex)].mValueArea;
    return track.mX + plainToNormalised(mTimeIndex, thousandths) * track.mWidth;
}

QZVDelayTimingModel::Point QZVDelayTimingModel::markerPoint() const
{
    const float v = mIsB ? mSyncTarget : mQuantised;
    return {xOfTime(v), quantisedY()};
}

std::vector<QZVDelayTimingModel::NoteLine> QZVDelayTimingModel::noteLines(float width) const
{
    // Both lines use the track of "A: Time"; the two controls have the same geometry.
    const WYParameterSpec& timeA = parameterSpecs[2];
    const WYParameterSpec& timeHere = parameterSpecs[std::size_t(mTimeIndex)];
    const float left = timeA.mValueArea.mX;
    const float span = (width - left) - left;
    std::vector<NoteLine> lines;
    lines.reserve(mNotes->size());
    std::size_t i = 0;
    for (const auto& [key, note] : *mNotes)
    {
        NoteLine line;
        line.switchIndex = key;
        line.value = checkedAt(mValues, key).get();
        line.xNote = left + plainToNormalised(mTimeIndex, noteValueThousandths(note)) * span;
        if (i == 0 || i + 1 == mNotes->size())
            line.xEnd = line.xNote;
        else
        {
            const WYRectangle& b = parameterSpecs[std::size_t(key)].mBounds;
            line.xEnd = b.mX + b.mWidth * 0.5f - timeHere.mBounds.mX;
        }
        lines.push_back(line);
        ++i;
    }
    return lines;
}
