#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// JSON read from outside the process (a user's files, a bundle's replaced resources, a host's
// state) and written back to a user's file, with the bounds every reader shares. The library's
// own parser is iterative, but copying, comparing and printing a document recurse once per level:
// a file nested far deeper than any of ours would exhaust the stack of the host's thread, so it
// is refused before a document exists. Printing indents only the levels our formats use, so that
// writing back a file never makes it grow with the square of its depth.
namespace qzv::files {

// Deeper than any document of ours (the preset files nest eight levels), and shallow enough that
// every recursive operation on the document stays a few kilobytes of stack.
constexpr std::size_t kMaxJsonDepth = 64;


// A text read as JSON: the document, or why there is none.
struct JsonText
{
    std::optional<nlohmann::json> document;
    bool tooDeep = false; // nested deeper than kMaxJsonDepth: not a file of ours
    std::string where;    // when there is no document: "not JSON at line 3, column 7", ...
};
JsonText readJsonText(std::string_view text, bool allowComments);

// The document of a text; none when the text is not JSON or is nested deeper than
// kMaxJsonDepth, and then where says why ("not JSON at line 3, column 7", "nested deeper than
// 64 levels"). Comments are skipped when allowComments is set.
std::optional<nlohmann::json> parseJsonText(std::string_view text, bool allowComments, std::string* where = nullptr);

// The text of a document as the library prints it with 4-space indentation (keys in the object's
// order, UTF-8 as is), lines ended by lineEnd, except that containers deeper than indentedLevels
// (the top level is 1: the levels the file's own format uses) are printed compact, on one line,
// and so is every member of the top level that ownMembers, when given, does not name (what other
// programs keep in the file is written back no larger than it was read).
// None when a string is not valid UTF-8.
std::optional<std::string> printJsonText(const nlohmann::json& document, std::size_t indentedLevels,
                                         std::string_view lineEnd,
                                         std::initializer_list<std::string_view> ownMembers = {});

} // namespace qzv::files
