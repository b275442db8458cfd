#pragma once
// The arithmetic of GPU instancing: how a run of instances is split into
// buffer fills and draw calls, how large the per-instance buffers are bound,
// and how the built-in per-instance values are encoded:
//
//   std::vector<InstancedDrawCall> calls;
//   SplitInstancedDrawCalls(keys, count, maxInstances, calls);   // fills of at most maxInstances
//   const uint32_t bound = InstancingBoundCount(fillCount, maxInstances, roundTo32);
//   sheet.SetFloat(baseInstanceName, InstancingBaseInstanceValue(call.baseInstance));
//
// Pure functions of their arguments: any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

// What decides whether two consecutive instances can share a draw call.
struct InstancedDrawKey
{
    uint64_t geometryKey;
    int subMesh;
};

struct InstancedDrawCall
{
    int firstInstance;
    int instanceCount;
    int baseInstance; // 0 starts a new buffer fill
    bool newMesh;     // the geometry must be extracted again
};

// Calls end where the geometry or sub-mesh changes or the fill holds maxInstances.
void SplitInstancedDrawCalls(const InstancedDrawKey* keys, int count, int maxInstances,
                             std::vector<InstancedDrawCall>& calls);
// The instances a fill's buffers are bound for: n, or with roundTo32 n rounded
// up to a multiple of 32 within the limit.
uint32_t InstancingBoundCount(uint32_t instances, uint32_t maxInstances, bool roundTo32);
// Bytes of a per-instance buffer for its last constant (the one ending
// furthest): exact, or rounded up to a multiple of 2048.
size_t InstancingBufferSize(uint32_t instances, uint32_t stride, uint32_t offset, uint32_t lastConstantBytes,
                            bool exact);
// The instances a buffer of maxBufferSize bytes holds; a stride of 0 sets no limit (-1).
int InstancingMaxInstances(uint32_t maxBufferSize, uint32_t offset, uint32_t stride);
// The LOD fade as instancing passes it: negative values negated, positive ones
// quantised down to sixteenths below 1.
float InstancingLODFade(float fade);
// "orrery_BaseInstanceID" of a draw: its base instance plus one half.
inline float InstancingBaseInstanceValue(int baseInstance)
{
    return float(baseInstance) + 0.5f;
}
// Half values of the per-instance buffers: the core's rounding converter.
uint16_t InstancingHalf(float value);
