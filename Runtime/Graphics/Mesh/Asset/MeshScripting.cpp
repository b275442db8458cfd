/*
 * Checks and reshapes what the script glue passes, then hands it to Mesh. Setters first refuse a
 * null array that claims elements, then forward to the matching Mesh call; getters size the output
 * vector from the mesh and fill it. Channel numbers arrive as plain ints, so they are
 * range-checked or switched on before they are used as a ShaderChannel.
 */
#include "Runtime/Graphics/Mesh/Asset/MeshScripting.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace mesh_scripting_detail
{
// Indexed by channel number, so the order must follow the ShaderChannel values.
const char* const kChannelNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv",
                                                        "uv2",      "uv3",     "uv4",    "tangents"};

const char* ChannelName(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kChannelNames[channel] : "channel";
}

// A managed array the glue passed as null has no elements to read, whatever
// count came with it.
bool RefuseNullArray(const void* array, int count, const char* what)
{
    // Null with a count of 0 passes and acts as an empty array; null with a count of 5 is logged
    // and refused.
    if (array != nullptr || count == 0)
        return false;
    ErrorString(Format("Mesh.%s: the supplied array is null but %d elements were given", what, count).c_str());
    return true;
}
} // namespace mesh_scripting_detail

using namespace mesh_scripting_detail;

// Reset runs before the awake call, so the mesh awakes with its default state in place. Returns
// null if no object could be produced.
Mesh* MeshScripting::CreateMesh()
{
    Mesh* mesh = Object::Produce<Mesh>();
    if (mesh != nullptr)
    {
        mesh->Reset();
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    return mesh;
}

bool MeshScripting::HasChannel(const Mesh& mesh, int channel)
{
    // The range test comes first, so the cast only sees valid channel numbers.
    return channel >= 0 && channel < kShaderChannelCount && mesh.GetVertexData().HasChannel(ShaderChannel(channel));
}

void MeshScripting::PrintErrorCantAccessChannel(const Mesh& mesh, int channel)
{
    ErrorString(Format("Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in "
                       "import settings)",
                       ChannelName(channel), mesh.GetName())
                    .c_str());
}

bool MeshScripting::SetBoneWeights(Mesh& mesh, const BoneWeights4* weights, int count)
{
    if (RefuseNullArray(weights, count, "boneWeights"))
        return false;
    // An empty managed array may arrive with a non-null pointer; it is turned into null so that
    // Mesh sees one form of "no elements".
    return mesh.SetBoneWeights(count != 0 ? weights : nullptr, count);
}

bool MeshScripting::SetBindPoses(Mesh& mesh, const Matrix4x4f* poses, int count)
{
    if (RefuseNullArray(poses, count, "bindposes"))
        return false;
    mesh.SetBindposes(count != 0 ? poses : nullptr, count);
    return true;
}

bool AllocExtractMeshComponentFromScript(const Mesh& mesh, int channel, int valueType, int dimension,
                                         std::vector<uint8_t>& out)
{
    out.clear();
    const uint32_t n = mesh.GetVertexCount();
    if (channel == kShaderChannelColor)
    {
        // For 10 vertices this is 40 bytes as Color32 or 160 as Color. The dimension plays no part
        // for colours.
        out.resize(size_t(n) * (valueType != 0 ? 4 : 16));
        if (valueType != 0)
            mesh.ExtractColorArray(reinterpret_cast<ColorRGBA32*>(out.data()));
        else
            mesh.ExtractColorArray(reinterpret_cast<ColorRGBAf*>(out.data()));
        return true;
    }
    if (channel < 0 || channel >= kShaderChannelCount || dimension < 2 || dimension > 4)
        return false;
    // Each component is a 4-byte float: 100 vertices of dimension 3 take 1200 bytes. The vector
    // was cleared above, so resizing fills it with zeros.
    out.resize(size_t(n) * dimension * 4);
    const VertexData& data = mesh.GetVertexData();
    // A channel the mesh lacks is still a success: the script gets one zero element per vertex.
    if (!data.HasChannel(ShaderChannel(channel)))
        return true;
    VertexDataInfo destination;
    // Describes the output vector as vertex data with one tightly packed float channel, so the
    // general channel copy can write into it.
    destination.SetAsSingleChannel(out.data(), n, ShaderChannel(channel), {kVertexFormatFloat, uint8_t(dimension)});
    CopyVertexDataChannels(n, 1u << channel, data, destination);
    return true;
}

// The element type follows from the channel: valueType matters only for colours and dimension only
// for texture coordinates. False means a refused null array and nothing else, as an unknown
// channel changes nothing and returns true.
bool SetMeshComponentFromArrayFromScript(Mesh& mesh, int channel, int valueType, int dimension, const void* array,
                                         int count)
{
    if (RefuseNullArray(array, count, ChannelName(channel)))
        return false;
    const size_t n = array != nullptr ? size_t(count) : 0;
    switch (channel)
    {
    case kShaderChannelVertex:
        mesh.SetVertices(static_cast<const Vector3f*>(array), n);
        break;
    case kShaderChannelNormal:
        mesh.SetNormals(static_cast<const Vector3f*>(array), n);
        break;
    case kShaderChannelColor:
        if (valueType != 0)
            mesh.SetColors(static_cast<const ColorRGBA32*>(array), n);
        else
            mesh.SetColors(static_cast<const ColorRGBAf*>(array), n);
        break;
    case kShaderChannelTexCoord0:
    case kShaderChannelTexCoord1:
    case kShaderChannelTexCoord2:
    case kShaderChannelTexCoord3:
        if (dimension >= 2 && dimension <= 4)
            mesh.SetUv(channel - kShaderChannelTexCoord0, static_cast<const float*>(array), size_t(dimension), n);
        break;
    case kShaderChannelTangent:
        mesh.SetTangents(static_cast<const Vector4f*>(array), n);
        break;
    default:
        break;
    }
    return true;
}

void AllocExtractMeshIndicesFromScript(const Mesh& mesh, int subMesh, bool applyBaseVertex, std::vector<int32_t>& out)
{
    std::vector<uint32_t> indices;
    mesh.GetIndices(indices, uint32_t(subMesh), applyBaseVertex);
    // Replaces the earlier contents and converts each index to the signed type scripts use.
    out.assign(indices.begin(), indices.end());
}

bool SetMeshIndicesFromScript(Mesh& mesh, int subMesh, GfxPrimitiveType topology, const int32_t* indices, int count,
                              bool calculateBounds, int baseVertex)
{
    if (RefuseNullArray(indices, count, "triangles"))
        return false;
    // A submesh of -1 stands for the whole mesh: it is cut down to one submesh, which then takes
    // the indices. The null check above comes first, so a refused call leaves the submesh count
    // alone.
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    return mesh.SetIndices(reinterpret_cast<const uint32_t*>(indices), uint32_t(count), uint32_t(subMesh), topology,
                           calculateBounds, uint32_t(baseVertex));
}
