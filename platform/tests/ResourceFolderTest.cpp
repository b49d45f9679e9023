/*
 * Checks how the resource folder is derived from where a binary lies: first on bare paths, then
 * for the running program, then for a shared object loaded from bundles built in a temporary
 * folder. QZV_RESOURCES_DIR overrides the derived folder, so tests that want the latter clear the
 * variable through a guard that restores it at the end of its scope.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ResourceFolder.h"

namespace fs = std::filesystem;
using qzv::files::resourceFolderOf;

namespace
{

// Sets or clears $QZV_RESOURCES_DIR for one test and puts back what was there.
class ResourcesVariable
{
public:
    explicit ResourcesVariable(const char* value)
    {
        // Copied before the change below, since setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("QZV_RESOURCES_DIR"))
            mOld = old;
        value != nullptr ? ::setenv("QZV_RESOURCES_DIR", value, 1) : ::unsetenv("QZV_RESOURCES_DIR");
    }
    ~ResourcesVariable() { mOld ? ::setenv("QZV_RESOURCES_DIR", mOld->c_str(), 1) : ::unsetenv("QZV_RESOURCES_DIR"); }

private:
    // Holds nothing when the variable was unset, which the destructor must tell apart from an
    // empty value.
    std::optional<std::string> mOld;
};

} // namespace

TEST(ResourceFolder, EachFormatsLayout)
{
    // None of these paths is created, so the answer has to come from their shape alone.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/.vst3/KL52.vst3/Contents/x86_64-linux/KL52.so", "/home/u/.vst3/KL52.vst3/Contents/Resources"},
        {"/tmp/copy/KL52.vst3/Contents/aarch64-linux/KL52.so", "/tmp/copy/KL52.vst3/Contents/Resources"},
        {"/home/u/.lv2/KL52.lv2/libKL52.so", "/home/u/.lv2/KL52.lv2"},
        {"/opt/KL52/Standalone/KL52", "/opt/KL52/Standalone"},
        // A folder named Contents holding the binary itself is not a VST3 bundle's.
        {"/srv/Contents/KL52.so", "/srv/Contents"},
        {"/Contents.lv2/KL52.so", "/Contents.lv2"},
    };
    for (const auto& [binary, folder] : cases)
        EXPECT_EQ(resourceFolderOf(binary), fs::path(folder)) << binary;
}

TEST(ResourceFolder, TheProgramFindsItsOwnFileAndTheVariableWins)
{
    EXPECT_EQ(qzv::files::loadedBinaryPath(), fs::read_symlink("/proc/self/exe"));
    {
        ResourcesVariable unset(nullptr);
        EXPECT_EQ(qzv::files::resourceFolder(), fs::read_symlink("/proc/self/exe").parent_path());
    }
    {
        // An empty variable counts as unset and does not yield an empty folder.
        ResourcesVariable empty("");
        EXPECT_EQ(qzv::files::resourceFolder(), fs::read_symlink("/proc/self/exe").parent_path());
    }
    ResourcesVariable set("/somewhere/resources");
    EXPECT_EQ(qzv::files::resourceFolder(), fs::path("/somewhere/resources"));
}

// Loaded by a program, as a host loads the plug-in, the shared object finds its own bundle, not
// the program's folder.
TEST(ResourceFolder, ALoadedSharedObjectFindsItsOwnBundle)
{
    ResourcesVariable unset(nullptr);
    const fs::path root = fs::temp_directory_path() / ("qzv_resource_folder_" + std::to_string(::getpid()));
    // Process ids are reused, and copy_file fails when its target exists, so leftovers go first.
    fs::remove_all(root);
    struct Case
    {
        fs::path binary;
        fs::path folder;
    };
    const Case cases[] = {
        {root / "KL52.vst3/Contents/x86_64-linux/KL52.so", root / "KL52.vst3/Contents/Resources"},
        {root / "KL52.lv2/libKL52.so", root / "KL52.lv2"},
    };
    for (const Case& c : cases)
    {
        fs::create_directories(c.binary.parent_path());
        // The same probe goes into both layouts, so only its location can change the answer.
        fs::copy_file(QZV_RESOURCE_PROBE, c.binary);
        void* handle = ::dlopen(c.binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        using Probe = const char* (*)();
        const auto probe = reinterpret_cast<Probe>(::dlsym(handle, "qzvProbeResourceFolder"));
        ASSERT_NE(probe, nullptr);
        // The probe is called and its text copied into a path before dlclose, after which neither
        // may be used.
        EXPECT_EQ(fs::path(probe()), c.folder);
        ::dlclose(handle);
    }
    fs::remove_all(root);
}
