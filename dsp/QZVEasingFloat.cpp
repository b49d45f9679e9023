/*
 * Moves a control value to its target along a cubic curve and renders it as one sample per frame
 * into a block buffer. Target requests only plan the curve. Each process call then advances it,
 * writes the buffer and runs the optional chain of operations over it, which may read other values
 * of this class. The raw value stays in mValue and the result after the chain in mOutput, so a
 * chain never feeds back into the ramp. In each block, process the operands first, then this
 * value, and only then call the crossfade and split methods, which read its current state.
 */
#include "dsp/QZVEasingFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/QZVSanitize.h"
#include "platform/Accelerate.h"
#include "vector/QZVKernel.h"

namespace {

// A ramp length in samples from a real number of samples, rounded up. NaN, negative and zero give
// 0, and anything beyond the 32-bit range saturates (a zero slope asks for an endless ramp).
template <typename T>
uint32_t toSteps(T v)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also takes
    // this exit.
    if (!(v > T(0)))
        return 0;
    // In float the bound rounds up to 4294967296, so every smaller value still fits the cast
    // below; casting a larger one would be undefined.
    if (v >= T(4294967295.0))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(std::ceil(v));
}

// Turns decibels into the exponent of a gain: 20 dB gives exp(2.3026) = 10, and -20 dB gives 0.1.
template <typename T>
constexpr T kDbToGain = T(0.11512925464970228); // ln(10) / 20
template <typename T>
constexpr T kLn2 = T(0.6931471805599453);
template <typename T>
constexpr T kHalfPi = T(1.5707963267948966);

// One operation on a single number, used while nothing moves. The codes must mean the same as in
// applyUnaryBlock, or the output would step when a ramp starts or ends. An unknown code passes x
// through.
template <typename T>
T applyUnary(int32_t code, T x)
{
    switch (code)
    {
    case 0: return std::exp(x * kDbToGain<T>);
    case 1: return std::exp(x);
    case 2: return std::exp2(x);
    case 3: return std::fabs(x);
    case 4: return x * x;
    case 5: return std::sqrt(x);
    case 6: return std::pow(x, T(1) / T(3));
    case 7: return std::pow(x, T(0.25));
    case 8: return T(1) - x;
    case 9: return std::log(x);
    default: return x;
    }
}

// The in-place block form of applyUnary. Powers are built from logarithm and exponential: code 6
// takes 8 to 2.0794, divides by 3 to 0.6931 and returns 2. Zero still gives 0, as its logarithm is
// minus infinity, whose exponential is 0; a negative input gives NaN, as std::pow does for these
// exponents.
template <typename T>
void applyUnaryBlock(int32_t code, T* x, uint32_t n)
{
    const int count = static_cast<int>(n);
    switch (code)
    {
    case 0:
        vQZV_currentSIMD->vsMul(x, kDbToGain<T>, x, n);
        qzv::accel::vvexp(x, x, &count);
        break;
    case 1: qzv::accel::vvexp(x, x, &count); break;
    case 2:
        vQZV_currentSIMD->vsMul(x, kLn2<T>, x, n);
        qzv::accel::vvexp(x, x, &count);
        break;
    case 3: vQZV_currentSIMD->vAbs(x, x, n); break;
    case 4: vQZV_currentSIMD->vSq(x, n); break;
    case 5: qzv::accel::vvsqrt(x, x, &count); break;
    case 6:
        qzv::accel::vvlog(x, x, &count);
        vQZV_currentSIMD->vsDiv(x, T(3), x, n);
        qzv::accel::vvexp(x, x, &count);
        break;
    case 7:
        qzv::accel::vvlog(x, x, &count);
        vQZV_currentSIMD->vsMul(x, T(0.25), x, n);
        qzv::accel::vvexp(x, x, &count);
        break;
    case 8: vQZV_currentSIMD->vsMulsAdd(x, T(-1), T(1), x, n); break;
    case 9: qzv::accel::vvlog(x, x, &count); break;
    default: break;
    }
}

// The running value is x and the operand is y. Codes 2 and 3 differ only in which of them is the
// base: with x = 2 and y = 3, code 2 gives 8 and code 3 gives 9.
template <typename T>
T applyBinary(int32_t code, T x, T y)
{
    switch (code)
    {
    case 0: return x * y;
    case 1: return x / y;
    case 2: return std::pow(x, y);
    case 3: return std::pow(y, x);
    default: return x;
    }
}

