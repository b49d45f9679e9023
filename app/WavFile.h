/*
 * Stores an Audio value as a RIFF file and loads it back. write emits a fixed 44-byte header, then
 * the samples as they lie in memory. read takes the whole file into memory and walks its chunks,
 * holding the format fields until a data chunk arrives to be converted to float. Failure shows in
 * the result: false from write, zero channels from read.
 */
#pragma once

// Minimal WAV files for the tools and tests that do without JUCE: writes 32-bit float, reads
// 32-bit float and 16/24-bit PCM, channels interleaved.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qzv::wav
{

struct Audio
{
    double sampleRate = 48000.0;
    int channels = 0;
    std::vector<float> samples;  // interleaved

    std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
    // Does no range check: frame must be below frames() and channel below channels. In stereo,
    // frame 3 of channel 1 is samples[7].
    float at(std::size_t frame, int channel) const { return samples[frame * std::size_t(channels) + std::size_t(channel)]; }
};

namespace detail
{
inline void put32(std::ofstream& out, uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }
inline void put16(std::ofstream& out, uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); }
inline uint32_t get32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
} // namespace detail

inline bool write(const std::string& path, const Audio& audio)
{
    std::ofstream out(path, std::ios::binary);
    if (!out || audio.channels <= 0)
        return false;
    const auto dataBytes = uint32_t(audio.samples.size() * 4);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    detail::put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    detail::put32(out, 16);
    detail::put16(out, 3);  // IEEE float
    detail::put16(out, uint16_t(audio.channels));
    detail::put32(out, uint32_t(audio.sampleRate));
    detail::put32(out, uint32_t(audio.sampleRate) * uint32_t(audio.channels) * 4);
    detail::put16(out, uint16_t(audio.channels * 4));
    detail::put16(out, 32);
    out.write("data", 4);
    detail::put32(out, dataBytes);
    out.write(reinterpret_cast<const char*>(audio.samples.data()), std::streamsize(dataBytes));
    return bool(out);
}

// Empty audio (no channels) when the file is missing or not a WAV file this reader knows.
inline Audio read(const std::string& path)
{
    // Opened at the end so that tellg gives the file's size; a failed tellg returns -1, which the
    // clamp turns into an empty buffer.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<unsigned char> bytes;
    if (in)
    {
        bytes.resize(std::size_t(std::max<std::streamoff>(0, in.tellg())));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Audio audio;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return audio;
    int format = 0, bits = 0, channels = 0;
    for (std::size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const uint32_t size = detail::get32(&bytes[pos + 4]);
        const unsigned char* body = &bytes[pos + 8];
        // Clamped to the bytes present, so a data chunk cut short still yields the samples it has.
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - pos - 8);
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0 && available >= 16)
        {
            format = detail::get16(body);
            channels = detail::get16(body + 2);
            audio.sampleRate = detail::get32(body + 4);
            bits = detail::get16(body + 14);
            if (format == 0xFFFE && available >= 26)  // extensible: the sub-format's first word
                format = detail::get16(body + 24);
        }
        else if (std::memcmp(&bytes[pos], "data", 4) == 0 && channels > 0)
        {
            const int width = bits / 8;
            // Must come before the division below: only widths of 2, 3 or 4 bytes get past it.
            if (!((format == 3 && bits == 32) || (format == 1 && (bits == 16 || bits == 24))))
                return Audio{};
            const std::size_t count = available / std::size_t(width);
            // Drops an incomplete last frame: 7 values in stereo keep 6.
            audio.samples.resize(count - count % std::size_t(channels));
            for (std::size_t i = 0; i < audio.samples.size(); ++i)
            {
                const unsigned char* p = body + i * std::size_t(width);
                if (format == 3)
                {
                    const uint32_t u = detail::get32(p);
                    std::memcpy(&audio.samples[i], &u, 4);
                }
                else if (bits == 16)
                    audio.samples[i] = float(int16_t(detail::get16(p))) / 32768.0f;
                else
                    audio.samples[i] = float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0f;
            }
            audio.channels = channels;
            return audio;
        }
        // Chunks start at even offsets, so an odd size has a pad byte: size 5 advances 14.
        pos += 8 + size + (size & 1);
    }
    return Audio{};
}

} // namespace qzv::wav
