#include "presets/WYNPresetFiles.h"

#include "platform/DurableFile.h"
#include "platform/FileText.h"

#include <algorithm>
#include <vector>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace WYNPresetFiles
{

namespace fs = std::filesystem;

std::optional<std::string> serialise(const nlohmann::json& document)
{
    std::string text;
    try
    {
        text = document.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
    }
    catch (const nlohmann::json::exception&)
    {
        return std::nullopt;
    }
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

std::optional<nlohmann::json> parse(const std::string& text, std::string* where)
{
    try
    {
        return nlohmann::json::parse(text, nullptr, true, false);
    }
    catch (const nlohmann::json::parse_error& error)
    {
        if (where != nullptr)
        {
            // The byte the parser stopped at (counted from 1), as a line and a column.
            const std::size_t end = std::min<std::size_t>(error.byte > 0 ? error.byte - 1 : 0, text.size());
            std::size_t line = 1;
            std::size_t lineStart = 0;
            for (std::size_t i = 0; i < end; ++i)
                if (text[i] == '\n')
                {
                    ++line;
                    lineStart = i + 1;
                }
            *where = "not JSON at line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
        }
        return std::nullopt;
    }
    catch (const nlohmann::json::exception&)
    {
        if (where != nullptr)
            *where = "not JSON";
        return std::nullopt;
    }
}

std::string readText(const fs::path& file)
{
    return qzv::files::readFileText(file).text;
}

bool writeDurably(const fs::path& path, const std::string& text)
{
    return qzv::files::writeFileDurably(path, text);
}

namespace
{
// Byte offsets of the code points of UTF-8 text (continuation bytes are not starts).
std::vector<std::size_t> characterStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u)
            starts.push_back(i);
    return starts;
}
} // namespace

std::string elidedPath(const std::string& path, std::size_t maxChars)
{
    static const std::string kEllipsis = "\u2026";
    const std::vector<std::size_t> starts = characterStarts(path);
    const std::size_t count = starts.size();
    if (count <= maxChars)
        return path;
    if (maxChars <= 1)
        return maxChars == 1 ? kEllipsis : std::string();
    // The characters of the last component with its separator, kept whole when there is room.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t tailBytes = slash == std::string::npos ? path.size() : path.size() - slash;
    std::size_t tail = std::size_t(std::count_if(starts.begin(), starts.end(),
                                                 [&](std::size_t s) { return s >= path.size() - tailBytes; }));
    std::size_t head = tail + 1 < maxChars ? maxChars - 1 - tail : 0;
    if (head == 0)
    {
        // No room for the whole name: its end, which tells the file apart, stays.
        tail = maxChars - 1;
        return kEllipsis + path.substr(starts[count - tail]);
    }
    return path.substr(0, starts[head]) + kEllipsis + path.substr(starts[count - tail]);
}

fs::path backupPath(const fs::path& file)
{
    return fs::path(file.string() + ".bak");
}

namespace
{

// Keeps the current file as the backup. A hard link costs no space, so a full disk cannot stop
// it; where links are not supported the file is copied.
bool keepBackup(const fs::path& file)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return true;
    const fs::path backup = backupPath(file);
    const fs::path staging(backup.string() + ".tmp");
    fs::remove(staging, error);
    if (::link(file.c_str(), staging.c_str()) != 0)
    {
        error.clear();
        if (!fs::copy_file(file, staging, fs::copy_options::overwrite_existing, error))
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

} // namespace

bool replaceFile(const fs::path& file, const std::string& text, const Writer& writer)
{
    std::error_code error;
    if (file.has_parent_path())
    {
        fs::create_directories(file.parent_path(), error);
        if (error)
            return false;
    }
    const fs::path temporary(file.string() + ".tmp");
    const auto discard = [&] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    };
    if (!writer(temporary, text))
        return discard();
    // Read it back: a file system that accepted the bytes but kept others must not replace ours.
    if (readText(temporary) != text)
        return discard();
    if (!keepBackup(file))
        return discard();
    fs::rename(temporary, file, error);
    if (error)
        return discard();
    return true;
}

FileLock::FileLock(const fs::path& file)
{
    std::error_code error;
    if (file.has_parent_path())
        fs::create_directories(file.parent_path(), error);
    const std::string lockPath = file.string() + ".lock";
    mFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (mFd < 0)
        return;
    while (::flock(mFd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            ::close(mFd);
            mFd = -1;
            return;
        }
    }
}

FileLock::~FileLock()
{
    if (mFd >= 0)
        ::close(mFd); // closing releases the lock
}

} // namespace WYNPresetFiles
