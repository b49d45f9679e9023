#pragma once

// Resources the build embeds into the binary (cmake/QzvEmbedResources.cmake), looked up by name.
namespace BinaryData
{

struct Resource
{
    const char* name;         // resource name, e.g. "s06_long_48_flac"
    const char* originalName; // file name, e.g. "s06_long_48.flac"
    const unsigned char* data;
    int size;
};

// In the order of the embedded files; generated.
extern const Resource resources[];
extern const int resourceCount;

extern const char* s06_long_441_flac;
extern const int s06_long_441_flacSize;
extern const char* s06_long_48_flac;
extern const int s06_long_48_flacSize;
extern const char* s06_short_441_flac;
extern const int s06_short_441_flacSize;
extern const char* s06_short_48_flac;
extern const int s06_short_48_flacSize;
// The editor's drawing description (gzip-compressed JSON).
extern const char* WYDrawing_json_gz;
extern const int WYDrawing_json_gzSize;

// h = 31 h + c over the name's bytes taken as signed 8-bit values, in 32-bit two's complement.
int nameHash(const char* name);

// The resource's bytes and size, or null with size 0. The hash picks the candidate fast; the name
// is then compared too, so a different name that happens to share a hash finds nothing.
const char* getNamedResource(const char* name, int& size);

// The file name the resource was made from, or null.
const char* getNamedResourceOriginalFilename(const char* name);

} // namespace BinaryData
