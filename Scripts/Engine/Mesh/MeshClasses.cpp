/*
 * Implements the managed Mesh class as a thin layer over the engine's internal calls. Vertex data
 * is exchanged per channel: a public getter or setter picks a channel, a format and a dimension,
 * and a few shared helpers check access, unwrap the array or list and make the call. Index data
 * takes a similar path with an added submesh check. When the mesh is not readable, these paths
 * mostly log an error and return an empty array or do nothing, without raising an exception.
 * RegisterEngineMeshClasses exposes the result to scripts.
 */
#include "Scripts/Engine/Mesh/MeshClasses.h"

#include "Scripts/Engine/Core/Logging.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/corvid.h"

#include <string>

// The managed half of every mesh internal call: one binding slot per line,
// resolved by its request text on first use.
namespace mesh_icalls
{
// Short type names for the signatures in the .def lines expanded below; they live in this
// namespace so that they do not leak into the engine's own.
typedef corvid::Object* Obj;
// Booleans cross the call as one byte, which is why the callers below compare with 0 and pass 1 or
// 0.
typedef uint8_t Bool;
typedef int32_t I4;
typedef void Void;
typedef OrreryEngine::Bounds* BoundsRef;
// Turns each line of the list into one slot constructed from its request text. The macro is
// undefined afterwards so that another includer can give the same list a different expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Mesh/MeshInternalCalls.def"
#undef ORRERY_ICALL
} // namespace mesh_icalls

// Yields the resolved function, ready to be called; Get does the lookup, so the slot must not be
// called directly.
#define MESH_ICALL(NativeName) mesh_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace mesh_detail
{
// Copies the managed name into a std::string. The converted text is a temporary, but it lives
// until the return value has been built from it.
std::string NameOf(Mesh* mesh)
{
    corvid::String* name = mesh->get_name();
    return corvid::ToUTF8(name).c_str();
}

// Passes the mesh along as the context object of the log entry.
void LogMeshError(Mesh* mesh, const std::string& text)
{
    Debug::LogErrorWithContext(corvid::NewString(text.c_str()), mesh);
}

// Failed or empty reads return a zero-length array, so callers can take its length without testing
// for null.
template <class T> corvid::ArrayOf<T>* EmptyArray()
{
    return corvid::NewArray<T>(0);
}

// Returns the list's own array without copying. Its length need not match the number of elements
// in use, so it has to travel together with CountOf. A null list gives a null array, for which
// CountOf gives 0.
template <class T> corvid::Array* Backing(corvid::List<T>* list)
{
    return list ? reinterpret_cast<corvid::Array*>(list->m_Items) : nullptr;
}
template <class T> int32_t CountOf(corvid::List<T>* list)
{
    return list ? list->Count() : 0;
}
// Narrows the length to the 32-bit count that the internal calls take, with 0 for null.
int32_t LengthOf(corvid::Array* array)
{
    return array ? int32_t(array->length) : 0;
}
} // namespace mesh_detail

using namespace mesh_detail;

// Hands this object to the engine's create call; the other members rely on that having happened.
void Mesh::Construct()
{
    MESH_ICALL(Mesh_CUSTOM_Internal_Create)(this);
}
// Allocation and construction are separate steps when an object is made from C++. Without the
// Construct call the caller would get a Mesh for which the engine's create call never ran.
Mesh* Mesh::New()
{
    Mesh* mesh = static_cast<Mesh*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<Mesh>::Get())));
    mesh->Construct();
    return mesh;
}

bool Mesh::get_canAccess()
{
    return MESH_ICALL(Mesh_Get_Custom_PropCanAccess)(this) != 0;
}
int32_t Mesh::get_subMeshCount()
{
    return MESH_ICALL(Mesh_Get_Custom_PropSubMeshCount)(this);
}
bool Mesh::HasChannel(InternalShaderChannel channel)
{
    return MESH_ICALL(Mesh_CUSTOM_HasChannel)(this, channel) != 0;
}
void Mesh::PrintErrorCantAccessChannel(InternalShaderChannel channel)
{
    MESH_ICALL(Mesh_CUSTOM_PrintErrorCantAccessChannel)(this, channel);
}

