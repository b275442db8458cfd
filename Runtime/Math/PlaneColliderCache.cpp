/*
 * Keeps the latest collision plane per coarse position cell and dominant normal direction. Replace
 * and Find both build their key with ComputeKey, which hashes the cell and mixes in the direction
 * code, so both must be given the same cellSize to agree on cell borders.
 */
#include "Runtime/Math/PlaneColliderCache.h"

#include "Runtime/Utilities/Hash.h"

#include <cmath>

uint32_t PlaneColliderCache_dense_hashmap::DirectionCode(const Vector3f& normal)
{
    float ax = std::fabs(normal.x);
    float ay = std::fabs(normal.y);
    float az = std::fabs(normal.z);
    // X wins ties with Y and Z, Y wins ties with Z; a component that is not
    // greater than 0 counts as negative.
    if (ax >= ay && ax >= az)
        return normal.x > 0.0f ? 0u : 1u;
    // X is already ruled out here. For (0, -3, 3) Y ties with Z and wins, and its negative sign
    // gives 3.
    if (ay >= az)
        return normal.y > 0.0f ? 2u : 3u;
    return normal.z > 0.0f ? 4u : 5u;
}

// With cellSize 1, position (2.5, 9, -0.5) falls in cell (2, 2, -1): y is divided by 4 and floor
// rounds towards minus infinity. cellSize must not be zero, since it is a divisor.
uint64_t PlaneColliderCache_dense_hashmap::ComputeKey(const Vector3f& position, const Vector3f& normal, float cellSize)
{
    // + 0.0f turns -0 into +0, so both zeros give the same bytes.
    float cell[3] = {std::floor(position.x / cellSize) + 0.0f, std::floor(position.y / (4.0f * cellSize)) + 0.0f,
                     std::floor(position.z / cellSize) + 0.0f};
    return CityHash64(cell, sizeof(cell)) ^ DirectionCode(normal);
}

bool PlaneColliderCache_dense_hashmap::Replace(const Vector3f& position, const Vector3f& normal,
                                               const Vector3f& planePoint, const Vector3f& planeNormal, int32_t first,
                                               int32_t second, float cellSize)
{
    PlaneData data = {planePoint, planeNormal, first, second};
    uint64_t key = ComputeKey(position, normal, cellSize);
    auto found = m_Planes.find(key);
    if (found != m_Planes.end())
        found->second = data;
    else
        m_Planes.insert(key, data);
    return true;
}

bool PlaneColliderCache_dense_hashmap::Find(const Vector3f& position, const Vector3f& normal, Vector3f& outPlanePoint,
                                            Vector3f& outPlaneNormal, int32_t& outFirst, int32_t& outSecond,
                                            float cellSize) const
{
    auto found = m_Planes.find(ComputeKey(position, normal, cellSize));
    // A miss returns before any output is written, so the caller's variables keep their old
    // values.
    if (found == m_Planes.end())
        return false;
    outPlanePoint = found->second.point;
    outPlaneNormal = found->second.normal;
    outFirst = found->second.first;
    outSecond = found->second.second;
    return true;
}
