// What the OpenGL ES device's draws add to the frame's statistics.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>

namespace gles_stats_detail
{
// Primitives `count` indices (or vertices) make in a topology; quads are counted as the two
// triangles each is drawn with.
uint64_t PrimitiveCount(GfxPrimitiveType topology, uint32_t count)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        return count >= 2 ? count - 2 : 0;
    case kPrimitiveQuads:
        return (count / 4) * 2;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return count >= 1 ? count - 1 : 0;
    case kPrimitivePoints:
        return count;
    default:
        return 0;
    }
}
} // namespace gles_stats_detail

void GfxDeviceGLES::CountDrawnRange(GfxPrimitiveType topology, uint32_t count, uint32_t vertexCount, uint32_t instances)
{
    GfxDeviceStats::DrawStats& draw = GetFrameStats().GetDraw();
    const uint64_t times = std::max<uint32_t>(instances, 1);
    const uint64_t primitives = times * gles_stats_detail::PrimitiveCount(topology, count);
    ++draw.calls;
    draw.triangles += primitives;
    draw.trianglesTotal += primitives;
    draw.vertices += times * vertexCount;
}