// The block form of applyBinary with the same codes; the result replaces x and the operand's
// samples stay untouched.
template <typename T>
void applyBinaryBlock(int32_t code, T* x, const T* y, uint32_t n)
{
    const int count = static_cast<int>(n);
    switch (code)
    {
    case 0: vQZV_currentSIMD->vMul(y, x, n); break;
    case 1: vQZV_currentSIMD->vDiv(x, y, x, n); break;
    case 2: qzv::accel::vvpow(x, y, x, &count); break; // exponent first, then base
    case 3: qzv::accel::vvpow(x, x, y, &count); break;
    default: break;
    }
}

// Lets callers work in place at no cost; memmove also allows for buffers that overlap in part.
template <typename T>
void copyUnlessSame(const T* from, T* to, uint32_t n)
{
    if (from != to)
        std::memmove(to, from, size_t(n) * sizeof(T));
}

} // namespace

// The initial slope is 10 units per second, so a move by 1 takes about 100 ms, or 4800 samples at
// 48 kHz. The operations run once for one sample, so the buffer and mOutput are usable before the
// first process call.
template <typename T>
QZVEasingFloat<T>::QZVEasingFloat(const QZVAudioConfig& config)
    : QZVAudioBase(config),
      // At least one element: construction and jumps deliver one sample even for an empty block.
      mBuffer(static_cast<unsigned>(std::max<int32_t>(config.blockSize, 1)), true),
      mSlope(static_cast<T>(10.0 / config.sampleRate))
{
    applyOperations(1);
    mRampFloorOn = false;
    mRampCeilingOn = false;
}

// Stores the time as a slope per sample: a span of 1 in 50 ms at 48 kHz gives 1000 / 50 / 48000,
// about 0.000417. The slope is tied to the sample rate at the time of the call, and a running ramp
// keeps the length it was given. Zero milliseconds gives an infinite slope, which request takes as
// the order to jump.
template <typename T>
void QZVEasingFloat<T>::setRampTime(T span, T milliseconds)
{
    mSpan = span;
    mSlope = milliseconds == T(0) ? std::numeric_limits<T>::infinity()
                                  : static_cast<T>(double(span) * 1000.0 / double(milliseconds) / mSampleRate);
}

// While set, this limit replaces the temporary floor that request derives for a redirected ramp,
// even if that floor is tighter.
template <typename T>
void QZVEasingFloat<T>::setLowerLimit(T v)
{
    mLowerLimit = v;
    mLowerLimitOn = true;
}

template <typename T>
void QZVEasingFloat<T>::setUpperLimit(T v)
{
    mUpperLimit = v;
    mUpperLimitOn = true;
}

// The ramp lasts at least timeFactor times the time of a full span, even for a small move. A
// factor of 0 leaves the slope as the only bound on its length.
template <typename T>
void QZVEasingFloat<T>::setTarget(T target, T timeFactor)
{
    request(target, false, 0, timeFactor);
}

// The step count is a lower bound: a distance that needs more samples at the set slope still gets
// them.
template <typename T>
void QZVEasingFloat<T>::setTargetInSteps(uint32_t minimumSteps, T target)
{
    request(target, true, minimumSteps, T(0));
}

// Puts the value, its target and its output at x with no ramp. Does not check x, so callers must
// rule out NaN and infinity first.
template <typename T>
void QZVEasingFloat<T>::jump(T x)
{
    mPreviousValue = mValue = mTarget = mOutput = x;
    mEasing = false;
    // Guarantees one valid sample only. If the constant changed, the cached length is now 1, so
    // the next longer block fills the rest.
    applyOperations(1);
    mRampFloorOn = false;
    mRampCeilingOn = false;
}

template <typename T>
void QZVEasingFloat<T>::jumpTo(T v)
{
    if (!qzv::dsp::isUsable(v))
        return;
    jump(v);
}

