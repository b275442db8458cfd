/*
 * Reads and writes five kinds of precomputed lighting data and builds the material buffers that go
 * with them. Loaders allocate a zeroed object, check each size before allocating its arrays, and
 * on failure pass the partial object to the matching Delete function. Buffers and material
 * workspaces are laid out in caller memory instead: ask for the size, then create with the same
 * source object. Material overrides go into the workspace first and reach the emissive texels when
 * that buffer is filled from a texture. A generation number in each buffer moves on every fill or
 * update.
 */
#include "Platform/GIKit/EnlightenData.h"

#include <cstring>
#include <new>

namespace Enlighten
{
namespace
{
// Written into each header and compared for equality on load, so raising it makes every file saved
// before unreadable.
const uint32_t kVersion = 1;
// The integers are stored little-endian, so the low byte comes first: 0x47, 0x49, 0x57, 0x53 spell
// the four letters in file order.
const uint32_t kMagicIWS = 0x53574947; // "GIWS"
const uint32_t kMagicVIS = 0x53495647; // "GVIS"
const uint32_t kMagicCAW = 0x57414347; // "GCAW"
const uint32_t kMagicRSC = 0x43535247; // "GRSC"
const uint32_t kMagicRPC = 0x43505247; // "GRPC"
// 64 MiB, the most a visibility file may claim before its byte count is refused.
const uint32_t kMaxBlob = 1u << 26;

// No constructor runs, so T must be valid as all zero bytes. The zeros are what let a failed load
// be deleted halfway: array pointers not reached yet are null and not garbage. The tag is repeated
// when the memory is freed.
template <class T> T* NewObject(const char* tag)
{
    void* memory = Geo::AlignedMalloc(sizeof(T), 16, tag);
    if (!memory)
        return nullptr;
    memset(memory, 0, sizeof(T));
    return static_cast<T*>(memory);
}

// Null means either a count of zero or a failed allocation, so callers test the count first and
// then treat null as failure.
template <class T> T* NewArray(size_t count, const char* tag)
{
    if (count == 0)
        return nullptr;
    void* memory = Geo::AlignedMalloc(count * sizeof(T), 16, tag);
    if (memory)
        memset(memory, 0, count * sizeof(T));
    return static_cast<T*>(memory);
}

bool ReadHeader(Geo::IGeoInputStream& s, uint32_t magic)
{
    uint32_t m, v;
    return Geo::ReadU32(s, m) && m == magic && Geo::ReadU32(s, v) && v == kVersion;
}

bool WriteHeader(Geo::IGeoStream& s, uint32_t magic)
{
    return Geo::WriteU32(s, magic) && Geo::WriteU32(s, kVersion);
}

// Zero is allowed and means no texels. With both sides at most 4096, the product stays at or below
// 16777216, so the 32-bit and size_t multiplications in the loaders can't overflow.
bool ReadSize(Geo::IGeoInputStream& s, int32_t& width, int32_t& height)
{
    return Geo::ReadI32(s, width) && Geo::ReadI32(s, height) && width >= 0 && height >= 0 && width <= kMaxSystemSide &&
           height <= kMaxSystemSide;
}

// Also fills arrays of SamplePoint through a pointer to the first float; this relies on the struct
// being six floats with no padding.
bool ReadFloats(Geo::IGeoInputStream& s, float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!Geo::ReadF32(s, out[i]))
            return false;
    return true;
}

bool WriteFloats(Geo::IGeoStream& s, const float* in, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!Geo::WriteF32(s, in[i]))
            return false;
    return true;
}

// Maps 0 to 0, 51 to 0.2 and 255 to 1, with no gamma step.
float ByteToFloat(uint8_t b)
{
    return b / 255.0f;
}

// Nearest texel by integer division, rounding down: for a width of 4 over a texture 8 wide, x = 3
// gives 3 * 8 / 4 = 6. As x is below width, the result stays below the texture's width. Callers
// check SamplerFits first.
const uint8_t* SampleTexel(const InputTextureSamplerParameters* sampler, int x, int y, int width, int height,
                           int texelBytes)
{
    const int sx = width == sampler->m_Width ? x : x * sampler->m_Width / width;
    const int sy = height == sampler->m_Height ? y : y * sampler->m_Height / height;
    return static_cast<const uint8_t*>(sampler->m_TextureData) + (size_t)sy * sampler->m_RowPitch +
           (size_t)sx * texelBytes;
}

