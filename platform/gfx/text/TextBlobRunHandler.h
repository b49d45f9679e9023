#pragma once
// The usual receiver of a shaped line: collects the shaper's runs into a text blob with glyph
// positions relative to the line's origin on the baseline, each run carrying its own text with
// clusters relative to it, and tracks the pen (the total advance) and the largest cap height.

#include "platform/gfx/text/Shaper.h"
#include "platform/gfx/text/TextBlob.h"

namespace qzv::gfx {

class TextBlobRunHandler : public Shaper::RunHandler {
public:
    void beginLine() override;
    void runInfo(const Shaper::RunInfo& info) override;
    void commitRunInfo() override {}
    Shaper::Buffer runBuffer(const Shaper::RunInfo& info) override;
    void commitRunBuffer(const Shaper::RunInfo& info) override;
    void commitLine() override {}

    // The blob of the runs so far (null when the line had none); the handler starts over.
    TextBlobRef makeBlob() { return builder_.make(); }
    Point endPoint() const { return pen_; }
    float capHeight() const { return capHeight_; }

private:
    TextBlobBuilder builder_;
    Point pen_;
    float capHeight_ = 0.0f;
    uint32_t* clusters_ = nullptr;
    size_t clusterOffset_ = 0;
    size_t glyphCount_ = 0;
};

}  // namespace qzv::gfx
