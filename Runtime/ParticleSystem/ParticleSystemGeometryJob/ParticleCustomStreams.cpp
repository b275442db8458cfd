// The per-particle record of custom vertex streams: every value that is the
// same on all vertices of a particle is written here once, a stream at a time;
// the per-vertex streams only get their place, which the writers fill.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <cmath>
#include <cstring>

namespace particle_custom_stream_detail
{
const uint32_t kRandomStreamId = 0x3FB09A55u;

// Writes count values per particle at offset `at` of each record; value(i, k) gives component k.
template <class F> void Column(uint8_t* block, size_t stride, size_t at, size_t particles, int count, F&& value)
{
    // Consecutive particles are stride bytes apart, so one call fills a single column through all
    // records and leaves the neighbouring streams untouched.
    for (size_t i = 0; i < particles; ++i)
    {
        float* out = reinterpret_cast<float*>(block + i * stride + at);
        for (int k = 0; k < count; ++k)
            out[k] = value(i, k);
    }
}

// Centre, velocity and speed do not vary between a particle's vertices, but they are listed here
// because Generate computes them from its gathered particle. Whatever this function accepts must
// be filled by the geometry writer, or it stays 0.
bool FillsPerVertex(uint8_t kind)
{
    return (kind >= kParticleVertexStreamTexCoord0 && kind <= kParticleVertexStreamTexCoord3) ||
           kind == kParticleVertexStreamCenter || kind == kParticleVertexStreamVertexIndex ||
           kind == kParticleVertexStreamVelocity || kind == kParticleVertexStreamSpeed;
}
} // namespace particle_custom_stream_detail