// The pitch is in bytes and may exceed the texels of a row, so padded rows pass and shorter ones
// are refused.
bool SamplerFits(const InputTextureSamplerParameters* sampler, int texelBytes)
{
    return sampler && sampler->m_TextureData && sampler->m_Width > 0 && sampler->m_Height > 0 &&
           sampler->m_RowPitch >= sampler->m_Width * texelBytes;
}
} // namespace

// Failures after the allocation meet at one exit that frees whatever was built.
InputWorkspace* InputWorkspace::LoadStream(Geo::IGeoInputStream& s)
{
    InputWorkspace* w = NewObject<InputWorkspace>("InputWorkspace");
    if (!w)
        return nullptr;
    // The order is both the file order and a chain of conditions: the point count is compared with
    // width times height only once ReadSize has accepted both sides.
    bool ok = ReadHeader(s, kMagicIWS) && Geo::ReadGuid(s, w->guid) && ReadSize(s, w->width, w->height) &&
              Geo::ReadU32(s, w->pointCount) && w->pointCount <= (uint32_t)w->width * (uint32_t)w->height;
    if (ok && w->pointCount)
    {
        w->points = NewArray<SamplePoint>(w->pointCount, "InputWorkspace points");
        // Six floats a point, position and then normal, read as one run.
        ok = w->points && ReadFloats(s, &w->points[0].position[0], (size_t)w->pointCount * 6);
    }
    if (!ok || !s.IsOk())
    {
        DeleteInputWorkspace(w);
        return nullptr;
    }
    return w;
}

// Field order must mirror LoadStream. The test for zero points comes before the array is touched,
// since an empty workspace has a null pointer there.
bool InputWorkspace::SaveStream(Geo::IGeoStream& s) const
{
    return WriteHeader(s, kMagicIWS) && Geo::WriteGuid(s, guid) && Geo::WriteI32(s, width) &&
           Geo::WriteI32(s, height) && Geo::WriteU32(s, pointCount) &&
           (pointCount == 0 || WriteFloats(s, &points[0].position[0], (size_t)pointCount * 6));
}

PrecomputedVisibilityData* PrecomputedVisibilityData::LoadStream(Geo::IGeoInputStream& s)
{
    PrecomputedVisibilityData* v = NewObject<PrecomputedVisibilityData>("PrecomputedVisibilityData");
    if (!v)
        return nullptr;
    bool ok = ReadHeader(s, kMagicVIS) && Geo::ReadGuid(s, v->guid) && Geo::ReadU32(s, v->byteCount) &&
              v->byteCount <= kMaxBlob;
    if (ok && v->byteCount)
    {
        v->bytes = NewArray<uint8_t>(v->byteCount, "PrecomputedVisibilityData bytes");
        // With an element size of 1 the returned count is in bytes, so a short read differs from
        // byteCount and fails the load.
        ok = v->bytes && s.Read(v->bytes, 1, v->byteCount) == v->byteCount;
    }
    if (!ok || !s.IsOk())
    {
        DeletePrecomputedVisibilityData(v);
        return nullptr;
    }
    return v;
}

bool PrecomputedVisibilityData::SaveStream(Geo::IGeoStream& s) const
{
    return WriteHeader(s, kMagicVIS) && Geo::WriteGuid(s, guid) && Geo::WriteU32(s, byteCount) &&
           (byteCount == 0 || s.Write(bytes, 1, byteCount) == byteCount);
}

