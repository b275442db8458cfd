#pragma once
// Cache of collision planes found by particle world collision, keyed by a coarse
// cell of the query position and the dominant direction of the query normal.
//
//   PlaneColliderCache_dense_hashmap cache;
//   cache.Replace(position, velocityDir, hitPoint, hitNormal, colliderID, 0, cellSize);
//   Vector3f point, normal;
//   int32_t first, second;
//   if (cache.Find(position, velocityDir, point, normal, first, second, cellSize)) ...
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class PlaneColliderCache_dense_hashmap
{
public:
    struct PlaneData
    {
        Vector3f point;
        Vector3f normal;
        int32_t first;  // stored for the caller
        int32_t second; // stored for the caller
    };

    PlaneColliderCache_dense_hashmap() : m_Planes(kMemHashMap) {}

    // Stores the plane under the key of (position, normal), replacing an entry
    // with the same key. Returns true.
    bool Replace(const Vector3f& position, const Vector3f& normal, const Vector3f& planePoint,
                 const Vector3f& planeNormal, int32_t first, int32_t second, float cellSize);
    bool Find(const Vector3f& position, const Vector3f& normal, Vector3f& outPlanePoint, Vector3f& outPlaneNormal,
              int32_t& outFirst, int32_t& outSecond, float cellSize) const;

    void Clear() { m_Planes.clear(); }
    size_t Size() const { return m_Planes.size(); }

    // The cell (y cells are four times as tall) hashed with CityHash64, XORed with
    // the normal's direction code: +X 0, -X 1, +Y 2, -Y 3, +Z 4, -Z 5.
    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& normal, float cellSize);
    static uint32_t DirectionCode(const Vector3f& normal);

private:
    struct KeyHash
    {
        uint32_t operator()(uint64_t key) const { return static_cast<uint32_t>(key >> 32); }
    };
    core::hash_map<uint64_t, PlaneData, KeyHash> m_Planes;
};
