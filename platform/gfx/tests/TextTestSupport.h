#pragma once
// Fonts and a blob-collecting run handler for the text tests. The faces are Debian's
// (fonts-inter-variable, fonts-dejavu-core), which scripts/setup.sh installs.

#include "platform/gfx/text/Shaper.h"
#include "platform/gfx/text/TextBlob.h"
#include "platform/gfx/text/Typeface.h"

#include <string>
#include <vector>

namespace qzv::gfx::test {

inline const char* kInterPath = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
inline const char* kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline TypefaceRef interFace() {
    static const TypefaceRef face = Typeface::makeFromFile(kInterPath);
    return face;
}

inline TypefaceRef dejaVuFace() {
    static const TypefaceRef face = Typeface::makeFromFile(kDejaVuPath);
    return face;
}

// Collects the runs into a blob with positions from the line's origin, and the runs' infos.
class BlobCollector : public Shaper::RunHandler {
public:
    void beginLine() override { pen = {}; }
    void runInfo(const Shaper::RunInfo& info) override { infos.push_back(info); }
    void commitRunInfo() override {}
    Shaper::Buffer runBuffer(const Shaper::RunInfo& info) override {
        auto run = builder.allocRunTextPos(info.font, info.glyphCount, info.utf8End - info.utf8Begin);
        return {run.glyphs, run.positions, run.clusters, pen};
    }
    void commitRunBuffer(const Shaper::RunInfo& info) override { pen = pen + info.advance; }
    void commitLine() override {}

    TextBlobBuilder builder;
    Point pen;
    std::vector<Shaper::RunInfo> infos;
};

struct ShapedLine {
    TextBlobRef blob;
    float advance = 0.0f;
    std::vector<Shaper::RunInfo> runs;
    Shaper::Status status = Shaper::Status::Ok;
};

inline ShapedLine shapeLine(const std::string& text, const Font& font, const std::vector<FontFeature>& features = {}) {
    BlobCollector c;
    ShapedLine out;
    out.status = Shaper::shape(text, font, features, 5000.0f, c);
    out.blob = c.builder.make();
    out.advance = c.pen.x;
    out.runs = c.infos;
    return out;
}

}  // namespace qzv::gfx::test
