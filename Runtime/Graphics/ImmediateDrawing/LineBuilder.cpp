/*
 * Turns a list of points into per-slot arrays for a flat strip, and writes single vertices into a
 * byte buffer. StoreLineData works in passes that depend on each other: transformed positions,
 * segment vectors and lengths, side directions, their blending over short segments, and last the
 * corner offsets, which read the blended sides. A loop repeats points at both ends so that the
 * same neighbour arithmetic works across the seam. The vertex writers advance the caller's cursor
 * and read none of these arrays themselves.
 */
#include "Runtime/Graphics/ImmediateDrawing/LineBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace line_builder_detail
{
Vector2f Normalize2(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A zero direction stays zero rather than becoming NaN.
    return length > 0.0f ? Vector2f(v.x / length, v.y / length) : Vector2f(0.0f, 0.0f);
}

// Keeps the sign and treats zero as positive: with a minimum of 0.01, -0.001 becomes -0.01 and 0
// becomes 0.01.
float AtLeastMagnitude(float value, float minimum)
{
    return value < 0.0f ? std::min(value, -minimum) : std::max(value, minimum);
}

// A vertical edge divides by zero and gives an infinite slope, which is cut to 1e5 in size; 0/0 is
// NaN and becomes 0.
float ClampSlope(float slope)
{
    if (std::isnan(slope))
        return 0.0f;
    return std::min(std::max(slope, -1e5f), 1e5f);
}

float ClampUnit(float value)
{
    return std::min(std::max(value, 0.0f), 1.0f);
}

Vector3f Sub3(const Vector4f& a, const Vector4f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}

void WriteFloats(uint8_t*& cursor, const float* values, size_t count)
{
    std::memcpy(cursor, values, count * sizeof(float));
    cursor += count * sizeof(float);
}
} // namespace line_builder_detail
using namespace line_builder_detail;

