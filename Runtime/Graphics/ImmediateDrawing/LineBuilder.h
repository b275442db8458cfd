#pragma once
// Turns a trail's point list into the per-point data its mesh is built from:
// positions, segment lengths, side directions and corner offsets that keep the
// strip's width across bends, and the vertices written from them.
//
//   LineBuilderData data;
//   data.loop = false;
//   float total = 0.0f;
//   StoreLineData(data, total, localToWorld, points, count, 0.5f);
//   uint8_t* cursor = vertices;
//   WriteLineVertex<false>(cursor, matrix, point, color, u, v, data.sideDirections[i]);   // 24 bytes
//
// Runs inside geometry jobs; touches only the data it is given.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>

struct LineBuilderData
{
    dynamic_array<Vector4f> positions;
    dynamic_array<float> segmentLengths;
    dynamic_array<float> lengthToWidthRatios;
    dynamic_array<Vector2f> sideDirections;
    dynamic_array<Vector2f> cornerOffsets;
    uint64_t pointCount = 0; // with the three wrap-around slots of a loop
    int32_t alignment = 0;   // 1: aligned to the transform; else to the view
    uint8_t loop = 0;
};

// Fills the data from `count` points; `totalLength` gets the summed segment lengths (at least 1e-6).
void StoreLineData(LineBuilderData& data, float& totalLength, const Matrix4x4f& matrix, const Vector3f* points,
                   size_t count, float width);

constexpr size_t kLineVertexSize = 24;
constexpr size_t kLineVertexWithTangentsSize = 52;

// Position, colour, uv (24 bytes); with tangents also the normal and the tangent (52 bytes).
template <bool kTangents>
void WriteLineVertex(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& point, ColorRGBA32 color, float u,
                     float v, const Vector2f& direction);
