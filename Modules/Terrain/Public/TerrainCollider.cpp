/*
 * Builds the physics shapes of a terrain and keeps them in step with its data and position. Create
 * cleans up, fetches the height field through the terrain manager, makes the shape and links the
 * collider to the height map; while the world plays, CreateTrees then copies prefab colliders onto
 * static actors held in m_TreeActors. Tree shapes take their flags, offsets and filter data from
 * m_Shape, so the height-field shape has to exist first. Cleanup undoes all of this, and a
 * kDataDestroyed notice from the data triggers it.
 */
#include "Modules/Terrain/Public/TerrainCollider.h"

#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace terrain_collider_detail
{
const char* const kTriggerMessage = "TerrainColliders can no longer act as triggers since Orrery 5.0";
const char* const kActorFailed = "Could not create tree colliders. Maybe there are more trees than PhysX can handle?";
const char* const kShapeFailed = "Could not create Tree Colliders. Maybe there are more Trees than PhysX can handle?";
// The limit is spelled out in this text as well as in kMaxShapes, so the two have to change
// together.
const char* const kTooManyShapes =
    "Could not create Tree Colliders. You cannot have more than 262143 Colliders enabled in total, including Tree "
    "Colliders. Try to disable some Colliders or merge adjacent Colliders together.";
const uint32_t kMaxShapes = 262143;

// One collider of a tree prototype's prefab; made per CreateTrees call.
struct TreePrototypeCollider
{
    const Orrery::Type* type; // SphereCollider, BoxCollider or CapsuleCollider
    // Borrowed from the prefab: TreeGeometry reads its dimensions again for each tree, so the
    // prefab must stay alive while the list is in use.
    Collider* collider;
    Matrix4x4f relativeMatrix; // to the prefab's transform
    int layer;
};

// The enabled colliders of active objects under the prefab; kinds other than spheres, boxes
// and capsules warn and are skipped.
std::vector<TreePrototypeCollider> FindPrototypeColliders(GameObject& prefab)
{
    std::vector<TreePrototypeCollider> found;
    Transform* root = prefab.QueryComponent<Transform>();
    if (root == nullptr)
        return found;
    dynamic_array<Orrery::Component*> colliders(kMemTempAlloc);
    GetComponentsInChildrenImpl(prefab, TypeOf<Collider>(), colliders);
    for (Orrery::Component* component : colliders)
    {
        Collider* collider = static_cast<Collider*>(component);
        GameObject* go = collider->GetGameObjectPtr();
        if (go == nullptr || !go->IsActiveIgnoreImplicitPrefab() || !collider->GetEnabled())
            continue;
        // The type must be exactly one of the three; a derived class would be reported and skipped
        // too. TreeGeometry relies on this filter, since it casts whatever is neither sphere nor
        // capsule to BoxCollider.
        const Orrery::Type* type = collider->GetType();
        if (type != TypeOf<BoxCollider>() && type != TypeOf<SphereCollider>() && type != TypeOf<CapsuleCollider>())
        {
            WarningStringObject(
                Format("TerrainCollider: %s is not supported on terrain at the moment.", collider->GetClassName())
                    .c_str(),
                prefab.GetInstanceID());
            continue;
        }
        TreePrototypeCollider entry{type, collider, Matrix4x4f::identity, int(go->GetLayer())};
        // A collider whose pose relative to the root cannot be obtained is left out without a
        // warning.
        if (collider->GetRelativePositionAndRotation(*root, entry.relativeMatrix))
            found.push_back(entry);
    }
    return found;
}

physkit::FilterData WithLayer(physkit::FilterData data, int layer)
{
    // The layer replaces the low eight bits and the rest of the filter data passes through: word0
    // 0x1205 with layer 9 becomes 0x1209.
    data.word0 = (data.word0 & ~0xFFu) | (uint32_t(layer) & 0xFFu);
    return data;
}

// The tree's copy of a prefab collider, scaled by the tree's scale vector.
physkit::Geometry TreeGeometry(const TreePrototypeCollider& entry, const Vector3f& scale)
{
    if (entry.type == TypeOf<SphereCollider>())
        return physkit::Geometry::Sphere(static_cast<SphereCollider*>(entry.collider)->GetScaledRadius(scale));
    if (entry.type == TypeOf<CapsuleCollider>())
    {
        float radius = 0.0f, length = 0.0f;
        static_cast<CapsuleCollider*>(entry.collider)->GetGlobalExtents(scale, radius, length);
        // The kit's capsule takes half the length, so a scaled length of 3 is passed as 1.5.
        return physkit::Geometry::Capsule(radius, length * 0.5f);
    }
    return physkit::Geometry::Box(
        physics_conversion::ToKit(static_cast<BoxCollider*>(entry.collider)->GetGlobalExtents(scale)));
}

// Receives the int that TerrainData::NotifyUsers sends to each user object. Only the destruction
// notice matters here; other changes leave the shapes as they are.
void OnTerrainChanged(Object* receiver, int, MessageData& data)
{
    if (data.GetData<int>() == TerrainData::kDataDestroyed)
        static_cast<TerrainCollider*>(receiver)->Cleanup();
}
} // namespace terrain_collider_detail

