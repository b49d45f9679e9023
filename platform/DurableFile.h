#pragma once

#include <filesystem>
#include <functional>
#include <string>

// Writing a user's file safely, in one place for every writer (presets, preferences).
namespace qzv::files {

// Writes text into path (created, only its owner may read it, or truncated) and flushes it to the
// disk before closing; false when any step fails. The caller renames the file into place, so a
// reader never sees it half written.
bool writeFileDurably(const std::filesystem::path& path, const std::string& text);

// Makes the fresh file at path; tests put in their own to simulate a full or failing disk.
using DurableWriter = std::function<bool(const std::filesystem::path& path, const std::string& text)>;

enum class Backup
{
    None,
    Keep, // the previous file stays as file + ".bak"
};

// Replaces file by text without ever leaving it half written: the text goes to a temporary file
// beside it, which is flushed and read back, then renamed over it. A symbolic link stays a link:
// the file it leads to is the one replaced (a link to nothing is refused). The new file gets the
// previous one's mode and, where the process may, its owner and group; the backup keeps the
// previous bytes, mode and owner. Creates the missing folders. On failure the previous file is
// left byte for byte and false is returned.
bool replaceFileText(const std::filesystem::path& file, const std::string& text, Backup backup,
                     const DurableWriter& writer = writeFileDurably);

// Where replaceFileText keeps the previous file: beside the path given (the link, for a link).
std::filesystem::path backupPathOf(const std::filesystem::path& file);

} // namespace qzv::files
