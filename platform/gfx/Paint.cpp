/*
 * Builds the immutable effect objects a paint refers to and applies path effects to geometry. The
 * factories check their input first and return null if it is unusable, so apply can rely on the
 * stored values without checking them again. apply walks the source contour by contour through
 * PathMeasure, either copying out the dashes of a repeating pattern or joining randomly shifted
 * points with straight lines. Its working state is local to the call, so the effect itself never
 * changes.
 */
#include "platform/gfx/Paint.h"

#include "platform/gfx/Path.h"
#include "platform/gfx/PathMeasure.h"

#include <algorithm>
#include <cmath>

namespace qzv::gfx {

uint8_t alphaToByte(float a) {
    if (!(a > 0.0f))
        return 0;
    if (a >= 1.0f)
        return 255;
    // 0.5 gives 127.5, which lround takes up to 128.
    return uint8_t(std::lround(a * 255.0f));
}

std::shared_ptr<const Shader> Shader::makeLinear(Point p0, Point p1, const Color* colors, const float* positions,
                                                 int count, TileMode mode) {
    if (colors == nullptr || count < 2 || !p0.isFinite() || !p1.isFinite())
        return nullptr;
    // The constructor is private, so make_shared could not reach it.
    std::shared_ptr<Shader> s(new Shader());
    s->p0_ = p0;
    s->p1_ = p1;
    s->mode_ = mode;
    s->colors_.assign(colors, colors + count);
    s->positions_.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (positions) {
            const float p = positions[i];
            // Equal neighbours pass, so two colours may share a position.
            if (!std::isfinite(p) || p < 0.0f || p > 1.0f || (i > 0 && p < positions[i - 1]))
                return nullptr;
            s->positions_[size_t(i)] = p;
        } else {
            // Three colours land at 0, 0.5 and 1; count is at least 2, so the divisor is never 0.
            s->positions_[size_t(i)] = float(i) / float(count - 1);
        }
    }
    return s;
}

std::shared_ptr<const PathEffect> PathEffect::makeDash(const float* intervals, int count, float phase) {
    // The count must be even because apply draws even indices and skips odd ones; an odd count
    // would swap dashes and gaps on each repeat.
    if (intervals == nullptr || count < 2 || (count & 1) || !std::isfinite(phase))
        return nullptr;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        if (!(intervals[i] >= 0.0f) || !std::isfinite(intervals[i]))
            return nullptr;
        sum += intervals[i];
    }
    if (!(sum > 0.0f) || !std::isfinite(sum))
        return nullptr;
    std::shared_ptr<PathEffect> e(new PathEffect());
    e->kind_ = Kind::Dash;
    e->intervals_.assign(intervals, intervals + count);
    e->intervalSum_ = sum;
    // A phase is a distance into the pattern: bring it into [0, sum), negatives counting back.
    float p = std::fmod(phase, sum);
    // fmod keeps the sign of the phase: with sum 10, a phase of -3 stays -3 and becomes 7 here.
    if (p < 0.0f)
        p += sum;
    // A tiny negative remainder plus sum can round to sum itself, which is outside the range.
    if (p >= sum)
        p = 0.0f;
    e->phase_ = p;
    return e;
}

std::shared_ptr<const PathEffect> PathEffect::makeDiscrete(float segmentLength, float deviation, uint32_t seed) {
    if (!(segmentLength > 0.0f) || !std::isfinite(segmentLength) || !std::isfinite(deviation))
        return nullptr;
    std::shared_ptr<PathEffect> e(new PathEffect());
    e->kind_ = Kind::Discrete;
    e->segLength_ = segmentLength;
    e->deviation_ = deviation;
    e->seed_ = seed;
    return e;
}

namespace {

// Bounds on the work one path may cause, whatever its length against the pattern.
constexpr long kMaxDashes = 100000;
constexpr long kMaxJitterPoints = 100000;

// A small deterministic generator (xorshift32) local to each call: no shared state, so paths
// can be jittered on several threads at once and the same seed gives the same shape.
class Jitter {
public:
    explicit Jitter(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
        // Xorshift never leaves state 0, so every value would be the same.
        if (state_ == 0)
            state_ = 0x12345678u;
    }
    // Uniform in [-1, 1).
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The top 24 bits fit a float exactly, so the largest result stays just below 1.
        return float(state_ >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }

private:
    uint32_t state_;
};

}  // namespace