using namespace terrain_collider_detail;
using namespace physics_conversion;

TerrainCollider::TerrainCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

TerrainCollider::~TerrainCollider()
{
    // The height map holds a link to this collider, which must not outlive it. If Cleanup or
    // MainThreadCleanup has already run, the pointer is null and nothing happens.
    UnlinkFromHeightmap();
}

void TerrainCollider::InitializeClass()
{
    // Lets data saved under the name m_CreateTreeColliders load into m_EnableTreeColliders.
    RegisterAllowNameConversion("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    // The payload type given here has to match the one NotifyUsers puts in its MessageData.
    MessageHandler::Get().RegisterMessageCallback(TypeOf<TerrainCollider>(), kTerrainChanged, &OnTerrainChanged,
                                                  TypeOf<int>());
}

template <class TransferFunction> void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // A remap pass deals with object references alone, so the tree flag is not visited.
        transfer.Transfer(m_TerrainData, "m_TerrainData");
        return;
    }
    else
    {
        transfer.Align();
        transfer.Transfer(m_TerrainData, "m_TerrainData");
        transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
    }
}

void TerrainCollider::SetIsTrigger(bool trigger)
{
    if (trigger)
        WarningStringObject(kTriggerMessage, GetInstanceID());
}

int TerrainCollider::TreeColliderGridSize(int treeCount)
{
    // Single precision on purpose: 1 + 0.99999994 rounds to 2, so 64 trees give 2 x 2 cells.
    const float side = std::sqrt(float(treeCount) * 0.015625f);
    // The cast truncates, so the sum rounds fractional sides up: 1 tree gives 0.125 and 1 cell a
    // side, 100 trees give 1.25 and 2. No trees give 0, which CreateTrees turns into an empty
    // actor list.
    return int(side + 0.99999994f);
}

// Works from the height map recorded at link time, not from m_TerrainData, because SetTerrainData
// can switch the data while the old link still stands.
void TerrainCollider::UnlinkFromHeightmap()
{
    if (m_LinkedHeightmap != nullptr)
        m_LinkedHeightmap->UnlinkCollider(*this);
    m_LinkedHeightmap = nullptr;
}

