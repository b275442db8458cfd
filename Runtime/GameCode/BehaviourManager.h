#pragma once
// The update managers: every frame they call Update, FixedUpdate or LateUpdate
// of the behaviours that joined them, in ascending execution order and, within
// one order, in joining order.
//
//   class MonoBehaviour : public Behaviour
//   {
//       ListNode<Behaviour> m_UpdateNode{this};
//       void AddToManager() override
//       {
//           GetBehaviourManager()->AddBehaviour(m_UpdateNode, executionOrder);  // waits for the next pass
//       }
//       void RemoveFromManager() override { m_UpdateNode.RemoveFromList(); }   // no manager call
//   };
//
//   GetBehaviourManager()->Update();        // the Update step of the player loop
//
// Behaviours may be enabled, disabled, created and destroyed from inside the
// calls: one added during a pass is first called in the next pass; one removed
// before its turn is not called. The managers exist from Behaviour's class
// initialisation to its clean-up. Main thread only; nothing is locked.
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Core/Containers/StlAllocator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class Behaviour;

// Walks a list while its elements leave, join or are destroyed: the walk takes
// the list's content into a private list and hands each element back to the
// list as it visits it.
//
//   SafeIterator<BehaviourList> it(list);
//   while (it.Next())
//       (*it)->Update();   // may unlink any element, or add to any list
template <class ListType> class SafeIterator;

template <class T> class SafeIterator<List<T>>
{
public:
    explicit SafeIterator(List<T>& source) : m_SourceList(source), m_CurrentNode(nullptr)
    {
        m_ExecuteList.splice_back(m_SourceList);
    }
    // A walk left early hands the elements it did not visit back, in order, so
    // none drops out of its list.
    ~SafeIterator() { m_SourceList.splice_back(m_ExecuteList); }
    SafeIterator(const SafeIterator&) = delete;
    SafeIterator& operator=(const SafeIterator&) = delete;

    bool Next()
    {
        if (m_ExecuteList.empty())
        {
            m_CurrentNode = nullptr;
            return false;
        }
        m_CurrentNode = &m_ExecuteList.front();
        m_SourceList.push_back(*m_CurrentNode);
        return true;
    }

    T& operator*() const { return *m_CurrentNode; }
    T* operator->() const { return m_CurrentNode; }

private:
    List<T> m_ExecuteList;
    List<T>& m_SourceList;
    T* m_CurrentNode;
};

class BaseBehaviourManager
{
public:
    typedef List<ListNode<Behaviour>> BehaviourList;

    BaseBehaviourManager();
    // Frees every order's lists; behaviours still in them are unlinked.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // One pass over the manager's behaviours.
    virtual void Update() = 0;

    // Appends the node to the pending list of that order (unlinked first from
    // any list it is in); it is called from the next pass on.
    void AddBehaviour(ListNode<Behaviour>& node, int executionOrder);
    // Moves each order's pending nodes to the end of its active list.
    void IntegrateLists();

    // The nodes of one order (for tests and diagnostics).
    const BehaviourList* GetActiveList(int executionOrder) const;
    const BehaviourList* GetPendingList(int executionOrder) const;

protected:
    // IntegrateLists, then ManagerClass::UpdateBehaviour on the owner of every
    // active node, orders ascending.
    template <class ManagerClass> void CommonUpdate();

private:
    // Both lists of an order live in one block, made when the order is first
    // used and kept until the manager goes.
    struct OrderLists
    {
        BehaviourList active;  // walked by the passes
        BehaviourList pending; // joined since the last integration
    };
    // A node-based map: an order inserted during a pass leaves the walk's
    // position valid.
    typedef std::map<int, OrderLists*, std::less<int>, stl_allocator<std::pair<const int, OrderLists*>, kMemBaseObject>>
        ListsByOrder;

    OrderLists* FindLists(int executionOrder) const;

    ListsByOrder m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
    static void UpdateBehaviour(Behaviour& behaviour);
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
    static void UpdateBehaviour(Behaviour& behaviour);
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
    static void UpdateBehaviour(Behaviour& behaviour);
};

// Null before Behaviour's class initialisation and after its clean-up.
BehaviourManager* GetBehaviourManager();
FixedBehaviourManager* GetFixedBehaviourManager();
LateBehaviourManager* GetLateBehaviourManager();

// Behaviour::InitializeClass and Behaviour::CleanupClass. Creating twice keeps
// the existing managers.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();

// The player-loop steps that drive the managers; the player core stores each
// Forward in its step slot. Nothing happens while a manager does not exist.
struct FixedUpdateScriptRunBehaviourFixedUpdateRegistrator
{
    // Only when the world plays this frame; runs once per fixed step.
    static void Forward();
};
struct UpdateScriptRunBehaviourUpdateRegistrator
{
    static void Forward();
};
struct PreLateUpdateScriptRunBehaviourLateUpdateRegistrator
{
    static void Forward();
};
