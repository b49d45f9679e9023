#pragma once
// Lengths, positions and pieces along a path, one contour at a time, measured over the path
// flattened into lines (fine enough for the given device scale). Pieces come back as polylines.

#include "platform/gfx/Path.h"

#include <vector>

namespace qzv::gfx {

// One flattened contour: its points and the running length at each point.
struct FlatContour {
    std::vector<Point> points;
    std::vector<float> distances;  // distances[0] = 0, back() = the contour's length
    bool closed = false;
};

// Flattens every contour of `path` with lines no farther than `tolerance` from the curves.
// Non-finite points end the contour they are in. With forceClosed every contour is closed.
std::vector<FlatContour> flattenPath(const Path& path, float tolerance, bool forceClosed = false);

class PathMeasure {
public:
    PathMeasure() = default;
    // resScale: how many device pixels one path unit becomes (flattening is finer for larger).
    explicit PathMeasure(const Path& path, bool forceClosed = false, float resScale = 1.0f);

    // The current contour (the first at the start); 0 when there are none.
    float length() const;
    bool isClosed() const;
    // The point and unit tangent at `distance` along the current contour (clamped to 0..length);
    // false for no contour or a zero-length one.
    bool getPosTan(float distance, Point* position, Point* tangent) const;
    // Appends the piece from `start` to `stop` (clamped) of the current contour to `dst`, starting
    // with a move when startWithMoveTo, else with a line from dst's last point. False when the
    // piece is empty.
    bool getSegment(float start, float stop, Path* dst, bool startWithMoveTo) const;
    // Steps to the next contour; false when there is none.
    bool nextContour();

private:
    const FlatContour* current() const { return index_ < contours_.size() ? &contours_[index_] : nullptr; }
    std::vector<FlatContour> contours_;
    size_t index_ = 0;
};

}  // namespace qzv::gfx
