#pragma once

#include <filesystem>
#include <string>

namespace qzv::files {

// Writes text into path (created or truncated) and flushes it to the disk before closing; false
// when any step fails. The caller renames the file into place, so a reader never sees it half
// written.
bool writeFileDurably(const std::filesystem::path& path, const std::string& text);

} // namespace qzv::files
