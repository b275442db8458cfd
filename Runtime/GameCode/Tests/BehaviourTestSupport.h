#pragma once
// Test doubles for behaviours:
//
//   behaviour_tests::CallLog log;
//   auto* b = behaviour_tests::NewTestBehaviour(log, "b", 100);   // execution order 100
//   go->AddComponentInternal(b);                                  // joins when go is active
//   GetBehaviourManager()->Update();                              // log: "update b"
//   behaviour_tests::DestroyTestObject(b);
//
// A test behaviour reports the script behaviour's engine type, joins all three
// update managers under its execution order and records every call.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"

#include <functional>
#include <string>
#include <vector>

namespace behaviour_tests
{
typedef std::vector<std::string> CallLog;

class TestBehaviour : public Behaviour
{
public:
    TestBehaviour(MemLabelId label, ObjectCreationMode mode, CallLog& log, const char* name, int executionOrder)
        : Behaviour(label, mode), m_Log(log), m_Name(name), m_ExecutionOrder(executionOrder), m_UpdateNode(this),
          m_FixedUpdateNode(this), m_LateUpdateNode(this)
    {
    }

    const Orrery::Type* GetTypeVirtualInternal() const override
    {
        return GetRuntimeTypeStorage(kRuntimeTypeDecl_MonoBehaviour);
    }

    void AddToManager() override
    {
        m_Log.push_back("add " + m_Name);
        GetBehaviourManager()->AddBehaviour(m_UpdateNode, m_ExecutionOrder);
        GetFixedBehaviourManager()->AddBehaviour(m_FixedUpdateNode, m_ExecutionOrder);
        GetLateBehaviourManager()->AddBehaviour(m_LateUpdateNode, m_ExecutionOrder);
    }
    void RemoveFromManager() override
    {
        m_Log.push_back("remove " + m_Name);
        m_UpdateNode.RemoveFromList();
        m_FixedUpdateNode.RemoveFromList();
        m_LateUpdateNode.RemoveFromList();
    }
    bool DoGUI(int, int, int) override { return false; }

    void Update() override { Called("update", onUpdate); }
    void FixedUpdate() override { Called("fixed", onFixedUpdate); }
    void LateUpdate() override { Called("late", onLateUpdate); }

    bool IsInAnyList() const
    {
        return m_UpdateNode.IsInList() || m_FixedUpdateNode.IsInList() || m_LateUpdateNode.IsInList();
    }
    ListNode<Behaviour>& GetUpdateNode() { return m_UpdateNode; }

    // Run after the call is logged; may change anything.
    std::function<void()> onUpdate;
    std::function<void()> onFixedUpdate;
    std::function<void()> onLateUpdate;

private:
    void Called(const char* what, const std::function<void()>& then)
    {
        m_Log.push_back(std::string(what) + " " + m_Name);
        if (then)
            then();
    }

    CallLog& m_Log;
    std::string m_Name;
    int m_ExecutionOrder;
    ListNode<Behaviour> m_UpdateNode;
    ListNode<Behaviour> m_FixedUpdateNode;
    ListNode<Behaviour> m_LateUpdateNode;
};

// Constructed the way a factory does, then given a run-time id.
inline TestBehaviour* NewTestBehaviour(CallLog& log, const char* name, int executionOrder = 0)
{
    void* memory = ORRERY_MALLOC_ALIGNED(kMemBaseObject, sizeof(TestBehaviour), 16);
    TestBehaviour* behaviour =
        new (memory) TestBehaviour(kMemBaseObject, kCreateObjectDefault, log, name, executionOrder);
    behaviour->AllocateAndAssignInstanceID();
    return behaviour;
}

// An active game object without a Transform (activation needs none).
inline GameObject* NewActiveGameObject(const char* name)
{
    GameObject* gameObject = Object::Produce<GameObject>();
    gameObject->SetName(name);
    gameObject->Activate();
    return gameObject;
}

// Destroys a component the way the destroy operation does (removed from its
// game object first), or any other object.
inline void DestroyTestObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->Is<Orrery::Component>())
    {
        Orrery::Component* component = static_cast<Orrery::Component*>(object);
        component->Deactivate(kWillDestroySingleComponentDeactivate);
        if (GameObject* gameObject = component->GetGameObjectPtr())
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(component));
    }
    DestroySingleObject(object);
}

// Destroys a game object and its components.
inline void DestroyTestGameObject(GameObject* gameObject)
{
    while (gameObject->GetComponentCount() > 0)
        DestroyTestObject(&gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1));
    DestroySingleObject(gameObject);
}
} // namespace behaviour_tests
