#pragma once
// The bit-packed stored form of a mesh and its building blocks: floats quantised
// over their range, unsigned integers at their smallest width, and unit
// quaternions in 32 bits.
//
//   PackedFloatVector v;
//   v.PackFloats(values, 1, 4, count, 16, false);          // 16 bits a value
//   v.UnpackFloats(out, 1, 4, 0, -1);
//   CompressedMesh packed;
//   packed.Compress(mesh, s_CompressedMeshQualities[2]);    // when a mesh is written
//   packed.Decompress(mesh);                               // "Corrupt compressed mesh" on bad data
//
// Bits are written least significant first, values spanning bytes. Any thread
// for the vectors; Compress and Decompress on the thread that owns the mesh.
#include <cstdint>
#include <vector>

class Mesh;
struct Quaternionf;

struct PackedFloatVector
{
    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    void PackFloats(const float* data, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize,
                    bool adjustBitSize);
    // chunkCount -1: every stored item. Reads only as far as the stream goes.
    void UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int startItem = 0, int chunkCount = -1) const;
    // The stream holds every item at its bit size.
    bool IsConsistent() const;

    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    std::vector<uint8_t> m_Data;
};

struct PackedIntVector
{
    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    template <class T> void PackInts(const T* data, int count);
    template <class T> void UnpackInts(T* out) const;
    bool IsConsistent() const;

    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    std::vector<uint8_t> m_Data;
};

struct PackedQuatVector
{
    static const char* GetTypeString() { return "PackedQuatVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }

    void PackQuats(const Quaternionf* data, int count);
    void UnpackQuats(Quaternionf* out) const;

    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;
};

struct CompressedMeshQuality
{
    int32_t positionBits;
    int32_t normalBits; // normals and tangents
    int32_t uvBits;
    int32_t colorBits;
};

// Indexed by the mesh's compression level (entry 0 is never used).
extern const CompressedMeshQuality s_CompressedMeshQualities[4];

class CompressedMesh
{
public:
    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

    void Compress(Mesh& mesh, const CompressedMeshQuality& quality);
    // False, with "Corrupt compressed mesh" logged and the mesh unchanged, for an
    // inconsistent record.
    bool Decompress(Mesh& mesh) const;
    bool Validate() const;
    // A stream of 0 bits stores its items in no bytes, so the record does not
    // back their count. Positions or indices stored so (every vertex at one
    // point, every index 0) draw nothing; more items than this are damage.
    static const uint32_t kMaxZeroBitItems = 1u << 20;

    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedIntVector m_NormalSigns;
    PackedFloatVector m_Tangents;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_Weights;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

private:
    // The number of vertices the weight stream describes; -1 when it runs out early.
    int64_t CountWeightVertices() const;
};
