#pragma once
// A physics manager of the test's own in context slot 9, game objects with
// colliders and bodies, and a listener component that records the physics
// messages its game object receives:
//
//   PhysicsWorld world;                                   // manager, fresh scene
//   GameObject* ground = world.Box("Ground", Vector3f(0, 0, 0), Vector3f(10, 1, 10), false);
//   GameObject* body = world.Box("Body", Vector3f(0, 6, 0), Vector3f(1, 1, 1), true);
//   physics_tests::Listener* listener = world.Listen(*body);
//   world.Step(50);                                       // Simulate(0.02) fifty times
//   listener->messages;                                   // "OnCollisionEnter", ...
//
// Main thread only, like physics.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Transform/Transform.h"

#include <string>
#include <vector>

namespace physics_tests
{
// Records the physics messages sent to its game object.
class Listener : public gameobject_tests::FakeComponent
{
public:
    Listener(MemLabelId label, ObjectCreationMode mode)
        : FakeComponent(label, mode, kRuntimeTypeDecl_MeshFilter, "listener")
    {
    }
    struct Received
    {
        std::string message;
        Collider* collider = nullptr; // trigger messages
        Collision collision;          // collision messages, as delivered
    };
    std::vector<Received> received;
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Received& r : received)
            names.push_back(r.message);
        return names;
    }
    size_t Count(const char* message) const
    {
        size_t n = 0;
        for (const Received& r : received)
            n += r.message == message;
        return n;
    }
};

inline void RecordTrigger(Object* receiver, int messageID, MessageData& data)
{
    Listener::Received r;
    for (MessageIdentifier* m : {&kEnterTrigger, &kStayTrigger, &kExitTrigger})
        if (m->messageID == messageID)
            r.message = m->messageName;
    r.collider = data.GetData<Collider*>();
    static_cast<Listener*>(receiver)->received.push_back(r);
}

inline void RecordCollision(Object* receiver, int messageID, MessageData& data)
{
    Listener::Received r;
    for (MessageIdentifier* m : {&kEnterContact, &kStayContact, &kExitContact})
        if (m->messageID == messageID)
            r.message = m->messageName;
    r.collision = *data.GetData<Collision*>();
    static_cast<Listener*>(receiver)->received.push_back(r);
}

inline uint32_t Bit(const MessageIdentifier& message)
{
    return message.messageID >= 0 && message.messageID < 32 ? 1u << message.messageID : 0u;
}

class PhysicsWorld
{
public:
    PhysicsWorld()
    {
        m_Handler->RegisterMessageCallback(TypeOf<Collider>(), kLayerChanged, &ForwardLayer, nullptr);
        const Orrery::Type* listener = GetRuntimeTypeStorage(kRuntimeTypeDecl_MeshFilter);
        for (MessageIdentifier* m : {&kEnterTrigger, &kStayTrigger, &kExitTrigger})
            m_Handler->RegisterMessageCallback(listener, *m, &RecordTrigger, nullptr);
        for (MessageIdentifier* m : {&kEnterContact, &kStayContact, &kExitContact})
            m_Handler->RegisterMessageCallback(listener, *m, &RecordCollision, nullptr);
        MeshCollider::InitializeClass();
        m_Handler->ResolveCallbacks();
        m_Previous = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
        manager = Object::Produce<PhysicsManager>();
        manager->Reset();
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    ~PhysicsWorld()
    {
        // Objects a test destroyed itself are gone from the id map.
        for (int id : m_Objects)
            if (::Object* go = ::Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Previous);
        DestroySingleObject(manager);
        // The next test starts from an empty scene made from default settings.
        if (GetDynamicsScene() != nullptr && GetDynamicsScene()->GetNbActors() == 0)
        {
            PhysicsManager::CleanupDynamicsScene();
            PhysicsManager::CreateDynamicsScene(false, true, 0, 0, AABB(), 1);
        }
    }
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    GameObject* MakeObject(const char* name, const Vector3f& position)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryTransform()->SetPosition(position);
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }

    // A box of the size at the position; with a body when dynamic.
    GameObject* Box(const char* name, const Vector3f& position, const Vector3f& size, bool dynamic,
                    bool trigger = false)
    {
        GameObject* go = MakeObject(name, position);
        if (dynamic)
            AddComponent(*go, TypeOf<Rigidbody>());
        BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*go, TypeOf<BoxCollider>()));
        box->SetSize(size);
        if (trigger)
            box->SetIsTrigger(true);
        return go;
    }

    Listener* Listen(GameObject& go, uint32_t messages)
    {
        Listener* listener = gameobject_tests::NewObject<Listener>();
        listener->supportedMessages = messages;
        go.AddComponentInternal(listener);
        go.GetSupportedMessagesRecalculate();
        return listener;
    }

    void Step(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
            manager->Simulate(dt);
    }

    PhysicsManager* manager = nullptr;

private:
    static void ForwardLayer(::Object* receiver, int, MessageData&) { static_cast<Collider*>(receiver)->SetupLayer(); }

    gameobject_tests::ScopedMessageHandler m_Handler;
    ::Object* m_Previous = nullptr;
    std::vector<int> m_Objects;
};
} // namespace physics_tests
