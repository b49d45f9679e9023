#include "presets/WYNPresetFiles.h"

#include "platform/DurableFile.h"
#include "platform/FileText.h"
#include "platform/FileTextJson.h"
#include "productdef/WYProductConstants.h"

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
    // The format's own levels: document, product entry, sections, section, presets, preset, its
    // values or channels, a channel pair. Only the product's entry (and its legacy one) is laid
    // out so; what other products keep in the file is written compact.
    constexpr std::size_t kFormatLevels = 8;
    return qzv::files::printJsonText(document, kFormatLevels, "\r\n", {productCode, kLegacyProductCode});
}

std::optional<nlohmann::json> parse(const std::string& text, std::string* where)
{
    return qzv::files::parseJsonText(text, false, where);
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
    return qzv::files::backupPathOf(file);
}

bool replaceFile(const fs::path& file, const std::string& text, const Writer& writer)
{
    return qzv::files::replaceFileText(file, text, qzv::files::Backup::Keep, writer);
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
