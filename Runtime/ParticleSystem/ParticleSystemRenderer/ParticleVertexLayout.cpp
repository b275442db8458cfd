/*
 * Turns the render settings of a particle system into a vertex layout: the active streams, the
 * bytes per vertex and the format of each channel. ComputeParticleVertexLayout first writes a
 * stream list closed by kParticleVertexStreamEnd, custom or built-in, then walks it once.
 * Position, normal, colour and tangent go to fixed channels, while the other kinds are packed as
 * floats into the four texture-coordinate channels, with sizes from GetParticleVertexStreamFloats.
 * The hash comes last because it covers the finished list.
 */
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleVertexLayout.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <xxhash.h>

namespace particle_vertex_layout_detail
{
constexpr uint32_t kLayoutHashSeed = 0x8F37154Bu;
constexpr int kTexCoordChannel0 = 3;

// Floats of kinds 4 to 44, in kind order.
constexpr uint8_t kPackedFloats[] = {2, 2, 2, 2, 1, 1, 3, 1, 1, 2, 3, 1, 3, 1, 3, 3, 1, 1, 1, 1, 2,
                                     3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3};
// The table is indexed by kind minus 4, so it needs 45 - 4 = 41 entries; the assert catches a
// missing entry but not a wrong order.
static_assert(sizeof(kPackedFloats) == kParticleVertexStreamEnd - kParticleVertexStreamTexCoord0,
              "one entry per packed kind");
} // namespace particle_vertex_layout_detail

using namespace particle_vertex_layout_detail;

int GetParticleVertexStreamFloats(uint8_t kind)
{
    switch (kind)
    {
    case kParticleVertexStreamPosition:
    case kParticleVertexStreamNormal:
        return 3;
    case kParticleVertexStreamTangent:
        return 4;
    case kParticleVertexStreamColor:
        return 1;
    default:
        return kind < kParticleVertexStreamEnd ? kPackedFloats[kind - kParticleVertexStreamTexCoord0] : 0;
    }
}

void ComputeParticleVertexLayout(const ParticleVertexLayoutInput& input, ParticleVertexLayout& out)
{
    // Clears the bytes after the end value too: the hash reads all 46 bytes of the list, so
    // leftovers there would give equal lists different hashes.
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    uint8_t* list = out.activeVertexStreams;
    int n = 0;
    if (input.useCustomVertexStreams)
    {
        // At most 45 entries before the end value: a longer list is cut there.
        for (; n < kParticleMaxVertexStreams && input.customVertexStreams[n] != kParticleVertexStreamEnd; ++n)
            list[n] = input.customVertexStreams[n];
        list[n] = kParticleVertexStreamEnd;
    }
    else if (input.meshMode)
    {
        const int sets = input.meshLastTexCoord + 1;
        // With two or more sets, channel 4 is declared with 4 floats while its stream counts only
        // 2; these 8 bytes make up the difference. Two sets with normals and no tangents: 8 + 12 +
        // 12 + 4 + 16 = 52.
        if (sets >= 2)
            out.vertexStride = 8;
        list[n++] = kParticleVertexStreamPosition;
        if (input.meshHasNormals)
            list[n++] = kParticleVertexStreamNormal;
        list[n++] = kParticleVertexStreamColor;
        for (int k = 0; k < sets; ++k)
            list[n++] = uint8_t(kParticleVertexStreamTexCoord0 + k);
        if (input.meshHasTangents)
            list[n++] = kParticleVertexStreamTangent;
        list[n] = kParticleVertexStreamEnd;
    }
    else
    {
        const uint8_t billboard[] = {kParticleVertexStreamPosition, kParticleVertexStreamNormal,
                                     kParticleVertexStreamColor, kParticleVertexStreamTexCoord0,
                                     kParticleVertexStreamEnd};
        std::memcpy(list, billboard, sizeof(billboard));
    }

    const bool custom = input.useCustomVertexStreams;
    int floats = 0, texCoord = 0;
    bool texCoordSeen[4] = {false, false, false, false};
    // Closes the current texture-coordinate channel and moves on; past the fourth, further calls
    // write to the last one again.
    auto assign = [&](uint8_t dimension)
    {
        const int k = std::min(texCoord, 3);
        out.channels[kTexCoordChannel0 + k].dimension = dimension;
        ++texCoord;
    };
    for (int i = 0; i < kParticleMaxVertexStreams && list[i] != kParticleVertexStreamEnd; ++i)
    {
        const uint8_t kind = list[i];
        if (kind > kParticleVertexStreamEnd)
        {
            ErrorStringMsg("Unexpected Particle System vertex stream (%d)", int(kind));
            continue;
        }
        switch (kind)
        {
        case kParticleVertexStreamPosition:
            out.channels[0].dimension = 3, out.vertexStride += 12;
            continue;
        case kParticleVertexStreamNormal:
            out.channels[1].dimension = 3, out.vertexStride += 12;
            continue;
        case kParticleVertexStreamTangent:
            out.channels[7].dimension = 4, out.vertexStride += 16;
            continue;
        case kParticleVertexStreamColor:
            out.channels[2].dimension = 4, out.channels[2].bytes = true, out.vertexStride += 4;
            continue;
        default:
            break;
        }
        const int d = GetParticleVertexStreamFloats(kind);
        out.packedStreamBytes += uint32_t(4 * d);
        // Four floats leave the pending count as it was: with 2 floats pending, the stream
        // completes that channel and puts 2 into the next.
        if (d == 4)
        {
            assign(4);
            continue;
        }
        // Custom streams are packed tightly, while a built-in set takes a channel of its own. A
        // custom 2-float stream followed by a 3-float one gives 5: one channel of 4 and 1 float
        // carried over.
        floats += custom ? d : 4;
        if (floats >= 4)
        {
            const int k = std::min(texCoord, 3);
            assign(custom || k == 1 ? 4 : 2);
            floats -= 4;
        }
        // A texture-coordinate set listed twice counts once.
        if (kind >= kParticleVertexStreamTexCoord0 && kind <= kParticleVertexStreamTexCoord3 &&
            !texCoordSeen[kind - kParticleVertexStreamTexCoord0])
        {
            texCoordSeen[kind - kParticleVertexStreamTexCoord0] = true;
            ++out.uvStreamCount;
        }
        if (kind >= kParticleVertexStreamNoiseSum1 && kind <= kParticleVertexStreamNoiseSum3)
            out.streamsUseNoiseSum = true;
        if (kind >= kParticleVertexStreamNoiseImpulse1 && kind <= kParticleVertexStreamNoiseImpulse3)
            out.streamsUseNoiseImpulse = true;
    }
    // The last channel gets the 1 to 3 floats left over.
    if (floats != 0)
        out.channels[kTexCoordChannel0 + std::min(texCoord, 3)].dimension = uint8_t(floats);
    out.vertexStride += out.packedStreamBytes;
    out.vertexLayoutHash = XXH32(out.activeVertexStreams, kParticleVertexStreamBytes, kLayoutHashSeed);
}
