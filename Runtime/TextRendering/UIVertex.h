#pragma once
// The vertex of generated text and UI geometry, as the script side lays it out
// (76 bytes). Text layout writes position, colour and uv0 only.
//
//   dynamic_array<UI::UIVertex> vertices;
//   vertices.resize_initialized(4 * count + 4);    // defaults below
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

namespace UI
{
struct UIVertex
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, -1.0f);
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    Vector2f uv0 = Vector2f(0.0f, 0.0f);
    Vector2f uv1 = Vector2f(0.0f, 0.0f);
    Vector2f uv2 = Vector2f(0.0f, 0.0f);
    Vector2f uv3 = Vector2f(0.0f, 0.0f);
    Vector4f tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
};
static_assert(sizeof(UIVertex) == 76, "the script side reads 76-byte vertices");
} // namespace UI
