// A shared object that answers where its resource folder is: the platform tests load copies of it
// from bundle layouts, as hosts load the plug-in.
#include "platform/ResourceFolder.h"

#include <string>

extern "C" __attribute__((visibility("default"))) const char* qzvProbeResourceFolder()
{
    static thread_local std::string folder;
    folder = qzv::files::resourceFolder().string();
    return folder.c_str();
}
