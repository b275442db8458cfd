/*
 * Turns particle trails into one triangle strip, written vertex by vertex at a moving cursor.
 * WriteTrailGeometry picks the path by trail mode: WriteParticleTrails draws each particle's
 * recorded points, while WriteRibbons sorts the living particles and links them into lines. Both
 * collect a line's points, let StoreLineData prepare them in view space, and pass the result to
 * WriteLinePoints, which evaluates colour, width and texture coordinate per point and emits it
 * through BuildParticleLineSegment. A line of n points takes 2n + 2 vertices, and
 * CalculateTrailVertexCount relies on this number, so the writers and the count must change
 * together.
 */
#include "Runtime/Graphics/ImmediateDrawing/LineBuilder.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemTrailGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Added to the particle's seed so that width, lifetime colour and trail colour draw separate
// random values. The seed stays with the particle, so the values repeat each time the strip is
// rebuilt.
const uint32_t kWidthRandomId = 0xFEDC345Bu;
const uint32_t kLifetimeColorRandomId = 0x591BC05Cu;
const uint32_t kTrailColorRandomId = 0x6CF2AC20u;

// Multiplies two colours in 8 bits. Adding 1 before the shift makes 255 neutral: 200 by 255 gives
// 200 * 256 >> 8 = 200, 200 by 127 gives 100, and by 0 gives 0.
ColorRGBA32 Tint(ColorRGBA32 base, ColorRGBA32 by)
{
    return ColorRGBA32(uint8_t((base.r * (by.r + 1)) >> 8), uint8_t((base.g * (by.g + 1)) >> 8),
                       uint8_t((base.b * (by.b + 1)) >> 8), uint8_t((base.a * (by.a + 1)) >> 8));
}

// Bytes per vertex. It must follow the same flag that picks the vertex writer, because the
// functions below turn cursor distances into vertex counts with it.
size_t VertexStride(const ParticleSystemTrailGeometryJob& job)
{
    return job.modules->trail.generateLightingData ? kLineVertexWithTangentsSize : kLineVertexSize;
}

Vector3f Position(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
}

// The points along the line: texture coordinate, colour and width per point, then its vertices.
void WriteLinePoints(uint8_t*& cursor, const ParticleSystemTrailGeometryJob& job, const LineBuilderData& data,
                     float totalLength, const ParticleLineParameters* perPoint, size_t perPointStride)
{
    const size_t count = size_t(data.pointCount);
    const float last = float(count - 1);
    float distance = 0.0f;
    for (size_t k = 0; k < count; k++)
    {
        // A stride of 0 reuses one record for the whole line (particle trails); a stride of 1
        // takes a record per point (ribbons).
        const ParticleLineParameters& params = perPoint[k * perPointStride];
        distance += data.segmentLengths[k];
        // Modes 2 and up space the points evenly by index, the lower modes by distance travelled.
        // For the middle one of 5 points t is 2 / 4 = 0.5 when spaced by index; mode 3 then turns
        // it into u = 0.5 * 4 = 2, one texture repeat per segment. Mode 1 scales t back to the
        // distance itself, and the other modes keep u equal to t.
        const float t = params.textureMode >= 2 ? (count > 1 ? float(k) / last : 0.0f) : distance / totalLength;
        const float u = params.textureMode == 3 ? t * last : params.textureMode == 1 ? t * totalLength : t;
        // Rounding in the summed distance can carry t slightly past 1, so the curve and gradient
        // get a clamped copy.
        const float c = std::min(std::max(t, 0.0f), 1.0f);
        const ColorRGBA32 color = Tint(params.colorGradient->Evaluate(c, params.colorRandom), params.color);
        const float width = params.width * params.widthCurve->Evaluate(c, params.widthRandom);
        if (params.lightingData)
            BuildParticleLineSegment<true>(k, cursor, job.inverseViewMatrix, data, width, u, color);
        else
            BuildParticleLineSegment<false>(k, cursor, job.inverseViewMatrix, data, width, u, color);
    }
}

