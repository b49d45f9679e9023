/*
 * Finds embedded resources by a linear scan of the generated table and returns the table's own
 * pointers, so callers free nothing.
 */
#include "dsp/QZVBinaryData.h"

#include <cstdint>
#include <cstring>

namespace BinaryData
{

int nameHash(const char* name)
{
    uint32_t h = 0;
    // For "ab", h becomes 97, then 31 * 97 + 98 = 3105. Being unsigned, it wraps on long names,
    // where signed overflow would be undefined.
    for (const char* p = name; *p != 0; ++p)
        h = 31u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return static_cast<int>(h);
}

const char* getNamedResource(const char* name, int& size)
{
    size = 0;
    if (name == nullptr || *name == 0)
        return nullptr;
    const int h = nameHash(name);
    for (int i = 0; i < resourceCount; ++i)
    {
        if (nameHash(resources[i].name) == h && std::strcmp(resources[i].name, name) == 0)
        {
            size = resources[i].size;
            return reinterpret_cast<const char*>(resources[i].data);
        }
    }
    return nullptr;
}

const char* getNamedResourceOriginalFilename(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Names are compared directly here, without the hash; the first match in table order wins.
    for (int i = 0; i < resourceCount; ++i)
        if (std::strcmp(resources[i].name, name) == 0)
            return resources[i].originalName;
    return nullptr;
}

} // namespace BinaryData
