#pragma once
// Points the editor's font folder at Debian's fonts (the variable text font and the second font
// under the product's file names) before anything asks for a typeface: the typefaces are cached
// for the life of the process, so this must run first. Included once per program (it defines a
// static initialiser).

#include "ui/text/WYNFonts.h"

#include <cstdlib>
#include <filesystem>

namespace qzv::editor::test {

inline bool installTestFonts()
{
    namespace fs = std::filesystem;
    const fs::path dir = QZV_TEST_ASSETS_DIR;
    std::error_code ec;
    fs::create_directories(dir, ec);
    const auto link = [&](const char* target, const char* name) {
        const fs::path at = dir / name;
        if (!fs::exists(at, ec))
            fs::create_symlink(target, at, ec);
    };
    link(QZV_TEXT_FONT, ".textv.1");
    link(QZV_SECOND_FONT, ".text2v.1");
    setenv("QZV_ASSETS_DIR", dir.c_str(), 1);
    return true;
}

} // namespace qzv::editor::test
