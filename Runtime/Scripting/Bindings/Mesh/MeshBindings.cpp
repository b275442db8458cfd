/*
 * Turns script calls on a mesh into calls on the native one. An entry point resolves its receiver,
 * checks the managed arrays it was handed, and passes raw element pointers with their counts to
 * the mesh or its script services. ElementBytes gives the element size for both the channel getter
 * and the channel setter, so what is read from a script array and what is allocated for one keep
 * the same stride. The list of calls is expanded twice, first into prototypes and at the end into
 * registrations, and the definitions in between must match it.
 */
#include "Runtime/Scripting/Bindings/Mesh/MeshBindings.h"

#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Asset/MeshScripting.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bridge/Marshalling.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"

#include <cstring>
#include <vector>

namespace mesh_bindings
{
using namespace binding_support;
typedef AABB* BoundsRef;

// Expands the list into prototypes. A definition below whose parameters differ from the list
// becomes a second overload, and taking its address during registration then fails to compile.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Mesh/MeshInternalCalls.def"
#undef ORRERY_ICALL

// Bytes of one element the native half reads for the channel's format and dimension.
int ElementBytes(int channel, int format, int dimension)
{
    // Only colours look at the format: 0 stands for four floats, 16 bytes, and any other value for
    // a four-byte colour.
    if (channel == kShaderChannelColor)
        return format != 0 ? 4 : 16;
    if (channel == kShaderChannelVertex || channel == kShaderChannelNormal)
        return 12;
    if (channel == kShaderChannelTangent)
        return 16;
    // The remaining channels take four bytes for each component, so a dimension of 2 gives 8
    // bytes. The channels handled above have a fixed size and ignore the dimension passed in.
    return dimension * 4;
}

// The array's first count elements of elementBytes each, or ArgumentException.
const void* CheckedElements(Obj values, int count, int elementBytes)
{
    ScriptingArrayPtr array = scripting_cast_object_to_array(values);
    const uintptr_t length = scripting_array_length_safe(array);
    // Asking for 5 elements of a 3-element array raises here, before any element address is taken.
    if (count < 0 || uintptr_t(count) > length)
        Scripting::RaiseArgumentException("The array size %d is outside the array of %d elements.", count, int(length));
    // No elements is a valid answer and not an error: null goes back to the caller, and the
    // address of element 0 is never asked for in an empty array.
    if (array == nullptr || count == 0)
        return nullptr;
    // Compared only once there is something to read, so an empty array of another element type
    // passes. The test is on bytes and not on the type: where 12 is expected, an array of any
    // 12-byte element is accepted.
    if (scripting_array_element_size(array) != elementBytes)
        Scripting::RaiseArgumentException("The array's elements are %d bytes, %d expected.",
                                          scripting_array_element_size(array), elementBytes);
    return scripting_array_element_ptr(array, 0, elementBytes);
}

// Picks the managed element type that matches ElementBytes. Colour is tested first because its
// type depends on the format and not on the dimension; for the other channels a dimension outside
// 2 to 4 gives null.
ScriptingClassPtr ElementClass(int channel, int format, int dimension)
{
    const char* name = nullptr;
    if (channel == kShaderChannelColor)
        name = format != 0 ? "Color32" : "Color";
    else if (dimension == 2)
        name = "Vector2";
    else if (dimension == 3)
        name = "Vector3";
    else if (dimension == 4)
        name = "Vector4";
    return name ? OptionalType(kEngineCoreModuleName, kEngineNameSpace, name) : nullptr;
}

Void Mesh_CUSTOM_Internal_Create(Obj self)
{
    // The script object exists already; this creates its native mesh and ties the two together. If
    // no mesh comes back, the script object stays unconnected.
    if (Mesh* mesh = MeshScripting::CreateMesh())
        Scripting::ConnectScriptingWrapperToObject(self, mesh);
}
Bool Mesh_Get_Custom_PropCanAccess(Obj self)
{
    return Receiver<Mesh>(self).CanAccessFromScript() ? 1 : 0;
}
I4 Mesh_Get_Custom_PropSubMeshCount(Obj self)
{
    return I4(Receiver<Mesh>(self).GetSubMeshCount());
}
Bool Mesh_CUSTOM_HasChannel(Obj self, I4 channel)
{
    return MeshScripting::HasChannel(Receiver<Mesh>(self), channel) ? 1 : 0;
}
Void Mesh_CUSTOM_PrintErrorCantAccessChannel(Obj self, I4 channel)
{
    MeshScripting::PrintErrorCantAccessChannel(Receiver<Mesh>(self), channel);
}

Obj Mesh_CUSTOM_GetAllocArrayFromChannelImpl(Obj self, I4 channel, I4 format, I4 dimension)
{
    Mesh& mesh = Receiver<Mesh>(self);
    std::vector<uint8_t> bytes;
    // Extraction goes into a native buffer first, so a channel that cannot be extracted returns
    // null before a managed array is allocated.
    if (!AllocExtractMeshComponentFromScript(mesh, channel, format, dimension, bytes))
        return nullptr;
    ScriptingClassPtr klass = ElementClass(channel, format, dimension);
    if (klass == nullptr)
        return nullptr;
    const int elementBytes = ElementBytes(channel, format, dimension);
    const uintptr_t count = mesh.GetVertexCount();
    ScriptingArrayPtr array = scripting_array_new(klass, elementBytes, count);
    // The copy is all or nothing: 100 vertices of 12 bytes need 1200 bytes in the buffer, and with
    // fewer the array is returned as it was allocated. The test also keeps the copy from reading
    // past the buffer.
    if (array != nullptr && count != 0 && bytes.size() >= size_t(count) * size_t(elementBytes))
        std::memcpy(scripting_array_element_ptr(array, 0, elementBytes), bytes.data(), size_t(count) * elementBytes);
    return reinterpret_cast<Obj>(array);
}

Void Mesh_CUSTOM_SetArrayForChannelImpl(Obj self, I4 channel, I4 format, I4 dimension, Obj values, I4 arraySize)
{
    // Checked before the receiver is resolved and before the mesh is touched, so a wrong size
    // raises with the channel unchanged.
    const void* elements = CheckedElements(values, arraySize, ElementBytes(channel, format, dimension));
    SetMeshComponentFromArrayFromScript(Receiver<Mesh>(self), channel, format, dimension, elements,
                                        elements != nullptr ? arraySize : 0);
}

Bool Mesh_CUSTOM_RefillAllChannelsImpl(Obj self, I4 count, Obj positions, Obj normals, Obj colors, Obj uv0, Obj uv1,
                                       Obj uv2, Obj uv3, Obj tangents, Obj triangles, I4 indexCount)
{
    // Every vertex array is checked against the same count, with 8 bytes for an element of two
    // floats. All the checks run before RefillAllChannels is entered, so a short array raises
    // while the mesh still has its old contents.
    const Vector2f* uvs[4] = {
        static_cast<const Vector2f*>(CheckedElements(uv0, count, 8)),
        static_cast<const Vector2f*>(CheckedElements(uv1, count, 8)),
        static_cast<const Vector2f*>(CheckedElements(uv2, count, 8)),
        static_cast<const Vector2f*>(CheckedElements(uv3, count, 8)),
    };
    // Triangles have a count of their own, as the number of indices is independent of the number
    // of vertices.
    const void* indices = CheckedElements(triangles, indexCount, sizeof(int32_t));
    return Receiver<Mesh>(self).RefillAllChannels(
               uint32_t(count), static_cast<const Vector3f*>(CheckedElements(positions, count, 12)),
               static_cast<const Vector3f*>(CheckedElements(normals, count, 12)),
               static_cast<const ColorRGBA32*>(CheckedElements(colors, count, 4)), uvs,
               static_cast<const Vector4f*>(CheckedElements(tangents, count, 16)),
               static_cast<const uint32_t*>(indices), indices != nullptr ? uint32_t(indexCount) : 0)
               ? 1
               : 0;
}

Obj Mesh_CUSTOM_GetIndicesImpl(Obj self, I4 submesh, Bool applyBaseVertex)
{
    Mesh& mesh = Receiver<Mesh>(self);
    std::vector<int32_t> indices;
    // The script gets an empty array, not null, when the extraction leaves no indices; the channel
    // getter above returns null when its extraction fails.
    AllocExtractMeshIndicesFromScript(mesh, submesh, applyBaseVertex != 0, indices);
    ScriptingArrayPtr array = scripting_array_new(GetCommonScriptingClasses().int32, sizeof(int32_t), indices.size());
    if (array != nullptr && !indices.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(int32_t)), indices.data(),
                    indices.size() * sizeof(int32_t));
    return reinterpret_cast<Obj>(array);
}

