#pragma once
// The raycast interface of the physics module, published through
// SetRaycastInterface and reached through GetRaycastInterface (ModuleInterfaces.h).
// Besides the module's virtual operations it offers a box overlap test:
//
//   IRaycast::Points4 centers = {{x0, x1, x2, x3}, {y0, y1, y2, y3}, {z0, z1, z2, z3}};
//   IRaycast::Points4 extents = ...;
//   if (raycast->IntersectAny(centers, extents, boxes, boxCount)) ...
#include "Runtime/Interfaces/ModuleInterfaces.h"

#include <cmath>
#include <cstddef>

class IRaycast
{
public:
    // Four points in structure-of-arrays form: lane i is (x[i], y[i], z[i]).
    struct Points4
    {
        float x[4];
        float y[4];
        float z[4];
    };

    virtual ~IRaycast() {}

    // True when some lane's box (centre, extent) overlaps some box of the list,
    // touching included: |centre - box centre| <= extent + box extent on all
    // three axes. TBox is a box with m_Center and m_Extent (AABB). False for an
    // empty list.
    template <class TBox>
    bool IntersectAny(const Points4& centers, const Points4& extents, const TBox* boxes, size_t boxCount) const
    {
        for (size_t b = 0; b < boxCount; ++b)
        {
            const TBox& box = boxes[b];
            for (int lane = 0; lane < 4; ++lane)
            {
                if (std::fabs(centers.x[lane] - box.m_Center.x) <= extents.x[lane] + box.m_Extent.x &&
                    std::fabs(centers.y[lane] - box.m_Center.y) <= extents.y[lane] + box.m_Extent.y &&
                    std::fabs(centers.z[lane] - box.m_Center.z) <= extents.z[lane] + box.m_Extent.z)
                    return true;
            }
        }
        return false;
    }
};
