/*
 * Splits runs of instances into draw calls and sizes the buffers behind them. A call's
 * baseInstance is its position within the current buffer fill, so it continues across mesh changes
 * and returns to 0 when a fill is full. InstancingMaxInstances can answer -1 for no limit, but the
 * splitter makes no calls for a limit of 0 or less, so a caller must pick a positive one first.
 */
#include "Runtime/GfxDevice/InstancingRules.h"

#include "Runtime/Math/Half.h"

#include <algorithm>
#include <cmath>

void SplitInstancedDrawCalls(const InstancedDrawKey* keys, int count, int maxInstances,
                             std::vector<InstancedDrawCall>& calls)
{
    calls.clear();
    if (count <= 0 || maxInstances <= 0)
        return;
    int inFill = 0;
    for (int i = 0; i < count; ++i)
    {
        const bool meshChanged =
            i == 0 || keys[i].geometryKey != keys[i - 1].geometryKey || keys[i].subMesh != keys[i - 1].subMesh;
        const bool fillFull = inFill == maxInstances;
        if (i == 0 || meshChanged || fillFull)
        {
            // Keys A A B B B with a limit of 4 give {0,2,0,true}, {2,2,2,true}, {4,1,0,false}: the
            // last call starts a fill but keeps the mesh.
            if (fillFull)
                inFill = 0;
            calls.push_back(InstancedDrawCall{i, 0, inFill, meshChanged});
        }
        ++calls.back().instanceCount;
        ++inFill;
    }
}

uint32_t InstancingBoundCount(uint32_t instances, uint32_t maxInstances, bool roundTo32)
{
    if (!roundTo32)
        return instances;
    // 33 becomes 64, or 50 when maxInstances is 50.
    const uint32_t rounded = (instances + 31u) & ~31u;
    return std::min(maxInstances, rounded);
}

size_t InstancingBufferSize(uint32_t instances, uint32_t stride, uint32_t offset, uint32_t lastConstantBytes,
                            bool exact)
{
    if (instances == 0)
        return 0;
    // The last instance needs room only up to its last constant, not a full stride.
    const size_t size = size_t(instances - 1) * stride + offset + lastConstantBytes;
    return exact ? size : (size + 2047u) & ~size_t(2047u);
}

int InstancingMaxInstances(uint32_t maxBufferSize, uint32_t offset, uint32_t stride)
{
    // A buffer of constants that travel per draw, not per instance: nothing to divide by.
    if (stride == 0)
        return -1;
    // The comparison comes first because the unsigned subtraction would wrap.
    return offset >= maxBufferSize ? 0 : int((maxBufferSize - offset) / stride);
}

float InstancingLODFade(float fade)
{
    if (fade <= 0.0f)
        return -fade;
    // 0.5 stays 0.5, while 1.0 is capped at 15/16 = 0.9375.
    return std::min(std::floor(16.0f * fade), 15.0f) / 16.0f;
}

uint16_t InstancingHalf(float value)
{
    return FloatToHalfConverter::Convert(value);
}
