#pragma once
// A game object is a named scene object with an ordered list of components; the
// first is always its Transform (or a class derived from it).
//
//   GameObject* go = Object::Produce<GameObject>();
//   go->SetName("Door");
//   AddComponent(*go, TypeOf<Transform>());            // player utilities (Runtime/Misc)
//   Transform* t = go->QueryComponent<Transform>();     // first component in the Transform range
//   go->Activate();                                     // awakens the hierarchy's components
//   if (go->IsActive()) ...                             // cached active-in-hierarchy state
//   MessageData data;
//   go->SendMessageAny(kLayerChanged, data);            // every component that handles it
//
// Game objects are main-thread objects: the loading thread only constructs and
// reads them. Structural changes (components, activation) stay on the main thread.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/ConstantString.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"

#include <cstdint>

class Transform;
class GameObjectManager;
class AwakeFromLoadQueue;

class GameObject : public EditorExtension
{
    DECLARE_RUNTIME_CLASS(GameObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    // One entry of the component list: the component's runtime type index beside
    // it, so type queries compare integers without touching the components.
    struct ComponentPair
    {
        DECLARE_SERIALIZE(ComponentPair)
    public:
        enum : uint32_t
        {
            kMissingComponentTypeIndex = 0x80000000u
        };

        uint32_t typeIndex = kMissingComponentTypeIndex;
        ImmediatePtr<Orrery::Component> component;

        static ComponentPair FromComponent(Orrery::Component* component);
        // Sets both fields from the component (index 0 for null).
        void SetComponentPtr(Orrery::Component* component);
        Orrery::Component* GetComponentPtr() const { return component; }
        uint32_t GetTypeIndex() const { return typeIndex; }
    };
    typedef dynamic_array<ComponentPair> Container;

    // Values of the cached active state.
    enum ActiveCache : uint8_t
    {
        kActiveCacheInactive = 0,
        kActiveCacheActive = 1,
        kActiveCacheUnknown = 255
    };

    // Bits of the activation state.
    enum ActivationState : uint32_t
    {
        kNotActivating = 0,
        kActivatingChildren = 1,
        kActivatingComponents = 2,
        kDeactivatingChildren = 4,
        kDeactivatingComponents = 8,
        kBeingDestroyed = 16
    };

    typedef void SetGONameCallback(GameObject* gameObject);
    typedef void GameObjectDestroyedCallback(GameObject* gameObject);

    GameObject(MemLabelId label, ObjectCreationMode mode);
    ~GameObject() override;

    static void InitializeClass();
    static void CleanupClass();

    // Object overrides.
    // Clears the links of components that outlive the game object.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SetHideFlags(HideFlags flags) override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;

    // Component list.
    int GetComponentCount() const { return int(m_Component.size()); }
    Orrery::Component& GetComponentAtIndex(int index) const { return *m_Component[index].component; }
    // Null for an index outside the list.
    Orrery::Component* GetComponentPtrAtIndex(int index) const;
    uint32_t GetComponentTypeIndexAtIndex(int index) const { return m_Component[index].typeIndex; }
    // -1 when the component is not in the list.
    int GetComponentIndex(const Orrery::Component* component) const;
    const Container& GetComponentContainer() const { return m_Component; }
    Container& GetComponentContainerInternal() { return m_Component; }

    // The first component whose type lies in the type's range, else null.
    Orrery::Component* QueryComponentByType(const Orrery::Type* type) const;
    // The first component of exactly that type, else null.
    Orrery::Component* QueryComponentByExactType(const Orrery::Type* type) const;
    template <class T> T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(TypeOf<T>())); }
    template <class T> T& GetComponent() const { return *QueryComponent<T>(); }
    // The Transform (first component in the Transform range), else null.
    Transform* QueryTransform() const;

    // Appends and finalises: game object link, hide flags, supported messages,
    // AwakeFromLoad (8 when active, else 0).
    void AddComponentInternal(Orrery::Component* component);
    // Only appends and sets the component's game object.
    static void AddComponentInternal(GameObject& gameObject, Orrery::Component* component);
    // Inserts at index 0 and finalises.
    void AddFirstTransformComponentInternal(Transform* transform);
    // Swaps the Transform for a transform of another class, keeping parent,
    // children, sibling order and scene membership; destroys the old one.
    void ReplaceTransformComponentInternal(Transform* newTransform);
    // Removes the pair, clears the component's game object, sends
    // "OnDidRemoveComponent" to the others; does not destroy the component.
    void RemoveComponentAtIndex(int index);

    // Activation.
    bool IsActive() const;
    bool IsSelfActive() const { return m_IsActive; }
    void Activate();
    void Deactivate(DeactivateOperation operation = kNormalDeactivate);
    void SetSelfActive(bool active);
    void ActivateAwakeRecursively(DeactivateOperation operation = kNormalDeactivate);
    // After reparenting: re-runs the activation walk when the state was asked before.
    void TransformParentHasChanged();
    // Self active here and on every ancestor; ignores the persistent bit and the cache.
    bool IsActiveIgnoreImplicitPrefab() const;
    // Puts the object into, or out of, the right active list.
    void UpdateActiveGONode();
    uint8_t GetActiveCacheInternal() const { return m_IsActiveCached; }
    // Forces IsActive to compute the state afresh (awakening loaded objects).
    void SetActiveCacheUnknownInternal() { m_IsActiveCached = kActiveCacheUnknown; }
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsDestroying() const { return (m_ActivationState & kBeingDestroyed) != 0; }

    // Layers and tags.
    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // Values above 31 are refused with an error.
    void SetLayer(int layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    uint64_t GetCullSceneMask() const;
    uint64_t GetSceneCullingMask() const { return m_SceneCullingMask; }

    // Copies layer, tag, self active and name; the other's active state becomes unknown.
    void CopyProperties(GameObject& other) const;
    // From now on activation is refused and supported messages stay 0.
    void WillDestroyGameObject();
    void MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const;
    void SetIsStaticDeprecated(bool) {}

    // Messages.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message);
    void SetSupportedMessagesDirty();
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    uint32_t GetSupportedMessagesRecalculate();

    // Active-list link; its owner is this game object.
    ListNode<GameObject>& GetActiveGONode() { return m_ActiveGONode; }

    static SetGONameCallback* s_SetGONameCallback;
    static GameObjectDestroyedCallback* s_GameObjectDestroyedCallback;
    static void InvokeDestroyedCallback(GameObject* gameObject);

private:
    void FinalizeAddComponentInternal(Orrery::Component* component);
    void ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue);

    Container m_Component;
    uint64_t m_SceneCullingMask;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_IsActiveCached;
    uint32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    ConstantString m_Name;
    ListNode<GameObject> m_ActiveGONode;
};

// The two lists of active game objects: tagged ones and untagged ones, each in
// activation order. Created by GameObject::InitializeClass.
class GameObjectManager
{
public:
    typedef List<ListNode<GameObject>> GameObjectList;

    GameObjectList m_TaggedNodes;
    GameObjectList m_ActiveNodes;

    // Null before GameObject::InitializeClass and after its clean-up.
    static GameObjectManager* s_Instance;
};

// Delivers the message to that one object through its own type's handler, when
// the type handles it; null receivers are ignored.
void SendMessageDirect(Object* receiver, const MessageIdentifier& message, MessageData& data);

template <class T> T* Orrery::Component::QueryComponent() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<T>() : nullptr;
}
