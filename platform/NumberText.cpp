/*
 * Converts between numbers and text in the same way whatever locale the host has set. Reading
 * rests on std::from_chars, which ignores the locale, and wholeNumber adds to leadingNumber the
 * demand that the entire text is used. Writing goes through snprintf, which follows the locale, so
 * formatted and fixed each hold a ClassicLocaleScope while they print.
 */
#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <system_error>

#include <locale.h>

namespace qzv::numbers {

ClassicLocaleScope::ClassicLocaleScope()
{
    // Made once, on first use, and shared by later scopes, so it must not be freed while any
    // thread may still use it.
    static const locale_t classic = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // uselocale changes the calling thread only and returns what was in force. If the "C" locale
    // could not be made, the thread keeps its own.
    if (classic != locale_t(nullptr))
        mPrevious = ::uselocale(classic);
}

ClassicLocaleScope::~ClassicLocaleScope()
{
    // Must run on the thread that made the scope, since it sets that thread's locale back.
    if (mPrevious != nullptr)
        ::uselocale(locale_t(mPrevious));
}

std::optional<double> leadingNumber(std::string_view text, std::size_t* used)
{
    // from_chars takes no '+': strtod does, so it is skipped here (but not a second sign).
    std::size_t start = 0;
    // "+5" is read from the 5, but "+-5" keeps its plus, which from_chars then refuses.
    if (!text.empty() && text.front() == '+' && !(text.size() > 1 && (text[1] == '+' || text[1] == '-')))
        start = 1;
    double value = 0.0;
    const char* first = text.data() + start;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error == std::errc::invalid_argument)
        return std::nullopt;
    // Counted from the start of text, so a skipped plus is included: "+2.5 dB" gives 4. When no
    // number is found, used is left alone.
    if (used != nullptr)
        *used = std::size_t(end - text.data());
    if (error == std::errc::result_out_of_range)
    {
        // As strtod: too large is infinite (callers refuse it), too small is zero.
        const std::string_view number(first, std::size_t(end - first));
        const std::size_t exponent = number.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
        const bool negative = number.starts_with('-');
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

std::optional<double> wholeNumber(std::string_view text)
{
    std::size_t used = 0;
    const std::optional<double> value = leadingNumber(text, &used);
    // "3.5x" uses 3 of 4 characters and is refused. Fractions pass, and so do infinities, so the
    // caller must check the range.
    if (!value || used != text.size())
        return std::nullopt;
    return value;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// format must hold exactly one conversion, and it must take a double.
std::string formatted(const char* format, double value)
{
    const ClassicLocaleScope classic;
    char small[128];
    const int length = std::snprintf(small, sizeof small, format, value);
    if (length < 0)
        return {};
    // length leaves out the closing zero: 127 characters fit into small, while 128 need the second
    // pass with 129 bytes.
    if (std::size_t(length) < sizeof small)
        return std::string(small, std::size_t(length));
    std::string large(std::size_t(length) + 1, '\0');
    std::snprintf(large.data(), large.size(), format, value);
    large.resize(std::size_t(length));
    return large;
}
#pragma GCC diagnostic pop

std::string fixed(double value, int decimals)
{
    const ClassicLocaleScope classic;
    char text[512];
    const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // snprintf returns the full length even when it cut the text, hence the minimum. The largest
    // double has 309 digits before the point, so with a sign and 200 decimals it just fits in 511
    // characters.
    return length > 0 ? std::string(text, std::size_t(std::min<int>(length, int(sizeof text) - 1))) : std::string();
}

} // namespace qzv::numbers
