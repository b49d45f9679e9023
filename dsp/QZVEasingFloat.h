#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dsp/QZVResettable.h"
#include "vector/QZVArray.h"

// A smoothed parameter: moves towards each new target along a cubic curve and delivers one value
// per sample of the block.
//
// A target that arrives while a ramp runs continues the current slope instead of restarting from
// rest, so a parameter being dragged does not stutter. A ramp lasts at least the time factor times
// the ramp time, and at least as long as the largest change per sample allows. An optional chain of
// operations turns the smoothed value into the quantity used (decibels into gain, products and
// powers of other smoothed values), so a gain is smoothed in decibels and applied as a factor.
//
// Everything per sample is vectorised; while nothing moves, the buffer is refilled only when the
// constant or the needed length changes, so a static value costs almost nothing per block. Audio
// thread only; nothing allocates after construction except adding operations.
template <typename T>
class QZVEasingFloat : public QZVAudioBase
{
public:
    // Unary operation codes; other codes do nothing.
    enum Unary : int32_t
    {
        kDecibelsToGain = 0,
        kExp = 1,
        kExp2 = 2,
        kAbs = 3,
        kSquare = 4,
        kSqrt = 5,
        kCubeRoot = 6,
        kFourthRoot = 7,
        kOneMinus = 8,
        kLog = 9,
    };
    // Binary operation codes, x this value and y the operand's; other codes do nothing.
    enum Binary : int32_t
    {
        kMultiply = 0,       // x * y
        kDivide = 1,         // x / y
        kPower = 2,          // x to the power y
        kPowerOfOperand = 3, // y to the power x
    };

    explicit QZVEasingFloat(const QZVAudioConfig& config);

    // One span of value per `milliseconds`; 0 ms makes every request jump.
    void setRampTime(T span, T milliseconds);
    void setLowerLimit(T v);
    void setUpperLimit(T v);

    // Requests a new target; the ramp lasts at least timeFactor times the ramp time (callers pass
    // 0.25). Non-finite targets are ignored.
    void setTarget(T target, T timeFactor);
    // The same request with the minimum length given in samples.
    void setTargetInSteps(uint32_t minimumSteps, T target);
    // Stops any ramp at v; the changed flag is left alone. Non-finite values are ignored.
    void jumpTo(T v);

    // Delivers the next count samples (at most the block size) into the buffer.
    void process(uint32_t count);
    // True while this value or any binary operand, however deep, ramps. Asked dozens of times per
    // block, mostly of values without operands: the first test stays in line.
    bool isEasing() const { return mEasing || (mHasOperands && anyOperandEasing()); }

    void addUnaryOperation(int32_t code);
    // Appends operand (not owned) to the chain. Returns false, changing nothing, for a null operand
    // and for one that already depends on this value, directly or through other operands: such a
    // cycle would make isEasing and the chain recurse without end.
    bool addBinaryOperation(int32_t code, QZVEasingFloat* operand);
    void applyOperations(uint32_t count);

    // Every request until the next process jumps; a ramp already running continues.
    void reset() override;

    // Mixing by the smoothed value g, per sample while it moves, else by its constant. Each reads
    // the buffer or value after process of the same block; scratch holds count elements.
    // out = a sin(g pi/2) + b cos(g pi/2): g = 1 gives a, g = 0 gives b. out may be a or b.
    void crossfadeEqualPower(T* scratch, const T* a, const T* b, T* out, uint32_t count) const;
    // out = a max(2g - 1, 0) + b (1 - 2g + max(2g - 1, 0)): silence at g = 0.5. While moving, a is
    // scaled in place on the way.
    void crossfadeThroughZero(T* scratch, T* a, const T* b, T* out, uint32_t count) const;
    // share = input g, rest = input (1 - g).
    void splitLinear(const T* input, T* rest, T* share, uint32_t count) const;

    // What a block reads and writes of a value at rest (process's first test, isEasing, the
    // callers' reads of the value) lies together at the front: an engine has dozens of values,
    // and with many instances each line a block touches is likely a cache miss.
    bool mEasing = false;
    bool mCacheValid = false;
    bool mJumpNext = false;
    bool mChanged = true;
    // Whether mOperationChain, and mBinaryOperations, hold anything: kept by the add functions.
    bool mHasChain = false;
    bool mHasOperands = false;
    int32_t mCachedCount = 0;
    T mCachedConstant = T(0);
    T mValue = T(0);
    T mPreviousValue = T(0);
    T mOutput = T(0);
    T mTarget = T(0);
    QZVArray<T> mBuffer;
    T mSpan = T(1);
    T mSlope;
    uint32_t mRampLength = 0;
    uint32_t mRampPosition = 0;
    T mA3 = T(0), mA2 = T(0), mA1 = T(0);
    T mRampStart = T(0);
    T mLowerLimit = T(0);
    bool mLowerLimitOn = false;
    T mUpperLimit = T(0);
    bool mUpperLimitOn = false;
    T mRampFloor = T(0);
    bool mRampFloorOn = false;
    T mRampCeiling = T(0);
    bool mRampCeilingOn = false;
    std::vector<int32_t> mUnaryOperations;
    std::vector<std::pair<int32_t, QZVEasingFloat*>> mBinaryOperations;
    std::vector<std::pair<bool, int32_t>> mOperationChain; // (binary, index into its list)

private:
    void request(T x, bool useMinimumSteps, uint32_t minimumSteps, T timeFactor);
    void jump(T x);
    bool dependsOn(const QZVEasingFloat* other) const;
    bool anyOperandEasing() const;
    // The clamp bounds in force: the fixed limits, else the current ramp's floor and ceiling.
    T clampValue(T v) const;
    void clampBuffer(uint32_t count);
    uint32_t capacity() const { return mBuffer.size(); }
};

extern template class QZVEasingFloat<float>;
extern template class QZVEasingFloat<double>;