// Plans the curve from the present value to x; process renders it. The order matters: the bounds
// and the carried slope come from the old target, coefficients and position, so these must be read
// before they are overwritten.
template <typename T>
void QZVEasingFloat<T>::request(T x, bool useMinimumSteps, uint32_t minimumSteps, T timeFactor)
{
    // A NaN or infinite target would run the value, and everything it drives, into NaN.
    if (!qzv::dsp::isUsable(x))
        return;

    // After a reset, each request jumps until a non-empty block has been processed, so start-up
    // settings do not glide in.
    if (mJumpNext || mSlope == std::numeric_limits<T>::infinity())
    {
        if (x != mValue)
            mChanged = true;
        jump(x);
        return;
    }

    mRampFloorOn = false;
    mRampCeilingOn = false;
    const T c = mValue;
    if (mEasing)
    {
        // A curve that continues a ramp may not overshoot the farther of the old and new targets.
        const T e = mTarget;
        // Example: the value is at 0.6 on its way down to 0.2 when 0.5 is requested. The floor
        // becomes 0.2, so the curve may swing below 0.5 with its old momentum, but not below 0.2.
        if (c > e)
        {
            mRampFloor = std::min(e, x);
            mRampFloorOn = true;
        }
        else if (c < e)
        {
            mRampCeiling = std::max(e, x);
            mRampCeilingOn = true;
        }
    }

    // A request for the present value stops a running ramp on the spot and leaves mChanged as it
    // was.
    if (x == mValue)
    {
        mEasing = false;
        return;
    }

    mChanged = true;
    mTarget = x;

    // How far the old curve has come, from 0 to 1. The value 1 also stands for having no curve to
    // continue, in which case the new one starts flat.
    const double progress = (mEasing && mRampLength != 0 && mRampPosition < mRampLength)
                                ? double(mRampPosition) / double(mRampLength)
                                : 1.0;

    // The lengths in the value's own precision: the ramp times are stated in it.
    const uint32_t m = useMinimumSteps ? minimumSteps : toSteps<T>(std::ceil(mSpan / mSlope * timeFactor));
    const T d = x - c;
    // Dividing by the distance clamped to the slope makes the result positive in both directions:
    // -0.5 at a slope of 0.001 gives -0.5 / -0.001 = 500 samples. A distance smaller than the
    // slope is divided by itself and takes one sample.
    const uint32_t s = toSteps<T>(std::ceil(d / std::min(std::max(d, -mSlope), mSlope)));
    mRampLength = std::max(m, s);
    mRampPosition = 0;

    // The new curve starts with the old one's derivative with respect to normalised progress, so a
    // ramp of another length continues with a proportionally different slope per sample.
    double f = 0.0;
    if (mEasing && progress != 1.0)
        f = 3.0 * double(mA3) * progress * progress + 2.0 * double(mA2) * progress + double(mA1);
    // The cubic in progress p starts at c with slope f and reaches x with slope 0. From 0 to 1
    // with f = 0 the coefficients are -2, 3, 0. Turned back to 0 halfway, at 0.5 with f = 1.5,
    // they become 2.5, -4.5, 1.5, which with the start of 0.5 add up to 0, the new target. They
    // are computed in double because large terms cancel.
    const double cd = double(c), xd = double(x);
    const T a3 = static_cast<T>(2.0 * cd - 2.0 * xd + f);
    const T a2 = static_cast<T>(3.0 * xd - 3.0 * cd - 2.0 * f);
    const T a1 = static_cast<T>(f);
    if (!qzv::dsp::isUsable(a3) || !qzv::dsp::isUsable(a2) || !qzv::dsp::isUsable(a1))
    {
        // Values near the top of the range give a curve that overflows: arrive at once instead.
        jump(x);
        return;
    }
    // The members change only after the coefficients have passed the check, so a rejected curve
    // never mixes with the old one.
    mRampStart = c;
    mA3 = a3;
    mA2 = a2;
    mA1 = a1;
    mEasing = true;
}

// Bounds one value as clampBuffer bounds a block; the two must agree, because process mixes their
// results. On each side a fixed limit takes precedence over the ramp's own bound.
template <typename T>
T QZVEasingFloat<T>::clampValue(T v) const
{
    if (mLowerLimitOn)
        v = v > mLowerLimit ? v : mLowerLimit;
    else if (mRampFloorOn)
        v = v > mRampFloor ? v : mRampFloor;
    if (mUpperLimitOn)
        v = v < mUpperLimit ? v : mUpperLimit;
    else if (mRampCeilingOn)
        v = v < mRampCeiling ? v : mRampCeiling;
    return v;
}

