// Network instantiation: a received "__RPCNetworkInstantiate" clones a prefab,
// gives the copy's views their ids depth first and awakes the copy.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Transform/Transform.h"

namespace network_instantiate_detail
{
const unsigned kViewIDBits = 16; // the shortest wire form of a view id

// Depth first: the game object's views, then each child's, recursively.
void GetSetNetworkViewIDs(NetworkManager& manager, Transform& root, NetworkViewID*& ids, int& count, bool assign)
{
    // With assign false the walk only adds the views up in count and leaves ids alone. With assign
    // true it hands out ids: both ids and count are references, so every level of the recursion
    // goes on where the last one stopped.
    GameObject* gameObject = root.GetGameObjectPtr();
    // The loop runs over a copy of the manager's list, so views added or removed during the walk
    // cannot invalidate the iteration.
    if (gameObject != nullptr)
        for (NetworkView* view : std::vector<NetworkView*>(manager.GetAllViews()))
        {
            if (view->gameObject != gameObject)
                continue;
            if (!assign)
            {
                ++count;
                continue;
            }
            // There are more views than ids. With two ids for three views, count goes 2, 1, 0 and
            // then -1; the mark stops every outer level too, and the third view keeps the id it
            // had.
            if (count < 1)
            {
                count = -1;
                return;
            }
            view->SetViewID(*ids);
            ++ids;
            --count;
        }
    for (int i = 0; i < root.GetChildrenCount(); ++i)
    {
        if (assign && count == -1)
            return;
        GetSetNetworkViewIDs(manager, root.GetChild(i), ids, count, assign);
    }
}

// Finds the transform for either kind of instantiated object: a game object is asked directly, a
// component through its owner. A null object, another type or a component without an owner gives
// null.
Transform* TransformOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object)->QueryComponent<Transform>();
    if (object->Is<Orrery::Component>())
        if (GameObject* owner = static_cast<Orrery::Component*>(object)->GetGameObjectPtr())
            return owner->QueryComponent<Transform>();
    return nullptr;
}
} // namespace network_instantiate_detail

using namespace network_instantiate_detail;

// Reads the parameters in their fixed wire order, makes every check on the message before cloning,
// and returns null on failure. m_LastInstantiateRefused is set only for unreadable or foreign ids;
// a missing prefab or a bad component index leaves it false.
Object* NetworkManager::NetworkInstantiateImpl(RakNet::BitStream& parameters, RakNet::SystemAddress sender,
                                               RakNet::RakNetTime timestamp)
{
    m_LastInstantiateRefused = false;
    BitstreamPacker packer(parameters, nullptr, nullptr, 0, true);
    unsigned int group = 0;
    OrreryGUID guid;
    unsigned char componentIndex = 0;
    Vector3f position;
    Quaternionf rotation;
    unsigned int count = 0;
    packer.Serialize(group);
    for (uint32_t& word : guid.data)
        packer.Serialize(word);
    packer.Serialize(componentIndex);
    packer.Serialize(position);
    packer.Serialize(rotation);
    packer.Serialize(count);
    // The count comes from the sender: it may ask for no more ids than the
    // message can still hold.
    if (!packer.m_ReadOK || uint64_t(count) * kViewIDBits > parameters.GetNumberOfUnreadBits())
    {
        NetworkError(nullptr, "Network.Instantiate from %s refused: it announces %u view ids but carries fewer",
                     sender.ToString().c_str(), count);
        m_LastInstantiateRefused = true;
        return nullptr;
    }
    // The count is bounded by now, so the allocation stays in proportion to the message: 64 unread
    // bits allow at most 4 ids. Longer wire forms can still run out of data, which the next check
    // catches.
    std::vector<NetworkViewID> ids(count);
    for (NetworkViewID& id : ids)
        packer.Serialize(id);
    if (!packer.m_ReadOK)
    {
        NetworkError(nullptr, "Network.Instantiate from %s refused: its view ids could not be read",
                     sender.ToString().c_str());
        m_LastInstantiateRefused = true;
        return nullptr;
    }
    if (peerType == kServer)
    {
        // A player instantiates only with ids of its own batches.
        const int senderIndex = GetIndexFromSystemAddress(sender);
        for (const NetworkViewID& id : ids)
            if (id.kind != 0 || viewIDAllocator.FindOwner(id) != senderIndex)
            {
                NetworkError(nullptr, "Network.Instantiate from %s refused: view ID '%s' is not one of its own",
                             sender.ToString().c_str(), id.ToString().c_str());
                m_LastInstantiateRefused = true;
                return nullptr;
            }
    }

    auto found = m_AssetToPrefab.find(guid);
    if (found == m_AssetToPrefab.end())
    {
        NetworkError(nullptr,
                     "Network.Instantiate on the receiving client failed because the asset couldn't be found in the "
                     "project");
        return nullptr;
    }
    GameObject* prefab = found->second;
    if (prefab == nullptr)
    {
        NetworkError(nullptr, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    // 255 stands for the whole game object; smaller values pick one component, so a prefab with
    // three components accepts 0 to 2.
    if (componentIndex != 255)
    {
        if (componentIndex >= prefab->GetComponentCount())
        {
            NetworkError(nullptr, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = &prefab->GetComponentAtIndex(componentIndex);
    }
    TempRemapTable remap;
    // The copy is not awake yet. The hook and the id assignment come before
    // AwakeAndActivateClonedObjects, so that code run by the awakening already finds the final
    // view ids.
    Object* copy = InstantiateObject(*source, nullptr, position, rotation, remap);
    if (copy == nullptr)
        return nullptr;
    if (m_InstantiateHook)
        m_InstantiateHook(*copy);
    if (Transform* transform = TransformOf(copy))
    {
        NetworkViewID* next = ids.data();
        int remaining = int(count);
        GetSetNetworkViewIDs(*this, *transform, next, remaining, true);
        // A positive rest means ids were left over, -1 that there were too few. Either way the
        // mismatch is only reported and the copy is kept.
        if (remaining != 0)
            NetworkError(nullptr, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    }
    AwakeAndActivateClonedObjects(&copy, remap);
    if (Transform* transform = TransformOf(copy))
        RecursiveOnNetworkInstantiate(*transform, timestamp, sender);
    return copy;
}
