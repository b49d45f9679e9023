/*
 * Reads a user's file whole into memory, giving a reason for each failure, and works out the
 * folders such files live in. Once readFileText has opened the path, it asks everything further of
 * that one descriptor, so another file put at the path midway cannot be mixed in. The folder
 * lookups share one order: an absolute environment variable first, then a fixed place under
 * homeFolder, which itself falls back to the password database.
 */
#include "platform/FileText.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzv::files {

namespace {

FileText unreadable(std::string reason)
{
    FileText result;
    result.status = FileText::Status::Unreadable;
    result.reason = std::move(reason);
    return result;
}

std::string tooLarge(std::size_t maxBytes)
{
    // The shift rounds down: 256 << 20 bytes reads as 256 MB, while a limit of 65536 gives 0
    // megabytes and is named in bytes instead.
    const std::size_t megabytes = maxBytes >> 20;
    return megabytes > 0 ? "it is larger than " + std::to_string(megabytes) + " MB, more than any file of ours"
                         : "it is larger than " + std::to_string(maxBytes) + " bytes, more than any file of ours";
}

} // namespace

FileText readFileText(const std::filesystem::path& file, std::size_t maxBytes)
{
    // Non-blocking, so that a pipe put in the file's place cannot hang the caller.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        // Saved at once, because the lstat below overwrites errno and the message must tell why
        // the open failed.
        const int openError = errno;
        struct stat entry{};
        // Only a path where nothing at all is (not even a dangling link) counts as missing.
        if ((openError == ENOENT || openError == ENOTDIR) && ::lstat(file.c_str(), &entry) != 0
            && (errno == ENOENT || errno == ENOTDIR))
            return {};
        // A dangling link ends here too: open says ENOENT, but lstat finds the link itself, so the
        // path is not reported as Missing.
        return unreadable(std::strerror(openError));
    }
    struct stat status{};
    if (::fstat(fd, &status) != 0)
    {
        // close may change errno, so the reason is kept before the descriptor is released.
        const int statError = errno;
        ::close(fd);
        return unreadable(std::strerror(statError));
    }
    if (!S_ISREG(status.st_mode))
    {
        ::close(fd);
        return unreadable(S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    // Refuses a large file before reading a byte of it. A file of exactly maxBytes is still
    // accepted.
    if (std::uintmax_t(status.st_size) > maxBytes)
    {
        ::close(fd);
        return unreadable(tooLarge(maxBytes));
    }
    FileText result;
    result.status = FileText::Status::Read;
    // The size is only a hint for the allocation. Files under /proc report 0 bytes and yet have
    // content, so the loop below reads until read returns 0.
    if (status.st_size > 0)
        result.text.reserve(std::size_t(status.st_size));
    char chunk[65536];
    for (;;)
    {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            const int readError = errno;
            ::close(fd);
            return unreadable(std::strerror(readError));
        }
        // Checked before the append, so text never holds more than maxBytes.
        if (result.text.size() + std::size_t(n) > maxBytes)
        {
            // It grew while being read.
            ::close(fd);
            return unreadable(tooLarge(maxBytes));
        }
        result.text.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return result;
}

namespace {

std::filesystem::path underHome(const char* variable, const char* fallback)
{
    // An unset, empty or relative value falls through to the home folder.
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return std::filesystem::path(value);
    const std::filesystem::path home = homeFolder();
    // An empty home is passed on as it is: joining it with the fallback would give a path relative
    // to the current folder.
    return home.empty() ? home : home / fallback;
}

} // namespace

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::filesystem::path(home);
    // sysconf gives -1 when the system names no size, and then 16384 bytes are the first try.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(std::size_t(suggested > 0 ? suggested : 16384));
    struct passwd entry{};
    struct passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles and the lookup runs again. From
    // 16384 bytes, six doublings reach 1 MB, where the growth stops.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // found stays null when the user has no entry. pw_dir points into buffer, so the path must
    // copy it before this function returns.
    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir);
    return {};
}

std::filesystem::path configFolder()
{
    return underHome("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path dataFolder()
{
    return underHome("XDG_DATA_HOME", ".local/share");
}

} // namespace qzv::files
