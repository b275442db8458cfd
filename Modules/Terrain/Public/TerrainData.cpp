/*
 * Joins the height map with the splat, tree and detail databases in one asset, and tells the game
 * objects using it about changes. AddUser and RemoveUser maintain a sorted list of instance IDs,
 * which NotifyUsers walks to pass on change flags. Loading, consistency checks and teardown are
 * handed on to the parts, with users told of destruction before the parts are cleaned up.
 */
#include "Modules/Terrain/Public/TerrainData.h"

#include "Modules/Terrain/Public/Terrain.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>

TerrainData::TerrainData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(this), m_TreeDatabase(this), m_DetailDatabase(this, &m_TreeDatabase),
      m_Heightmap(this), m_Users(kMemTerrain), m_BoundsScale(1.0f, 1.0f, 1.0f)
{
}

TerrainData::~TerrainData() {}

template <class TransferFunction> void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase");
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kTransferReferenceOrStringArray);
    transfer.Transfer(m_Heightmap, "m_Heightmap", kTransferReferenceOrStringArray);
}

void TerrainData::InitializeClass()
{
    // CleanupClass must unregister this same callback, or it would stay registered after the class
    // is gone.
    GlobalCallbacks::Get().shutdownBeforeCleanupAllObjects.Register(BeforeShutdown);
}

void TerrainData::CleanupClass()
{
    GlobalCallbacks::Get().shutdownBeforeCleanupAllObjects.Unregister(BeforeShutdown);
}

// The assets go before the objects that use them, so no user sees a half-destroyed asset.
void TerrainData::BeforeShutdown()
{
    // Collected into a list first, so destroying an asset does not disturb the search for the
    // others.
    dynamic_array<Object*> all(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<TerrainData>(), all);
    for (Object* data : all)
        DestroySingleObject(data);
}

void TerrainData::AddUser(GameObject& user)
{
    const int id = user.GetInstanceID();
    // The binary search needs m_Users in ascending order, so new IDs go in at the position found:
    // adding 5 to 3, 7 gives 3, 5, 7. An ID already present is not added twice, so one RemoveUser
    // undoes repeated calls.
    auto at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at != m_Users.end() && *at == id)
        return;
    m_Users.insert(at, 1, id);
}

void TerrainData::RemoveUser(GameObject& user)
{
    const int id = user.GetInstanceID();
    auto at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at != m_Users.end() && *at == id)
        m_Users.erase(at);
}

void TerrainData::NotifyUsers(int flags)
{
    // A receiver may change the set (a terrain moving to other data): walk a copy.
    dynamic_array<int> users(m_Users);
    for (int id : users)
    {
        // IDs are resolved one at a time, so a user destroyed by an earlier receiver comes back
        // null and is skipped.
        GameObject* user = PPtr<GameObject>(id);
        if (user == nullptr)
            continue;
        // The Terrain component is called directly, before the message goes out; TerrainCollider
        // gets the same flags through its registered kTerrainChanged callback.
        if (Terrain* terrain = user->QueryComponent<Terrain>())
            terrain->OnTerrainChanged(flags);
        MessageData data(flags, TypeOf<int>());
        user->SendMessageAny(kTerrainChanged, data);
    }
}

void TerrainData::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    m_SplatDatabase.AwakeFromLoadThreaded();
    m_DetailDatabase.AwakeFromLoadThreaded();
}

void TerrainData::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_SplatDatabase.AwakeFromLoad();
    m_DetailDatabase.AwakeFromLoad();
    m_TreeDatabase.RefreshPrototypes();
    NotifyUsers(kFlushAll);
    m_Heightmap.AwakeFromLoad();
}

void TerrainData::CheckConsistency()
{
    Super::CheckConsistency();
    m_Heightmap.CheckConsistency();
    m_SplatDatabase.CheckConsistency();
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.ValidateDetails();
}

void TerrainData::MainThreadCleanup()
{
    // Has to come first: receivers let go of what they built from this data while its databases
    // are still intact.
    NotifyUsers(kDataDestroyed);
    m_SplatDatabase.MainThreadCleanup();
    m_DetailDatabase.MainThreadCleanup();
    m_TreeDatabase.MainThreadCleanup();
    Super::MainThreadCleanup();
}

int TerrainDataScriptingInterface::GetBoundaryValue(int kind)
{
    static const int kBounds[] = {34816, 8, 1000, 10000, 16, 2048, 16, 2048};
    // The range check must match the table's length; any kind outside it, negatives included,
    // yields 0.
    return kind >= 0 && kind < 8 ? kBounds[kind] : 0;
}

IMPLEMENT_REGISTER_CLASS(TerrainData)
IMPLEMENT_OBJECT_SERIALIZE(TerrainData)
