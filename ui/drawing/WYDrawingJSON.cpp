#include "ui/drawing/WYDrawingJSON.h"

#include "platform/FileTextJson.h"

#include <string>
#include <vector>

#include <juce_core/juce_core.h>
#include <zlib.h>

#include "dsp/QZVBinaryData.h"


namespace
{

// Inflates one gzip member into `out`; false on a format error, a truncated stream or more than
// `limit` bytes of output.
bool inflateGzip(const void* bytes, std::size_t length, std::size_t limit, std::string& out)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    stream.avail_in = static_cast<uInt>(length);
    if (stream.avail_in != length)
    {
        inflateEnd(&stream);
        return false;
    }
    char chunk[64 * 1024];
    int status = Z_OK;
    while (status == Z_OK)
    {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof(chunk) - stream.avail_out;
        if (out.size() + produced > limit)
        {
            status = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, produced);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break; // input ended before the stream did
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

} // namespace

nlohmann::json parseGzipJSON(const void* bytes, std::size_t length, std::size_t inflatedLimit)
{
    if (bytes == nullptr || length == 0)
        return nullptr;
    std::string text;
    if (!inflateGzip(bytes, length, inflatedLimit, text))
        return nullptr;
    try
    {
        // Bounded in depth like every document read from outside (the translations file may be
        // replaced in the bundle).
        std::optional<nlohmann::json> value = qzv::files::parseJsonText(text, false);
        return value ? std::move(*value) : nlohmann::json();
    }
    catch (...)
    {
        return nullptr; // out of memory while building the value
    }
}

WYDrawingJSON::WYDrawingJSON()
    : WYDrawingJSON(parseGzipJSON(BinaryData::WYDrawing_json_gz,
                                  static_cast<std::size_t>(BinaryData::WYDrawing_json_gzSize)))
{
}

WYDrawingJSON::WYDrawingJSON(nlohmann::json doc) : document(std::make_shared<const nlohmann::json>(std::move(doc))) {}

std::shared_ptr<WYDrawingJSON> WYDrawingJSON::getInstance()
{
    // A spin lock, as only a weak reference is guarded; construction (one parse) happens inside it
    // so two threads asking at once share one instance.
    static juce::SpinLock lock;
    static std::weak_ptr<WYDrawingJSON> cache;
    const juce::SpinLock::ScopedLockType guard(lock);
    if (auto live = cache.lock())
        return live;
    auto created = std::make_shared<WYDrawingJSON>();
    cache = created;
    return created;
}

const nlohmann::json* findDrawingValue(const nlohmann::json& document, std::initializer_list<std::string_view> keys)
{
    const nlohmann::json* level = &document;
    for (std::string_view key : keys)
    {
        if (!level->is_object())
            return nullptr;
        const auto found = level->find(key);
        if (found == level->end())
            return nullptr;
        level = &*found;
    }
    return level;
}