void StoreLineData(LineBuilderData& data, float& totalLength, const Matrix4x4f& matrix, const Vector3f* points,
                   size_t count, float width)
{
    const bool loop = data.loop != 0;
    const size_t slots = count == 0 ? 0 : loop ? count + 3 : count;
    data.pointCount = slots;
    data.positions.resize_buffer(slots);
    data.segmentLengths.resize_buffer(slots);
    data.lengthToWidthRatios.resize_buffer(slots);
    data.sideDirections.resize_buffer(slots);
    data.cornerOffsets.resize_buffer(slots);
    totalLength = 0.0f;
    if (slots == 0)
    {
        totalLength = 1e-6f;
        return;
    }

    const size_t first = loop ? 1 : 0;
    for (size_t i = 0; i < count; i++)
    {
        const Vector3f p = matrix.MultiplyPoint3(points[i]);
        data.positions[first + i] = Vector4f(p.x, p.y, p.z, 1.0f);
    }
    if (loop)
    {
        // The order matters for a single looped point, where the second copy writes slot 2 and the
        // third reads it.
        data.positions[0] = data.positions[count];
        data.positions[count + 1] = data.positions[1];
        data.positions[count + 2] = data.positions[2];
    }

    // Segments: slot i spans slot max(i, 1) - 1 to max(i, 1).
    dynamic_array<Vector3f> segments(kMemTempAlloc);
    segments.resize_buffer(slots);
    // A zero width gives a ratio of 0, so each segment counts as short below and nothing is
    // divided by zero.
    const float inverseDoubleWidth = width != 0.0f ? 1.0f / (2.0f * width) : 0.0f;
    for (size_t i = 0; i < slots; i++)
    {
        // Slot 0 repeats the segment of slot 1, and a lone slot gets a zero segment from itself to
        // itself.
        const size_t end = std::min(std::max<size_t>(i, 1), slots - 1);
        const size_t start = end == 0 ? 0 : end - 1;
        const Vector3f segment = Sub3(data.positions[end], data.positions[start]);
        segments[i] = segment;
        const float length = std::sqrt(segment.x * segment.x + segment.y * segment.y + segment.z * segment.z);
        // In a loop the first two slots and the last repeat segments that are counted in the slots
        // between them.
        const bool counted = loop ? (i >= 2 && i + 1 != slots) : i != 0;
        data.segmentLengths[i] = counted ? length : 0.0f;
        if (counted)
            totalLength += length;
        data.lengthToWidthRatios[i] = std::sqrt(segment.x * segment.x + segment.y * segment.y) * inverseDoubleWidth;
    }

    // Directions: a degenerate segment borrows the next one's, else the last good one, else +x.
    Vector3f lastGood(1.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < slots; i++)
    {
        Vector3f d = segments[i];
        float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        if (squared < 1e-6f && i + 1 < slots)
        {
            d = segments[i + 1];
            squared = d.x * d.x + d.y * d.y + d.z * d.z;
        }
        if (squared < 1e-6f)
            d = lastGood;
        else
        {
            const float inverse = 1.0f / std::sqrt(squared);
            d = Vector3f(d.x * inverse, d.y * inverse, d.z * inverse);
            lastGood = d;
        }
        const Vector4f& p = data.positions[i];
        Vector3f raised(AtLeastMagnitude(p.x, 0.01f), AtLeastMagnitude(p.y, 0.01f), AtLeastMagnitude(p.z, 0.01f));
        // With z at -1 and d flattened, the cross product below reduces to (d.y, -d.x), so +x
        // gives (0, -1).
        if (data.alignment == 1)
        {
            raised.z = -1.0f;
            d.z = 0.0f;
        }
        // x and y of cross(raised, d).
        const Vector2f side(raised.y * d.z - raised.z * d.y, raised.z * d.x - raised.x * d.z);
        data.sideDirections[i] = Normalize2(side);
    }

    // Short segments blend the side directions of their two ends towards their mean.
    const size_t blendEnd = loop ? (slots >= 2 ? slots - 2 : 0) : slots;
    for (size_t i = 1; i < blendEnd; i++)
    {
        // A ratio of 1 or more leaves both sides alone, 0.75 keeps half of their distance from the
        // mean, and 0.5 or less makes them equal. Since b is written back, the next step starts
        // from the blended value.
        const float ratio = data.lengthToWidthRatios[i];
        if (ratio >= 1.0f)
            continue;
        Vector2f& a = data.sideDirections[i - 1];
        Vector2f& b = data.sideDirections[i];
        const Vector2f mean((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        const float t = 2.0f * std::max(ratio - 0.5f, 0.0f);
        a = Normalize2(Vector2f(mean.x + t * (a.x - mean.x), mean.y + t * (a.y - mean.y)));
        b = Normalize2(Vector2f(mean.x + t * (b.x - mean.x), mean.y + t * (b.y - mean.y)));
    }

    for (size_t i = 0; i < slots; i++)
        data.cornerOffsets[i] = Vector2f(0.0f, 0.0f);
    if (slots != 2)
    {
        // Entry i belongs to the corner at position i + 1, where segments i + 1 and i + 2 meet;
        // the last two entries stay zero.
        for (size_t i = 0; i + 2 < slots; i++)
        {
            const Vector2f q = data.sideDirections[i + 1];
            const Vector2f s = data.sideDirections[i + 2];
            Vector2f offset(-q.x, -q.y);
            const float b = ClampSlope(-q.x / q.y);
            const float c = ClampSlope(-s.x / s.y);
            // Near-equal slopes have no usable meeting point, so the offset stays at -q. For q (0,
            // -1) and s (1, 0) the slopes are 0 and -1e5, and the lines meet at about (-1, 1).
            if (std::fabs(b - c) >= 1e-5f)
            {
                // Where the outer edge lines of the two neighbouring segments meet.
                const float interceptQ = -q.y - b * -q.x;
                const float interceptS = -s.y - c * -s.x;
                const float x = (interceptS - interceptQ) / (b - c);
                const Vector2f k(x, b * x + interceptQ);
                const Vector2f diff(s.x - q.x, s.y - q.y);
                const Vector2f sum(-s.x - q.x, -s.y - q.y);
                // Fades the meeting point back to -q when the two sides are nearly equal or nearly
                // opposite, where it becomes unstable.
                const float f = std::min(ClampUnit(50.0f * (diff.x * diff.x + diff.y * diff.y)),
                                         ClampUnit(50.0f * (sum.x * sum.x + sum.y * sum.y)));
                offset = Vector2f(f * (k.x + q.x) - q.x, f * (k.y + q.y) - q.y);
            }
            // Caps the offset's length between 1 and 3 by the ratio in slot i: 0.5 allows 1.5.
            const float limit = std::max(1.0f, 3.0f * ClampUnit(data.lengthToWidthRatios[i]));
            const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y);
            if (length > limit)
                offset = Vector2f(offset.x * (limit / length), offset.y * (limit / length));
            data.cornerOffsets[i] = offset;
        }
    }
    totalLength = std::max(totalLength, 1e-6f);
}

template <>
void WriteLineVertex<false>(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& point, ColorRGBA32 color,
                            float u, float v, const Vector2f&)
{
    const Vector3f p = matrix.MultiplyPoint3(point);
    const float position[3] = {p.x, p.y, p.z};
    WriteFloats(cursor, position, 3);
    std::memcpy(cursor, &color, sizeof(ColorRGBA32));
    cursor += sizeof(ColorRGBA32);
    const float uv[2] = {u, v};
    WriteFloats(cursor, uv, 2);
}

template <>
void WriteLineVertex<true>(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& point, ColorRGBA32 color,
                           float u, float v, const Vector2f& direction)
{
    const Vector3f p = matrix.MultiplyPoint3(point);
    const float position[6] = {p.x, p.y, p.z, matrix.Get(0, 2), matrix.Get(1, 2), matrix.Get(2, 2)};
    WriteFloats(cursor, position, 6);
    std::memcpy(cursor, &color, sizeof(ColorRGBA32));
    cursor += sizeof(ColorRGBA32);
    float tangent[6] = {u, v};
    // The direction is turned a quarter, (x, y) to (y, -x), and carried through the first two
    // matrix columns: (0.6, 0.8) gives (0.8, -0.6, 0) when the matrix has no rotation.
    for (int row = 0; row < 3; row++)
        tangent[2 + row] = matrix.Get(row, 0) * direction.y + matrix.Get(row, 1) * -direction.x;
    tangent[5] = 1.0f;
    WriteFloats(cursor, tangent, 6);
}
