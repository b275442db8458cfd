#pragma once
// A component belongs to exactly one game object; the game object keeps the
// ordered list of its components, the Transform first (GameObject.h).
//
//   class Light : public Behaviour { DECLARE_RUNTIME_CLASS(Light, Behaviour) ... };
//
//   Orrery::Component& c = ...;
//   GameObject* owner = c.GetGameObjectPtr();        // null while not added
//   MessageData data;
//   c.SendMessageAny(kLayerChanged, data);          // to every component of the owner
//   if (c.GetGameObjectPtr() && c.GetGameObject().IsActive()) ...
//
// Components are main-thread objects; their constructors may run on the loading
// thread and must not touch the game object there.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <cstdint>

class GameObject;
class MessageIdentifier;
struct MessageData;
struct GarbageCollectorThreadState;

// What a deactivation is part of; passed down to every component's Deactivate.
enum DeactivateOperation : int32_t
{
    kNormalDeactivate = 0,
    // One component is about to be destroyed.
    kWillDestroySingleComponentDeactivate = 1,
    // The whole game object is being destroyed.
    kWillDestroyGameObjectDeactivate = 2
};

namespace Orrery
{
class Component : public EditorExtension
{
    DECLARE_RUNTIME_CLASS(Component, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    Component(MemLabelId label, ObjectCreationMode mode);
    ~Component() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // The game object's name, or the class name without a game object.
    const char* GetName() const override;
    // Renames the game object; nothing without one.
    void SetName(const char* name) override;

    // Bit n stands for the fast-path message with id n.
    virtual uint32_t CalculateSupportedMessages() { return 0; }
    virtual void SupportedMessagesDidChange(uint32_t /*newMask*/) {}
    virtual void WillDestroyComponent() {}
    virtual void Deactivate(DeactivateOperation /*operation*/) {}
    virtual bool HasEnabled() const { return false; }
    virtual bool GetEnabled() const { return true; }
    // Components without an enabled switch warn.
    virtual void SetEnabled(bool enabled);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    int GetGameObjectInstanceID() const;
    // Whether the game object is active in the hierarchy; false without one.
    bool IsActive() const;

    // Forwards to the game object; nothing without one.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);

    // The first component of the game object that is a T (or derived); null
    // without a game object.
    template <class T> T* QueryComponent() const;

    // Marks the game object as reachable for the unused-asset collector.
    void MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const;

    // For GameObject only: the link is set when the component is added and
    // cleared when it is removed.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

private:
    ImmediatePtr<GameObject> m_GameObject;
};
} // namespace Orrery

// Components are mostly named without their namespace.
using Orrery::Component;
