/*
 * Turns text from outside into a JSON document of bounded depth, and prints documents with only
 * their outer levels indented. For reading, the library's parser sends its events through
 * BoundedDocument, which counts the open containers and hands the events on to the library's
 * builder; a refused event ends the parse, and readJsonText makes a message from what was
 * recorded. For printing, printJsonText first checks whether the library's own output would be the
 * same text and walks the document itself only when it would not. A library exception in either
 * direction becomes an absent result.
 */
#include "platform/FileTextJson.h"

#include <algorithm>

namespace qzv::files {

namespace {

using json = nlohmann::json;

// The library's own document builder, stopped at the first container past the depth bound. It
// lives in the library's detail namespace (Debian's 3.11): using it keeps the parse exactly the
// library's (duplicate keys, numbers, UTF-8 checks) instead of a second builder of our own.
class BoundedDocument
{
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // The builder writes straight into root, so root must outlive this object. It holds a partial
    // document when the parse stops early.
    explicit BoundedDocument(json& root) : mBuilder(root, false) {}

    bool null() { return mBuilder.null(); }
    bool boolean(bool value) { return mBuilder.boolean(value); }
    bool number_integer(number_integer_t value) { return mBuilder.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return mBuilder.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return mBuilder.number_float(value, text); }
    bool string(string_t& value) { return mBuilder.string(value); }
    bool binary(binary_t& value) { return mBuilder.binary(value); }
    bool key(string_t& value) { return mBuilder.key(value); }
    // enter comes first, so a container past the bound is refused before the builder creates it.
    bool start_object(std::size_t count) { return enter() && mBuilder.start_object(count); }
    bool end_object()
    {
        --mDepth;
        return mBuilder.end_object();
    }
    bool start_array(std::size_t count) { return enter() && mBuilder.start_array(count); }
    bool end_array()
    {
        --mDepth;
        return mBuilder.end_array();
    }
    // Only records the position; returning false tells the parser to stop instead of throwing.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&)
    {
        mErrorByte = position;
        return false;
    }