// The number of floats per vertex for channels stored as Float: 3 for positions and normals, 2 for
// texture coordinates, 4 for tangents and colours. The range test needs TexCoord0 to TexCoord3 to
// stay consecutive in the enum. Another channel raises ArgumentException.
int32_t Mesh::DefaultDimensionForChannel(InternalShaderChannel channel)
{
    if (channel == Vertex || channel == Normal)
        return 3;
    if (channel >= TexCoord0 && channel <= TexCoord3)
        return 2;
    if (channel == Tangent || channel == Color)
        return 4;
    corvid::RaiseException("System", "ArgumentException", "DefaultDimensionForChannel called for bad channel");
}

// Maps 0 to 3 onto TexCoord0 to TexCoord3 by addition, so 2 becomes TexCoord2. An index outside
// that range raises an exception, whereas SetUVs logs it before getting here.
Mesh::InternalShaderChannel Mesh::GetUVChannel(int32_t uvIndex)
{
    if (uvIndex < 0 || uvIndex > 3)
        corvid::RaiseException("System", "ArgumentException", "GetUVChannel called for bad uvIndex");
    return InternalShaderChannel(TexCoord0 + uvIndex);
}

// The common path of the channel getters. T must match the format and dimension, because the
// returned array is reinterpreted without a check: Vector3 goes with Float and 3, for example.
template <class T>
corvid::ArrayOf<T>* Mesh::GetAllocArrayFromChannel(InternalShaderChannel channel, int32_t format, int32_t dimension)
{
    // Access is tested first so that an unreadable mesh is reported as an error, while a readable
    // mesh that lacks the channel quietly gives an empty array.
    if (!get_canAccess())
    {
        PrintErrorCantAccessChannel(channel);
        return EmptyArray<T>();
    }
    if (!HasChannel(channel))
        return EmptyArray<T>();
    return reinterpret_cast<corvid::ArrayOf<T>*>(
        MESH_ICALL(Mesh_CUSTOM_GetAllocArrayFromChannelImpl)(this, channel, format, dimension));
}

// The common end of the array and list setters. The count is a separate argument because a list's
// backing array can be longer than its contents. An unreadable mesh is left unchanged and the
// error is printed.
void Mesh::SetSizedArrayForChannel(InternalShaderChannel channel, int32_t format, int32_t dimension,
                                   corvid::Array* values, int32_t valuesCount)
{
    if (!get_canAccess())
    {
        PrintErrorCantAccessChannel(channel);
        return;
    }
    MESH_ICALL(Mesh_CUSTOM_SetArrayForChannelImpl)(this, channel, format, dimension, values, valuesCount);
}

// For managed arrays, where the whole length is used. The data is always described as Float, so
// colours in Color32 form must not come this way.
void Mesh::SetArrayForChannel(InternalShaderChannel channel, corvid::Array* values)
{
    const int32_t dimension = DefaultDimensionForChannel(channel);
    SetSizedArrayForChannel(channel, Float, dimension, values, LengthOf(values));
}

// The list counterpart of SetArrayForChannel: it sends the backing array with the list's count and
// not the array's length.
template <class T> void Mesh::SetListForChannel(InternalShaderChannel channel, corvid::List<T>* values)
{
    const int32_t dimension = DefaultDimensionForChannel(channel);
    SetSizedArrayForChannel(channel, Float, dimension, Backing(values), CountOf(values));
}

