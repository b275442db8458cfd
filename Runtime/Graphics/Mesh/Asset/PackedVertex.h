#pragma once
// The 76-byte packed vertex (position, normal, colour, uv0-uv3, tangent, in that
// order and without gaps) that a UI vertex record and a mesh of the default
// channels in one stream share, written and read whole.
//
//   for (uint32_t i = 0; i < count; ++i, out += packed_vertex::kStride)
//       packed_vertex::Store(out, positions[i], normals[i], colors[i], uv0[i], uv1[i], uv2[i], uv3[i], tangents[i]);
//
// A pass over thousands of vertices is bound by the stores it has in flight, not
// by its bytes: ten narrow stores per vertex move a fifth of what five 16-byte
// ones do. Plain functions on caller memory; any thread.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace packed_vertex
{
constexpr uint32_t kStride = 76;
constexpr uint32_t kPositionOffset = 0, kNormalOffset = 12, kColorOffset = 24, kUv0Offset = 28, kUv1Offset = 36,
                   kUv2Offset = 44, kUv3Offset = 52, kTangentOffset = 60;

inline void Store(uint8_t* out, const Vector3f& position, const Vector3f& normal, const ColorRGBA32& color,
                  const Vector2f& uv0, const Vector2f& uv1, const Vector2f& uv2, const Vector2f& uv3,
                  const Vector4f& tangent)
{
#if defined(__SSE2__)
    // Five unaligned stores in rising order; the first one's last lane is overwritten by
    // the second, which starts at the normal.
    int32_t packedColor;
    std::memcpy(&packedColor, &color, 4);
    const __m128i positionXY = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&position.x));
    const __m128i positionZ = _mm_castps_si128(_mm_load_ss(&position.z));
    const __m128i normalXY = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&normal.x));
    const __m128i normalZColor =
        _mm_unpacklo_epi32(_mm_castps_si128(_mm_load_ss(&normal.z)), _mm_cvtsi32_si128(packedColor));
    const __m128i uv01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&uv0.x)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&uv1.x)));
    const __m128i uv23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&uv2.x)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&uv3.x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(positionXY, positionZ));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kNormalOffset), _mm_unpacklo_epi64(normalXY, normalZColor));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kUv0Offset), uv01);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kUv2Offset), uv23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kTangentOffset),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(&tangent.x)));
#else
    std::memcpy(out + kPositionOffset, &position, 12);
    std::memcpy(out + kNormalOffset, &normal, 12);
    std::memcpy(out + kColorOffset, &color, 4);
    std::memcpy(out + kUv0Offset, &uv0, 8);
    std::memcpy(out + kUv1Offset, &uv1, 8);
    std::memcpy(out + kUv2Offset, &uv2, 8);
    std::memcpy(out + kUv3Offset, &uv3, 8);
    std::memcpy(out + kTangentOffset, &tangent, 16);
#endif
}
} // namespace packed_vertex