// An absent side becomes an infinity, so a single clip call covers one-sided bounds too.
template <typename T>
void QZVEasingFloat<T>::clampBuffer(uint32_t count)
{
    const bool hasLower = mLowerLimitOn || mRampFloorOn;
    const bool hasUpper = mUpperLimitOn || mRampCeilingOn;
    if (!hasLower && !hasUpper)
        return;
    const T lo = mLowerLimitOn ? mLowerLimit : (mRampFloorOn ? mRampFloor : -std::numeric_limits<T>::infinity());
    const T hi = mUpperLimitOn ? mUpperLimit : (mRampCeilingOn ? mRampCeiling : std::numeric_limits<T>::infinity());
    vQZV_currentSIMD->vClip(mBuffer.data(), lo, hi, mBuffer.data(), count);
}

template <typename T>
void QZVEasingFloat<T>::process(uint32_t count)
{
    // Most values rest most of the time: one without a chain whose buffer already holds its
    // value for the block settles here, as the full path below would, without the calls.
    if (!mEasing && !mHasChain && mCacheValid && count != 0 &&
        count <= static_cast<uint32_t>(mCachedCount))
    {
        // Compared after sanitizing because the cache holds the sanitized constant, not the raw
        // value.
        const T output = qzv::dsp::sanitized(mValue);
        if (mCachedConstant == output)
        {
            mPreviousValue = mValue;
            mOutput = output;
            mJumpNext = false;
            return;
        }
    }

    count = std::min(count, capacity());
    if (count == 0)
        return;

    if (mEasing && mRampPosition < mRampLength)
    {
        // The ramp is about to overwrite the buffer, so a later rest must fill it again even if
        // the value is the cached one.
        mCacheValid = false;
        T* buffer = mBuffer.data();
        const uint32_t remaining = mRampLength - mRampPosition;
        const uint32_t rampCount = remaining > count ? count : remaining;
        // The first sample is already one step along and the last lands on progress 1. With a
        // length of 4 and blocks of 3, the first block holds 0.25, 0.5, 0.75 and the second 1, 1,
        // 1, where the fill pads the tail. Starting each block from the integer position keeps
        // rounding errors from building up across blocks.
        const T start = static_cast<T>(double(mRampPosition + 1) / double(mRampLength));
        const T step = static_cast<T>(1.0 / double(mRampLength));
        qzv::accel::vramp(&start, &step, buffer, 1, rampCount);
        if (rampCount < count)
            vQZV_currentSIMD->vFill(buffer + rampCount, T(1), count - rampCount);
        mRampPosition += rampCount;

        // Highest power first; the start value is the constant term.
        const T curve[4] = {mA3, mA2, mA1, mRampStart};
        vQZV_currentSIMD->vPoly(buffer, curve, 4, buffer, count);
        clampBuffer(count);

        mPreviousValue = mValue;
        if (mRampPosition == mRampLength)
        {
            // Takes the target itself, not the polynomial's result, so rounding cannot leave the
            // value slightly off. mEasing stays set for this block, because its samples still
            // vary.
            mValue = clampValue(mTarget);
            buffer[count - 1] = mValue;
        }
        else
            mValue = buffer[count - 1];
        // The value one sample before the end of the block. In a block of one sample that is the
        // value from before the block, stored above.
        if (count > 1)
            mPreviousValue = clampValue(buffer[count - 2]);
    }
    else if (mEasing)
    {
        // The ramp ended in the previous block, which still counted as moving.
        mEasing = false;
        mPreviousValue = mValue;
    }
    if (!mEasing)
        mPreviousValue = mValue;

    // Reloads the raw value, because the static path of applyOperations works on mOutput in place;
    // without this the chain would be applied again to its own result in every block.
    mOutput = mValue;
    applyOperations(count);
    mJumpNext = false;
}

template <typename T>
bool QZVEasingFloat<T>::anyOperandEasing() const
{
    for (const auto& operation : mBinaryOperations)
        if (operation.second->isEasing())
            return true;
    return false;
}

// The chain entry stores the kind and the index into that kind's own list, so unary and binary
// operations run in the order they were added. Setting mHasChain also turns off the shortcut at
// the top of process.
template <typename T>
void QZVEasingFloat<T>::addUnaryOperation(int32_t code)
{
    mUnaryOperations.push_back(code);
    mOperationChain.emplace_back(false, static_cast<int32_t>(mUnaryOperations.size() - 1));
    mHasChain = true;
}