corvid::ArrayOf<Vector3>* Mesh::get_vertices()
{
    return GetAllocArrayFromChannel<Vector3>(Vertex, Float, 3);
}
void Mesh::set_vertices(corvid::ArrayOf<Vector3>* value)
{
    SetArrayForChannel(Vertex, reinterpret_cast<corvid::Array*>(value));
}
corvid::ArrayOf<Vector3>* Mesh::get_normals()
{
    return GetAllocArrayFromChannel<Vector3>(Normal, Float, 3);
}
void Mesh::set_normals(corvid::ArrayOf<Vector3>* value)
{
    SetArrayForChannel(Normal, reinterpret_cast<corvid::Array*>(value));
}
corvid::ArrayOf<Vector4>* Mesh::get_tangents()
{
    return GetAllocArrayFromChannel<Vector4>(Tangent, Float, 4);
}
corvid::ArrayOf<Vector2>* Mesh::get_uv()
{
    return GetAllocArrayFromChannel<Vector2>(TexCoord0, Float, 2);
}
void Mesh::set_uv(corvid::ArrayOf<Vector2>* value)
{
    SetArrayForChannel(TexCoord0, reinterpret_cast<corvid::Array*>(value));
}
corvid::ArrayOf<Vector2>* Mesh::get_uv2()
{
    return GetAllocArrayFromChannel<Vector2>(TexCoord1, Float, 2);
}
void Mesh::set_uv2(corvid::ArrayOf<Vector2>* value)
{
    SetArrayForChannel(TexCoord1, reinterpret_cast<corvid::Array*>(value));
}
corvid::ArrayOf<Vector2>* Mesh::get_uv3()
{
    return GetAllocArrayFromChannel<Vector2>(TexCoord2, Float, 2);
}
corvid::ArrayOf<Vector2>* Mesh::get_uv4()
{
    return GetAllocArrayFromChannel<Vector2>(TexCoord3, Float, 2);
}
// Inside Mesh the bare name Color32 is the channel format, so the element type needs its
// namespace. The dimension is 1 because a packed colour counts as a single element, not as four
// floats.
corvid::ArrayOf<OrreryEngine::Color32>* Mesh::get_colors32()
{
    return GetAllocArrayFromChannel<OrreryEngine::Color32>(Color, Color32, 1);
}

// Passing null sends a null array with count 0 to the engine; no exception is raised here.
void Mesh::SetVertices(corvid::List<Vector3>* values)
{
    SetListForChannel(Vertex, values);
}
void Mesh::SetNormals(corvid::List<Vector3>* values)
{
    SetListForChannel(Normal, values);
}
void Mesh::SetTangents(corvid::List<Vector4>* values)
{
    SetListForChannel(Tangent, values);
}
// Calls the sized setter directly, since SetListForChannel would describe the data as four floats
// per vertex instead of one packed colour.
void Mesh::SetColors(corvid::List<OrreryEngine::Color32>* values)
{
    SetSizedArrayForChannel(Color, Color32, 1, Backing(values), CountOf(values));
}
void Mesh::SetUVs(int32_t channel, corvid::List<Vector2>* values)
{
    // The unsigned cast covers both ends in one test: -1 becomes 4294967295 and fails just as 4
    // does. Returning here keeps the exception in GetUVChannel from being reached.
    if (uint32_t(channel) >= 4)
    {
        Debug::LogError(corvid::NewString("The uv index is invalid (must be in [0..3])"));
        return;
    }
    SetListForChannel(GetUVChannel(channel), values);
}

// Replaces the vertex channels and triangles in a single call. The same count is passed for the
// vertex lists, so the caller must keep it in step with them; the triangles send their own. Lists
// may be null and are then passed as null arrays. An unreadable mesh returns false without
// logging, so the caller has to look at the result.
bool Mesh::RefillAllChannels(int32_t count, corvid::List<Vector3>* positions, corvid::List<Vector3>* normals,
                             corvid::List<OrreryEngine::Color32>* colors, corvid::List<Vector2>* uv0,
                             corvid::List<Vector2>* uv1, corvid::List<Vector2>* uv2, corvid::List<Vector2>* uv3,
                             corvid::List<Vector4>* tangents, corvid::List<int32_t>* triangles)
{
    if (!get_canAccess())
        return false;
    return MESH_ICALL(Mesh_CUSTOM_RefillAllChannelsImpl)(
               this, count, Backing(positions), Backing(normals), Backing(colors), Backing(uv0), Backing(uv1),
               Backing(uv2), Backing(uv3), Backing(tangents), Backing(triangles), CountOf(triangles)) != 0;
}

