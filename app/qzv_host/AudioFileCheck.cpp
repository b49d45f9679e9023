#include "app/qzv_host/AudioFileCheck.h"

namespace qzv::host
{

namespace
{

uint64_t little(std::string_view b, std::size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + std::size_t(i)]);
    return v;
}

uint64_t big(std::string_view b, std::size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | uint8_t(b[at + std::size_t(i)]);
    return v;
}

// Appended piecewise: GCC 12 misreads a chain of concatenations here.
std::string claims(std::string_view chunk, uint64_t claimed, uint64_t held)
{
    std::string text("its ");
    text.append(chunk);
    text.append(" chunk claims ");
    text.append(std::to_string(claimed));
    text.append(" bytes, the file holds ");
    text.append(std::to_string(held));
    text.append(" after its header");
    return text;
}

// Walks the chunks from offset 12 until the audio chunk: every chunk before it must fit, and the
// audio chunk's length must fit what follows it. sizeOf reads a chunk's length at an offset.
template <typename SizeOf>
std::optional<std::string> walk(std::string_view head, uint64_t fileSize, std::string_view audioChunk,
                                SizeOf sizeOf)
{
    for (uint64_t pos = 12; pos + 8 <= head.size();)
    {
        const std::string_view id = head.substr(std::size_t(pos), 4);
        const uint64_t size = sizeOf(std::size_t(pos) + 4, id);
        const uint64_t held = fileSize - (pos + 8);
        if (size > held)
            return claims(id, size, held);
        if (id == audioChunk)
            return std::nullopt;
        pos += 8 + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> checkAudioFileHeader(std::string_view head, uint64_t fileSize)
{
    if (head.size() < 12 || fileSize < head.size())
        return std::nullopt;
    const std::string_view form = head.substr(0, 4), kind = head.substr(8, 4);
    if (form == "RIFF" && kind == "WAVE")
        return walk(head, fileSize, "data", [&](std::size_t at, std::string_view) { return little(head, at, 4); });
    if (form == "RF64" && kind == "WAVE")
    {
        // The 64-bit lengths are in the "ds64" chunk, which comes first; a length field of all ones
        // defers to it.
        if (head.size() < 36 || head.substr(12, 4) != "ds64")
            return "an RF64 file without its ds64 chunk";
        const uint64_t dataSize = little(head, 28, 8);
        return walk(head, fileSize, "data", [&](std::size_t at, std::string_view id) {
            const uint64_t size = little(head, at, 4);
            return id == "data" && size == 0xFFFFFFFFu ? dataSize : size;
        });
    }
    if (form == "FORM" && (kind == "AIFF" || kind == "AIFC"))
        return walk(head, fileSize, "SSND", [&](std::size_t at, std::string_view) { return big(head, at, 4); });
    return std::nullopt;
}

} // namespace qzv::host