// Writes one line per particle that has recorded points, running from the particle back to its
// oldest point, and returns the number of vertices written.
size_t WriteParticleTrails(const ParticleSystemTrailGeometryJob& job, uint8_t* cursor, float scaleFactor)
{
    const ParticleSystemParticles& particles = *job.particles;
    const ParticleTrails& trails = particles.trails;
    const uint8_t* start = cursor;
    dynamic_array<Vector3f> points(kMemTempAlloc);
    // One extra place for the head, which is the particle's own position and not a recorded point.
    points.resize_buffer(size_t(trails.maxPoints) + 1);
    LineBuilderData data;
    // The trail arrays are sized to the store's capacity and can be longer than the particle
    // count, so the shorter of the two bounds the loop.
    const size_t count = std::min<size_t>(particles.array_size(), trails.pointCount.size());
    for (size_t i = 0; i < count; i++)
    {
        const uint64_t stored = trails.pointCount[i];
        if (stored == 0)
            continue;
        // Reads the record backwards, so that the newest point lands in points[1], next to the
        // head. With 3 stored points, j = 0 reads entry 2 and j = 2 reads entry 0.
        for (uint64_t j = 0; j < stored; j++)
        {
            const Vector4f& p = trails.GetPoint(i, stored - 1 - j);
            points[size_t(j) + 1] = Vector3f(p.x, p.y, p.z);
        }
        // Head and recorded points must share one space before pointToView is applied, so the head
        // is converted when the points are in world space.
        if (!job.convertHeadToWorld)
            points[0] = Position(particles, i);
        else if (particles.agePercent[i] > 100.0f)
            points[0] = points[1]; // lingering past its life: the head rests on the newest point
        else
            points[0] = job.localToWorld.MultiplyPoint3(Position(particles, i));

        ParticleLineParameters params;
        ParticleSystemTrailGeometryJob::ConfigurePerParticleTrailParams(params, particles, i, job, scaleFactor);
        float totalLength = 0.0f;
        StoreLineData(data, totalLength, job.pointToView, points.data(), size_t(stored) + 1, params.width);
        WriteLinePoints(cursor, job, data, totalLength, &params, 0);
    }
    return size_t(cursor - start) / VertexStride(job);
}

// Upper bound of the size term that ConfigurePerParticleTrailParams computes from the start sizes,
// with the same cases: 1 without size influence, x for uniform sizes, the geometric mean
// otherwise. Maxima of 4 and 9 give sqrt(36) = 6.
float LargestStartWidth(const ParticleSystemTrailGeometryJob& job)
{
    const InitialModule& initial = job.modules->initial;
    if (!job.modules->trail.sizeAffectsWidth)
        return 1.0f;
    const float x = initial.startSize.Get().FindMinMax().y;
    if (!job.particles->uses3DSize)
        return x;
    const float y = initial.startSizeY.Get().FindMinMax().y;
    if (!job.isMeshMode)
        return std::sqrt(x * y);
    return std::cbrt(x * y * initial.startSizeZ.Get().FindMinMax().y);
}

size_t WriteRibbons(const ParticleSystemTrailGeometryJob& job, uint8_t* cursor, float scaleFactor)
{
    const ParticleSystemParticles& particles = *job.particles;
    const TrailModule& trail = job.modules->trail;
    const size_t count = particles.array_size();
    const uint8_t* start = cursor;
    // Without stored parent seeds there is nothing to split by, so the ribbons then run through
    // all particles.
    const bool split = trail.splitSubEmitterRibbons && particles.usesParentRandomSeed;

    dynamic_array<ParticleRibbonSortData> sorted(kMemTempAlloc);
    sorted.resize_buffer(count);
    for (size_t i = 0; i < count; i++)
    {
        // Percent divided by inverse lifetime is 100 times the age, and the common factor does not
        // affect the order. 50% of 2 s gives 50 / 0.5 = 100, the same as 25% of 4 s with 25 /
        // 0.25.
        const float age = particles.agePercent[i] / particles.invStartLifetime[i];
        uint32_t ageBits;
        std::memcpy(&ageBits, &age, sizeof(ageBits));
        // Bit patterns of non-negative floats order like the floats themselves, so a single
        // integer compare sorts by parent first and by age second.
        const uint64_t parent = split ? particles.parentRandomSeed[i] : 0u;
        sorted[i] = ParticleRibbonSortData{uint32_t(i), (parent << 32) | ageBits};
    }
    // Descending keys put the oldest particle first within a parent. The stable sort keeps
    // particles of equal age in store order, so ribbons do not depend on how ties happen to fall.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ParticleRibbonSortData& a, const ParticleRibbonSortData& b) { return a.key > b.key; });

    // The line builder takes one width for the whole line, so it gets the largest start width; the
    // width at each point is evaluated later in WriteLinePoints.
    const float builderWidth = LargestStartWidth(job) * scaleFactor * trail.widthOverTrail.Get().scalar;
    const size_t ribbons = size_t(std::max<int32_t>(1, trail.ribbonCount));
    dynamic_array<Vector3f> points(kMemTempAlloc);
    dynamic_array<ParticleLineParameters> params(kMemTempAlloc);
    points.reserve(count);
    params.reserve(count);
    LineBuilderData data;
    const Vector2f noDirection(0.0f, 0.0f);
    // Particles are dealt out to the ribbons in turn. With 2 ribbons, slot 0 takes sorted entries
    // 0, 2, 4 and slot 1 takes 1, 3, 5. Slots beyond the particle count would be empty and are
    // skipped.
    for (size_t slot = 0; slot < ribbons && slot < count; slot++)
    {
        size_t entry = slot;
        while (entry < count)
        {
            // One line: up to the next change of parent when split.
            points.clear();
            size_t lineEnd = entry;
            const uint32_t parent = uint32_t(sorted[entry].key >> 32);
            while (lineEnd < count && (!split || uint32_t(sorted[lineEnd].key >> 32) == parent))
            {
                points.push_back(Position(particles, sorted[lineEnd].index));
                lineEnd += ribbons;
            }
            const size_t pointCount = points.size();
            // One point makes no segment. It still gets its 2 * 1 + 2 = 4 vertices, all at the
            // origin, so they form degenerate triangles and the vertex count keeps to the rule.
            if (pointCount < 2)
            {
                for (size_t v = 0; v < 2 * pointCount + 2; v++)
                {
                    if (trail.generateLightingData)
                        WriteLineVertex<true>(cursor, job.inverseViewMatrix, Vector3f(0.0f, 0.0f, 0.0f),
                                              ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f, noDirection);
                    else
                        WriteLineVertex<false>(cursor, job.inverseViewMatrix, Vector3f(0.0f, 0.0f, 0.0f),
                                               ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f, noDirection);
                }
            }
            else
            {
                float totalLength = 0.0f;
                StoreLineData(data, totalLength, job.pointToView, points.data(), pointCount, builderWidth);
                params.resize_initialized(pointCount);
                // Uses the same steps of `ribbons` as the gathering loop, so params[k] belongs to
                // points[k].
                for (size_t k = 0; k < pointCount; k++)
                    ParticleSystemTrailGeometryJob::ConfigurePerParticleTrailParams(
                        params[k], particles, sorted[entry + k * ribbons].index, job, scaleFactor);
                WriteLinePoints(cursor, job, data, totalLength, params.data(), 1);
            }
            entry = lineEnd;
        }
    }
    return size_t(cursor - start) / VertexStride(job);
}
} // namespace

