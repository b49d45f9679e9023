#pragma once

#include <filesystem>

namespace qzv::files {

// Where the plug-in finds the files it carries (fonts, translations, factory presets): inside its
// own bundle, so a copied bundle works wherever it lands. $QZV_RESOURCES_DIR, when set, takes the
// bundle's place (tests and relocated installs).
std::filesystem::path resourceFolder();

// The resource folder of a binary: a VST3 bundle's "Contents/Resources" for a binary in
// "Contents/<architecture>/", else the binary's own folder (the LV2 bundle, the Standalone).
std::filesystem::path resourceFolderOf(const std::filesystem::path& binary);

// The file this code was loaded from: the plug-in's shared object inside a host, else the
// program. Empty when the loader cannot tell.
std::filesystem::path loadedBinaryPath();

// $NAME when set and not empty, else empty.
std::filesystem::path environmentPath(const char* name);

} // namespace qzv::files
