#pragma once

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

// Reads a regular file whole. Anything else at the path (a folder, a device, a dangling link),
// a file the process may not open, and a read that fails part way count as Unreadable. Never
// blocks on a pipe.
FileText readFileText(const std::filesystem::path& file);

} // namespace qzv::files
