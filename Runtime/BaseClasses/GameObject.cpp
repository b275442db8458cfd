/*
 * Keeps a game object's component list, works out whether the object is active in its hierarchy
 * and passes messages to its components. Each list entry pairs a component with its type index,
 * which drives both type queries and message dispatch. The effective active state is cached; a
 * change of the own flag or the parent runs a walk over the transform children that refreshes the
 * caches, deactivates components on the spot and queues awakenings until the walk is over. Active
 * objects are also linked into one of two lists of the shared GameObjectManager, chosen by whether
 * they have a tag.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformDispatchInterface.h"
#include "Runtime/Transform/TransformSceneRoots.h"

GameObject::SetGONameCallback* GameObject::s_SetGONameCallback = nullptr;
GameObject::GameObjectDestroyedCallback* GameObject::s_GameObjectDestroyedCallback = nullptr;
GameObjectManager* GameObjectManager::s_Instance = nullptr;

namespace gameobject_detail
{
// Old files (version 4 and below) store an old class id beside each component.
struct OldComponentPair
{
    DECLARE_SERIALIZE(pair)
public:
    // Read to keep the stream in step with the old layout; GameObject::Transfer then uses just the
    // second field.
    int32_t first = 0;
    ImmediatePtr<Orrery::Component> second;
};

// Parenthood lives in the transforms, so the way up goes through them. Null means no transform, a
// root, or a parent transform that has no game object.
static GameObject* ParentGameObject(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryTransform();
    if (transform == nullptr)
        return nullptr;
    Transform* parent = transform->GetParent();
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

// The states in which a second walk over the same object is refused. The destruction mark is left
// out on purpose, since destruction runs a walk of its own.
static const uint32_t kActivationInProgressMask = GameObject::kActivatingChildren | GameObject::kActivatingComponents |
                                                  GameObject::kDeactivatingChildren |
                                                  GameObject::kDeactivatingComponents;
} // namespace gameobject_detail

template <class TransferFunction> void gameobject_detail::OldComponentPair::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

GameObject::ComponentPair GameObject::ComponentPair::FromComponent(Orrery::Component* component)
{
    ComponentPair pair;
    pair.SetComponentPtr(component);
    return pair;
}

// Pointer and type index must change together: queries and message dispatch trust the index
// without asking the component, so a stale one would pick the handler of another class. A null
// component gets index 0, which is why the lookups test the pointer as well.
void GameObject::ComponentPair::SetComponentPtr(Orrery::Component* newComponent)
{
    component = newComponent;
    typeIndex = newComponent != nullptr ? newComponent->GetCachedTypeIndex() : 0;
}

// The type index is a runtime value and stays out of the stream; GameObject::Transfer sets it
// again after reading.
template <class TransferFunction> void GameObject::ComponentPair::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(component, "component");
}

// The active cache starts as unknown, so the first IsActive call computes the state, and the
// object joins no manager list until it is awakened or activated.
GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(label), m_SceneCullingMask(0x8000000000000000ull), m_Layer(0), m_Tag(0),
      m_IsActive(false), m_IsActiveCached(kActiveCacheUnknown), m_ActivationState(kNotActivating),
      m_SupportedMessages(0), m_ActiveGONode(this)
{
}

GameObject::~GameObject() = default;

// The manager's lists take in active objects from the first awakening on; without the manager, the
// code that links nodes simply skips that step.
void GameObject::InitializeClass()
{
    if (GameObjectManager::s_Instance == nullptr)
        GameObjectManager::s_Instance = ORRERY_NEW(GameObjectManager, kMemBaseObject)();
}

void GameObject::CleanupClass()
{
    if (GameObjectManager::s_Instance != nullptr)
        ORRERY_DELETE(GameObjectManager::s_Instance, kMemBaseObject);
    GameObjectManager::s_Instance = nullptr;
}

void GameObject::MainThreadCleanup()
{
    // Components that outlive their game object must not keep a link to it.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Orrery::Component* component = m_Component[i].component;
        // A component whose link already points elsewhere keeps it.
        if (component != nullptr && component->GetGameObjectPtr() == this)
            component->SetGameObjectInternal(nullptr);
    }
    m_Component.clear();
    // The list node is a member of this object, so it has to leave the manager's list before the
    // object's memory goes.
    m_ActiveGONode.RemoveFromList();
    Super::MainThreadCleanup();
}

// Component list ------------------------------------------------------------

Orrery::Component* GameObject::GetComponentPtrAtIndex(int index) const
{
    if (index < 0 || size_t(index) >= m_Component.size())
        return nullptr;
    return m_Component[index].component;
}

// The -1 for a component that is not in the list is refused by both index-taking methods:
// GetComponentPtrAtIndex returns null for it and RemoveComponentAtIndex reports an error.
int GameObject::GetComponentIndex(const Orrery::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return int(i);
    return -1;
}

// Returns the first match in list order, and a derived class counts: a query for Renderer can
// return a MeshRenderer. With several matches, the order in which they were added decides.
Orrery::Component* GameObject::QueryComponentByType(const Orrery::Type* type) const
{
    if (type == nullptr)
        return nullptr;
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr && Orrery::Type::IsDerivedFromIndex(pair.typeIndex, type))
            return pair.component;
    return nullptr;
}

Orrery::Component* GameObject::QueryComponentByExactType(const Orrery::Type* type) const
{
    if (type == nullptr)
        return nullptr;
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr && pair.typeIndex == type->GetRuntimeTypeIndex())
            return pair.component;
    return nullptr;
}

// The cast holds because the query accepts Transform and the classes derived from it, so a
// RectTransform is found here too.
Transform* GameObject::QueryTransform() const
{
    return static_cast<Transform*>(QueryComponentByType(TypeOf<Transform>()));
}

static bool CanBeAddedTo(GameObject& gameObject, Orrery::Component* component)
{
    if (component == nullptr)
    {
        ErrorStringObject("Can't add a null component to a game object.", gameObject.GetInstanceID());
        return false;
    }
    // A component in two lists would leave a stale link behind when it is removed from one.
    if (component->GetGameObjectPtr() != nullptr)
    {
        ErrorStringObject(
            Format("The %s component already belongs to a game object.", component->GetClassName()).c_str(),
            gameObject.GetInstanceID());
        return false;
    }
    return true;
}

// Appends the component and completes the addition at once, awakening included.
void GameObject::AddComponentInternal(Orrery::Component* component)
{
    if (!CanBeAddedTo(*this, component))
        return;
    m_Component.push_back(ComponentPair::FromComponent(component));
    FinalizeAddComponentInternal(component);
}

// Makes the two links and nothing more: hide flags, supported messages and the component's
// awakening are left to the caller. GameObject::AwakeFromLoad brings the message mask up to date
// when it runs.
void GameObject::AddComponentInternal(GameObject& gameObject, Orrery::Component* component)
{
    if (!CanBeAddedTo(gameObject, component))
        return;
    gameObject.m_Component.push_back(ComponentPair::FromComponent(component));
    component->SetGameObjectInternal(&gameObject);
}

// Goes in at the front because ReplaceTransformComponentInternal insists on finding the transform
// at index 0.
void GameObject::AddFirstTransformComponentInternal(Transform* transform)
{
    if (!CanBeAddedTo(*this, transform))
        return;
    m_Component.insert(m_Component.begin(), 1, ComponentPair::FromComponent(transform));
    FinalizeAddComponentInternal(transform);
}

// Swaps the transform of a living game object, for example a plain Transform for a RectTransform,
// while parent, sibling place, children and live values carry over. All checks come before the
// first change, so a refused call leaves both transforms as they were. On success the old
// transform is destroyed.
void GameObject::ReplaceTransformComponentInternal(Transform* newTransform)
{
    Transform* oldTransform = m_Component.empty() ? nullptr : QueryTransform();
    if (oldTransform == nullptr || m_Component[0].component != oldTransform)
    {
        ErrorStringObject("Can't replace the Transform of a game object that has none.", GetInstanceID());
        return;
    }
    if (!CanBeAddedTo(*this, newTransform) || newTransform == oldTransform)
        return;
    // The new transform's child list and storage slot are overwritten below, so anything it
    // already had there would be lost.
    if (newTransform->GetParent() != nullptr || newTransform->GetChildrenCount() != 0 ||
        newTransform->HasTransformHierarchy())
    {
        ErrorStringObject("A replacing Transform must be a fresh transform without parent, children or storage.",
                          GetInstanceID());
        return;
    }

    // Makes sure there is a storage slot to hand over further down.
    oldTransform->EnsureTransformHierarchyExists();

    // Take the old transform's place under its parent, or among its scene's roots.
    if (Transform* parent = oldTransform->GetParent())
    {
        // Writing into the old entry keeps the sibling order: the replacement of a third child is
        // again the third child.
        Transform::iterator place = parent->Find(oldTransform);
        if (place != parent->end())
            *place = newTransform;
        newTransform->SetParentInternal(parent);
        oldTransform->SetParentInternal(nullptr);
    }
    else if (oldTransform->GetSceneRootNode().IsInList() && oldTransform->GetSceneInternal() != nullptr)
    {
        OrreryScene* scene = oldTransform->GetSceneInternal();
        ITransformSceneRoots& roots = GetTransformSceneRootsInterface();
        roots.RemoveRootFromScene(*scene, *oldTransform);
        roots.AddRootToScene(*scene, *newTransform);
    }

    // The children move over in their sibling order.
    Transform::TransformComList& newChildren = newTransform->GetChildrenInternal();
    Transform::TransformComList& oldChildren = oldTransform->GetChildrenInternal();
    newChildren.clear();
    newChildren.insert(newChildren.begin(), oldChildren.begin(), oldChildren.end());
    // Emptied so that no child is listed under two transforms when the old one is destroyed.
    oldChildren.clear();
    for (int i = 0; i < newTransform->GetChildrenCount(); ++i)
        newTransform->GetChild(i).SetParentInternal(newTransform);

    // The new transform takes over the old one's slot, and with it the live values.
    TransformAccess access = oldTransform->GetTransformAccess();
    // The hierarchy keeps a pointer back to the transform of each slot, and it has to name the new
    // owner as well.
    if (access.hierarchy != nullptr)
        access.hierarchy->mainThreadOnlyTransformPointers[access.index] = newTransform;
    newTransform->SetTransformAccessInternal(access.hierarchy, access.index);

    // Goes through SetComponentPtr because the new transform may be of another class, which
    // changes the cached type index.
    m_Component[0].SetComponentPtr(newTransform);
    // The old transform lets go of the game object and the slot before it is destroyed, since both
    // belong to the new one now.
    oldTransform->SetGameObjectInternal(nullptr);
    oldTransform->SetTransformAccessInternal(nullptr, 0xFFFFFFFFu);
    // Has to follow the slot handover, which is what gives the new transform the live values to
    // copy.
    newTransform->ApplyRuntimeToSerializedData();
    // A rect transform derives its anchored position from the place it took over.
    if (UI::RectTransform* rect = UI::AsRectTransform(newTransform))
    {
        const Vector3f local = newTransform->GetLocalPosition();
        rect->SetAnchoredPositionWithoutNotification(Vector2f(local.x, local.y));
    }

    // The awakening comes after list entry, family links and slot are in place, so it sees the
    // finished state.
    FinalizeAddComponentInternal(newTransform);
    DestroySingleObject(oldTransform);
    newTransform->RegisterChangeSystemInterests();
    if (access.hierarchy != nullptr)
        GetTransformHierarchyChangeDispatchInterface().DispatchSelfOnly(
            newTransform->GetTransformAccess(), ITransformHierarchyChangeDispatch::kHierarchyReplaced);
}

// Common last part of an addition. The link is set first and the awakening comes last, so a
// component that asks for its game object, flags or siblings while it awakens gets the final
// answers. On an inactive object it is awakened in the default mode instead of the activating one.
void GameObject::FinalizeAddComponentInternal(Orrery::Component* component)
{
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    SetSupportedMessagesDirty();
    component->AwakeFromLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
}

// Takes the component out of the list without destroying it; that is left to the caller. The link
// is cleared before the message goes out, so receivers already see the object without the
// component.
void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || size_t(index) >= m_Component.size())
    {
        ErrorStringObject(
            Format("Can't remove component %d: the game object has %d components.", index, GetComponentCount()).c_str(),
            GetInstanceID());
        return;
    }
    Orrery::Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);

    // Read before the message is sent, because the member may be gone afterwards. An object with
    // id 0 cannot be looked up, so the check below does not apply to it.
    const int instanceID = GetInstanceID();
    MessageData data(component, TypeOf<Orrery::Component>());
    SendMessageAny(kDidRemoveComponent, data);
    // A receiver may have destroyed this game object.
    if (Object::IDToPointer(instanceID) != this && instanceID != 0)
        return;
    SetSupportedMessagesDirty();
}

// Activation ----------------------------------------------------------------

bool GameObject::IsActive() const
{
    // The cached answer is good until the own flag, the parent or a load changes it; the code that
    // makes such a change resets the cache.
    if (m_IsActiveCached != kActiveCacheUnknown)
        return m_IsActiveCached == kActiveCacheActive;

    // A game object that belongs to an asset file is never active.
    bool active = m_IsActive && !IsPersistent();
    m_IsActiveCached = active ? kActiveCacheActive : kActiveCacheInactive;

    GameObject* parent = gameobject_detail::ParentGameObject(*this);
    // An object that is off by itself needs no look at its parent. Otherwise the answer runs up
    // the chain and fills the caches on the way: with the own flag on and the parent off, the
    // cache first says active and is corrected to inactive below.
    if (parent == nullptr || !active)
        return active;
    active = parent->IsActive();
    m_IsActiveCached = active ? kActiveCacheActive : kActiveCacheInactive;
    return active;
}

// Reads the own flags up the chain and uses no cache. For an object in an asset whose flags are
// all on, this says true where IsActive says false.
bool GameObject::IsActiveIgnoreImplicitPrefab() const
{
    for (const GameObject* gameObject = this; gameObject != nullptr;
         gameObject = gameobject_detail::ParentGameObject(*gameObject))
    {
        if (!gameObject->m_IsActive)
            return false;
    }
    return true;
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    if (IsDestroying())
    {
        ErrorStringObject("GameObjects can not be made active when they are being destroyed.", GetInstanceID());
        return;
    }
    // Under an inactive parent this records the wish and little else: the walk finds the object
    // inactive before and after, so no component is awakened until the parent comes on.
    m_IsActive = true;
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::Deactivate(DeactivateOperation operation)
{
    if (!IsActive())
    {
        // An object that is off because of its parent just loses its own flag, and so stays off
        // when the parent is activated. Its components are inactive already and are not told
        // again.
        m_IsActive = false;
        return;
    }
    m_IsActive = false;
    ActivateAwakeRecursively(operation);
}

void GameObject::SetSelfActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

// Runs the walk with an empty queue, then awakens what it collected. A deactivation collects
// nothing, since components are told directly during the walk.
void GameObject::ActivateAwakeRecursively(DeactivateOperation operation)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(operation, queue);
    queue.AwakeFromLoad(kActivateAwakeFromLoad);
}

void GameObject::ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue)
{
    if ((m_ActivationState & gameobject_detail::kActivationInProgressMask) != 0)
    {
        ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }

    // The destruction mark survives the walk that destruction itself runs.
    const uint32_t keep = m_ActivationState & kBeingDestroyed;
    const uint8_t oldState = m_IsActiveCached;
    // The cache is renewed before the children are visited, because each child's IsActive reads
    // it. Both Activate and Deactivate call IsActive before they change the flag, so the old state
    // is normally known here and not taken for a change.
    m_IsActiveCached = kActiveCacheUnknown;
    const bool active = IsActive();
    const bool changed = oldState == kActiveCacheUnknown || (oldState == kActiveCacheActive) != active;

    // Children first, so all awakenings of one activation happen after the walk.
    m_ActivationState = keep | (active ? kActivatingChildren : kDeactivatingChildren);
    if (Transform* transform = QueryTransform())
    {
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            GameObject* child = transform->GetChild(i).GetGameObjectPtr();
            if (child != nullptr)
                child->ActivateAwakeRecursivelyInternal(operation, queue);
        }
    }

    // The children are visited even when this object keeps its state, but its own components are
    // left alone. If a parent comes on and a child's own flag is off, the child stays inactive and
    // nothing in it awakens.
    if (changed)
    {
        m_ActivationState = keep | (active ? kActivatingComponents : kDeactivatingComponents);
        // A Deactivate call may add or remove components: read the count every step.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Orrery::Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                // Reading the component list does not set this link, so it is made sure of before
                // the component awakens.
                component->SetGameObjectInternal(this);
                queue.Add(*component);
            }
            else
                component->Deactivate(operation);
        }

        if (active)
        {
            if (GameObjectManager* manager = GameObjectManager::s_Instance)
                (m_Tag != 0 ? manager->m_TaggedNodes : manager->m_ActiveNodes).push_back(m_ActiveGONode);
        }
        else
            m_ActiveGONode.RemoveFromList();
    }

    m_ActivationState = keep;
}

void GameObject::TransformParentHasChanged()
{
    // Nobody asked for the state yet: it is computed when first needed.
    if (m_IsActiveCached == kActiveCacheUnknown)
        return;
    // Components are touched just where the effective state differs: a move between two active
    // parents renews the caches, while a move under an inactive one deactivates the components.
    ActivateAwakeRecursively(kNormalDeactivate);
}

// Brings list membership in line with the state and can be repeated, since a node that is already
// linked stays where it is.
void GameObject::UpdateActiveGONode()
{
    GameObjectManager* manager = GameObjectManager::s_Instance;
    if (manager == nullptr || !IsActive())
    {
        m_ActiveGONode.RemoveFromList();
        return;
    }
    if (!m_ActiveGONode.IsInList())
        (m_Tag != 0 ? manager->m_TaggedNodes : manager->m_ActiveNodes).push_back(m_ActiveGONode);
}

// Layers, tags, names -------------------------------------------------------

void GameObject::SetLayer(int layer)
{
    // The unsigned comparison refuses negative values as well: -1 becomes 4294967295, which is
    // above 31.
    if (uint32_t(layer) > 31)
    {
        ErrorStringObject("A game object can only be in one layer. The layer needs to be in the range [0...31]",
                          GetInstanceID());
        return;
    }
    m_Layer = uint32_t(layer);
    MessageData data;
    SendMessageAny(kLayerChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    // The lists tell tagged from untagged, not one tag from another: 0 to 3 changes lists, 3 to 5
    // does not.
    const bool listChanges = (tag != 0) != (m_Tag != 0);
    m_Tag = tag;
    // An active game object moves to the end of the list for its new tag.
    if (listChanges && m_ActiveGONode.IsInList())
    {
        // Must be unlinked first, because UpdateActiveGONode leaves a linked node where it is. It
        // picks the list by m_Tag, which already holds the new value.
        m_ActiveGONode.RemoveFromList();
        UpdateActiveGONode();
    }
}

uint64_t GameObject::GetCullSceneMask() const
{
    // Scenes carry no culling masks until the scene manager assigns them.
    return ~uint64_t(0);
}

void GameObject::SetHideFlags(HideFlags flags)
{
    Super::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Orrery::Component* component = m_Component[i].component)
            component->SetHideFlags(flags);
}

void GameObject::SetName(const char* name)
{
    m_Name.assign(name, GetMemoryLabel());
    if (s_SetGONameCallback != nullptr)
        s_SetGONameCallback(this);
}

// Copies layer, tag, own active flag and name, but no components and no culling mask. The other
// object's cache is reset because its flag may have changed; its components are not activated or
// deactivated here.
void GameObject::CopyProperties(GameObject& other) const
{
    other.m_Layer = m_Layer;
    other.m_Tag = m_Tag;
    other.m_IsActive = m_IsActive;
    other.m_Name.assign(m_Name.c_str(), other.GetMemoryLabel());
    other.m_IsActiveCached = kActiveCacheUnknown;
}

void GameObject::WillDestroyGameObject()
{
    // Set before the components are told, so that from here on Activate refuses and the supported
    // message mask stays 0.
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Orrery::Component* component = m_Component[i].component)
            component->WillDestroyComponent();
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
    m_SceneCullingMask = 0x8000000000000000ull;
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The flag has just come from disk, so an earlier cached state no longer counts. This has to
    // precede UpdateActiveGONode, which asks IsActive.
    if ((mode & kDidLoadFromDisk) == kDidLoadFromDisk)
        m_IsActiveCached = kActiveCacheUnknown;
    SetSupportedMessagesDirty();
    UpdateActiveGONode();
    if (s_SetGONameCallback != nullptr)
        s_SetGONameCallback(this);
}

void GameObject::MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const
{
    for (const ComponentPair& pair : m_Component)
        MarkInstanceIDAsRoot(pair.component.GetInstanceID(), state);
}

void GameObject::InvokeDestroyedCallback(GameObject* gameObject)
{
    if (s_GameObjectDestroyedCallback != nullptr)
        s_GameObjectDestroyedCallback(gameObject);
}

// Messages ------------------------------------------------------------------

void SendMessageDirect(Object* receiver, const MessageIdentifier& message, MessageData& data)
{
    if (receiver == nullptr)
        return;
    const MessageHandler& handler = MessageHandler::Get();
    const uint32_t typeIndex = receiver->GetCachedTypeIndex();
    // A receiver whose class has no handler for the message is passed over silently.
    if (handler.HasMessageCallback(typeIndex, message.messageID))
        handler.HandleMessage(receiver, typeIndex, message.messageID, data);
}

// Calls the handlers in list order. The warning does not stop the message. The loop works by index
// and reads the size at each step because a handler may add or remove components, and after each
// handler it checks that this object still exists before it touches a member again.
void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if ((GetExecutionRestrictions() & kWarnAboutMessageSending) != 0)
        WarningString("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate");

    const MessageHandler& handler = MessageHandler::Get();
    ScriptingObjectPtr wrapper = GetCachedScriptingObject();
    // A receiver may destroy this game object. With a wrapper that shows as a
    // cleared native pointer; without one, as the id leaving the map.
    const int instanceID = GetInstanceID();
    const bool isMapped = instanceID != 0 && Object::IDToPointer(instanceID) == this;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair& pair = m_Component[i];
        if (!handler.HasMessageCallback(pair.typeIndex, message.messageID) || pair.component == nullptr)
            continue;
        handler.HandleMessage(pair.component, pair.typeIndex, message.messageID, data);
        if (wrapper != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(wrapper) == nullptr)
            return;
        if (isMapped && Object::IDToPointer(instanceID) != this)
            return;
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandler& handler = MessageHandler::Get();
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr && handler.WillHandleMessage(pair.component, pair.typeIndex, message))
            return true;
    return false;
}

// Combines the components' masks into one: 0x1 and 0x4 give 0x5. The new mask is stored before the
// components hear of it, and they hear of it just when it differs from the old one. An object
// being destroyed keeps 0 and tells nobody.
void GameObject::SetSupportedMessagesDirty()
{
    const uint32_t oldMask = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (IsDestroying())
        return;

    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            mask |= pair.component->CalculateSupportedMessages();
    m_SupportedMessages = mask;
    if (mask == oldMask)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Orrery::Component* component = m_Component[i].component)
            component->SupportedMessagesDidChange(mask);
}

uint32_t GameObject::GetSupportedMessagesRecalculate()
{
    SetSupportedMessagesDirty();
    return m_SupportedMessages;
}

// Serialization -------------------------------------------------------------

template <class TransferFunction> void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);

    // Memory images made for cloning leave the links out; the clone rebuilds them.
    if ((transfer.GetFlags() & kSkipComponentLinks) == 0)
    {
        // Versions up to 4 are read through the old pair layout, and entries whose component is
        // null are dropped. The current layout below keeps null entries, so loops over the list
        // have to test for them.
        if (transfer.IsVersionSmallerOrEqual(4))
        {
            dynamic_array<gameobject_detail::OldComponentPair> oldPairs(kMemTempAlloc);
            transfer.Transfer(oldPairs, "m_Component", kStrongPPtrMask | kTransferReferenceOrStringArray);
            m_Component.clear();
            for (const gameobject_detail::OldComponentPair& old : oldPairs)
                if (old.second != nullptr)
                    m_Component.push_back(ComponentPair::FromComponent(old.second));
        }
        else
        {
            transfer.Transfer(m_Component, "m_Component", kStrongPPtrMask | kTransferReferenceOrStringArray);
            if (transfer.IsReading())
                for (ComponentPair& pair : m_Component)
                    pair.SetComponentPtr(pair.component);
        }
    }

    transfer.Transfer(m_Layer, "m_Layer");
    // Both branches pass the name through a temporary string under the same key and at the same
    // place, so what is written can be read back.
    if (transfer.IsReading())
    {
        core::string name(kMemTempAlloc);
        transfer.Transfer(name, "m_Name");
        m_Name.assign(name.c_str(), kMemString);
    }
    else
    {
        core::string name(m_Name.c_str(), kMemTempAlloc);
        transfer.Transfer(name, "m_Name");
    }
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");

    // For persistent objects of version 3 and below the stored flag is overruled: one saved as
    // inactive comes back active, while from version 4 on the flag counts as read.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
        m_IsActive = true;
}

IMPLEMENT_REGISTER_CLASS(GameObject)
IMPLEMENT_OBJECT_SERIALIZE(GameObject)