// The material list is read before the texels because each texel index is checked against its
// length.
ClusterAlbedoWorkspaceMaterialData* ClusterAlbedoWorkspaceMaterialData::LoadStream(Geo::IGeoInputStream& s)
{
    ClusterAlbedoWorkspaceMaterialData* m =
        NewObject<ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData");
    if (!m)
        return nullptr;
    bool ok = ReadHeader(s, kMagicCAW) && Geo::ReadGuid(s, m->guid) && ReadSize(s, m->width, m->height) &&
              Geo::ReadU32(s, m->materialCount) && m->materialCount <= 65536;
    if (ok && m->materialCount)
    {
        m->materials = NewArray<Geo::GeoGuid>(m->materialCount, "material GUIDs");
        ok = m->materials != nullptr;
        for (uint32_t i = 0; ok && i < m->materialCount; ++i)
            ok = Geo::ReadGuid(s, m->materials[i]);
    }
    // Also computed when ReadSize refused the sides; the ok test below keeps such a product from
    // being used.
    const size_t texels = (size_t)m->width * (size_t)m->height;
    if (ok && texels)
    {
        m->texelMaterials = NewArray<uint32_t>(texels, "texel materials");
        ok = m->texelMaterials != nullptr;
        // An index has to be the no-material mark or lie below the count: with 3 materials 0 to 2
        // pass, with none only the mark does. Later lookups index the list with these values.
        for (size_t i = 0; ok && i < texels; ++i)
            ok = Geo::ReadU32(s, m->texelMaterials[i]) &&
                 (m->texelMaterials[i] == kNoMaterial || m->texelMaterials[i] < m->materialCount);
    }
    if (!ok || !s.IsOk())
    {
        DeleteClusterAlbedoWorkspaceMaterialData(m);
        return nullptr;
    }
    return m;
}

// Writes what LoadStream expects in the same order; the texel count isn't stored, since it follows
// from width and height.
bool ClusterAlbedoWorkspaceMaterialData::SaveStream(Geo::IGeoStream& s) const
{
    bool ok = WriteHeader(s, kMagicCAW) && Geo::WriteGuid(s, guid) && Geo::WriteI32(s, width) &&
              Geo::WriteI32(s, height) && Geo::WriteU32(s, materialCount);
    for (uint32_t i = 0; ok && i < materialCount; ++i)
        ok = Geo::WriteGuid(s, materials[i]);
    const size_t texels = (size_t)width * (size_t)height;
    for (size_t i = 0; ok && i < texels; ++i)
        ok = Geo::WriteU32(s, texelMaterials[i]);
    return ok;
}

RadSystemCore* RadSystemCore::LoadStream(Geo::IGeoInputStream& s)
{
    RadSystemCore* c = NewObject<RadSystemCore>("RadSystemCore");
    if (!c)
        return nullptr;
    // Here the GUID comes before the magic and version, unlike in the workspace kinds, so a caller
    // can identify a core from its first bytes. RadProbeSetCore does the same.
    bool ok = Geo::ReadGuid(s, c->guid) && ReadHeader(s, kMagicRSC) && ReadSize(s, c->width, c->height);
    const size_t texels = (size_t)c->width * (size_t)c->height;
    if (ok && texels)
    {
        c->texels = NewArray<SamplePoint>(texels, "RadSystemCore texels");
        ok = c->texels && ReadFloats(s, &c->texels[0].position[0], texels * 6);
    }
    if (!ok || !s.IsOk())
    {
        DeleteRadSystemCore(c);
        return nullptr;
    }
    return c;
}

bool RadSystemCore::SaveStream(Geo::IGeoStream& s) const
{
    const size_t texels = (size_t)width * (size_t)height;
    // this-> is needed because the local count has the same name as the member array.
    return Geo::WriteGuid(s, guid) && WriteHeader(s, kMagicRSC) && Geo::WriteI32(s, width) &&
           Geo::WriteI32(s, height) && (texels == 0 || WriteFloats(s, &this->texels[0].position[0], texels * 6));
}

RadProbeSetCore* RadProbeSetCore::LoadStream(Geo::IGeoInputStream& s)
{
    RadProbeSetCore* p = NewObject<RadProbeSetCore>("RadProbeSetCore");
    if (!p)
        return nullptr;
    // The cap on probes is tested before the allocation, so a corrupt count can't ask for a huge
    // block.
    bool ok = Geo::ReadGuid(s, p->guid) && ReadHeader(s, kMagicRPC) && Geo::ReadU32(s, p->probeCount) &&
              p->probeCount <= kMaxProbes;
    if (ok && p->probeCount)
    {
        p->positions = NewArray<float>((size_t)p->probeCount * 3, "RadProbeSetCore positions");
        ok = p->positions && ReadFloats(s, p->positions, (size_t)p->probeCount * 3);
    }
    if (!ok || !s.IsOk())
    {
        DeleteRadProbeSetCore(p);
        return nullptr;
    }
    return p;
}

bool RadProbeSetCore::SaveStream(Geo::IGeoStream& s) const
{
    return Geo::WriteGuid(s, guid) && WriteHeader(s, kMagicRPC) && Geo::WriteU32(s, probeCount) &&
           (probeCount == 0 || WriteFloats(s, positions, (size_t)probeCount * 3));
}