void Mesh::PrintErrorCantAccessIndices()
{
    LogMeshError(this, "Not allowed to access triangles/indices on mesh '" + NameOf(this) +
                           "' (isReadable is false; Read/Write must be enabled in import settings)");
}

// Guards the index functions. Access is checked before the range, so an unreadable mesh gets the
// readability message whatever the submesh. With two submeshes, 0 and 1 pass and 2 is logged as
// out of bounds. The flag just selects the word used in the message.
bool Mesh::CheckCanAccessSubmesh(int32_t submesh, bool errorAboutTriangles)
{
    if (!get_canAccess())
    {
        PrintErrorCantAccessIndices();
        return false;
    }
    if (submesh < 0 || submesh >= get_subMeshCount())
    {
        LogMeshError(this, std::string("Failed getting ") + (errorAboutTriangles ? "triangles" : "indices") +
                               ". Submesh index is out of bounds.");
        return false;
    }
    return true;
}

// Passes -1 as the submesh, with bounds calculation on and base vertex 0. CheckCanAccessSubmesh
// would reject -1, so this setter tests access alone.
void Mesh::set_triangles(corvid::ArrayOf<int32_t>* value)
{
    if (!get_canAccess())
    {
        PrintErrorCantAccessIndices();
        return;
    }
    corvid::Array* array = reinterpret_cast<corvid::Array*>(value);
    MESH_ICALL(Mesh_CUSTOM_SetIndicesImpl)(this, -1, int32_t(MeshTopology::Triangles), array, LengthOf(array), 1, 0);
}

corvid::ArrayOf<int32_t>* Mesh::GetIndices(int32_t submesh)
{
    return GetIndicesBaseVertex(submesh, true);
}
// Scripts see this as the second GetIndices overload; the short form passes true for
// applyBaseVertex. A failed check returns an empty array, so an empty result can also mean that an
// error was logged.
corvid::ArrayOf<int32_t>* Mesh::GetIndicesBaseVertex(int32_t submesh, bool applyBaseVertex)
{
    if (!CheckCanAccessSubmeshIndices(submesh))
        return EmptyArray<int32_t>();
    return reinterpret_cast<corvid::ArrayOf<int32_t>*>(
        MESH_ICALL(Mesh_CUSTOM_GetIndicesImpl)(this, submesh, applyBaseVertex ? 1 : 0));
}

void Mesh::SetTriangles(corvid::List<int32_t>* triangles, int32_t submesh)
{
    SetTrianglesFull(triangles, submesh, true, 0);
}
// Does nothing beyond logging when the submesh check fails. The target submesh must already exist,
// since the check compares it with the current submesh count.
void Mesh::SetTrianglesFull(corvid::List<int32_t>* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex)
{
    if (CheckCanAccessSubmeshTriangles(submesh))
        SetTrianglesImpl(submesh, Backing(triangles), CountOf(triangles), calculateBounds, baseVertex);
}
// Makes the call without any check of its own, so callers must have validated the submesh and
// access first.
void Mesh::SetTrianglesImpl(int32_t submesh, corvid::Array* triangles, int32_t arraySize, bool calculateBounds,
                            int32_t baseVertex)
{
    MESH_ICALL(Mesh_CUSTOM_SetIndicesImpl)
    (this, submesh, int32_t(MeshTopology::Triangles), triangles, arraySize, calculateBounds ? 1 : 0, baseVertex);
}

