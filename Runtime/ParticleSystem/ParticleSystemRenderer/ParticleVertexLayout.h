#pragma once
// The vertex layout of particle geometry: the active stream list (the custom
// list or a built-in one for the render mode), the vertex stride, the packed
// bytes in the texture-coordinate channels, the channel formats and the layout
// hash that separates batches of different layouts.
//
//   ParticleVertexLayoutInput input;                 // billboards, no custom list
//   ParticleVertexLayout layout;
//   ComputeParticleVertexLayout(input, layout);      // stride 36, hash 0x9DBE552A
//
// A pure function of its input: any thread.
#include <cstdint>

enum ParticleVertexStream : uint8_t
{
    kParticleVertexStreamPosition = 0,
    kParticleVertexStreamNormal = 1,
    kParticleVertexStreamTangent = 2,
    kParticleVertexStreamColor = 3,
    kParticleVertexStreamTexCoord0 = 4,
    kParticleVertexStreamTexCoord1 = 5,
    kParticleVertexStreamTexCoord3 = 7,
    kParticleVertexStreamAnimBlend = 8,
    kParticleVertexStreamAnimFrame = 9,
    kParticleVertexStreamCenter = 10,
    kParticleVertexStreamVertexIndex = 11,
    kParticleVertexStreamSizeX = 12,
    kParticleVertexStreamSizeXY = 13,
    kParticleVertexStreamSizeXYZ = 14,
    kParticleVertexStreamRotation = 15,
    kParticleVertexStreamRotation3D = 16,
    kParticleVertexStreamRotationSpeed = 17,
    kParticleVertexStreamRotationSpeed3D = 18,
    kParticleVertexStreamVelocity = 19,
    kParticleVertexStreamSpeed = 20,
    kParticleVertexStreamAgePercent = 21,
    kParticleVertexStreamInvStartLifetime = 22,
    kParticleVertexStreamFixedRandom1 = 23,
    kParticleVertexStreamFixedRandom4 = 26,
    kParticleVertexStreamAgeRandom1 = 27,
    kParticleVertexStreamAgeRandom4 = 30,
    kParticleVertexStreamCustomDataA1 = 31,
    kParticleVertexStreamCustomDataA4 = 34,
    kParticleVertexStreamCustomDataB1 = 35,
    kParticleVertexStreamCustomDataB4 = 38,
    kParticleVertexStreamNoiseSum1 = 39,
    kParticleVertexStreamNoiseSum3 = 41,
    kParticleVertexStreamNoiseImpulse1 = 42,
    kParticleVertexStreamNoiseImpulse3 = 44,
    kParticleVertexStreamEnd = 45
};

enum
{
    kParticleMaxVertexStreams = 45,
    kParticleVertexStreamBytes = 46,
    kParticleVertexChannels = 8 // 0 position, 1 normal, 2 colour, 3-6 texture coordinates 0-3, 7 tangent
};

// A channel's format: its float count (colour: 4 bytes, reported as 4) and whether it is 8-bit normalized.
struct ParticleChannelFormat
{
    uint8_t dimension = 0;
    bool bytes = false;
};

struct ParticleVertexLayoutInput
{
    bool useCustomVertexStreams = false;
    uint8_t customVertexStreams[kParticleVertexStreamBytes] = {kParticleVertexStreamEnd};
    bool meshMode = false;     // render mode 4 with a first cached mesh
    int meshLastTexCoord = -1; // the last of texture coordinates 0-3 the mesh has, -1 none
    bool meshHasNormals = false;
    bool meshHasTangents = false;
};

struct ParticleVertexLayout
{
    uint8_t activeVertexStreams[kParticleVertexStreamBytes];
    uint32_t vertexStride;
    uint32_t packedStreamBytes;
    uint32_t uvStreamCount;
    bool streamsUseNoiseSum;
    bool streamsUseNoiseImpulse;
    ParticleChannelFormat channels[kParticleVertexChannels];
    uint32_t vertexLayoutHash;
};

// Floats of one stream kind (0 for the end and unknown kinds; colour counts 1 word).
int GetParticleVertexStreamFloats(uint8_t kind);
void ComputeParticleVertexLayout(const ParticleVertexLayoutInput& input, ParticleVertexLayout& out);