// Accepts null. The array goes first because its pointer lives inside the object, and each tag
// repeats the one used to allocate.
void DeleteInputWorkspace(InputWorkspace* o)
{
    if (!o)
        return;
    Geo::AlignedFree(o->points, "InputWorkspace points");
    Geo::AlignedFree(o, "InputWorkspace");
}

void DeletePrecomputedVisibilityData(PrecomputedVisibilityData* o)
{
    if (!o)
        return;
    Geo::AlignedFree(o->bytes, "PrecomputedVisibilityData bytes");
    Geo::AlignedFree(o, "PrecomputedVisibilityData");
}

void DeleteClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* o)
{
    if (!o)
        return;
    Geo::AlignedFree(o->materials, "material GUIDs");
    Geo::AlignedFree(o->texelMaterials, "texel materials");
    Geo::AlignedFree(o, "ClusterAlbedoWorkspaceMaterialData");
}

void DeleteRadSystemCore(RadSystemCore* o)
{
    if (!o)
        return;
    Geo::AlignedFree(o->texels, "RadSystemCore texels");
    Geo::AlignedFree(o, "RadSystemCore");
}

void DeleteRadProbeSetCore(RadProbeSetCore* o)
{
    if (!o)
        return;
    Geo::AlignedFree(o->positions, "RadProbeSetCore positions");
    Geo::AlignedFree(o, "RadProbeSetCore");
}

const char* GetPlatformSpecificExtension(eSolverType type)
{
    // The switch is on int because 5 has no enumerator; it shares its extension with kSolverHost.
    switch ((int)type)
    {
    case kSolverHost:
        return "neo";
    case kSolverReference:
        return "ref";
    case kSolverSSE:
        return "sse";
    case 5:
        return "neo";
    default:
        return "nil";
    }
}

// Scaled sides are cut to whole texels: 10 at scale 0.25 gives 2, while 3 gives 0 and so returns
// false. In that case the outputs have already been written; with a null core or a scale of zero
// or less they stay untouched.
bool GetTextureSize(const RadSystemCore* core, float resolutionScale, int& width, int& height)
{
    if (!core || resolutionScale <= 0.0f)
        return false;
    width = (int)(core->width * resolutionScale);
    height = (int)(core->height * resolutionScale);
    return width > 0 && height > 0;
}

// A 16-byte header plus four floats per texel, so an 8 by 4 system needs 16 + 32 * 16 = 528 bytes.
// A null workspace gives 0.
size_t CalcAlbedoBufferSize(const InputWorkspace* w)
{
    return w ? sizeof(AlbedoBuffer) + (size_t)w->width * (size_t)w->height * 4 * sizeof(float) : 0;
}

// The memory must hold at least CalcAlbedoBufferSize bytes for the same workspace and remains the
// caller's. Clearing it first makes all texels black with zero alpha; the placement new afterwards
// touches only the header.
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* w, void* memory)
{
    if (!w || !memory)
        return nullptr;
    memset(memory, 0, CalcAlbedoBufferSize(w));
    AlbedoBuffer* b = new (memory) AlbedoBuffer();
    b->width = w->width;
    b->height = w->height;
    b->generation = 0;
    return b;
}

// EmissiveBuffer is the same type as AlbedoBuffer, so size and creation are shared.
size_t CalcEmissiveBufferSize(const InputWorkspace* w)
{
    return CalcAlbedoBufferSize(w);
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* w, void* memory)
{
    return CreateAlbedoBuffer(w, memory);
}

size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* m)
{
    return m ? sizeof(DynamicMaterialWorkspace) + sizeof(DynamicMaterial) * m->materialCount : 0;
}

// Records keep the order of the material list, which is what lets a texel's index select its
// record directly. Each starts non-dynamic with a black colour.
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* m, void* memory)
{
    if (!m || !memory)
        return nullptr;
    memset(memory, 0, CalcDynamicMaterialWorkspaceSize(m));
    DynamicMaterialWorkspace* w = new (memory) DynamicMaterialWorkspace();
    w->materialCount = m->materialCount;
    for (uint32_t i = 0; i < m->materialCount; ++i)
        w->Materials()[i].material = m->materials[i];
    return w;
}

size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* m)
{
    // Four bytes a material after a 16-byte head: 3 materials give 28.
    return m ? 16 + sizeof(uint32_t) * m->materialCount : 0;
}

