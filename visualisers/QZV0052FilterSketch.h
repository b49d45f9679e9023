#pragma once

#include "visualisers/FilterBand.h"
#include "visualisers/QZVSketch.h"

// The filter's pass band as a thin vertical bar beside the filter controls: low frequencies at
// the bottom, high at the top, narrowing around the filter frequency as the amount grows. Fed only
// from parameter values by the product sketch.
class QZV0052FilterSketch : public QZVSketch
{
public:
    QZV0052FilterSketch();
    ~QZV0052FilterSketch() override;

    // Stores the band and marks the layer for redrawing.
    void setBand(const QZVFilterBand& band);
    const QZVFilterBand& band() const noexcept { return mBand; }

private:
    void drawBand(qzv::gfx::Canvas* canvas);

    QZVFilterBand mBand;
};
