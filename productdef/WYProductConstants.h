#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "productdef/WYCheckedLookup.h"
#include "productdef/generated/WYParameterIndices.h"

// What makes the plug-in this product: names, codes, version, addresses, paths and the small
// lookup tables other parts consult. Read-only after static initialisation, so any thread reads
// them without synchronisation.

inline const std::string productName = "KL52";
// Preset files keep this product's presets under this key.
inline const std::string productCode = "KL3X";
inline const std::string productSlug = "kl52";
inline const std::string productVersion = "3.15.0";
inline const std::string catalogueNumber = "0052";

// The maker's web host, the one the LV2 plug-in URI names too. The manual's version is
// major.minor of productVersion.
inline const std::string productWebHost = "https://tovarine.com";
inline const std::string productWebPage = productWebHost + "/" + productSlug;
inline const std::string productManualPage =
    productWebPage + "/manual/" + productVersion.substr(0, productVersion.rfind('.'));

// The alternative display names offered to the host, in this order; the last is the first letter
// of productName.
inline const std::vector<std::string> nameAliases{"Qzv KL52 3", "KL52 3", "KL 3", "KL3", "KL",
                                                   productName.substr(0, 1)};

inline const std::string makerSupportFolder = "/Library/Application Support/Tovarine";

// The variable text font, then the font of font id 13.
inline const std::array<std::string, 2> assetFontPaths{makerSupportFolder + "/.assets/.textv.1",
                                                       makerSupportFolder + "/.assets/.text2v.1"};

inline const std::string translationsPath =
    makerSupportFolder + "/v" + productVersion + "/" + catalogueNumber + "_i18n.gz";

// Channel count of every bus layout index; -1 is no layout.
inline const WYCheckedMap<int32_t, int32_t> layoutChannelCounts{
    {-1, -1}, {0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 4},   {5, 5},   {6, 6},   {7, 8},
    {8, 10},  {9, 6},   {10, 7},  {11, 7},  {12, 7},  {13, 9},  {14, 11}, {15, 13}, {16, 8},
    {17, 8},  {18, 10}, {19, 12}, {20, 14}, {21, 13}, {22, 15}, {23, 14}, {24, 16},
};

// The parameter indices in the order of the editor's controls: keyboard focus moves along it and
// each host record's mOrderPosition is its place here.
inline constexpr WYCheckedArray<int32_t, wy_parameter::kCount> parameterOrder{{{
    1,  2,  3,  49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 4,  5,  6,  7,  8,  59, 60, 61, 62, 63, 64,
    65, 66, 67, 68, 9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 0,  23, 24, 25, 26, 27,
    28, 29, 30, 31, 32, 33, 35, 34, 36, 37, 39, 40, 38, 41, 42, 43, 44, 46, 45, 47, 48, 69, 70,
}}};

// Values of the Language preference: 0 English, 1 Korean, 2 Japanese, 3 Portuguese, 4 French,
// 5 Italian, 6 Spanish, 7 Arabic, 8 simplified Chinese, 9 traditional Chinese, 10 asemic script,
// 11 Hebrew, 12 automatic.

// The languages this product offers, in the order of the language menu.
inline constexpr std::array<int32_t, 9> productLanguages{0, 6, 3, 4, 5, 1, 2, 8, 9};

// Every preference value, in the order a stored preference text is compared against.
inline constexpr std::array<int32_t, 13> languageParseOrder{0, 6, 3, 4, 5, 1, 2, 7, 11, 8, 9, 10, 12};

// A clipboard text holding one of these is taken for a preset URL.
inline const std::vector<std::string> presetUrlMarkers{productSlug};

// Font family names by font id.
inline constexpr WYCheckedArray<const char*, 14> fontFamilyNames{{{
    "WYNTextRegular",
    "WYNTextItalic",
    "WYNTextBold",
    "WYNSymbols",
    "WYNNumbers",
    "WYNNumbersNarrow",
    "WYNPluginSymbols",
    "WYNTextBoldNarrow",
    "WYNTextBoldNumbers",
    "WYNTextNarrowest",
    "WYNTextTableNumbers",
    "WYNSwissNumbers",
    "WYNCustomEmbed",
    "WYNTextVariable",
}}};

// The preset taken as the last recorded one when the plug-in state records none; the factory
// preset file must hold a preset with this identifier.
inline const std::string defaultPresetUuid = "8583f061-d9bf-4791-8c99-e2765c43590f";