template <typename T>
bool QZVEasingFloat<T>::dependsOn(const QZVEasingFloat* other) const
{
    // The operand graph is kept free of cycles, so this walk ends.
    for (const auto& operation : mBinaryOperations)
        if (operation.second == other || operation.second->dependsOn(other))
            return true;
    return false;
}

// Refuses a null operand, the value itself and an operand that already depends on this one, since
// a cycle would make dependsOn recurse without end. If b uses a, adding b to a returns false and
// changes nothing. The operand is kept by pointer, so it must outlive its use here.
template <typename T>
bool QZVEasingFloat<T>::addBinaryOperation(int32_t code, QZVEasingFloat* operand)
{
    if (operand == nullptr || operand == this || operand->dependsOn(this))
        return false;
    mBinaryOperations.emplace_back(code, operand);
    mOperationChain.emplace_back(true, static_cast<int32_t>(mBinaryOperations.size() - 1));
    mHasChain = true;
    mHasOperands = true;
    return true;
}

// Runs the chain in one of two ways: once on mOutput when nothing moves, or over the whole buffer
// when this value or an operand does. Operands are read as they stand, so they must already have
// been processed for the same block.
template <typename T>
void QZVEasingFloat<T>::applyOperations(uint32_t count)
{
    count = std::min(count, capacity());
    if (count == 0)
        return;
    T* buffer = mBuffer.data();

    if (!isEasing())
    {
        for (const auto& [binary, index] : mOperationChain)
        {
            if (binary)
            {
                const auto& operation = mBinaryOperations[size_t(index)];
                mOutput = applyBinary(operation.first, mOutput, operation.second->mOutput);
            }
            else
                mOutput = applyUnary(mUnaryOperations[size_t(index)], mOutput);
        }
        // A chain outside its domain (the logarithm of a negative value, a division by zero) must
        // not hand NaN or infinity to what this value drives.
        mOutput = qzv::dsp::sanitized(mOutput);
        // The fill cache: a static value rewrites its buffer only when the constant or the needed
        // length changes. NaN never equals itself, so a NaN output is always rewritten.
        if (mCacheValid && mCachedConstant == mOutput && mCachedCount >= static_cast<int32_t>(count))
            return;
        vQZV_currentSIMD->vFill(buffer, mOutput, count);
        mCachedConstant = mOutput;
        mCachedCount = static_cast<int32_t>(count);
        mCacheValid = true;
        return;
    }

    if (!mEasing)
    {
        // Only an operand moves: the chain starts from this value's constant.
        vQZV_currentSIMD->vFill(buffer, mOutput, count);
        mCacheValid = false;
    }
    // Infinities may pass between operations and are dealt with only at the end: the logarithm of
    // 0 followed by the exponential gives 0, a valid result.
    for (const auto& [binary, index] : mOperationChain)
    {
        if (binary)
        {
            const auto& operation = mBinaryOperations[size_t(index)];
            // Keeps the read inside the operand's buffer when that is shorter than this one.
            const uint32_t n = std::min(count, operation.second->capacity());
            applyBinaryBlock(operation.first, buffer, operation.second->mBuffer.data(), n);
        }
        else
            applyUnaryBlock(mUnaryOperations[size_t(index)], buffer, count);
        mCacheValid = false;
    }
    qzv::dsp::sanitize(buffer, count);
    mOutput = buffer[count - 1];
}

template <typename T>
void QZVEasingFloat<T>::reset()
{
    mJumpNext = true;
    QZVResettable::reset();
}

