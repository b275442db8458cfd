#pragma once
// Axis-aligned rectangle given by its corner (x, y) and its size.
//
//   Rectf r(0.0f, 0.0f, 100.0f, 50.0f);
//   if (r.Contains(px, py)) ...          // [xmin, xmax) x [ymin, ymax)
//   float right = r.GetXMax();
template <typename T> struct RectT
{
    T x = T(0);
    T y = T(0);
    T width = T(0);
    T height = T(0);

    constexpr RectT() = default;
    constexpr RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    constexpr T GetXMin() const { return x; }
    constexpr T GetYMin() const { return y; }
    constexpr T GetXMax() const { return x + width; }
    constexpr T GetYMax() const { return y + height; }
    constexpr T GetWidth() const { return width; }
    constexpr T GetHeight() const { return height; }
    constexpr bool IsEmpty() const { return width <= T(0) || height <= T(0); }

    constexpr bool Contains(T px, T py) const { return px >= x && px < x + width && py >= y && py < y + height; }

    constexpr bool operator==(const RectT& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    constexpr bool operator!=(const RectT& o) const { return !(*this == o); }
};

typedef RectT<float> Rectf;
typedef RectT<int> RectInt;
static_assert(sizeof(Rectf) == 16, "Rectf must match the script-side layout");
