#pragma once
// The precomputed data kinds of the GI kit and the material buffers built from
// them. Every kind is read with its LoadStream from a Geo stream (null on any
// failure) and written with its SaveStream; all forms are little-endian, start
// with a magic and a version (the two cores start with their GUID) and refuse
// sizes past kMaxSystemSide / kMaxProbes before allocating.
//
//   file        layout after the header
//   "iws"  GIWS  GUID, width, height, point count, points (x, y, z, nx, ny, nz)
//   "vis"  GVIS  GUID, byte count, bytes (reserved: everything is visible)
//   "caw"  GCAW  GUID, width, height, material count, material GUIDs,
//                width × height material indices (0xFFFFFFFF: no material)
//   "rsc"  GUID, GRSC, width, height, width × height texels (x, y, z, nx, ny, nz);
//                a zero normal marks a texel no surface covers
//   "rpc"  GUID, GRPC, probe count, probe positions (x, y, z)
//
// Materials are built size-then-create in caller memory (16-byte aligned), so
// the caller frees them without calling the kit.
#include "Platform/GIKit/Geo.h"

namespace Enlighten
{
enum eSolverType
{
    kSolverHost = -1,
    kSolverReference = 0,
    kSolverSSE = 1
};

const int kMaxSystemSide = 4096;
const uint32_t kMaxProbes = 1u << 20;
const uint32_t kNoMaterial = 0xFFFFFFFFu;

struct SamplePoint
{
    float position[3];
    float normal[3];
};

struct InputWorkspace
{
    Geo::GeoGuid guid;
    int32_t width, height;
    uint32_t pointCount;
    SamplePoint* points; // the debug points: one per covered texel

    static InputWorkspace* LoadStream(Geo::IGeoInputStream& stream);
    bool SaveStream(Geo::IGeoStream& stream) const;
};

struct PrecomputedVisibilityData
{
    Geo::GeoGuid guid;
    uint32_t byteCount;
    uint8_t* bytes;

    static PrecomputedVisibilityData* LoadStream(Geo::IGeoInputStream& stream);
    bool SaveStream(Geo::IGeoStream& stream) const;
};

struct ClusterAlbedoWorkspaceMaterialData
{
    Geo::GeoGuid guid;
    int32_t width, height;
    uint32_t materialCount;
    Geo::GeoGuid* materials;
    uint32_t* texelMaterials; // width × height indices into materials

    static ClusterAlbedoWorkspaceMaterialData* LoadStream(Geo::IGeoInputStream& stream);
    bool SaveStream(Geo::IGeoStream& stream) const;
};

struct RadSystemCore
{
    Geo::GeoGuid guid; // first, so the core's first 16 bytes are its GUID
    int32_t width, height;
    SamplePoint* texels;

    static RadSystemCore* LoadStream(Geo::IGeoInputStream& stream);
    bool SaveStream(Geo::IGeoStream& stream) const;
};

struct RadProbeSetCore
{
    Geo::GeoGuid guid;
    uint32_t probeCount;
    float* positions; // three floats per probe

    static RadProbeSetCore* LoadStream(Geo::IGeoInputStream& stream);
    bool SaveStream(Geo::IGeoStream& stream) const;
};

// Kit objects of the kinds above are created by the kit and freed here.
void DeleteInputWorkspace(InputWorkspace* object);
void DeletePrecomputedVisibilityData(PrecomputedVisibilityData* object);
void DeleteClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* object);
void DeleteRadSystemCore(RadSystemCore* object);
void DeleteRadProbeSetCore(RadProbeSetCore* object);

// The extension of a solver's platform files.
const char* GetPlatformSpecificExtension(eSolverType type);

// Output size of a system (scale 1 is the precomputed size).
bool GetTextureSize(const RadSystemCore* core, float resolutionScale, int& width, int& height);

// Per-texel linear RGBA albedo and emission, and the dynamic material overrides.
struct AlbedoBuffer
{
    int32_t width, height;
    uint32_t generation; // moves on every update the solver must see
    uint32_t reserved;   // texels start 16 bytes in
    float* Texels() { return reinterpret_cast<float*>(this + 1); }
    const float* Texels() const { return reinterpret_cast<const float*>(this + 1); }
};
typedef AlbedoBuffer EmissiveBuffer;

struct DynamicMaterial
{
    Geo::GeoGuid material;
    bool dynamic;
    float colour[3];
};

struct DynamicMaterialWorkspace
{
    uint32_t materialCount;
    uint32_t reserved[3]; // records start 16 bytes in
    DynamicMaterial* Materials() { return reinterpret_cast<DynamicMaterial*>(this + 1); }
};

struct InputTextureSamplerParameters
{
    const void* m_TextureData;
    int32_t m_Width, m_Height, m_RowPitch;
};

size_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
size_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);
size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materials);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materials,
                                                         void* memory);
size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materials);

// RGBA8 texels (gamma-free bytes / 255) into the albedo buffer, sampled nearest.
bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                       const ClusterAlbedoWorkspaceMaterialData* materials,
                                       const InputTextureSamplerParameters* sampler, int precision,
                                       AlbedoBuffer* buffer);
// Half-float RGBA texels into the emissive buffer; dynamic materials take their colour instead.
bool InitialiseEmissiveBufferFromTextureFp16(DynamicMaterialWorkspace* workspace,
                                             const ClusterAlbedoWorkspaceMaterialData* materials,
                                             const InputTextureSamplerParameters* sampler, int precision,
                                             EmissiveBuffer* buffer);
bool UpdateAlbedoBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materials,
                        AlbedoBuffer* buffer);
bool UpdateEmissiveBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materials,
                          EmissiveBuffer* buffer);
// False when the material is not part of the system.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
                                         const ClusterAlbedoWorkspaceMaterialData* materials, Geo::GeoGuid material,
                                         Geo::GeoGuid instance, Geo::GeoGuid mesh, void* lookupWorkspace);
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materials,
                               Geo::GeoGuid material, Geo::GeoGuid instance, Geo::GeoGuid mesh, const float colour[3],
                               void* lookupWorkspace);
} // namespace Enlighten
