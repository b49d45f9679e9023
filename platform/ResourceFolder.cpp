#include "platform/ResourceFolder.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <system_error>

namespace qzv::files {

namespace fs = std::filesystem;

fs::path environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? fs::path(value) : fs::path();
}

fs::path loadedBinaryPath()
{
    // Asked once: the path the loader keeps does not change while the binary is loaded, and a
    // relative one is taken against the working folder of the first call.
    static const fs::path binary = [] {
        Dl_info info{};
        link_map* map = nullptr;
        if (::dladdr1(reinterpret_cast<void*>(&loadedBinaryPath), &info, reinterpret_cast<void**>(&map),
                      RTLD_DL_LINKMAP) == 0 ||
            map == nullptr)
            return fs::path();
        std::error_code error;
        // The program itself has no name in the loader's list; the kernel knows its file.
        if (map->l_name == nullptr || map->l_name[0] == '\0')
            return fs::read_symlink("/proc/self/exe", error);
        const fs::path path = fs::absolute(map->l_name, error);
        return error ? fs::path() : path;
    }();
    return binary;
}

fs::path resourceFolderOf(const fs::path& binary)
{
    const fs::path folder = binary.parent_path();
    if (folder.has_parent_path() && folder.parent_path().filename() == "Contents")
        return folder.parent_path() / "Resources";
    return folder;
}

fs::path resourceFolder()
{
    if (fs::path overridden = environmentPath("QZV_RESOURCES_DIR"); !overridden.empty())
        return overridden;
    const fs::path binary = loadedBinaryPath();
    return binary.empty() ? fs::path() : resourceFolderOf(binary);
}

} // namespace qzv::files
