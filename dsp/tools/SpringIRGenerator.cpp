// Writes the four embedded spring responses as FLAC files into the folder given as argument:
// s06_short_48.flac, s06_short_441.flac, s06_long_48.flac, s06_long_441.flac (two channels,
// 32 bits per sample, blocks of 4096 frames). The output is deterministic; rerun it only when the
// model changes, and commit the files with it.
#include <FLAC/stream_encoder.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dsp/tools/QZVSpringModel.h"

namespace
{

bool writeFlac(const std::string& path, qzv::springs::Decay decay, bool rate441)
{
    const std::vector<int32_t> left = qzv::springs::renderStoredSpring(decay, rate441, 0);
    const std::vector<int32_t> right = qzv::springs::renderStoredSpring(decay, rate441, 1);

    FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
    if (enc == nullptr)
        return false;
    bool ok = FLAC__stream_encoder_set_channels(enc, 2) && FLAC__stream_encoder_set_bits_per_sample(enc, 32) &&
              FLAC__stream_encoder_set_sample_rate(enc, rate441 ? 44100 : 48000) &&
              FLAC__stream_encoder_set_compression_level(enc, 8) && FLAC__stream_encoder_set_blocksize(enc, 4096) &&
              FLAC__stream_encoder_set_total_samples_estimate(enc, left.size());
    ok = ok && FLAC__stream_encoder_init_file(enc, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    std::vector<FLAC__int32> interleaved(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i)
    {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
    ok = ok && FLAC__stream_encoder_process_interleaved(enc, interleaved.data(), static_cast<uint32_t>(left.size()));
    ok = FLAC__stream_encoder_finish(enc) && ok;
    FLAC__stream_encoder_delete(enc);
    std::printf("%s: %zu frames %s\n", path.c_str(), left.size(), ok ? "written" : "FAILED");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    using qzv::springs::Decay;
    bool ok = writeFlac(folder + "/s06_short_48.flac", Decay::Short, false);
    ok = writeFlac(folder + "/s06_short_441.flac", Decay::Short, true) && ok;
    ok = writeFlac(folder + "/s06_long_48.flac", Decay::Long, false) && ok;
    ok = writeFlac(folder + "/s06_long_441.flac", Decay::Long, true) && ok;
    return ok ? 0 : 1;
}