// Fills the record with what depends on the particle: width from its size, the random values from
// its seed, and its colour. The curve and gradient pointers refer into the trail module, which
// must outlive the record.
void ParticleSystemTrailGeometryJob::ConfigurePerParticleTrailParams(ParticleLineParameters& params,
                                                                     const ParticleSystemParticles& particles,
                                                                     size_t index,
                                                                     const ParticleSystemTrailGeometryJob& job,
                                                                     float scaleFactor)
{
    const ParticleSystemModules& modules = *job.modules;
    const TrailModule& trail = modules.trail;
    ParticleSystemParticle particle;
    // The colour modules work on a single particle structure, so the particle is gathered from its
    // channels first.
    particles.CopyToArrayAOS(&particle, 1, index);
    params.widthCurve = &trail.widthOverTrail.Get();
    params.colorGradient = &trail.colorOverTrail;
    params.textureMode = trail.textureMode;
    params.lightingData = trail.generateLightingData;

    float sizeTerm = 1.0f;
    if (trail.sizeAffectsWidth)
    {
        const ParticleChannel3& sizes = particles.usesCurrentSize ? particles.currentSize : particles.size;
        const float x = sizes.x[index];
        if (!particles.uses3DSize)
            sizeTerm = x;
        else if (job.isMeshMode)
            sizeTerm = std::cbrt(x * sizes.y[index] * sizes.z[index]);
        else
            sizeTerm = std::sqrt(x * sizes.y[index]);
    }
    params.width = sizeTerm * scaleFactor;

    const uint32_t seed = particle.randomSeed;
    params.widthRandom = GenerateRandom(seed + kWidthRandomId);

    ColorRGBA32 color(255, 255, 255, 255);
    if (trail.inheritParticleColor)
    {
        color = particle.color;
        if (modules.color.GetEnabled())
            modules.color.UpdateSingle(particle, color);
        if (modules.colorBySpeed.GetEnabled())
            modules.colorBySpeed.UpdateSingle(particle, color);
    }
    // The guard avoids a division by zero for a particle without lifetime, which is then treated
    // as newborn.
    const float age = particle.startLifetime != 0.0f
                          ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime
                          : 0.0f;
    const ColorRGBA32 lifetimeTint =
        trail.colorOverLifetime.Evaluate(age, GenerateRandom(seed + kLifetimeColorRandomId));
    params.color = Tint(color, lifetimeTint);
    params.colorRandom = GenerateRandom(seed + kTrailColorRandomId);
}

