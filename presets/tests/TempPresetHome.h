#pragma once

// A fresh folder standing in for the user's data, configuration and resource folders: the user
// preset file, the preferences and the factory file of a test never touch the real ones; the
// factory file starts empty. The
// three environment variables are put back and the folder removed when it ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace preset_test
{
class TempPresetHome
{
public:
    explicit TempPresetHome(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        mRoot = pattern;
        std::filesystem::create_directories(mRoot / "resources");
        // An empty factory file: no factory presets unless a test writes some. (A folder without
        // the file would leave the built-in presets in use.)
        std::ofstream(mRoot / "resources" / "WYPresets.json").flush();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "QZV_RESOURCES_DIR"})
        {
            const char* old = std::getenv(name);
            mOld.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
        ::setenv("QZV_RESOURCES_DIR", (mRoot / "resources").c_str(), 1);
    }
    ~TempPresetHome()
    {
        for (const auto& [name, value] : mOld)
        {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        if (mRoot.empty())
            return;
        // A test may have made the user folder read-only.
        std::error_code error;
        std::filesystem::permissions(userFolder(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(mRoot, error);
    }
    TempPresetHome(const TempPresetHome&) = delete;
    TempPresetHome& operator=(const TempPresetHome&) = delete;

    bool isReady() const { return !mRoot.empty(); }
    std::filesystem::path userFolder() const { return mRoot / "data" / "Tovarine"; }
    std::filesystem::path userFile() const { return userFolder() / "QzvUserPresets.json"; }
    std::filesystem::path factoryFile() const { return mRoot / "resources" / "WYPresets.json"; }

private:
    std::filesystem::path mRoot;
    std::vector<std::pair<std::string, std::optional<std::string>>> mOld;
};
}  // namespace preset_test
