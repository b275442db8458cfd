/*
 * Turns a triangle list into one strip through the Striper library, and turns strips back into
 * lists. The vector overloads of Destripify count the real triangles first, grow the output by
 * that amount and then let the pointer version fill the new part.
 */
#include "Runtime/Graphics/Mesh/TriangleStrips.h"

#include "Platform/TriStripper/Striper.h"

#include <cstring>

bool Stripify(const uint32_t* indices, uint32_t count, std::vector<uint32_t>& output)
{
    // Cleared before any check, so each failing return leaves the output empty.
    output.clear();
    if (count == 0 || indices == nullptr)
        return false;
    STRIPERCREATE create;
    create.NbFaces = count / 3;
    create.DFaces = indices;
    Striper striper;
    STRIPERRESULT result;
    // Only StripLengths[0] is read below, so a result of several strips counts as failure instead
    // of losing triangles.
    if (!striper.Init(create) || !striper.Compute(result) || result.NbStrips != 1)
        return false;
    const uint32_t length = result.StripLengths[0];
    // clear() keeps the old block; swapping with a temporary frees it, so reserve starts from zero
    // capacity.
    if (output.capacity() != length)
        std::vector<uint32_t>().swap(output);
    output.reserve(length);
    output.assign(result.StripRuns, result.StripRuns + length);
    return true;
}

namespace strip_detail
{
template <class T> inline bool IsDegenerate(T a, T b, T c)
{
    return a == b || a == c || b == c;
}
} // namespace strip_detail

template <class T> uint32_t CountTrianglesInStrip(const T* strip, uint32_t count)
{
    if (count < 3)
        return 0;
    uint32_t triangles = 0;
    // The strip 0 1 2 2 3 has three windows, but (1,2,2) and (2,2,3) repeat an index, so the count
    // is 1.
    for (uint32_t j = 0; j + 2 < count; ++j)
        triangles += !strip_detail::IsDegenerate(strip[j], strip[j + 1], strip[j + 2]);
    return triangles;
}

template <class Source, class Destination>
void Destripify(const Source* strip, uint32_t count, Destination* output, uint32_t)
{
    if (count < 3)
        return;
    for (uint32_t j = 0; j + 2 < count; ++j)
    {
        const Source a = strip[j], b = strip[j + 1], c = strip[j + 2];
        if (strip_detail::IsDegenerate(a, b, c))
            continue;
        // Parity follows the position in the strip, with skipped triangles included. The strip 0 1
        // 2 3 gives 0 1 2, then 2 1 3.
        if (j & 1)
        {
            *output++ = Destination(b);
            *output++ = Destination(a);
        }
        else
        {
            *output++ = Destination(a);
            *output++ = Destination(b);
        }
        *output++ = Destination(c);
    }
}

// The templates are defined in this file, so other files can link only against the type pairs
// instantiated here.
template uint32_t CountTrianglesInStrip<uint16_t>(const uint16_t*, uint32_t);
template uint32_t CountTrianglesInStrip<uint32_t>(const uint32_t*, uint32_t);
template void Destripify<uint32_t, uint32_t>(const uint32_t*, uint32_t, uint32_t*, uint32_t);
template void Destripify<uint16_t, uint32_t>(const uint16_t*, uint32_t, uint32_t*, uint32_t);
template void Destripify<uint16_t, uint16_t>(const uint16_t*, uint32_t, uint16_t*, uint32_t);

namespace strip_detail
{
template <class Source, class Destination>
void AppendDestripified(const Source* strip, uint32_t count, std::vector<Destination>& output)
{
    const size_t old = output.size();
    const uint32_t triangles = CountTrianglesInStrip(strip, count);
    output.resize(old + 3 * size_t(triangles));
    // The pointer is taken after the resize, which may have moved the storage.
    if (triangles != 0)
        Destripify(strip, count, output.data() + old, 3 * triangles);
}
} // namespace strip_detail

void Destripify(const uint16_t* strip, uint32_t count, std::vector<uint16_t>& output)
{
    strip_detail::AppendDestripified(strip, count, output);
}

void Destripify(const uint16_t* strip, uint32_t count, std::vector<uint32_t>& output)
{
    strip_detail::AppendDestripified(strip, count, output);
}

void Destripify(const uint32_t* strip, uint32_t count, std::vector<uint32_t>& output)
{
    strip_detail::AppendDestripified(strip, count, output);
}