// Lays the streams out in list order, packed without gaps, and reports through slots where the
// writer must add its own values. The block needs stride bytes per particle, and stride has to
// cover the sum of the packed streams, since nothing here checks it.
void BuildCustomData(const uint8_t* streams, uint8_t* block, size_t stride, bool fullRotation,
                     const ParticleSystemTempData& tempData, const ParticleSystemParticles& particles,
                     const ParticleSystemParticlesTempData& particlesTemp, uint8_t* slots[kParticleMaxVertexStreams])
{
    using namespace particle_custom_stream_detail;
    // Cleared first because callers read null as "not in this layout".
    for (int k = 0; k < kParticleMaxVertexStreams; ++k)
        slots[k] = nullptr;
    const size_t n = particles.array_size();
    const ParticleChannel3& sizes = particles.usesCurrentSize ? particles.currentSize : particles.size;
    const bool size3D = particles.uses3DSize;
    const float* frames = particlesTemp.uvFrames;
    const float frameCount = tempData.frameCount;
    size_t at = 0;
    for (int e = 0; e < kParticleMaxVertexStreams && streams[e] != kParticleVertexStreamEnd; ++e)
    {
        const uint8_t kind = streams[e];
        // An unknown kind takes no space in the record, so the streams after it move up. Leaving
        // it out also keeps it from indexing slots.
        if (kind > kParticleVertexStreamEnd)
        {
            ErrorStringMsg("Unexpected Particle System vertex stream (%d)", int(kind));
            continue;
        }
        if (kind <= kParticleVertexStreamColor)
        {
            // These kinds live in the vertex itself and not in the record. The pointer only marks
            // them as present, and the offset does not advance.
            slots[kind] = block;
            continue;
        }
        const int floats = GetParticleVertexStreamFloats(kind);
        if (FillsPerVertex(kind))
        {
            // Points at particle 0; the writer adds index times stride to reach the others. A
            // stream of 2 floats at the start puts the next one at byte 8.
            slots[kind] = block + at;
            // Zeroed so that a stream a writer has no value for reads 0, not stale bytes.
            Column(block, stride, at, n, floats, [](size_t, int) { return 0.0f; });
            at += size_t(4 * floats);
            continue;
        }
        switch (kind)
        {
        case kParticleVertexStreamAnimBlend:
            Column(block, stride, at, n, 1,
                   [&](size_t i, int)
                   {
                       // The fraction between the current frame and the next: 0.3 of a 16-frame
                       // sheet is 4.8, which gives a blend of 0.8. Without frame data the blend is
                       // 0.
                       const float f = frames != nullptr ? frames[i] * frameCount : 0.0f;
                       return f - std::trunc(f);
                   });
            break;
        case kParticleVertexStreamAnimFrame:
            Column(block, stride, at, n, 1,
                   [&](size_t i, int) { return frames != nullptr ? frames[i] * frameCount : 0.0f; });
            break;
        case kParticleVertexStreamSizeX:
        case kParticleVertexStreamSizeXY:
        case kParticleVertexStreamSizeXYZ:
            Column(block, stride, at, n, floats,
                   [&](size_t i, int k)
                   {
                       // With uniform sizes the y and z components repeat x, as only that channel
                       // is meaningful then.
                       const ParticleChannel<float>& axis = !size3D || k == 0 ? sizes.x : (k == 1 ? sizes.y : sizes.z);
                       return axis[i];
                   });
            break;
        case kParticleVertexStreamRotation:
            Column(block, stride, at, n, 1, [&](size_t i, int) { return particles.rotation.z[i]; });
            break;
        case kParticleVertexStreamRotation3D:
            Column(block, stride, at, n, 3,
                   [&](size_t i, int k)
                   {
                       if (k == 2)
                           return particles.rotation.z[i];
                       // Generate passes its 3D rotation switch as fullRotation, so x and y read 0
                       // whenever the quad itself was built from the z angle alone.
                       return fullRotation ? (k == 0 ? particles.rotation.x[i] : particles.rotation.y[i]) : 0.0f;
                   });
            break;
        case kParticleVertexStreamRotationSpeed:
            Column(block, stride, at, n, 1,
                   [&](size_t i, int)
                   { return particles.usesRotationalSpeed ? particles.rotationalSpeed.z[i] : 0.0f; });
            break;
        case kParticleVertexStreamRotationSpeed3D:
            Column(block, stride, at, n, 3,
                   [&](size_t i, int k)
                   {
                       if (!particles.usesRotationalSpeed)
                           return 0.0f;
                       if (k == 2)
                           return particles.rotationalSpeed.z[i];
                       return fullRotation ? (k == 0 ? particles.rotationalSpeed.x[i] : particles.rotationalSpeed.y[i])
                                           : 0.0f;
                   });
            break;
        case kParticleVertexStreamAgePercent:
            Column(block, stride, at, n, 1, [&](size_t i, int) { return particles.agePercent[i] * 0.01f; });
            break;
        case kParticleVertexStreamInvStartLifetime:
            Column(block, stride, at, n, 1, [&](size_t i, int) { return particles.invStartLifetime[i]; });
            break;
        default:
            // Component k adds k to the seed, so the components differ while each stays fixed for
            // a given seed.
            if (kind >= kParticleVertexStreamFixedRandom1 && kind <= kParticleVertexStreamFixedRandom4)
                Column(block, stride, at, n, floats,
                       [&](size_t i, int k)
                       { return GenerateRandom(particles.randomSeed[i] + kRandomStreamId + uint32_t(k)); });
            else if (kind >= kParticleVertexStreamAgeRandom1 && kind <= kParticleVertexStreamAgeRandom4)
                Column(block, stride, at, n, floats,
                       [&](size_t i, int k)
                       {
                           // Age becomes part of the seed, so the value changes as the particle
                           // ages: 12.5 percent adds 1250000. The step through int64_t keeps the
                           // cast defined for negative values, which a direct float to unsigned
                           // cast would not.
                           const uint32_t age = uint32_t(int64_t(particles.agePercent[i] * 100000.0f));
                           return GenerateRandom(particles.randomSeed[i] + age + kRandomStreamId + uint32_t(k));
                       });
            else if (kind >= kParticleVertexStreamCustomDataA1 && kind <= kParticleVertexStreamCustomDataB4)
            {
                const int set = kind >= kParticleVertexStreamCustomDataB1 ? 1 : 0;
                // A set that is not in use reads as 0, and its channels are not touched.
                const bool stored = particles.usesCustomData[set];
                Column(block, stride, at, n, floats,
                       [&](size_t i, int k) { return stored ? particles.customData[set][k][i] : 0.0f; });
            }
            else
            {
                // Everything not matched above ends up here, so a new stream kind needs its own
                // case or it will be filled with noise values.
                const bool impulse = kind >= kParticleVertexStreamNoiseImpulse1;
                const ParticleChannel3& noise = impulse ? particles.noiseImpulse : particles.noiseSum;
                const bool stored = impulse ? particles.usesNoiseImpulse : particles.usesNoiseSum;
                Column(block, stride, at, n, floats,
                       [&](size_t i, int k)
                       { return stored ? (k == 0 ? noise.x[i] : (k == 1 ? noise.y[i] : noise.z[i])) : 0.0f; });
            }
            break;
        }
        at += size_t(4 * floats);
    }
}

ParticleCustomRecords::ParticleCustomRecords(size_t count, size_t stride)
{
    // Rounds the particle count up to a multiple of four, as the geometry loop does: 5 records
    // reserve space for 8. Small blocks use the buffer inside the object and avoid an allocation.
    // That branch does not set m_Heap, so it must already be null for the destructor to skip the
    // free.
    const size_t bytes = ((count + 3) & ~size_t(3)) * stride;
    if (bytes <= sizeof(m_Local))
        m_Data = m_Local;
    else
    {
        m_Heap = ORRERY_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
        m_Data = static_cast<uint8_t*>(m_Heap);
    }
}

ParticleCustomRecords::~ParticleCustomRecords()
{
    if (m_Heap != nullptr)
        ORRERY_FREE(kMemTempAlloc, m_Heap);
}

// The fixed layout always carries a position. A custom list that is empty or ends before a
// position counts as lacking one, and GenerateParticleGeometry then writes zeros instead of
// geometry.
bool ParticleLayoutLacksPosition(const ParticleSystemRendererData& rendererData)
{
    if (!rendererData.useCustomVertexStreams)
        return false;
    for (int e = 0; e < kParticleMaxVertexStreams && rendererData.activeVertexStreams[e] != kParticleVertexStreamEnd;
         ++e)
        if (rendererData.activeVertexStreams[e] == kParticleVertexStreamPosition)
            return false;
    return true;
}
