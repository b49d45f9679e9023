#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Numbers as text, the same in every locale. Hosts built on Qt (and others) set the process's C
// locale from the user's environment, after which strtod, atof, std::stod and printf's %f read
// and write a decimal comma under, say, de_DE: "97.3" reads as 97 and 900.0 prints "900,0".
// Every number the product reads or writes as text goes through here instead (or through
// std::from_chars, std::to_chars, JUCE's String(double) and getDoubleValue, which ignore the
// locale too).
namespace qzv::numbers {

// The number at the start of text as strtod reads it in the "C" locale (but no leading blank:
// callers trim): an optional sign, digits with a decimal point, an optional exponent ("4T" reads
// 4, "1e3x" reads 1000). None when text starts with no number. used, when given, gets the count
// of characters read.
std::optional<double> leadingNumber(std::string_view text, std::size_t* used = nullptr);

// The number text is, whole (no blank or other character before or after it).
std::optional<double> wholeNumber(std::string_view text);

// printf's formatting of one double (format holds one conversion such as "%0.1f ms" or "%.*f"
// without the star) in the "C" locale: always a decimal point, never grouping.
std::string formatted(const char* format, double value);

// value with exactly decimals digits after the point ("%.*f").
std::string fixed(double value, int decimals);

// The "C" locale for the calling thread while one is alive (uselocale: other threads keep
// theirs), for a caller that prints with printf itself.
class ClassicLocaleScope
{
public:
    ClassicLocaleScope();
    ~ClassicLocaleScope();
    ClassicLocaleScope(const ClassicLocaleScope&) = delete;
    ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
    void* mPrevious = nullptr; // the thread's locale_t before
};

} // namespace qzv::numbers