    bool tooDeep() const noexcept { return mTooDeep; }
    std::size_t errorByte() const noexcept { return mErrorByte; }

private:
    bool enter()
    {
        // With a bound of 64, the 64th nested container passes and the 65th is refused. The count
        // is not put back after a refusal, since the parse ends there.
        if (++mDepth <= kMaxJsonDepth)
            return true;
        mTooDeep = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> mBuilder;
    std::size_t mDepth = 0;
    std::size_t mErrorByte = 0;
    bool mTooDeep = false;
};

// "not JSON at line L, column C" for the byte the parser stopped at (counted from 1).
std::string placeOf(std::string_view text, std::size_t byte)
{
    const std::size_t end = std::min<std::size_t>(byte > 0 ? byte - 1 : 0, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (text[i] == '\n')
        {
            ++line;
            lineStart = i + 1;
        }
    return "not JSON at line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
}

std::string compact(const json& value)
{
    // The indent of -1 puts the value on one line. The strict handler throws on a string that is
    // not UTF-8, which printJsonText catches.
    return value.dump(-1, ' ', false, json::error_handler_t::strict);
}

// Appends value to out, where level is value's own level and the top is 1. The caller has already
// written the indentation and key in front of it. With indentedLevels 1, {"a":{"b":1}} puts "a" on
// a line of its own, indented by 4 spaces, and its value at level 2 stays compact as {"b":1}.
void print(const json& value, std::size_t level, std::size_t indentedLevels, std::string_view lineEnd,
           std::initializer_list<std::string_view> ownMembers, std::string& out)
{
    const bool container = value.is_object() || value.is_array();
    // Empty containers go the compact way at any level, giving {} or [] as the library's indented
    // printing does.
    if (!container || value.empty() || level > indentedLevels)
    {
        out += compact(value);
        return;
    }
    const std::string inner(4 * level, ' ');
    out += value.is_object() ? '{' : '[';
    out += lineEnd;
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        if (!first)
        {
            out += ',';
            out += lineEnd;
        }
        first = false;
        out += inner;
        if (value.is_object())
        {
            // Wrapping the key in a JSON string gives it the same quotes, escapes and UTF-8 check
            // as a value.
            out += compact(json(it.key()));
            out += ": ";
        }
        // The names matter only for the members of a top-level object. The object test must stand
        // before the search, because it.key() throws on an array's iterator.
        const bool own = level > 1 || ownMembers.size() == 0 || !value.is_object()
                         || std::find(ownMembers.begin(), ownMembers.end(), it.key()) != ownMembers.end();
        // A limit of 0 makes a member that is not named compact, as its level of 2 is already
        // above it.
        print(*it, level + 1, own ? indentedLevels : 0, lineEnd, {}, out);
    }
    out += lineEnd;
    out.append(4 * (level - 1), ' ');
    out += value.is_object() ? '}' : ']';
}

} // namespace

JsonText readJsonText(std::string_view text, bool allowComments)
{
    JsonText result;
    json document;
    BoundedDocument builder(document);
    bool whole = false;
    try
    {
        // The true after the format makes the parse strict: anything but white space (or allowed
        // comments) after the document is an error.
        whole = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, allowComments);
    }
    catch (const json::exception&)
    {
        whole = false;
    }
    // The document is handed over only after a complete parse, so a half-built one never reaches
    // the caller.
    if (whole)
    {
        result.document = std::move(document);
        return result;
    }
    result.tooDeep = builder.tooDeep();
    result.where = result.tooDeep ? "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                                  : placeOf(text, builder.errorByte());
    return result;
}

std::optional<json> parseJsonText(std::string_view text, bool allowComments, std::string* where)
{
    JsonText read = readJsonText(text, allowComments);
    // where is written only on failure; after a success it keeps what the caller had in it.
    if (!read.document && where != nullptr)
        *where = read.where;
    return std::move(read.document);
}

namespace {

// Whether every container of value lies within the indented levels (value at level), so that the
// library's own indented printing gives the same text.
bool withinLevels(const json& value, std::size_t level, std::size_t indentedLevels)
{
    if (!value.is_object() && !value.is_array())
        return true;
    if (value.empty())
        return true;
    // This stops the recursion at the first container too deep. With indentedLevels 2,
    // {"a":{"b":[]}} passes, while {"a":{"b":[1]}} fails at the array on level 3.
    if (level > indentedLevels)
        return false;
    for (const json& member : value)
        if (!withinLevels(member, level + 1, indentedLevels))
            return false;
    return true;
}

// Must agree with print on which containers are compact, or the two ways of printing would give
// different text for the same document.
bool printsAsTheLibrary(const json& document, std::size_t indentedLevels, std::initializer_list<std::string_view> ownMembers)
{
    if (!withinLevels(document, 1, indentedLevels))
        return false;
    if (ownMembers.size() == 0 || !document.is_object())
        return true;
    // Only a non-empty container that is not named prints differently; a number, a string or an
    // empty object looks the same either way.
    for (auto it = document.begin(); it != document.end(); ++it)
        if ((it->is_object() || it->is_array()) && !it->empty()
            && std::find(ownMembers.begin(), ownMembers.end(), it.key()) == ownMembers.end())
            return false;
    return true;
}

} // namespace

std::optional<std::string> printJsonText(const json& document, std::size_t indentedLevels, std::string_view lineEnd,
                                         std::initializer_list<std::string_view> ownMembers)
{
    std::string out;
    try
    {
        if (printsAsTheLibrary(document, indentedLevels, ownMembers))
        {
            // The common case, a file of our own format: the library prints it in one pass.
            const std::string text = document.dump(4, ' ', false, json::error_handler_t::strict);
            if (lineEnd == "\n")
                return text;
            // A sixteenth more leaves room for line ends longer than one character; the string
            // still grows if that is too little.
            out.reserve(text.size() + text.size() / 16);
            for (const char c : text)
            {
                // Line breaks inside JSON strings are printed as escapes, so each raw one here is
                // the printer's own and can be replaced without touching data.
                if (c == '\n')
                    out += lineEnd;
                else
                    out += c;
            }
            return out;
        }
        print(document, 1, indentedLevels, lineEnd, ownMembers, out);
    }
    catch (const json::exception&)
    {
        return std::nullopt; // a string that is not UTF-8
    }
    return out;
}

} // namespace qzv::files
