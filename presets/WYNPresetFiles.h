#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/DurableFile.h"

// The preset files on disk: their text conventions, a write that never loses the previous file,
// and the lock that serialises the read-change-write cycles of every process sharing the user
// file. No JUCE here, so the cycle can also be driven from a forked test process.
namespace WYNPresetFiles
{

// The product's entry of files written before it had its own key.
inline constexpr const char* kLegacyProductCode = "0052";

// Text of a document as the preset files hold it: 4-space indentation (down to the levels the
// format uses, in the product's entries; anything nested deeper, and other products' entries,
// stay on one line), keys in byte order (the library's
// object is a sorted map), UTF-8 written as is, CR LF line ends. Empty when a string is not valid
// UTF-8 (nothing is written then).
std::optional<std::string> serialise(const nlohmann::json& document);

// The document of a text (comments are not JSON); empty when the text is not JSON or is nested far
// deeper than any preset file, and then where says why ("not JSON at line 3, column 7", "nested
// deeper than 64 levels").
std::optional<nlohmann::json> parse(const std::string& text, std::string* where = nullptr);

// The whole file as text; empty for a missing file, a folder or a file that cannot be read.
std::string readText(const std::filesystem::path& file);

// Writes text into a fresh file at path and makes it durable; false on any failure. Tests inject
// their own to simulate a full or failing disk.
using Writer = qzv::files::DurableWriter;
bool writeDurably(const std::filesystem::path& path, const std::string& text);

// Replaces file by text without ever leaving it half written, the previous file kept as
// file + ".bak" (qzv::files::replaceFileText: a link stays a link, the mode and owner stay).
// On failure the previous file is left byte for byte and false is returned.
bool replaceFile(const std::filesystem::path& file, const std::string& text, const Writer& writer = writeDurably);

// A path as a message shows it: at most maxChars characters (UTF-8 code points), with "…" in
// place of the middle of a longer one. The file name and the start of the path stay; a file name
// too long for the room keeps its end. The full path is for the log.
std::string elidedPath(const std::string& path, std::size_t maxChars);

// The backup kept by replaceFile.
std::filesystem::path backupPath(const std::filesystem::path& file);

// Holds an exclusive inter-process lock (flock on file + ".lock") for its lifetime, so that two
// processes changing the same file one cycle at a time never lose each other's change. Creates the
// folder when needed; held() is false when the lock file cannot be made (the caller then goes on
// unlocked, as a read-only folder cannot be written anyway).
class FileLock
{
public:
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const noexcept { return mFd >= 0; }

private:
    int mFd = -1;
};

} // namespace WYNPresetFiles
