#include "platform/Preferences.h"

#include "platform/DurableFile.h"
#include "platform/FileText.h"
#include "platform/FileTextJson.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace qzv::prefs {

namespace {

// Holds flock on a domain's lock file for its lifetime. The lock file is separate from the data
// file, which is replaced by rename and so cannot carry the lock itself.
class DomainLock
{
public:
    DomainLock(const std::filesystem::path& dataFile, bool exclusive)
    {
        const std::string lockPath = dataFile.string() + ".lock";
        mFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (mFd < 0)
            return;
        while (::flock(mFd, exclusive ? LOCK_EX : LOCK_SH) != 0)
        {
            if (errno != EINTR)
            {
                ::close(mFd);
                mFd = -1;
                return;
            }
        }
    }
    ~DomainLock()
    {
        if (mFd >= 0)
            ::close(mFd); // closing releases the lock
    }
    DomainLock(const DomainLock&) = delete;
    DomainLock& operator=(const DomainLock&) = delete;

    bool held() const noexcept { return mFd >= 0; }

private:
    int mFd = -1;
};

enum class FileState
{
    Missing,
    Valid,
    Damaged,    // read, but not a JSON object
    Unreadable, // there, but not read (or past the bounds of any file of ours): never to be replaced
};

// A domain is one object of plain values: only its own level is printed one key a line.
constexpr std::size_t kIndentedLevels = 1;

// A preferences file holds a few dozen keys; one of a megabyte is not ours.
constexpr std::size_t kMaxDomainBytes = std::size_t(1) << 20;

// Reads a domain file; reason says why an unreadable one could not be read.
FileState readDomain(const std::filesystem::path& file, nlohmann::json& object, std::string* reason = nullptr)
{
    object = nlohmann::json::object();
    const files::FileText read = files::readFileText(file, kMaxDomainBytes);
    if (read.status == files::FileText::Status::Missing)
        return FileState::Missing;
    if (read.status == files::FileText::Status::Unreadable)
    {
        if (reason != nullptr)
            *reason = read.reason;
        return FileState::Unreadable;
    }
    files::JsonText parsed = files::readJsonText(read.text, false);
    if (parsed.tooDeep)
    {
        // Past the bounds of any file of ours: kept as it is, like a file that cannot be read,
        // rather than moved aside and rewritten.
        if (reason != nullptr)
            *reason = parsed.where;
        return FileState::Unreadable;
    }
    if (!parsed.document || !parsed.document->is_object())
        return FileState::Damaged;
    object = std::move(*parsed.document);
    return FileState::Valid;
}

} // namespace

std::filesystem::path preferencesDirectory()
{
    return files::configFolder();
}

std::filesystem::path preferencesFile(const std::string& applicationId)
{
    if (applicationId.empty() || applicationId.front() == '.'
        || applicationId.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return {};
    const std::filesystem::path directory = preferencesDirectory();
    if (directory.empty())
        return {};
    return directory / (applicationId + ".json");
}

std::optional<PreferenceValue> copyPreferenceValue(const std::string& applicationId, const std::string& key)
{
    const std::filesystem::path file = preferencesFile(applicationId);
    if (file.empty())
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;

    nlohmann::json object;
    {
        const DomainLock lock(file, false);
        if (!lock.held() || readDomain(file, object) != FileState::Valid)
            return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return PreferenceValue(it->get<std::string>());
    if (it->is_number_unsigned())
    {
        const auto u = it->get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int32_t>::max()))
            return std::nullopt;
        return PreferenceValue(int32_t(u));
    }
    if (it->is_number_integer())
    {
        const auto s = it->get<int64_t>();
        if (s < std::numeric_limits<int32_t>::min() || s > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return PreferenceValue(int32_t(s));
    }
    return std::nullopt;
}

bool setPreferenceValue(const std::string& applicationId, const std::string& key, const PreferenceValue& value)
{
    const std::filesystem::path file = preferencesFile(applicationId);
    if (file.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return false;

    const DomainLock lock(file, true);
    if (!lock.held())
        return false;

    nlohmann::json object;
    const FileState state = readDomain(file, object);
    if (state == FileState::Unreadable)
        return false;
    if (state == FileState::Damaged)
    {
        // Keep what we could not read for the user rather than overwrite it.
        std::filesystem::rename(file, file.string() + ".damaged", error);
        if (error)
            return false;
    }
    if (const auto* number = std::get_if<int32_t>(&value))
        object[key] = *number;
    else
        object[key] = std::get<std::string>(value);

    const std::optional<std::string> text = files::printJsonText(object, kIndentedLevels, "\n");
    if (!text)
        return false; // a text that is not UTF-8
    return files::replaceFileText(file, *text + "\n", files::Backup::None);
}

std::string domainProblem(const std::string& applicationId)
{
    const std::filesystem::path file = preferencesFile(applicationId);
    if (file.empty())
        return {};
    nlohmann::json object;
    std::string reason;
    {
        const DomainLock lock(file, false);
        if (readDomain(file, object, &reason) != FileState::Unreadable)
            return {};
    }
    return "The preferences file " + file.string() + " cannot be read (" + reason
           + "). It is left unchanged, and settings changed now are not saved.";
}

void synchronizePreferences(const std::string&) {}

} // namespace qzv::prefs