// Mixes a by the sine and b by the cosine of a quarter turn times the gain: 0 gives b alone, 1
// gives a alone, and 0.5 gives both at 0.7071, which keeps the power of unrelated signals
// constant. The output may be either input, as each index is read before it is written. Samples
// beyond the capacity are left alone.
template <typename T>
void QZVEasingFloat<T>::crossfadeEqualPower(T* scratch, const T* a, const T* b, T* out, uint32_t count) const
{
    count = std::min(count, capacity());
    if (isEasing())
    {
        // Angles in the scratch; sines and cosines in small stack blocks.
        vQZV_currentSIMD->vsMul(mBuffer.data(), kHalfPi<T>, scratch, count);
        // Bounds the stack use: two arrays of 64 doubles take 1024 bytes, whatever the block size.
        constexpr uint32_t kChunk = 64;
        T sines[kChunk];
        T cosines[kChunk];
        for (uint32_t i = 0; i < count; i += kChunk)
        {
            const uint32_t n = std::min(kChunk, count - i);
            const int ni = static_cast<int>(n);
            qzv::accel::vvsincos(sines, cosines, scratch + i, &ni);
            for (uint32_t k = 0; k < n; ++k)
                out[i + k] = a[i + k] * sines[k] + b[i + k] * cosines[k];
        }
    }
    else
    {
        const T g = mBuffer[0];
        if (g == T(0))
            copyUnlessSame(b, out, count);
        else if (g == T(1))
            copyUnlessSame(a, out, count);
        else
            vQZV_currentSIMD->vsMulsMulAdd(a, std::sin(g * kHalfPi<T>), b, std::cos(g * kHalfPi<T>), out, count);
    }
    qzv::dsp::sanitize(out, count);
}

// Fades b out over the lower half of the range and a in over the upper half, with silence at 0.5:
// a gain of 0.25 gives half of b, and 0.75 gives half of a. While easing, the contents of a are
// overwritten, so callers must not need them afterwards.
template <typename T>
void QZVEasingFloat<T>::crossfadeThroughZero(T* scratch, T* a, const T* b, T* out, uint32_t count) const
{
    count = std::min(count, capacity());
    if (isEasing())
    {
        const T* g = mBuffer.data();
        // scratch = max(2g - 1, 0), the weight of a; a is scaled by it in place.
        vQZV_currentSIMD->vsMulsAdd(g, T(2), T(-1), scratch, count);
        vQZV_currentSIMD->vThreshold(scratch, T(0), scratch, count);
        vQZV_currentSIMD->vMul(scratch, a, count);
        // scratch = 1 - 2g + max(2g - 1, 0), the weight of b.
        vQZV_currentSIMD->vsMulAdd(g, T(-2), scratch, scratch, count);
        vQZV_currentSIMD->vsAdd(scratch, T(1), scratch, count);
        for (uint32_t i = 0; i < count; ++i)
            out[i] = a[i] + b[i] * scratch[i];
    }
    else
    {
        const T g = mValue;
        if (g == T(0))
            copyUnlessSame(b, out, count);
        else if (g == T(1))
            copyUnlessSame(a, out, count);
        else if (g <= T(0.5))
            vQZV_currentSIMD->vsMul(b, T(1) - T(2) * g, out, count);
        else
            vQZV_currentSIMD->vsMul(a, T(2) * g - T(1), out, count);
    }
    qzv::dsp::sanitize(out, count);
}

// Divides the input so that rest and share add up to it again, apart from rounding. The input may
// be the same buffer as either output, but the two outputs must be separate.
template <typename T>
void QZVEasingFloat<T>::splitLinear(const T* input, T* rest, T* share, uint32_t count) const
{
    count = std::min(count, capacity());
    if (isEasing())
    {
        const T* g = mBuffer.data();
        for (uint32_t i = 0; i < count; ++i)
        {
            const T x = input[i];
            share[i] = x * g[i];
            rest[i] = x * (T(1) - g[i]);
        }
    }
    else
    {
        const T g = mValue;
        if (g == T(0))
        {
            // Copy before clearing: if the input is the share buffer, clearing first would erase
            // the signal. The opposite case below depends on the same order.
            copyUnlessSame(input, rest, count);
            vQZV_currentSIMD->vClr(share, count);
        }
        else if (g == T(1))
        {
            copyUnlessSame(input, share, count);
            vQZV_currentSIMD->vClr(rest, count);
        }
        else
            for (uint32_t i = 0; i < count; ++i)
            {
                const T x = input[i];
                share[i] = x * g;
                rest[i] = x * (T(1) - g);
            }
    }
    qzv::dsp::sanitize(rest, count);
    qzv::dsp::sanitize(share, count);
}

// The member definitions live in this source file, so other sources can link only against the
// types instantiated here.
template class QZVEasingFloat<float>;
template class QZVEasingFloat<double>;
