#pragma once

// A decimal-comma locale for tests, made without touching the machine's own locales: de_DE.UTF-8
// compiled by localedef from the sources of Debian's "locales" package into a private folder,
// which LOCPATH points the C library at. Hosts built on Qt call setlocale(LC_ALL, "") and so run
// a plug-in under the user's locale; a test process sets this one itself.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace qzv::test {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

// The folder LOCPATH names for the locale, made once per process and removed when it ends; empty
// when localedef failed.
inline std::string commaLocaleFolder()
{
    struct Folder
    {
        std::string path;
        ~Folder()
        {
            std::error_code error;
            if (!path.empty())
                std::filesystem::remove_all(path, error);
        }
    };
    static const Folder folder{[] {
        char pattern[] = "/tmp/qzv_locale_XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return std::string();
        const std::string dir = pattern;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/" + kCommaLocale + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // localedef warns (status 1) about details of the sources and still writes the locale.
        if (status == -1 || !std::filesystem::exists(std::filesystem::path(dir) / kCommaLocale / "LC_NUMERIC"))
            return std::string();
        return dir;
    }()};
    return folder.path;
}

// Sets the comma locale for the whole process, as such a host does; false when it cannot be made.
inline bool setCommaLocale()
{
    const std::string folder = commaLocaleFolder();
    if (folder.empty())
        return false;
    ::setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, kCommaLocale) != nullptr && std::localeconv()->decimal_point == std::string(",");
}

// Runs fn in the "C" locale, then puts the comma locale back: what the product gives there is the
// reference.
template <typename Fn>
auto inClassicLocale(Fn&& fn)
{
    std::setlocale(LC_ALL, "C");
    struct Back
    {
        ~Back() { std::setlocale(LC_ALL, kCommaLocale); }
    } back;
    return fn();
}

} // namespace qzv::test