void TerrainCollider::Create(const Rigidbody* ignoreBody)
{
    // Tears down the previous shape, tree actors and link first, so Create can be called again to
    // rebuild. The early returns below therefore leave the collider cleaned up, not in its former
    // state.
    Cleanup();
    TerrainData* data = m_TerrainData;
    GameObject* go = GetGameObjectPtr();
    if (data == nullptr || go == nullptr || !go->IsActive() || !GetEnabled())
        return;
    ITerrainManager* terrains = GetITerrainManager();
    if (terrains == nullptr)
        return;
    Heightmap& map = data->GetHeightmap();
    physkit::HeightField* field = static_cast<physkit::HeightField*>(terrains->Heightmap_GetPxHeightField(map));
    if (field == nullptr)
        return;
    const Vector3f& scale = map.GetScale();
    // The smallest height and horizontal scales the physics engine accepts.
    const float heightScale = std::max(scale.y / Heightmap::kNormalizeHeightScale, 1.5259022e-9f);
    const float rowScale = std::max(scale.x, 1e-8f);
    const float columnScale = std::max(scale.z, 1e-8f);
    FinalizeCreate(physkit::Geometry::Heights(*field, heightScale, rowScale, columnScale), ignoreBody);
    // Linking waits until a shape really exists, so the height map never lists a collider that
    // failed to build.
    if (m_Shape != nullptr)
    {
        map.LinkCollider(*this);
        m_LinkedHeightmap = &map;
    }
    if (m_EnableTreeColliders && IsWorldPlaying())
        CreateTrees();
}

// Expects m_TreeActors to hold no live actors, since the assign below overwrites the pointers
// without releasing them; Create meets this by calling Cleanup first.
void TerrainCollider::CreateTrees()
{
    TerrainData* data = m_TerrainData;
    ITerrainManager* terrains = GetITerrainManager();
    physkit::Physics* physics = GetDynamicsSDK();
    physkit::Scene* scene = GetDynamicsScene();
    Transform* transform = QueryComponent<Transform>();
    if (data == nullptr || terrains == nullptr || physics == nullptr || scene == nullptr || transform == nullptr ||
        m_Shape == nullptr)
        return;
    TreeDatabase& trees = data->GetTreeDatabase();
    std::vector<std::vector<TreePrototypeCollider>> prototypes;
    bool any = false;
    for (const TreePrototype& prototype : trees.GetTreePrototypes())
    {
        GameObject* prefab = prototype.prefab;
        // A missing prefab still adds an empty list, which keeps positions here equal to the
        // prototype indices stored in the tree instances.
        prototypes.push_back(prefab != nullptr ? FindPrototypeColliders(*prefab)
                                               : std::vector<TreePrototypeCollider>());
        any = any || !prototypes.back().empty();
    }
    if (!any)
        return;
    const std::vector<TreeInstance>& instances = trees.GetInstances();
    const int grid = TreeColliderGridSize(int(instances.size()));
    m_TreeActors.assign(size_t(grid) * size_t(grid), nullptr);
    if (m_TreeActors.empty())
        return;
    // Every cell's actor sits at the terrain's own position, not at its cell. Tree offsets go into
    // the shapes' local poses, so FetchPoseFromTransform can move all actors with one pose.
    const physkit::Pose cellPose = ToKitPose(transform->GetPosition(), Quaternionf::identity());
    physkit::Material* material = m_Shape->GetMaterial();
    // Without a material on the terrain shape, the first one the physics object lists is used.
    if (material == nullptr)
        physics->GetMaterials(&material, 1, 0);
    if (material == nullptr)
        return;
    const Vector3f size = terrains->Heightmap_GetSize(data->GetHeightmap());
    for (const TreeInstance& instance : instances)
    {
        if (instance.index < 0 || size_t(instance.index) >= prototypes.size())
            continue;
        // Positions are fractions of the terrain size. With grid 2, x 0.75 and z 0.5 give 1 + 1 *
        // 2 = cell 3; x 1 and z 1 give 6, which is clamped to 3. The cell decides only which actor
        // holds the shapes, not where they stand.
        const long long cell =
            (long long)(float(grid) * instance.position.x) + (long long)(float(grid) * instance.position.z) * grid;
        physkit::Actor*& actor =
            m_TreeActors[size_t(std::clamp<long long>(cell, 0, (long long)m_TreeActors.size() - 1))];
        // Actors are made when the first tree falls into their cell, so empty cells stay null and
        // loops over m_TreeActors must check for that.
        if (actor == nullptr)
        {
            actor = physics->CreateRigidStatic(cellPose);
            if (actor == nullptr)
            {
                ErrorStringObject(kActorFailed, GetInstanceID());
                CleanupTreeColliders();
                return;
            }
            scene->AddActor(*actor);
        }
        const Vector3f base = ScaleComponentwise(instance.position, size);
        const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
        for (const TreePrototypeCollider& entry : prototypes[size_t(instance.index)])
        {
            // Checked before each shape, because a single tree can add several. Reaching the limit
            // removes all tree colliders instead of keeping some of them; the height field stays.
            if (physics->GetNbShapes() == kMaxShapes)
            {
                ErrorStringObject(kTooManyShapes, GetInstanceID());
                CleanupTreeColliders();
                return;
            }
            Quaternionf rotation;
            MatrixToQuaternion(entry.relativeMatrix, rotation);
            // The collider's offset inside the prefab grows with the tree: 2 units up at a
            // heightScale of 1.5 becomes 3 above the tree's base.
            const physkit::Pose local =
                ToKitPose(base + ScaleComponentwise(entry.relativeMatrix.GetPosition(), scale), Normalize(rotation));
            physkit::Shape* shape = physics->CreateShape(TreeGeometry(entry, scale), *material,
                                                         physkit::kShapeSimulation | physkit::kShapeSceneQuery |
                                                             physkit::kShapeVisualization);
            if (shape == nullptr)
            {
                ErrorStringObject(kShapeFailed, GetInstanceID());
                CleanupTreeColliders();
                return;
            }
            actor->AttachShape(*shape);
            shape->SetLocalPose(local);
            shape->SetFlags(m_Shape->GetFlags());
            shape->SetContactOffset(m_Shape->GetContactOffset());
            shape->SetRestOffset(m_Shape->GetRestOffset());
            // Tree shapes carry the terrain shape's userData, so a lookup through it leads to the
            // same place for both. Only the layer, set below, comes from the prefab collider.
            shape->userData = m_Shape->userData;
            shape->SetSimulationFilterData(WithLayer(m_Shape->GetSimulationFilterData(), entry.layer));
            shape->SetQueryFilterData(WithLayer(m_Shape->GetQueryFilterData(), entry.layer));
        }
    }
}

