/*
 * Shapes flow straight into blob storage: runBuffer allocates a run for the shaper to fill, and
 * commitRunBuffer then finishes that same run. The two must therefore alternate, since the cluster
 * pointer, text offset and glyph count kept between them describe just the latest run.
 */
#include "platform/gfx/text/TextBlobRunHandler.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qzv::gfx {

void TextBlobRunHandler::beginLine() {
    pen_ = {0.0f, 0.0f};
    capHeight_ = 0.0f;
}

void TextBlobRunHandler::runInfo(const Shaper::RunInfo& info) { capHeight_ = std::max(capHeight_, info.font.capHeight()); }

Shaper::Buffer TextBlobRunHandler::runBuffer(const Shaper::RunInfo& info) {
    // Counts stay within int, as blob consumers index with int.
    const size_t glyphs = std::min<size_t>(info.glyphCount, INT_MAX);
    const size_t bytes = std::min<size_t>(info.utf8End - info.utf8Begin, INT_MAX);
    const TextBlobBuilder::RunBuffer run = builder_.allocRunTextPos(info.font, glyphs, bytes);
    std::memcpy(run.utf8text, info.text.data() + info.utf8Begin, bytes);
    clusters_ = run.clusters;
    clusterOffset_ = info.utf8Begin;
    glyphCount_ = glyphs;
    return {run.glyphs, run.positions, run.clusters, pen_};
}

void TextBlobRunHandler::commitRunBuffer(const Shaper::RunInfo& info) {
    for (size_t i = 0; i < glyphCount_; ++i)
        clusters_[i] -= uint32_t(clusterOffset_);
    pen_ = pen_ + info.advance;
}

}  // namespace qzv::gfx
