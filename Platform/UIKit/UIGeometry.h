#pragma once
// Plain geometry records of the view layer, in points unless a field says
// otherwise.
//
//   CGRect frame = CGRectMake(0, 0, 375, 812);
//   CGSize pixels = CGSizeMake(frame.size.width * scale, frame.size.height * scale);
//   UIEdgeInsets insets = UIEdgeInsetsZero;
//   if (CGRectEqualToRect(view->bounds(), frame)) ...

typedef double CGFloat;

struct CGPoint
{
    CGFloat x = 0;
    CGFloat y = 0;
};

struct CGSize
{
    CGFloat width = 0;
    CGFloat height = 0;
};

struct CGRect
{
    CGPoint origin;
    CGSize size;
};

struct UIEdgeInsets
{
    CGFloat top = 0;
    CGFloat left = 0;
    CGFloat bottom = 0;
    CGFloat right = 0;
};

// | a  b  0 |
// | c  d  0 |
// | tx ty 1 |
struct CGAffineTransform
{
    CGFloat a = 1;
    CGFloat b = 0;
    CGFloat c = 0;
    CGFloat d = 1;
    CGFloat tx = 0;
    CGFloat ty = 0;
};

inline CGPoint CGPointMake(CGFloat x, CGFloat y)
{
    return CGPoint{x, y};
}
inline CGSize CGSizeMake(CGFloat width, CGFloat height)
{
    return CGSize{width, height};
}
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height)
{
    return CGRect{CGPoint{x, y}, CGSize{width, height}};
}
inline bool CGSizeEqualToSize(const CGSize& a, const CGSize& b)
{
    return a.width == b.width && a.height == b.height;
}
inline bool CGRectEqualToRect(const CGRect& a, const CGRect& b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && CGSizeEqualToSize(a.size, b.size);
}
inline bool CGAffineTransformIsIdentity(const CGAffineTransform& t)
{
    return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == 0 && t.ty == 0;
}
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle);
// t1 then t2. A singular transform inverts to itself.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2);
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t);

constexpr CGAffineTransform CGAffineTransformIdentity{};
constexpr UIEdgeInsets UIEdgeInsetsZero{};
constexpr CGRect CGRectZero{};