template <bool kLightingData>
void BuildParticleLineSegment(size_t k, uint8_t*& cursor, const Matrix4x4f& matrix, const LineBuilderData& data,
                              float width, float u, ColorRGBA32 color)
{
    const size_t last = size_t(data.pointCount) - 1;
    const Vector4f& p = data.positions[k];
    const float h = width * 0.5f;
    // Entry k + 1 belongs to the segment leaving point k. The last point has no such segment and
    // reuses the final entry.
    const Vector2f n = data.sideDirections[std::min(k + 1, last)];
    const auto offset = [&](const Vector2f& by, float sign)
    { return Vector3f(p.x + sign * h * by.x, p.y + sign * h * by.y, p.z); };
    if (k == 0)
    {
        // The first vertex is written twice, and the last branch repeats its final one, so the
        // strip can pass between lines through triangles of zero area.
        const Vector3f outer = offset(n, 1.0f);
        WriteLineVertex<kLightingData>(cursor, matrix, outer, color, u, 1.0f, n);
        WriteLineVertex<kLightingData>(cursor, matrix, outer, color, u, 1.0f, n);
        WriteLineVertex<kLightingData>(cursor, matrix, offset(n, -1.0f), color, u, 0.0f, n);
    }
    else if (k < last)
    {
        // Corner offsets exist for inner points alone, so point 1 uses entry 0.
        const Vector2f& m = data.cornerOffsets[k - 1];
        WriteLineVertex<kLightingData>(cursor, matrix, offset(m, -1.0f), color, u, 1.0f, n);
        WriteLineVertex<kLightingData>(cursor, matrix, offset(m, 1.0f), color, u, 0.0f, n);
    }
    else
    {
        const Vector3f inner = offset(n, -1.0f);
        WriteLineVertex<kLightingData>(cursor, matrix, offset(n, 1.0f), color, u, 1.0f, n);
        WriteLineVertex<kLightingData>(cursor, matrix, inner, color, u, 0.0f, n);
        WriteLineVertex<kLightingData>(cursor, matrix, inner, color, u, 0.0f, n);
    }
}

// The template's body is in this source file, so both variants are instantiated here for callers
// that see just the declaration.
template void BuildParticleLineSegment<true>(size_t, uint8_t*&, const Matrix4x4f&, const LineBuilderData&, float, float,
                                             ColorRGBA32);
template void BuildParticleLineSegment<false>(size_t, uint8_t*&, const Matrix4x4f&, const LineBuilderData&, float,
                                              float, ColorRGBA32);

size_t CalculateTrailVertexCount(const ParticleSystemParticles& particles, const TrailModule& trail)
{
    const size_t count = particles.array_size();
    if (trail.mode != 0)
    {
        const size_t lines = std::min<size_t>(count, size_t(std::max<int32_t>(1, trail.ribbonCount)));
        // 10 particles in 2 ribbons need 2 * (2 + 10) = 24 vertices. Splitting can at worst leave
        // each particle as a line of its own with 4 vertices, which the doubled factor covers.
        return (trail.splitSubEmitterRibbons ? 4 : 2) * (lines + count);
    }
    const ParticleTrails& trails = particles.trails;
    size_t vertices = 0;
    for (size_t i = 0, end = std::min<size_t>(count, trails.pointCount.size()); i < end; i++)
        if (trails.pointCount[i] > 0)
            vertices += 2 * size_t(trails.pointCount[i]) + 4;
    return vertices;
}

size_t WriteTrailGeometry(const ParticleSystemTrailGeometryJob& job, uint8_t* vertexData, size_t reservedVertexCount)
{
    if (vertexData == nullptr || job.particles == nullptr || job.modules == nullptr)
        return 0;
    const Vector3f& s = job.emitterScale;
    // Reduces a non-uniform scale to one width factor, the cube root of its volume: (1, 2, 4)
    // gives 2. The absolute value keeps widths positive under mirrored scales.
    const float scaleFactor = std::cbrt(std::fabs(s.x * s.y * s.z));
    const TrailModule& trail = job.modules->trail;
    if (trail.mode == 0)
        return WriteParticleTrails(job, vertexData, scaleFactor);
    const size_t written = WriteRibbons(job, vertexData, scaleFactor);
    // A split seldom reaches the worst case. Zeroed vertices coincide, so the unused tail forms
    // degenerate triangles instead of showing old buffer contents.
    if (trail.splitSubEmitterRibbons && written < reservedVertexCount)
    {
        const size_t stride = VertexStride(job);
        std::memset(vertexData + written * stride, 0, (reservedVertexCount - written) * stride);
    }
    return written;
}
