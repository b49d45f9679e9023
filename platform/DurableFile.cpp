#include "platform/DurableFile.h"

#include "platform/FileText.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzv::files {

namespace fs = std::filesystem;

bool writeFileDurably(const fs::path& path, const std::string& text)
{
    // Private until it is in place: the caller gives it the mode of the file it replaces.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        written += std::size_t(n);
    }
    const bool flushed = ::fsync(fd) == 0;
    return ::close(fd) == 0 && flushed;
}

fs::path backupPathOf(const fs::path& file)
{
    return fs::path(file.string() + ".bak");
}

namespace {

// The mode a new file gets: what open(0644) gives under the process's umask. The mask is read
// from /proc, as setting it to learn it would race with the host's other threads.
mode_t defaultMode()
{
    mode_t mask = 022;
    const FileText status = readFileText("/proc/self/status", 1 << 16);
    if (const std::size_t at = status.text.find("\nUmask:"); at != std::string::npos)
        mask = mode_t(std::strtoul(status.text.c_str() + at + 7, nullptr, 8)) & 0777;
    return 0644 & ~mask;
}

// Gives path the permission bits of like and, where the process may, its owner and group (a
// process that is not root can only keep its own user and one of its groups; anything else is
// left as it was created).
bool copyOwnership(const fs::path& path, const struct stat& like)
{
    if (::chown(path.c_str(), like.st_uid, like.st_gid) != 0)
        (void)!::chown(path.c_str(), uid_t(-1), like.st_gid);
    return ::chmod(path.c_str(), like.st_mode & 07777) == 0;
}

// Keeps target's bytes at backup. A hard link costs no space, so a full disk cannot stop it, and
// shares the mode and owner; where links are not possible (another file system) it is a copy
// given the same mode and owner.
bool keepBackup(const fs::path& target, const struct stat& status, const fs::path& backup)
{
    std::error_code error;
    const fs::path staging(backup.string() + ".tmp");
    fs::remove(staging, error);
    if (::link(target.c_str(), staging.c_str()) != 0)
    {
        error.clear();
        if (!fs::copy_file(target, staging, fs::copy_options::overwrite_existing, error) || !copyOwnership(staging, status))
        {
            fs::remove(staging, error);
            return false;
        }
    }
    fs::rename(staging, backup, error);
    if (error)
    {
        fs::remove(staging, error);
        return false;
    }
    return true;
}

// The file a path names once its symbolic links are followed; the path itself when it is no
// link. Empty when a link leads nowhere.
fs::path resolvedTarget(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(file, error)))
        return file;
    const fs::path target = fs::canonical(file, error);
    return error ? fs::path() : target;
}

} // namespace

bool replaceFileText(const fs::path& file, const std::string& text, Backup backup, const DurableWriter& writer)
{
    std::error_code error;
    if (file.has_parent_path())
    {
        fs::create_directories(file.parent_path(), error);
        if (error)
            return false;
    }
    const fs::path target = resolvedTarget(file);
    if (target.empty())
        return false;
    struct stat status{};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT)
        return false;
    if (exists && !S_ISREG(status.st_mode))
        return false;

    // Beside the file it replaces, so that the rename stays on one file system.
    const fs::path temporary(target.string() + ".tmp");
    const auto discard = [&] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    };
    if (!writer(temporary, text))
        return discard();
    // Read it back: a file system that accepted the bytes but kept others must not replace ours.
    const FileText written = readFileText(temporary, text.size());
    if (written.status != FileText::Status::Read || written.text != text)
        return discard();
    if (exists)
    {
        if (!copyOwnership(temporary, status))
            return discard();
    }
    else if (::chmod(temporary.c_str(), defaultMode()) != 0)
    {
        return discard();
    }
    if (exists && backup == Backup::Keep && !keepBackup(target, status, backupPathOf(file)))
        return discard();
    fs::rename(temporary, target, error);
    if (error)
        return discard();
    return true;
}

} // namespace qzv::files
