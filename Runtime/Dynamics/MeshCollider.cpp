/*
 * Gives a collider its shape from a mesh asset, either a convex hull or a triangle mesh, and cooks
 * vertex data into the kit's format when the mesh's shared cooked form will not do. Create is the
 * centre: it clears the old shape, gets a kit mesh from ExtractMeshGeometry and passes it to
 * CreateShape, which attaches it or queues a warning. The setters, AwakeFromLoad and PoseChanged
 * lead back to Create, while ScaleChanged swaps the geometry on the existing shape. Ownership
 * hangs on m_UsesSharedPhysicsMesh: a shared kit mesh is the Mesh's, a baked one must be released
 * here. The free functions below the component do the extracting, welding and cooking.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Dynamics/MeshFilterQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

using namespace physics_conversion;

// From Runtime/Geometry/WeldVertexArray.h, declared here because that header's
// bone-weight record would meet the mesh's own in this file.
bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices,
                     dynamic_array<uint32_t>& remap);

namespace mesh_collider_detail
{
const char* const kConcaveTriggerRequest = "Triggers on concave MeshColliders are not supported";
const char* const kNonKinematicMessage =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Orrery 5.\nIf you want to use a "
    "non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
const char* const kConcaveTriggerMessage =
    "Non-convex MeshCollider cannot be used as a trigger in Orrery 5.\nIf you want to use this mesh as a trigger you "
    "have to make the MeshCollider convex.";
const char* const kNotReadableMessage = "This MeshCollider requires the mesh to be marked as readable in order to "
                                        "be usable with the given transform.";
const char* const kScaleFailedMessage =
    "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.";
const char* const kHullFailedFormat =
    "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface "
    "regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and "
    "increase the Skin Width sufficiently for this mesh.";

// The lower bound is above zero, so a clamped width is always positive; the upper bound is about
// the largest finite float and so turns infinity into a finite value.
constexpr float kMinSkinWidth = 1e-20f;
constexpr float kMaxSkinWidth = 3.4028233e38f;
constexpr uint32_t kDisableCleaning = 8;

void OnMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->Cleanup();
}

void OnMeshModified(Object* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->SetMeshDirty();
}

core::string MeshNameText(const Mesh* mesh)
{
    core::string text("Mesh name \"");
    text += mesh != nullptr ? mesh->GetName() : "";
    text += "\"";
    return text;
}

// Parts joined by a separator only where both sides have text.
void AppendPart(core::string& text, const core::string& part, const char* separator)
{
    if (part.empty())
        return;
    if (!text.empty())
        text += separator;
    text += part;
}

// Works on a copy of the shared cooking object's parameters, so one collider's options do not leak
// into another's cook. Without a cooking object it starts from default parameters, and the cook
// itself then fails in CookTriangles or CookHull.
physkit::CookingParams ParamsForCook(int options, float skinWidth)
{
    physkit::Cooking* cooking = GetDynamicsCooking();
    physkit::CookingParams params = cooking != nullptr ? cooking->GetParams() : physkit::CookingParams();
    params.skinWidth = skinWidth;
    params.meshCookingHint = (options & kCookingCookForFasterSimulation) != 0 ? 0u : 1u;
    // The option enables cleaning but the kit's bit disables it, so the sense is inverted:
    // starting from flags 0, the option leaves 0 and its absence gives 8. Other preprocess bits
    // are kept.
    if ((options & kCookingEnableMeshCleaning) != 0)
        params.meshPreprocessFlags &= ~kDisableCleaning;
    else
        params.meshPreprocessFlags |= kDisableCleaning;
    return params;
}

// The vertices to cook: extracted, welded unless asked not to, and scaled.
bool PrepareVertices(Mesh& mesh, const Matrix4x4f& matrix, int transformType, bool skipWeld,
                     std::vector<Vector3f>& vertices, std::vector<uint32_t>& indices)
{
    std::vector<uint32_t> remap;
    if (!ExtractDataFromMesh(mesh, vertices, indices, remap, skipWeld))
        return false;
    // Scaling comes after extraction, so welding compares the mesh's unscaled positions. The
    // transform runs in place and uses only the 3x3 part, so no translation gets into the cooked
    // data.
    if (transformType != kNoScaleTransform)
        TransformPoints3x3(matrix, vertices.data(), sizeof(Vector3f), vertices.data(), sizeof(Vector3f),
                           vertices.size());
    return true;
}

// Changes the caller's index list when the transform is mirrored: a triangle 0, 1, 2 becomes 0, 2,
// 1. The loop bound t + 2 < size skips an incomplete triple at the end. Returns false when there
// is no cooking object.
bool CookTriangles(const physkit::CookingParams& params, std::vector<Vector3f>& vertices,
                   std::vector<uint32_t>& indices, int transformType, std::vector<uint8_t>& out)
{
    physkit::Cooking* cooking = GetDynamicsCooking();
    if (cooking == nullptr)
        return false;
    // A mirrored transform turns the triangles inside out: flip their winding.
    if ((transformType & kOddNegativeScaleTransform) != 0)
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
            std::swap(indices[t + 1], indices[t + 2]);
    // The cast below hands the vertex array to the kit without copying, which only works while
    // both vector types have the same size.
    static_assert(sizeof(Vector3f) == sizeof(physkit::Vec3), "vertex layouts match");
    return cooking->CookTriangleMesh(params, reinterpret_cast<const physkit::Vec3*>(vertices.data()),
                                     uint32_t(vertices.size()), indices.data(), uint32_t(indices.size()), out);
}

bool CookHull(const physkit::CookingParams& params, Mesh& mesh, std::vector<Vector3f>& vertices, bool inflate,
              std::vector<uint8_t>& out)
{
    physkit::Cooking* cooking = GetDynamicsCooking();
    if (cooking == nullptr)
        return false;
    // Moves the vertices in place, so the caller's array is changed. The centre is the plain
    // average of the points, not the middle of their bounds. With a skin width of 0.01, a point 2
    // units from the centre is scaled by 0.005 of its offset and ends 2.01 units away.
    if (inflate && !vertices.empty())
    {
        // The kit has no inflation of its own: push the points out from their centre by the skin width.
        Vector3f centre(0.0f, 0.0f, 0.0f);
        for (const Vector3f& v : vertices)
            centre += v;
        centre = centre * (1.0f / float(vertices.size()));
        for (Vector3f& v : vertices)
        {
            Vector3f d = v - centre;
            float length = Magnitude(d);
            // A point lying exactly on the centre has no direction to move in; skipping it also
            // avoids a division by zero.
            if (length > 0.0f)
                v += d * (params.skinWidth / length);
        }
    }
    if (cooking->CookConvexMesh(params, reinterpret_cast<const physkit::Vec3*>(vertices.data()),
                                uint32_t(vertices.size()), out))
        return true;
    // A long mesh name is cut off by snprintf at the buffer's size rather than overrunning it.
    char text[512];
    std::snprintf(text, sizeof(text), kHullFailedFormat, mesh.GetName());
    ErrorStringObject(text, mesh.GetInstanceID());
    return false;
}
} // namespace mesh_collider_detail

using namespace mesh_collider_detail;

// ---------------------------------------------------------------- the component

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Convex(false), m_UsesSharedPhysicsMesh(false), m_ShapeMesh(0), m_MeshUserNode(this),
      m_BodyNode(this), m_MeshDirty(true), m_CookingOptions(kCookingDefault), m_SkinWidth(0.01f),
      m_BakedSkinWidth(0.0f), m_ShapeCookingOptions(kCookingDefault)
{
    // The warning record is a member that points back at its collider and gets linked into the
    // physics manager's queue, so it has to be unlinked before the collider goes away; the
    // destructor and UnlinkAll do that.
    m_NonConvexWarning.object = this;
    m_NonConvexWarning.isWarning = false;
}

MeshCollider::~MeshCollider()
{
    m_NonConvexWarning.RemoveFromList();
}

void MeshCollider::InitializeClass()
{
    MessageHandler::Get().RegisterMessageCallback(TypeOf<MeshCollider>(), kDidDeleteMesh, &OnMeshDeleted, nullptr);
    MessageHandler::Get().RegisterMessageCallback(TypeOf<MeshCollider>(), kDidModifyMesh, &OnMeshModified, nullptr);
}

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // A remap pass is given the object reference alone; the plain values hold no references.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        transfer.Transfer(m_Mesh, "m_Mesh");
    else
    {
        transfer.Transfer(m_Convex, "m_Convex");
        transfer.Align();
        bool versionTwo = false;
        // Only the tolerant reader can meet older data, so the version check is compiled for it
        // alone. Old data has a bool where newer data has the options field, and versionTwo then
        // stops the newer field from being read as well. An inflate value of true becomes the
        // matching option bit, added to whatever bits are already set.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Version 2 stores only whether hulls are inflated.
            if (transfer.IsVersionSmallerOrEqual(2))
            {
                versionTwo = true;
                bool inflate = false;
                transfer.Transfer(inflate, "m_InflateMesh");
                if (inflate)
                    m_CookingOptions |= kCookingInflateConvexMesh;
            }
        }
        if (!versionTwo)
            transfer.Transfer(m_CookingOptions, "m_CookingOptions", 0x800000);
        transfer.Align();
        transfer.Transfer(m_SkinWidth, "m_SkinWidth");
        transfer.Transfer(m_Mesh, "m_Mesh");
    }
}

void MeshCollider::Reset()
{
    Super::Reset();
    // The mesh filter on the same game object is consulted only when no mesh is assigned, so a
    // mesh already chosen survives a reset.
    if (GetGameObjectPtr() != nullptr && m_Mesh.GetInstanceID() == 0)
    {
        bool hasFilter = false;
        int filterMesh = GetMeshFilterQuery()(GetGameObject(), hasFilter);
        if (hasFilter && filterMesh != m_Mesh.GetInstanceID())
        {
            m_Mesh = PPtr<Mesh>(filterMesh);
            if (GetGameObject().IsActive())
                Create(nullptr);
        }
    }
    m_Convex = false;
    m_CookingOptions = kCookingDefault;
    m_ShapeCookingOptions = kCookingDefault;
    m_SkinWidth = 0.01f;
    m_MeshDirty = true;
}

void MeshCollider::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also ends
    // up at the minimum.
    if (!(m_SkinWidth >= kMinSkinWidth))
        m_SkinWidth = kMinSkinWidth;
    if (m_SkinWidth > kMaxSkinWidth)
        m_SkinWidth = kMaxSkinWidth;
}

// Loading writes the fields directly and bypasses the setters, so an existing shape may no longer
// match them. Passing the members back to their own setters is not a no-op: SetSharedMesh compares
// against m_ShapeMesh and SetSkinWidth against m_BakedSkinWidth, which record what the shape was
// built from. Convexity is compared with the shape's actual geometry type.
void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        bool shapeConvex = m_Shape->GetGeometry().type == physkit::GeometryType::kConvexMesh;
        if (shapeConvex != m_Convex)
            SetConvex(m_Convex);
        // Tested again before each step because the previous setter may have run Create, which can
        // end without a shape, for example when a concave mesh is refused.
        if (m_Shape != nullptr)
            SetSharedMesh(m_Mesh);
        if (m_Shape != nullptr)
            SetSkinWidth(m_SkinWidth);
    }
    Super::AwakeFromLoad(mode);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorStringObject(kConcaveTriggerRequest, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

void MeshCollider::SetConvex(bool convex)
{
    // Keeps the same rule as SetIsTrigger from the other side: a trigger must be convex. The
    // request is refused with m_Convex unchanged, so the trigger flag has to be cleared before the
    // collider is made concave.
    if (!convex && m_IsTrigger)
    {
        ErrorStringObject(kConcaveTriggerRequest, GetInstanceID());
        return;
    }
    m_Convex = convex;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create(nullptr);
}

void MeshCollider::SetSharedMesh(const PPtr<Mesh>& mesh)
{
    // Compares with the mesh the shape was last built from, not with m_Mesh. The same mesh is
    // accepted again only when it is marked dirty, which lets a caller assign it once more to pick
    // up changed vertices.
    if (mesh.GetInstanceID() == m_ShapeMesh && !m_MeshDirty)
        return;
    m_Mesh = mesh;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

void MeshCollider::SetSkinWidth(float width)
{
    // NaN is replaced first because std::clamp would pass it through. The width only affects
    // inflated hulls, so for anything else it is stored without a rebuild.
    m_SkinWidth = std::clamp(std::isnan(width) ? kMinSkinWidth : width, kMinSkinWidth, kMaxSkinWidth);
    if (m_Convex && (m_CookingOptions & kCookingInflateConvexMesh) != 0 && m_SkinWidth != m_BakedSkinWidth &&
        GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create(nullptr);
}

// Returns the kit mesh this collider holds a reference to, or null when there is no shape or the
// mesh is the shared one. The result is untyped; the caller must pick ConvexMesh or TriangleMesh
// from the shape's geometry type before releasing it.
void* MeshCollider::GetNonSharedMesh() const
{
    if (m_Shape == nullptr || m_UsesSharedPhysicsMesh)
        return nullptr;
    const physkit::Geometry& geometry = m_Shape->GetGeometry();
    if (geometry.type == physkit::GeometryType::kConvexMesh)
        return geometry.convexMesh;
    if (geometry.type == physkit::GeometryType::kTriangleMesh)
        return geometry.triangleMesh;
    return nullptr;
}

void MeshCollider::ReleaseOwnMesh(void* mesh)
{
    if (mesh == nullptr || m_Shape == nullptr)
        return;
    // The shape's geometry says which kind the mesh is; it keeps its own reference.
    if (m_Shape->GetGeometry().type == physkit::GeometryType::kConvexMesh)
        static_cast<physkit::ConvexMesh*>(mesh)->Release();
    else
        static_cast<physkit::TriangleMesh*>(mesh)->Release();
}

// Decides whether the scale can be given to the shape as three factors or must be cooked into the
// vertices. With the non-uniform bit set, a diagonal of 2, 1, 1 with zeros elsewhere needs no
// baking; a diagonal of -1, 1, 1 does, and so does an off-diagonal entry of 0.02, since that is
// skew. Off-diagonal values up to 0.01 are tolerated. Without the bit the matrix is not looked at.
bool MeshCollider::IsScaleBakingRequired(int transformType, const Matrix3x3f& scale)
{
    if ((transformType & kNonUniformScaleTransform) == 0)
        return false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            float value = scale.Get(row, column);
            if (row == column ? value < 0.0f : std::fabs(value) > 0.01f)
                return true;
        }
    return false;
}

// Returns null when there is nothing to build from or cooking fails, and then leaves the current
// kit mesh alone. Otherwise shared tells the caller who owns the result and meshScale what scale
// the geometry still needs. It does not update m_UsesSharedPhysicsMesh; the caller must do that
// afterwards, because GetNonSharedMesh reads the old value here.
void* MeshCollider::ExtractMeshGeometry(Vector3f& meshScale, bool& shared)
{
    Mesh* mesh = m_Mesh;
    Transform* transform = QueryComponent<Transform>();
    if (mesh == nullptr || transform == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    int type = transform->GetTransformType();
    Matrix3x3f scale = transform->GetWorldScale();
    if ((m_CookingOptions & kCookingInflateConvexMesh) != 0)
        m_BakedSkinWidth = m_SkinWidth;
    void* own = GetNonSharedMesh();
    void* result = nullptr;
    // The shared kit mesh fits only default cooking options, a scale that three factors can
    // express and unchanged vertex data. Any other case needs a private cook, which reads the
    // vertices and so needs a readable mesh.
    if (m_CookingOptions != kCookingDefault || IsScaleBakingRequired(type, scale) ||
        mesh->GetCollisionMeshData().m_VertexDataChanged)
    {
        if (!mesh->GetIsReadable())
        {
            ErrorStringObject(kNotReadableMessage, GetInstanceID());
            return nullptr;
        }
        result = CreatePxMeshFromOrreryMesh(mesh, m_Convex, m_CookingOptions, Matrix4x4f(scale), type, m_SkinWidth);
        shared = false;
        // The scale is already in the cooked vertices, so the geometry gets 1, 1, 1; passing the
        // real scale would apply it twice.
        meshScale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    else
    {
        result = m_Convex ? mesh->GetSharedPxConvexMesh() : mesh->GetSharedPxMesh();
        shared = true;
        // Only the diagonal is handed on. For a world scale of 2, 1, 1 the shared mesh is used as
        // it is and the geometry carries the factors 2, 1, 1.
        meshScale = Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
    }
    // The old private mesh is let go only once a replacement exists, so a failed rescale leaves
    // the shape and its ownership as they were.
    if (result != nullptr && own != nullptr)
        ReleaseOwnMesh(own);
    return result;
}

void MeshCollider::UnlinkAll()
{
    m_MeshUserNode.RemoveFromList();
    m_BodyNode.RemoveFromList();
    m_NonConvexWarning.RemoveFromList();
}

// Rebuilds from scratch, so a failure at any step leaves the collider without a shape rather than
// with the previous one. The mesh and options used are recorded before extraction, even if that
// then fails.
void MeshCollider::Create(const Rigidbody* ignoreBody)
{
    Cleanup();
    m_ShapeMesh = m_Mesh.GetInstanceID();
    m_ShapeCookingOptions = m_CookingOptions;
    Vector3f meshScale(1.0f, 1.0f, 1.0f);
    bool shared = false;
    void* kitMesh = ExtractMeshGeometry(meshScale, shared);
    if (kitMesh == nullptr)
        return;
    m_UsesSharedPhysicsMesh = shared;
    m_MeshUserNode.RemoveFromList();
    if (Mesh* mesh = m_Mesh)
        mesh->AddObjectUser(m_MeshUserNode);
    CreateShape(kitMesh, ignoreBody, meshScale);
    // A baked mesh belongs to the collider; the shape holds its own reference.
    if (!shared && m_Shape == nullptr)
    {
        if (m_Convex)
            static_cast<physkit::ConvexMesh*>(kitMesh)->Release();
        else
            static_cast<physkit::TriangleMesh*>(kitMesh)->Release();
    }
    m_MeshDirty = false;
}

// Convex meshes are attached straight away. A concave one is accepted only with no body or a
// kinematic one, and only when it is not a trigger; otherwise it returns with no shape and Create
// frees a baked mesh.
void MeshCollider::CreateShape(void* kitMesh, const Rigidbody* ignoreBody, const Vector3f& meshScale)
{
    m_NonConvexWarning.RemoveFromList();
    if (m_Convex)
    {
        FinalizeCreate(physkit::Geometry::Convex(*static_cast<physkit::ConvexMesh*>(kitMesh), ToKit(meshScale)),
                       ignoreBody);
        return;
    }
    // The link to the body is made before the checks below, so a refused collider is linked to it
    // too. Cleanup undoes the link through UnlinkAll.
    Rigidbody* body = FindNewAttachedRigidbody(ignoreBody);
    if (body != nullptr)
        body->AddNonConvexMesh(m_BodyNode);
    const char* refusal = nullptr;
    if (body != nullptr && !body->GetIsKinematic())
        refusal = kNonKinematicMessage;
    else if (m_IsTrigger)
        refusal = kConcaveTriggerMessage;
    // The message is queued rather than logged at once, so a later Create or Cleanup can still
    // withdraw it by unlinking the record. When both refusals apply, the one about the
    // non-kinematic body is reported.
    if (refusal != nullptr)
    {
        Mesh* mesh = m_Mesh;
        m_NonConvexWarning.message = refusal;
        m_NonConvexWarning.detail = GetMeshAssetPathDescriptive(mesh);
        AppendPart(m_NonConvexWarning.detail, MeshNameText(mesh), " ");
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->QueueDeferredWarning(m_NonConvexWarning);
        return;
    }
    FinalizeCreate(physkit::Geometry::Triangles(*static_cast<physkit::TriangleMesh*>(kitMesh), ToKit(meshScale)),
                   ignoreBody);
}

void MeshCollider::Cleanup()
{
    UnlinkAll();
    // Both the private mesh and its kind are found through m_Shape, so they are read before the
    // base class cleans up. The collider's own reference is dropped after that, and only for a
    // baked mesh.
    void* own = GetNonSharedMesh();
    bool convex = m_Shape != nullptr && m_Shape->GetGeometry().type == physkit::GeometryType::kConvexMesh;
    Super::Cleanup();
    if (own != nullptr)
    {
        if (convex)
            static_cast<physkit::ConvexMesh*>(own)->Release();
        else
            static_cast<physkit::TriangleMesh*>(own)->Release();
    }
    m_MeshDirty = false;
}

void MeshCollider::MainThreadCleanup()
{
    UnlinkAll();
    Super::MainThreadCleanup();
}

void MeshCollider::PoseChanged(bool massChanged)
{
    // With no shape to move, this is a fresh chance to build one, for example after a concave mesh
    // was refused on a body that was not kinematic then.
    if (m_Shape == nullptr)
    {
        if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
            Create(nullptr);
        return;
    }
    PoseChangedUtility(massChanged);
}

void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    Vector3f meshScale(1.0f, 1.0f, 1.0f);
    bool shared = false;
    void* kitMesh = ExtractMeshGeometry(meshScale, shared);
    // On failure the shape keeps its former geometry and scale; only a warning is logged.
    if (kitMesh == nullptr)
    {
        WarningStringObject(kScaleFailedMessage, GetInstanceID());
        return;
    }
    // Set only after ExtractMeshGeometry, which needed the old value to know whether the previous
    // mesh was private. From here on it describes the new mesh, so that a later Cleanup releases
    // the right one.
    m_UsesSharedPhysicsMesh = shared;
    physkit::Geometry geometry = m_Shape->GetGeometry();
    geometry.scale = ToKit(meshScale);
    if (geometry.type == physkit::GeometryType::kConvexMesh)
        geometry.convexMesh = static_cast<physkit::ConvexMesh*>(kitMesh);
    else
        geometry.triangleMesh = static_cast<physkit::TriangleMesh*>(kitMesh);
    m_Shape->SetGeometry(geometry);
    // The collider's reference to a new baked mesh stays with it; the shape took one of its own.
    RigidbodyMassDistributionChanged();
}

// ---------------------------------------------------------------- streams and cooking

MemoryStream::MemoryStream() : m_OwnsBuffer(true), m_Position(0), m_Size(0), m_Length(0), m_Buffer(nullptr) {}

// Given data, the stream borrows the caller's bytes and does not free them, so they must outlive
// it or its first write. Given null, it allocates its own block, rounded up to a multiple of 16 as
// aligned_alloc expects: 20 becomes 32. In both cases m_Size starts at length, so writes append
// after that many bytes.
MemoryStream::MemoryStream(const uint8_t* data, uint32_t length)
    : m_OwnsBuffer(data == nullptr), m_Position(0), m_Size(length), m_Length(length), m_Buffer(nullptr)
{
    if (data != nullptr)
        m_Buffer = const_cast<uint8_t*>(data);
    else if (length != 0)
        m_Buffer = static_cast<uint8_t*>(std::aligned_alloc(16, (size_t(length) + 15u) & ~size_t(15)));
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer)
        std::free(m_Buffer);
}

// Appends and returns the count written, or 0 with the stream unchanged if memory runs out. Growth
// adds 4096 bytes for writes up to that size and twice the count beyond it: an empty stream taking
// 100 bytes gets 4096, and 5000 more raise it to 14096.
uint32_t MemoryStream::write(const void* bytes, uint32_t count)
{
    // Borrowed data starts out full, so the first write always comes through here and moves to an
    // owned copy; the caller's bytes are not written to. The old buffer is freed only if the
    // stream owned it.
    if (uint64_t(m_Size) + count >= m_Length)
    {
        uint32_t growth = count <= 4096 ? 4096u : 2u * count;
        uint32_t length = m_Length + growth;
        uint8_t* buffer = static_cast<uint8_t*>(std::malloc(length));
        if (buffer == nullptr)
            return 0;
        if (m_Size != 0)
            std::memcpy(buffer, m_Buffer, m_Size);
        if (m_OwnsBuffer)
            std::free(m_Buffer);
        m_Buffer = buffer;
        m_Length = length;
        m_OwnsBuffer = true;
    }
    if (count != 0)
        std::memcpy(m_Buffer + m_Size, bytes, count);
    m_Size += count;
    return count;
}

// Keeps its own position, separate from the end where write appends. Returns how many bytes were
// copied, which is less than asked when the buffer ends first and 0 once the position reaches its
// end.
uint32_t MemoryStream::read(void* buffer, uint32_t count)
{
    uint32_t available = m_Length > m_Position ? m_Length - m_Position : 0;
    uint32_t n = std::min(count, available);
    if (n != 0)
        std::memcpy(buffer, m_Buffer + m_Position, n);
    m_Position += n;
    return n;
}

// Clears all three outputs first, so they are empty whenever it returns false. A mesh without
// vertices fails silently, an unreadable one logs an error. With skipWeld the remap table stays
// empty.
bool ExtractDataFromMesh(Mesh& mesh, std::vector<Vector3f>& vertices, std::vector<uint32_t>& indices,
                         std::vector<uint32_t>& remap, bool skipWeld)
{
    vertices.clear();
    indices.clear();
    remap.clear();
    if (mesh.GetVertexCount() == 0)
        return false;
    if (!mesh.GetIsReadable())
    {
        core::string text("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        core::string details;
        AppendPart(details, GetSceneHierarchyPathDescriptive(&mesh), ", ");
        core::string meshText = GetMeshAssetPathDescriptive(&mesh);
        AppendPart(meshText, MeshNameText(&mesh), " ");
        AppendPart(details, meshText, ", ");
        AppendPart(text, details, " ");
        ErrorStringObject(text.c_str(), mesh.GetInstanceID());
        return false;
    }
    vertices.resize(mesh.GetVertexCount());
    mesh.ExtractVertexArray(vertices.data());
    mesh.GetTriangles(indices);
    if (skipWeld)
        return true;
    // The weld works in place on the engine's own array type, so the data is copied in and back
    // out. Positions and indices must be taken back together, as welding can renumber the
    // vertices.
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_initialized(vertices.size());
    std::copy(vertices.begin(), vertices.end(), positions.begin());
    dynamic_array<uint32_t> welded(kMemTempAlloc);
    welded.resize_initialized(indices.size());
    std::copy(indices.begin(), indices.end(), welded.begin());
    dynamic_array<uint32_t> table(kMemTempAlloc);
    WeldVertexArray(positions, welded, table);
    vertices.assign(positions.begin(), positions.end());
    indices.assign(welded.begin(), welded.end());
    remap.assign(table.begin(), table.end());
    return true;
}

// Cooks into a stream and always asks for welding. The stream is written only after a successful
// cook, so it stays untouched on failure.
bool CreatePxStreamFromOrreryMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, int transformType,
                                  const physkit::CookingParams& params, MemoryStream& stream)
{
    std::vector<Vector3f> vertices;
    std::vector<uint32_t> indices;
    if (!PrepareVertices(mesh, matrix, transformType, false, vertices, indices))
        return false;
    std::vector<uint8_t> bytes;
    bool cooked = convex ? CookHull(params, mesh, vertices, inflate, bytes)
                         : CookTriangles(params, vertices, indices, transformType, bytes);
    if (cooked)
        stream.write(bytes.data(), uint32_t(bytes.size()));
    return cooked;
}

// Returns a new kit mesh that the caller must release, a ConvexMesh or a TriangleMesh according to
// convex, or null on failure. Hulls go through a MemoryStream, which only has to live until the
// kit has created the mesh from it.
void* CreatePxMeshFromOrreryMesh(Mesh* mesh, bool convex, int options, const Matrix4x4f& matrix, int transformType,
                                 float skinWidth)
{
    physkit::Physics* physics = GetDynamicsSDK();
    if (mesh == nullptr || physics == nullptr)
        return nullptr;
    physkit::CookingParams params = ParamsForCook(options, skinWidth);
    if (convex)
    {
        MemoryStream stream;
        if (!CreatePxStreamFromOrreryMesh(*mesh, true, (options & kCookingInflateConvexMesh) != 0, matrix,
                                          transformType, params, stream))
            return nullptr;
        return physics->CreateConvexMesh(stream.GetData(), stream.GetWrittenSize());
    }
    // Triangle meshes go straight into the kit, welded unless the options say not to.
    std::vector<Vector3f> vertices;
    std::vector<uint32_t> indices;
    if (!PrepareVertices(*mesh, matrix, transformType, (options & kCookingWeldColocatedVertices) != 0, vertices,
                         indices))
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!CookTriangles(params, vertices, indices, transformType, bytes))
        return nullptr;
    return physics->CreateTriangleMesh(bytes.data(), bytes.size());
}

// Bakes without any collider: the matrix is the identity and no scale type is set, so the result
// is in the mesh's own space. Of the options only inflation is used here, and the skin width is
// the shared cooking object's. On failure out is left empty.
bool BakePxMeshStreamFromOrreryMesh(Mesh* mesh, bool convex, int options, bool platformFlag, std::vector<uint8_t>& out)
{
    out.clear();
    if (mesh == nullptr || GetDynamicsCooking() == nullptr)
        return false;
    physkit::CookingParams params = GetDynamicsCooking()->GetParams();
    params.targetPlatform = platformFlag ? 2u : 0u;
    MemoryStream stream;
    if (!CreatePxStreamFromOrreryMesh(*mesh, convex, (options & kCookingInflateConvexMesh) != 0, Matrix4x4f::identity,
                                      kNoScaleTransform, params, stream))
        return false;
    out.assign(stream.GetData(), stream.GetData() + stream.GetWrittenSize());
    return true;
}

core::string GetMeshAssetPathDescriptive(const Mesh* mesh)
{
    // Assets carry no paths in the player, so the quoted path is always empty.
    return mesh != nullptr ? core::string("Mesh asset path \"\"") : core::string();
}

// Holds a cooking object of its own with fixed parameters, apart from the one GetDynamicsCooking
// returns. With a null foundation m_Cooking stays null, which the destructor allows for.
Orrery::FastCooker::FastCooker(physkit::Foundation* foundation) : m_Cooking(nullptr)
{
    if (foundation == nullptr)
    {
        WarningString("Could not initialize FastCooker because PxFoundation is null.");
        return;
    }
    physkit::CookingParams params;
    params.scale = physkit::ToleranceScale();
    params.targetPlatform = 3;
    params.skinWidth = 0.025f;
    params.areaTestEpsilon = 0.06f;
    params.suppressTriangleMeshRemapTable = false;
    params.buildTriangleAdjacencies = false;
    params.meshPreprocessFlags = 0;
    params.meshCookingHint = 1;
    params.meshSizePerformanceTradeoff = 0.55f;
    m_Cooking = physkit::CreateCooking(*foundation, params);
}

Orrery::FastCooker::~FastCooker()
{
    if (m_Cooking != nullptr)
        m_Cooking->Release();
}

IMPLEMENT_REGISTER_CLASS(MeshCollider)
IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)
