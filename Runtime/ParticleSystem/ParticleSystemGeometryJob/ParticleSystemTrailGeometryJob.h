#pragma once
// Trail geometry: each particle's recorded path (trail mode 0) or lines through
// the living particles (mode 1, ribbons) as camera-facing strips of two vertices
// per line point, written back to back as one triangle strip. Repeated first and
// last vertices join the lines with degenerate triangles.
//
//   ParticleSystemTrailGeometryJob job;          // matrices, store and modules of one system
//   job.particles = &store; job.modules = &modules;
//   job.pointToView = viewMatrix; job.inverseViewMatrix = Inverse(viewMatrix);
//   size_t written = WriteTrailGeometry(job, vertices, reservedVertexCount);
//
// Runs in a geometry job; only reads the store and the modules.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class MinMaxCurve;
class MinMaxGradient;
class ParticleSystemModules;
class ParticleSystemParticles;
class TrailModule;
struct LineBuilderData;

// Width and colour of one particle's line.
struct ParticleLineParameters
{
    const MinMaxCurve* widthCurve = nullptr;
    const MinMaxGradient* colorGradient = nullptr;
    float widthRandom = 0.0f;
    float colorRandom = 0.0f;
    float width = 1.0f;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    uint32_t reserved[2] = {0, 0};
    int32_t textureMode = 0;
    bool lightingData = false;
};

struct ParticleRibbonSortData
{
    uint32_t index;
    // High word: the parent's seed when ribbons split by parent; low word: the age's float bits.
    uint64_t key;
};

struct ParticleSystemTrailGeometryJob
{
    MemLabelId memLabel;
    ParticleSystemParticles* particles = nullptr;
    ParticleSystemModules* modules = nullptr;
    Matrix4x4f pointToView = Matrix4x4f::identity;
    Matrix4x4f inverseViewMatrix = Matrix4x4f::identity;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    bool isMeshMode = false;
    // The stored points are in world space while the particles are not.
    bool convertHeadToWorld = false;

    // The body of one trail batch entry: writes the strip and releases the job's hold on the store.
    static void RenderJob(void* data, unsigned index);
    static void ConfigurePerParticleTrailParams(ParticleLineParameters& params,
                                                const ParticleSystemParticles& particles, size_t index,
                                                const ParticleSystemTrailGeometryJob& job, float scaleFactor);
};

// The vertices of line point k (k of the builder's pointCount): 3 for the ends, 2 for inner points.
template <bool kLightingData>
void BuildParticleLineSegment(size_t k, uint8_t*& cursor, const Matrix4x4f& matrix, const LineBuilderData& data,
                              float width, float u, ColorRGBA32 color);

// The vertices to reserve for the system's trail strip: exact for particle trails (2 per point and 4 per
// particle with points), the worst case for ribbons.
size_t CalculateTrailVertexCount(const ParticleSystemParticles& particles, const TrailModule& trail);

// Writes the system's trail strip; returns the vertices written. Ribbons split by parent zero
// the rest of the reservation. A null vertexData writes nothing.
size_t WriteTrailGeometry(const ParticleSystemTrailGeometryJob& job, uint8_t* vertexData, size_t reservedVertexCount);
