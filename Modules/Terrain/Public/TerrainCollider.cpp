#include "Modules/Terrain/Public/TerrainCollider.h"

#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace terrain_collider_detail
{
const char* const kTriggerMessage = "TerrainColliders can no longer act as triggers since Orrery 5.0";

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
    UnlinkFromHeightmap();
}

void TerrainCollider::InitializeClass()
{
    RegisterAllowNameConversion("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    MessageHandler::Get().RegisterMessageCallback(TypeOf<TerrainCollider>(), kTerrainChanged, &OnTerrainChanged,
                                                  TypeOf<int>());
}

template <class TransferFunction> void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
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
    return int(side + 0.99999994f);
}

void TerrainCollider::UnlinkFromHeightmap()
{
    if (m_LinkedHeightmap != nullptr)
        m_LinkedHeightmap->UnlinkCollider(*this);
    m_LinkedHeightmap = nullptr;
}

void TerrainCollider::Create(const Rigidbody* ignoreBody)
{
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
    if (m_Shape != nullptr)
    {
        map.LinkCollider(*this);
        m_LinkedHeightmap = &map;
    }
    // Tree colliders come with the tree database, which this module does not hold yet.
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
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
    m_Shape->GetActor()->SetGlobalPose(ToKitPose(transform->GetPosition(), Quaternionf::identity()));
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
    const physkit::Geometry geometry = m_Shape->GetGeometry();
    if (geometry.type == physkit::GeometryType::kHeightField)
        m_Shape->SetGeometry(geometry);
}

IMPLEMENT_REGISTER_CLASS(TerrainCollider)
IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)
