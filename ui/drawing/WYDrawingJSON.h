#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The editor's drawing description: all static vector art (backgrounds, group and control labels,
// drawn choice texts) as one gzip-compressed JSON document embedded in the binary. It is parsed
// once per shared instance and never changed in place: the translations merge publishes a changed
// copy with one atomic store, so readers on the message and OpenGL threads need no lock.

// Largest inflated text accepted. The embedded document is far smaller; the cap keeps a damaged or
// hostile translations file from expanding without bound.
inline constexpr std::size_t kMaxInflatedDrawingBytes = 64u << 20;

// Inflates a gzip stream and parses its JSON text (no comments). The JSON null value when the
// bytes are not one complete gzip stream, the text inflates beyond the cap, or it does not parse.
// Never throws on bad input.
nlohmann::json parseGzipJSON(const void* bytes, std::size_t length,
                             std::size_t inflatedLimit = kMaxInflatedDrawingBytes);

class WYDrawingJSON
{
public:
    using Document = std::shared_ptr<const nlohmann::json>;

    // Parses the embedded document.
    WYDrawingJSON();
    // An instance over a given document, for tests and tools.
    explicit WYDrawingJSON(nlohmann::json document);

    WYDrawingJSON(const WYDrawingJSON&) = delete;
    WYDrawingJSON& operator=(const WYDrawingJSON&) = delete;

    // The process's one instance while anybody holds it; built (and the document parsed) again
    // only after every holder let the previous one go.
    static std::shared_ptr<WYDrawingJSON> getInstance();

    // The current document; never null (a document that failed to load is the JSON null value).
    // Callers keep the pointer for the whole of one lookup.
    Document load() const { return document.load(); }
    // Publishes a replacement document (the translations merge).
    void store(Document replacement) { document.store(std::move(replacement)); }

    // Guards the one translations merge of this instance.
    std::once_flag mergeOnce;

private:
    std::atomic<Document> document;
};

// The value at keys[0] / keys[1] / ... of `document`, or null when a key is absent or a level is
// not a JSON object. Never inserts.
const nlohmann::json* findDrawingValue(const nlohmann::json& document, std::initializer_list<std::string_view> keys);
