#pragma once
// Fonts and a blob-collecting run handler for the text tests. The faces are Debian's
// (fonts-inter-variable, fonts-dejavu-core), which scripts/setup.sh installs.

#include "platform/gfx/text/Shaper.h"
#include "platform/gfx/text/TextBlob.h"
#include "platform/gfx/text/TextBlobRunHandler.h"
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

// The layer's blob handler, keeping the runs' infos too (their byte ranges in the line).
class BlobCollector : public TextBlobRunHandler {
public:
    void runInfo(const Shaper::RunInfo& info) override {
        TextBlobRunHandler::runInfo(info);
        infos.push_back(info);
    }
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
    out.blob = c.makeBlob();
    out.advance = c.endPoint().x;
    out.runs = c.infos;
    return out;
}

}  // namespace qzv::gfx::test
