#include "platform/FileText.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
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

} // namespace

FileText readFileText(const std::filesystem::path& file)
{
    // Non-blocking, so that a pipe put in the file's place cannot hang the caller.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        const int openError = errno;
        struct stat entry{};
        // Only a path where nothing at all is (not even a dangling link) counts as missing.
        if ((openError == ENOENT || openError == ENOTDIR) && ::lstat(file.c_str(), &entry) != 0
            && (errno == ENOENT || errno == ENOTDIR))
            return {};
        return unreadable(std::strerror(openError));
    }
    struct stat status{};
    if (::fstat(fd, &status) != 0)
    {
        const int statError = errno;
        ::close(fd);
        return unreadable(std::strerror(statError));
    }
    if (!S_ISREG(status.st_mode))
    {
        ::close(fd);
        return unreadable(S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    FileText result;
    result.status = FileText::Status::Read;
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
        result.text.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return result;
}

} // namespace qzv::files