Void Mesh_CUSTOM_SetIndicesImpl(Obj self, I4 submesh, I4 topology, Obj indices, I4 arraySize, Bool calculateBounds,
                                I4 baseVertex)
{
    // Indices are 32 bits wide here, so a non-empty request on an array of 2-byte elements raises.
    const void* elements = CheckedElements(indices, arraySize, sizeof(int32_t));
    SetMeshIndicesFromScript(Receiver<Mesh>(self), submesh, GfxPrimitiveType(topology),
                             static_cast<const int32_t*>(elements), elements != nullptr ? arraySize : 0,
                             calculateBounds != 0, baseVertex);
}

Void Mesh_Set_Custom_PropBoneWeights(Obj self, Obj value)
{
    // The marshaller and the view are locals that outlive the setter call, which receives only a
    // pointer and a count.
    Marshalling::ArrayMarshaller<BoneWeights4> weights(scripting_cast_object_to_array(value));
    dynamic_array<BoneWeights4> view = weights.ToContainer();
    MeshScripting::SetBoneWeights(Receiver<Mesh>(self), view.data(), int(view.size()));
}
Void Mesh_Set_Custom_PropBindposes(Obj self, Obj value)
{
    Marshalling::ArrayMarshaller<Matrix4x4f> poses(scripting_cast_object_to_array(value));
    dynamic_array<Matrix4x4f> view = poses.ToContainer();
    MeshScripting::SetBindPoses(Receiver<Mesh>(self), view.data(), int(view.size()));
}
Void Mesh_CUSTOM_set_bounds_Injected(Obj self, BoundsRef value)
{
    Receiver<Mesh>(self).SetBounds(*value);
}
Void Mesh_CUSTOM_ClearImpl(Obj self, Bool keepVertexLayout)
{
    Receiver<Mesh>(self).Clear(keepVertexLayout != 0);
}
Void Mesh_CUSTOM_RecalculateBoundsImpl(Obj self)
{
    Receiver<Mesh>(self).RecalculateBounds();
}
} // namespace mesh_bindings

void RegisterMeshBindings()
{
// The second expansion registers each entry under its Request name with the address of the
// function declared at the top.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&mesh_bindings::NativeName));
#include "Scripts/Engine/Mesh/MeshInternalCalls.def"
#undef ORRERY_ICALL
}