void TerrainCollider::CleanupTreeColliders()
{
    for (physkit::Actor* actor : m_TreeActors)
        if (actor != nullptr)
            actor->Release();
    // Swapping with an empty vector also frees the storage, and leaves no released pointers for a
    // later pose update or cleanup to touch.
    std::vector<physkit::Actor*>().swap(m_TreeActors);
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
    CleanupTreeColliders();
    UnlinkFromHeightmap();
}

void TerrainCollider::MainThreadCleanup()
{
    UnlinkFromHeightmap();
    Collider::MainThreadCleanup();
}

void TerrainCollider::FetchPoseFromTransform()
{
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return;
    Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    // Rotation is dropped here just as in CreateTrees, so turning the game object does not turn
    // the terrain or its trees.
    const physkit::Pose pose = ToKitPose(transform->GetPosition(), Quaternionf::identity());
    m_Shape->GetActor()->SetGlobalPose(pose);
    for (physkit::Actor* actor : m_TreeActors)
        if (actor != nullptr)
            actor->SetGlobalPose(pose);
}

void TerrainCollider::PoseChanged(bool)
{
    if (m_Shape != nullptr)
        FetchPoseFromTransform();
}

void TerrainCollider::ForceRebuildCollisions()
{
    if (m_Shape == nullptr)
        return;
    // Sets the shape's own geometry on it again, keeping the same field and scales. Tree actors
    // and the height map link are not touched.
    const physkit::Geometry geometry = m_Shape->GetGeometry();
    if (geometry.type == physkit::GeometryType::kHeightField)
        m_Shape->SetGeometry(geometry);
}

IMPLEMENT_REGISTER_CLASS(TerrainCollider)
IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)