namespace
{
// The no-material mark needs no test of its own, since as the largest 32-bit value it is never
// below the count. Texels outside the material grid have no material either. x and y must not be
// negative.
const DynamicMaterial* TexelMaterial(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m, int x,
                                     int y)
{
    if (!w || !m || x >= m->width || y >= m->height || !m->texelMaterials)
        return nullptr;
    const uint32_t index = m->texelMaterials[(size_t)y * m->width + x];
    return index < w->materialCount ? &w->Materials()[index] : nullptr;
}

// Linear search returning the first match, so if a GUID is listed twice only its first record gets
// the override. A null workspace finds nothing.
DynamicMaterial* FindMaterial(DynamicMaterialWorkspace* w, Geo::GeoGuid material)
{
    for (uint32_t i = 0; w && i < w->materialCount; ++i)
        if (w->Materials()[i].material == material)
            return &w->Materials()[i];
    return nullptr;
}
} // namespace

bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m,
                                       const InputTextureSamplerParameters* sampler, int, AlbedoBuffer* b)
{
    // Four bytes a texel. The workspace and materials only have to be present; dynamic overrides
    // play no part in albedo.
    if (!w || !m || !b || !SamplerFits(sampler, 4))
        return false;
    float* out = b->Texels();
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x, out += 4)
        {
            const uint8_t* t = SampleTexel(sampler, x, y, b->width, b->height, 4);
            for (int c = 0; c < 4; ++c)
                out[c] = ByteToFloat(t[c]);
        }
    // Moves only after the whole buffer is filled; a refused call leaves both texels and
    // generation as they were.
    ++b->generation;
    return true;
}

// Copies the override colours as they stand at the time of the call, so set them before filling. A
// material made dynamic but not yet given a colour comes out black.
bool InitialiseEmissiveBufferFromTextureFp16(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m,
                                             const InputTextureSamplerParameters* sampler, int, EmissiveBuffer* b)
{
    if (!w || !m || !b || !SamplerFits(sampler, 8))
        return false;
    float* out = b->Texels();
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x, out += 4)
        {
            const DynamicMaterial* dm = TexelMaterial(w, m, x, y);
            if (dm && dm->dynamic)
            {
                out[0] = dm->colour[0];
                out[1] = dm->colour[1];
                out[2] = dm->colour[2];
                out[3] = 1.0f;
                // The loop's own step still moves out on by one texel, so skipping the texture
                // read keeps positions aligned.
                continue;
            }
            uint16_t h[4];
            // Copied out because the data pointer and pitch give no promise that a texel is
            // aligned for 16-bit reads.
            memcpy(h, SampleTexel(sampler, x, y, b->width, b->height, 8), 8);
            for (int c = 0; c < 4; ++c)
                out[c] = Geo::ConvertHalfToFloat(h[c]);
        }
    ++b->generation;
    return true;
}

// Leaves the texels alone and only moves the generation, which marks the buffer as changed.
bool UpdateAlbedoBuffer(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m, AlbedoBuffer* b)
{
    if (!w || !m || !b)
        return false;
    ++b->generation;
    return true;
}

bool UpdateEmissiveBuffer(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m, EmissiveBuffer* b)
{
    return UpdateAlbedoBuffer(w, m, b);
}

// Has to come before SetMaterialEmissiveColour, which refuses materials not marked here. The
// instance and mesh GUIDs are ignored, so the mark covers every texel that uses this material
// record.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m,
                                         Geo::GeoGuid material, Geo::GeoGuid, Geo::GeoGuid, void*)
{
    DynamicMaterial* dm = m ? FindMaterial(w, material) : nullptr;
    if (!dm)
        return false;
    dm->dynamic = true;
    return true;
}

// Stores the colour in the workspace without clamping, so values above 1 are kept. An unknown or
// non-dynamic material, or a null colour, returns false and changes nothing.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m,
                               Geo::GeoGuid material, Geo::GeoGuid, Geo::GeoGuid, const float colour[3], void*)
{
    DynamicMaterial* dm = m ? FindMaterial(w, material) : nullptr;
    if (!dm || !dm->dynamic || !colour)
        return false;
    dm->colour[0] = colour[0];
    dm->colour[1] = colour[1];
    dm->colour[2] = colour[2];
    return true;
}
} // namespace Enlighten
