/*
 * Turns stored normalised parameters into a line's snapped, quantised and, for B, synced times,
 * and those into positions on the time control's track. The constructor fixes which indices are
 * kept, setParameterValue fills them and updateTiming derives the times. markerPoint reads these
 * results, so it has to come after updateTiming, and line A has to be updated before its time is
 * passed to B.
 */
#include "visualisers/DelayTimingModel.h"

#include <stdexcept>

#include "productdef/WYDelayTimeRule.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"
#include "productdef/generated/WYParameterIndices.h"

namespace {

constexpr int kSyncIndex = wy_parameter::kABTimeSync;

// A missing key throws std::out_of_range here; a key that is present but was never set throws
// later, from get() at the caller.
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
    wy_delay_time::EnabledNoteValues notes;
    for (float v : grid)
        notes.add(v);
    return wy_delay_time::quantisedLineTime(snapped, q * 100.0f, notes);
}

QZVDelayTimingModel::QZVDelayTimingModel(bool isB)
    : mIsB(isB), mTimeIndex(isB ? 7 : 2), mQuantIndex(isB ? 8 : 3), mNotes(isB ? &quantizeNoteValuesB : &quantizeNoteValuesA)
{
    // operator[] creates an entry that holds no value yet. These keys are the whole set
    // setParameterValue accepts, so an index left out here is ignored.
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
    // An entry never set counts as changed whatever its raw content, so the first value gets
    // through even when it equals the default.
    if (it->second.isValid() && it->second.raw() == normalised)
        return false;
    it->second.set(normalised);
    return true;
}

float QZVDelayTimingModel::updateTiming(bool changed, float other)
{
    if (!changed)
        return mQuantised;
    // The plain values on their grid, as the engine receives them, through the engine's own rule.
    auto plain = [this](int index) { return normalisedToSnappedPlain(index, checkedAt(mValues, index).get()); };
    mSnapped = plain(mTimeIndex);
    wy_delay_time::EnabledNoteValues notes;
    for (const auto& [key, note] : *mNotes)
        if (plain(key) > 0.0f)
            notes.add(noteValueThousandths(note));
    mQuantised = wy_delay_time::quantisedLineTime(mSnapped, plain(mQuantIndex), notes);
    if (mIsB)
        mSyncTarget = wy_delay_time::syncedTimeB(other, mQuantised, plain(kSyncIndex));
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
    // An amount of 0 stays on the track's centre and 1 reaches y = 20; with a centre of 60, an
    // amount of 0.5 gives 60 - 40 * 0.5 = 40.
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
    // The same margin is kept on both sides: width 200 and left 10 give a span of 180, so a note
    // at 0.5 lands on x = 100.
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
        // The first and last notes run straight; those between bend to their switch's centre, made
        // relative to the time control's left edge.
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
