#pragma once
// The scripts' integer value types Vector2Int, Vector3Int, RectInt and
// BoundsInt: 32-bit integers in field order, so that script fields of these
// types are stored and loaded as their members, and arrays of them are packed.
//
//   Vector3Int cell(1, 2, 3);
//   BoundsInt area(cell, Vector3Int(4, 4, 1));     // position, size
//   int32_t right = RectInt(0, 0, 8, 6).get_width();
//
// Plain values with their constructors and member properties; no engine calls.
// Values: any thread.
#include "corvid/ClassLibrary.h"

#include <cstdint>

namespace OrreryEngine
{
struct Vector2Int
{
    int32_t m_X = 0;
    int32_t m_Y = 0;

    constexpr Vector2Int() = default;
    constexpr Vector2Int(int32_t x, int32_t y) : m_X(x), m_Y(y) {}
    void Construct(int32_t x, int32_t y) { *this = Vector2Int(x, y); }

    int32_t get_x() const { return m_X; }
    void set_x(int32_t value) { m_X = value; }
    int32_t get_y() const { return m_Y; }
    void set_y(int32_t value) { m_Y = value; }
};
static_assert(sizeof(Vector2Int) == 8, "two packed 32-bit integers");

struct Vector3Int
{
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Z = 0;

    constexpr Vector3Int() = default;
    constexpr Vector3Int(int32_t x, int32_t y, int32_t z) : m_X(x), m_Y(y), m_Z(z) {}
    void Construct(int32_t x, int32_t y, int32_t z) { *this = Vector3Int(x, y, z); }

    int32_t get_x() const { return m_X; }
    void set_x(int32_t value) { m_X = value; }
    int32_t get_y() const { return m_Y; }
    void set_y(int32_t value) { m_Y = value; }
    int32_t get_z() const { return m_Z; }
    void set_z(int32_t value) { m_Z = value; }
};
static_assert(sizeof(Vector3Int) == 12, "three packed 32-bit integers");

struct RectInt
{
    int32_t m_XMin = 0;
    int32_t m_YMin = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;

    constexpr RectInt() = default;
    constexpr RectInt(int32_t x, int32_t y, int32_t width, int32_t height)
        : m_XMin(x), m_YMin(y), m_Width(width), m_Height(height)
    {
    }
    void Construct(int32_t x, int32_t y, int32_t width, int32_t height) { *this = RectInt(x, y, width, height); }

    int32_t get_x() const { return m_XMin; }
    void set_x(int32_t value) { m_XMin = value; }
    int32_t get_y() const { return m_YMin; }
    void set_y(int32_t value) { m_YMin = value; }
    int32_t get_width() const { return m_Width; }
    void set_width(int32_t value) { m_Width = value; }
    int32_t get_height() const { return m_Height; }
    void set_height(int32_t value) { m_Height = value; }
};
static_assert(sizeof(RectInt) == 16, "four packed 32-bit integers");

struct BoundsInt
{
    Vector3Int m_Position;
    Vector3Int m_Size;

    constexpr BoundsInt() = default;
    constexpr BoundsInt(Vector3Int position, Vector3Int size) : m_Position(position), m_Size(size) {}
    void Construct(Vector3Int position, Vector3Int size) { *this = BoundsInt(position, size); }

    Vector3Int get_position() const { return m_Position; }
    void set_position(Vector3Int value) { m_Position = value; }
    Vector3Int get_size() const { return m_Size; }
    void set_size(Vector3Int value) { m_Size = value; }
};
static_assert(sizeof(BoundsInt) == 24, "position then size");

// Registers the four types (Vector3Int before BoundsInt, whose fields name it).
bool RegisterIntegerValueTypes(corvid::Image* image);
} // namespace OrreryEngine