void Mesh::Clear()
{
    MESH_ICALL(Mesh_CUSTOM_ClearImpl)(this, 1);
}
// The name is fetched on the failing path alone, to build the message.
void Mesh::RecalculateBounds()
{
    if (get_canAccess())
        MESH_ICALL(Mesh_CUSTOM_RecalculateBoundsImpl)(this);
    else
        LogMeshError(this, "Not allowed to call RecalculateBounds() on mesh '" + NameOf(this) + "'");
}
// The call takes a pointer, and value is this function's own copy, which stays alive until the
// call returns.
void Mesh::set_bounds(Bounds value)
{
    MESH_ICALL(Mesh_CUSTOM_set_bounds_Injected)(this, &value);
}
// Unlike the vertex channel setters, this and set_bindposes make no access check here; the array
// goes to the engine as a plain object reference.
void Mesh::set_boneWeights(corvid::ArrayOf<BoneWeight>* value)
{
    MESH_ICALL(Mesh_Set_Custom_PropBoneWeights)(this, reinterpret_cast<corvid::Object*>(value));
}
void Mesh::set_bindposes(corvid::ArrayOf<Matrix4x4>* value)
{
    MESH_ICALL(Mesh_Set_Custom_PropBindposes)(this, reinterpret_cast<corvid::Object*>(value));
}

// Each step runs only if the earlier ones succeeded, so the first failure ends the registration
// and the result is false.
bool RegisterEngineMeshClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, MeshTopology, ns, "MeshTopology").Register() != nullptr;
    // GetIndices and SetTriangles are each registered twice, with the short and the full parameter
    // list. Helpers such as SetTrianglesImpl and RefillAllChannels are left out and stay callable
    // from C++ alone.
    ok = ok && CORVID_CLASS(image, Mesh, ns, "Mesh")
                       .Parent<Object>()
                       .Sealed()
                       .Constructor<&Mesh::Construct>()
                       .Method<&Mesh::get_canAccess>("get_canAccess")
                       .Method<&Mesh::get_subMeshCount>("get_subMeshCount")
                       .Method<&Mesh::get_vertices>("get_vertices")
                       .Method<&Mesh::set_vertices>("set_vertices")
                       .Method<&Mesh::get_normals>("get_normals")
                       .Method<&Mesh::set_normals>("set_normals")
                       .Method<&Mesh::get_tangents>("get_tangents")
                       .Method<&Mesh::get_uv>("get_uv")
                       .Method<&Mesh::set_uv>("set_uv")
                       .Method<&Mesh::get_uv2>("get_uv2")
                       .Method<&Mesh::set_uv2>("set_uv2")
                       .Method<&Mesh::get_uv3>("get_uv3")
                       .Method<&Mesh::get_uv4>("get_uv4")
                       .Method<&Mesh::get_colors32>("get_colors32")
                       .Method<&Mesh::SetVertices>("SetVertices")
                       .Method<&Mesh::SetNormals>("SetNormals")
                       .Method<&Mesh::SetTangents>("SetTangents")
                       .Method<&Mesh::SetColors>("SetColors")
                       .Method<&Mesh::SetUVs>("SetUVs")
                       .Method<&Mesh::set_triangles>("set_triangles")
                       .Method<&Mesh::GetIndices>("GetIndices")
                       .Method<&Mesh::GetIndicesBaseVertex>("GetIndices")
                       .Method<&Mesh::SetTriangles>("SetTriangles")
                       .Method<&Mesh::SetTrianglesFull>("SetTriangles")
                       .Method<&Mesh::Clear>("Clear")
                       .Method<&Mesh::RecalculateBounds>("RecalculateBounds")
                       .Method<&Mesh::set_bounds>("set_bounds")
                       .Method<&Mesh::set_boneWeights>("set_boneWeights")
                       .Method<&Mesh::set_bindposes>("set_bindposes")
                       .Register() != nullptr;
    // The nested enums come after Mesh because NestedIn is given Mesh's class, which has to be
    // registered by then.
    ok = ok && CORVID_CLASS(image, Mesh::InternalShaderChannel, ns, "InternalShaderChannel")
                       .NestedIn(ClassOf<Mesh>::Get())
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Mesh::InternalVertexChannelType, ns, "InternalVertexChannelType")
                       .NestedIn(ClassOf<Mesh>::Get())
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine

#undef MESH_ICALL
