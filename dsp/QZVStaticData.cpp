/*
 * Turns a packed recording, found by name in a folder or among the embedded resources, into one
 * float array per channel. The lookup picks a byte range and a kind. FLAC bytes then go through
 * libFLAC, whose callbacks share one state struct, while gzip bytes are inflated whole and parsed
 * as WAV. Both decoders fill the same intermediate result, and the caller's buffer is replaced
 * only after decoding has ended. Integer samples are shifted to the top of 32 bits first, so one
 * scale factor serves every bit depth.
 */
#include "dsp/QZVStaticData.h"

#include <FLAC/stream_decoder.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dsp/QZVBinaryData.h"

namespace QZVStaticData
{
namespace
{

constexpr float kIntToFloat = 4.656613e-10f; // 2^-31: samples are left-aligned in 32 bits

// A view that owns nothing: the file buffer or embedded resource behind it must outlive the
// decoding.
struct Bytes
{
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// A decoded stream: channels and frames known before the samples are written into out.
struct Decoded
{
    uint32_t channels = 0;
    uint32_t frames = 0;
    std::vector<std::vector<float>> samples;
};

// ---- FLAC -----------------------------------------------------------------------------------

struct FlacSource
{
    // State shared by the callbacks of one decode. pos counts compressed bytes already handed out,
    // while written counts frames stored per channel.
    Bytes in;
    size_t pos = 0;
    Decoded* out = nullptr;
    uint32_t bits = 0;
    uint32_t rate = 0;
    uint64_t written = 0;
    bool failed = false;
};

// Feeds libFLAC from memory. The end of the stream is reported only once no byte is left, so a
// short last piece is still delivered as a normal read.
FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* user)
{
    auto& s = *static_cast<FlacSource*>(user);
    const size_t n = std::min(*bytes, s.in.size - s.pos);
    if (n == 0)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    std::memcpy(buffer, s.in.data + s.pos, n);
    s.pos += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* user)
{
    auto& s = *static_cast<FlacSource*>(user);
    Decoded& d = *s.out;
    const uint32_t bits = frame->header.bits_per_sample;
    // A depth of 0 would make the shift below 32, which is undefined for a 32-bit value. Empty
    // samples mean decodeFlac has not allocated the channels yet.
    if (bits == 0 || bits > 32 || d.samples.empty())
    {
        s.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const uint32_t shift = 32 - bits;
    // If a frame has fewer channels than announced, the others keep the zeros they were allocated
    // with.
    const uint32_t channels = std::min<uint32_t>(frame->header.channels, d.channels);
    const uint32_t blocksize = frame->header.blocksize;
    // Frames past the length the stream announced are dropped rather than written past the buffer.
    const uint64_t room = d.frames > s.written ? d.frames - s.written : 0;
    // With 1000 frames announced, 900 written and a block of 256, room is 100 and only 100 are
    // stored.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(blocksize, room));
    for (uint32_t c = 0; c < channels; ++c)
    {
        float* dst = d.samples[c].data() + s.written;
        for (uint32_t i = 0; i < n; ++i)
        {
            // The shift is done unsigned so that a negative sample does not overflow a signed
            // type; the cast back restores the sign. A 16-bit 16384 shifted by 16 becomes
            // 1073741824, which scales to 0.5.
            const auto v = static_cast<int32_t>(static_cast<uint32_t>(buffer[c][i]) << shift);
            dst[i] = static_cast<float>(v) * kIntToFloat;
        }
    }
    // Counts stored frames, not received ones, so written never passes d.frames and dst stays
    // within the channel or at its end.
    s.written += n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Runs before any audio is decoded, because decodeFlac needs the channel and frame counts to size
// the buffers that flacWrite fills.
void flacMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* meta, void* user)
{
    auto& s = *static_cast<FlacSource*>(user);
    if (meta->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    s.rate = meta->data.stream_info.sample_rate;
    s.bits = meta->data.stream_info.bits_per_sample;
    s.out->channels = meta->data.stream_info.channels;
    s.out->frames = static_cast<uint32_t>(meta->data.stream_info.total_samples);
}

// libFLAC can carry on after a decoding error, so the flag is what makes decodeFlac report the
// damage.
void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user)
{
    static_cast<FlacSource*>(user)->failed = true;
}

// nullopt: no reader (not FLAC, or no sample rate). A decoded stream with failed set: the samples
// did not all decode.
std::optional<Decoded> decodeFlac(Bytes in, bool& failed)
{
    Decoded d;
    // s points at d, so d has to stay in place until the last callback has run; it is moved into
    // result only after that.
    FlacSource s{in, 0, &d, 0, 0, 0, false};
    FLAC__StreamDecoder* dec = FLAC__stream_decoder_new();
    if (dec == nullptr)
        return std::nullopt;
    std::optional<Decoded> result;
    // The four null callbacks are seek, tell, length and end-of-file: the stream is read forwards
    // only.
    if (FLAC__stream_decoder_init_stream(dec, flacRead, nullptr, nullptr, nullptr, nullptr, flacWrite, flacMetadata,
                                         flacError, &s) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
        FLAC__stream_decoder_process_until_end_of_metadata(dec) && s.rate > 0 && d.channels > 0)
    {
        // Allocated between the metadata and the audio, since flacWrite aborts when there are no
        // channel buffers.
        d.samples.assign(d.channels, std::vector<float>(d.frames, 0.0f));
        // Forgets errors met while searching for the metadata; from here on only the audio counts.
        s.failed = false;
        const bool ok = d.frames == 0 || FLAC__stream_decoder_process_until_end_of_stream(dec);
        // The last test catches a stream that ends early without an error: fewer frames arrived
        // than were announced.
        failed = !ok || s.failed || s.written != d.frames;
        result = std::move(d);
    }
    FLAC__stream_decoder_delete(dec);
    return result;
}

// ---- gzip-compressed WAV ---------------------------------------------------------------------

bool gunzip(Bytes in, std::vector<unsigned char>& out)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(in.data);
    z.avail_in = static_cast<uInt>(in.size);
    unsigned char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK)
    {
        z.next_out = chunk;
        z.avail_out = sizeof(chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof(chunk) - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    // Z_BUF_ERROR here means the input ran out before the end of the stream; the output so far is
    // accepted unless it is empty.
    return rc == Z_STREAM_END || (rc == Z_BUF_ERROR && !out.empty());
}

// Reads n bytes, at most 4, with the lowest byte first: 0x80 0xBB gives 0xBB80, or 48000.
uint32_t le(const unsigned char* p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// PCM 8/16/24/32-bit integer and 32-bit float WAV.
std::optional<Decoded> decodeWav(const std::vector<unsigned char>& b)
{
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    size_t pos = 12;
    // Walks the chunks, each with an 8-byte header of name and length. The first data chunk ends
    // the walk, so a format chunk must come before it: otherwise rate is still 0 and the file is
    // rejected.
    while (pos + 8 <= b.size())
    {
        const uint32_t len = le(&b[pos + 4], 4);
        const size_t body = pos + 8;
        if (std::memcmp(&b[pos], "fmt ", 4) == 0 && len >= 16 && body + 16 <= b.size())
        {
            format = le(&b[body], 2);
            channels = le(&b[body + 2], 2);
            rate = le(&b[body + 4], 4);
            bits = le(&b[body + 14], 2);
            if (format == 0xFFFE && len >= 26 && body + 26 <= b.size())
                format = le(&b[body + 24], 2); // extensible: the sub-format's first word
        }
        else if (std::memcmp(&b[pos], "data", 4) == 0)
        {
            const bool isFloat = format == 3 && bits == 32;
            const bool isInt = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            if (rate == 0 || channels == 0 || !(isFloat || isInt))
                return std::nullopt;
            const uint32_t bytesPerSample = bits / 8;
            // Limits a declared length that runs past the buffer. The loop condition guarantees
            // body <= b.size(), so the subtraction cannot wrap.
            const size_t avail = std::min<size_t>(len, b.size() - body);
            Decoded d;
            d.channels = channels;
            // The division drops an incomplete last frame: 100 bytes of 24-bit stereo, 6 bytes a
            // frame, give 16 frames and leave 4 bytes unread.
            d.frames = static_cast<uint32_t>(avail / (bytesPerSample * channels));
            d.samples.assign(channels, std::vector<float>(d.frames, 0.0f));
            for (uint32_t f = 0; f < d.frames; ++f)
                for (uint32_t c = 0; c < channels; ++c)
                {
                    // Samples are interleaved by channel: in 16-bit stereo, frame 2 of channel 1
                    // starts (2 * 2 + 1) * 2 = 10 bytes into the body.
                    const unsigned char* p = &b[body + (static_cast<size_t>(f) * channels + c) * bytesPerSample];
                    const uint32_t raw = le(p, static_cast<int>(bytesPerSample));
                    // Float samples are copied bit for bit, without clipping. For 8 bits, flipping
                    // the top bit turns the midpoint 0x80 into 0 and 0xFF into 0x7F, which scales
                    // to 127/128.
                    float v = 0.0f;
                    if (isFloat)
                        std::memcpy(&v, &raw, 4);
                    else if (bits == 8) // unsigned
                        v = static_cast<float>(static_cast<int32_t>((raw ^ 0x80u) << 24)) * kIntToFloat;
                    else
                        v = static_cast<float>(static_cast<int32_t>(raw << (32 - bits))) * kIntToFloat;
                    d.samples[c][f] = v;
                }
            return d;
        }
        // Chunks are padded to an even length that len does not include: a 5-byte chunk occupies
        // 6.
        pos = body + len + (len & 1u);
    }
    return std::nullopt;
}

// ---- lookup ----------------------------------------------------------------------------------

enum class Kind
{
    Flac,
    WavGz
};

struct Candidate
{
    const char* suffix;
    Kind kind;
};
// The order is the priority. Each suffix must start with one character that the folder lookup can
// skip.
constexpr Candidate kCandidates[] = {{"_flac", Kind::Flac}, {"_wav_gz", Kind::WavGz}};

// Takes the size from the end position, then reads everything in one go. A short read sets the
// stream's fail state and so returns false.
bool readFile(const std::filesystem::path& p, std::vector<unsigned char>& out)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return false;
    f.seekg(0, std::ios::end);
    const std::streamoff length = f.tellg();
    if (length < 0)
        return false;
    f.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(length));
    f.read(reinterpret_cast<char*>(out.data()), length);
    return static_cast<bool>(f);
}

} // namespace

int GetPackedAudio(const char* name, QZVAudioBuffer<float>& out, const char* folder)
{
    if (name == nullptr)
        return kPackedAudioNotFound;
    try
    {
        // Declared outside the loop because bytes may point into it until decoding is done.
        std::vector<unsigned char> fileBytes;
        Bytes bytes;
        std::optional<Kind> kind;
        for (const Candidate& cand : kCandidates)
        {
            if (folder != nullptr)
            {
                // "_flac" -> ".flac", "_wav_gz" -> ".wav_gz"
                std::string fileName = std::string(name) + "." + (cand.suffix + 1);
                const std::filesystem::path p = std::filesystem::path(folder) / fileName;
                // Selects the overload that reports a file system error through ec instead of
                // throwing.
                std::error_code ec;
                if (std::filesystem::is_regular_file(p, ec) && !ec)
                {
                    // A file that exists but cannot be read ends the lookup; the next kind is not
                    // tried.
                    if (!readFile(p, fileBytes))
                        return kPackedAudioNotFound;
                    bytes = {fileBytes.data(), fileBytes.size()};
                    kind = cand.kind;
                    break; // a later candidate is not tried once a file was found
                }
            }
            else
            {
                int size = 0;
                const std::string resource = std::string(name) + cand.suffix;
                const char* data = BinaryData::getNamedResource(resource.c_str(), size);
                if (data != nullptr)
                {
                    bytes = {reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(size)};
                    kind = cand.kind;
                    break;
                }
            }
        }
        if (!kind)
            return kPackedAudioNotFound;

        // Only decodeFlac sets this; a WAV that cannot be parsed leaves d empty instead.
        bool failed = false;
        std::optional<Decoded> d;
        if (*kind == Kind::Flac)
            d = decodeFlac(bytes, failed);
        else
        {
            std::vector<unsigned char> wav;
            if (gunzip(bytes, wav))
                d = decodeWav(wav);
        }
        if (!d)
            return kPackedAudioNotFound;
        if (failed)
        {
            out = QZVAudioBuffer<float>(0, 0);
            return kPackedAudioNotFound;
        }
        if (d->frames == 0)
        {
            // A buffer with channels cannot have zero frames; an empty resource leaves no channels.
            out = QZVAudioBuffer<float>(0, 0);
            return kPackedAudioEmpty;
        }
        // The new buffer is built before it is assigned, so if its allocation throws, out keeps
        // its former contents.
        out = QZVAudioBuffer<float>(d->channels, d->frames);
        for (uint32_t c = 0; c < d->channels; ++c)
            std::memcpy(out.getChannel(c), d->samples[c].data(), sizeof(float) * d->frames);
        return kPackedAudioLoaded;
    }
    catch (const std::exception&)
    {
        // Out of memory for a large resource: report it as unreadable rather than throwing.
        return kPackedAudioNotFound;
    }
}

} // namespace QZVStaticData
