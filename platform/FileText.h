#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace qzv::files {

// A user's file read whole, and whether it was: a writer may create a file that is Missing, but
// must never replace one that is Unreadable, since the bytes it failed to read would be lost.
struct FileText
{
    enum class Status
    {
        Missing,    // nothing at the path
        Read,       // text holds the whole file
        Unreadable, // something is there but could not be read: reason says why
    };
    Status status = Status::Missing;
    std::string text;
    std::string reason; // "Permission denied", "it is a folder", ...
};

// The largest file a reader takes by default: far beyond any file of ours (10,000 user presets
// make about 30 MB), small enough that reading one cannot take the host's memory.
constexpr std::size_t kMaxFileTextBytes = std::size_t(256) << 20;

// Reads a regular file whole. Anything else at the path (a folder, a device, a dangling link),
// a file the process may not open, a read that fails part way and a file larger than maxBytes
// count as Unreadable. Never blocks on a pipe.
FileText readFileText(const std::filesystem::path& file, std::size_t maxBytes = kMaxFileTextBytes);

// The user's folders, one rule for every file of ours. The home folder is $HOME when it names an
// absolute path, else the user's entry in the password database (a host started without HOME);
// empty only when neither gives one. The configuration folder is $XDG_CONFIG_HOME, the data
// folder $XDG_DATA_HOME, when absolute (the XDG rule: a relative one is ignored), else
// home/.config and home/.local/share.
std::filesystem::path homeFolder();
std::filesystem::path configFolder();
std::filesystem::path dataFolder();

} // namespace qzv::files
