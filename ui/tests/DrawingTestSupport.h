#pragma once
// Gzip streams for the drawing tests: the documents and translations files they feed the reader.

#include <string>

#include <zlib.h>

namespace drawing_test
{

// One gzip member holding `text`.
inline std::string gzip(const std::string& text, int level = 6)
{
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, static_cast<uLong>(text.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// The text of a gzip member (as much as inflates).
inline std::string gunzip(const std::string& gz)
{
    z_stream s{};
    inflateInit2(&s, 16 + MAX_WBITS);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    s.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK)
    {
        s.next_out = reinterpret_cast<Bytef*>(buffer);
        s.avail_out = sizeof(buffer);
        status = inflate(&s, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - s.avail_out);
    }
    inflateEnd(&s);
    return out;
}

} // namespace drawing_test