// src and dst must be different paths, since dst is reset before src is measured.
void PathEffect::apply(const Path& src, Path& dst, float resScale) const {
    dst.reset();
    dst.setFillType(src.fillType());
    PathMeasure measure(src, false, resScale);
    if (kind_ == Kind::Dash) {
        // Shared by all contours. Each trip round the pattern spends at least one, so the loop
        // ends even if pos is too large for an interval to advance it.
        long budget = kMaxDashes;
        do {
            const float len = measure.length();
            // Where the pattern stands at the contour's start.
            size_t index = 0;
            // With intervals 10, 5 and phase 12, this leaves index 1 and into 2: the contour opens
            // with the remaining 3 of the gap and the first dash runs from 3 to 13.
            float into = phase_;
            while (into >= intervals_[index]) {
                into -= intervals_[index];
                index = (index + 1) % intervals_.size();
            }
            float pos = 0.0f;
            while (pos < len && budget > 0) {
                const float end = pos + (intervals_[index] - into);
                if ((index & 1) == 0) {
                    measure.getSegment(pos, std::min(end, len), &dst, true);
                    --budget;
                }
                pos = end;
                // Only the first interval of a contour is entered part way.
                into = 0.0f;
                index = (index + 1) % intervals_.size();
            }
        } while (measure.nextContour());
        return;
    }

    Jitter rng(seed_);
    do {
        const float len = measure.length();
        if (len < segLength_ * 2.0f) {
            measure.getSegment(0.0f, len, &dst, true);  // too short to break up
            if (measure.isClosed())
                dst.close();
            // In a do-while, continue still evaluates the condition, so this moves on to the next
            // contour.
            continue;
        }
        // Rounding to whole segments stretches them to fit: length 104 at 10 gives n 10 and delta
        // 10.4.
        long n = std::min(long(std::lround(len / segLength_)), kMaxJitterPoints);
        const float delta = len / float(n);
        float distance = 0.0f;
        const bool closed = measure.isClosed();
        // Length 100 at 10 puts points at 5, 15 and so on to 95, and close draws the tenth segment
        // across the seam. An open contour starts at 0 and has both its ends shifted too.
        if (closed) {
            --n;
            distance = 0.5f * delta;
        }
        Point p, t;
        // Each call draws the next random number, so changing the order or number of calls changes
        // the shape for a given seed.
        auto jittered = [&](float d) {
            measure.getPosTan(d, &p, &t);
            const float off = rng.next() * deviation_;
            return Point{p.x - t.y * off, p.y + t.x * off};  // along the normal
        };
        dst.moveTo(jittered(distance));
        for (long i = 0; i < n; ++i) {
            distance += delta;
            dst.lineTo(jittered(distance));
        }
        if (closed)
            dst.close();
    } while (measure.nextContour());
}

std::shared_ptr<const MaskFilter> MaskFilter::makeBlur(float sigma, bool respectTransform) {
    if (!(sigma > 0.0f) || !std::isfinite(sigma))
        return nullptr;
    std::shared_ptr<MaskFilter> m(new MaskFilter());
    m->sigma_ = sigma;
    m->respectCTM_ = respectTransform;
    return m;
}

std::shared_ptr<const ImageFilter> ImageFilter::makeDropShadow(float dx, float dy, float sigmaX, float sigmaY,
                                                               Color color) {
    // Unlike makeBlur, a sigma of 0 is accepted; the negated comparisons also turn NaN away.
    if (!std::isfinite(dx) || !std::isfinite(dy) || !(sigmaX >= 0.0f) || !(sigmaY >= 0.0f) ||
        !std::isfinite(sigmaX) || !std::isfinite(sigmaY))
        return nullptr;
    std::shared_ptr<ImageFilter> f(new ImageFilter());
    f->dx_ = dx;
    f->dy_ = dy;
    f->sigmaX_ = sigmaX;
    f->sigmaY_ = sigmaY;
    f->color_ = color;
    return f;
}

}  // namespace qzv::gfx
