/*
 * Keeps joined behaviours in a map from execution order to a pair of lists and drives their
 * per-step calls. AddBehaviour fills only the pending lists; CommonUpdate moves those into the
 * active lists and then walks the orders, handing each owner to the static UpdateBehaviour of the
 * manager class it was instantiated with, which picks Update, FixedUpdate or LateUpdate. The three
 * managers are globals made by CreateBehaviourManagers and deleted by DestroyBehaviourManagers,
 * and each Forward function looks its manager up anew and does nothing while it is null.
 */
#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/FrameClock.h"

namespace behaviour_manager_detail
{
BehaviourManager* g_BehaviourManager = nullptr;
FixedBehaviourManager* g_FixedBehaviourManager = nullptr;
LateBehaviourManager* g_LateBehaviourManager = nullptr;
} // namespace behaviour_manager_detail

BaseBehaviourManager::BaseBehaviourManager() = default;

BaseBehaviourManager::~BaseBehaviourManager()
{
    // The map holds plain pointers, so the list blocks have to be deleted before the entries that
    // name them go.
    for (ListsByOrder::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
        ORRERY_DELETE(it->second, kMemBaseObject);
    m_Lists.clear();
}

BaseBehaviourManager::OrderLists* BaseBehaviourManager::FindLists(int executionOrder) const
{
    ListsByOrder::const_iterator it = m_Lists.find(executionOrder);
    return it != m_Lists.end() ? it->second : nullptr;
}

void BaseBehaviourManager::AddBehaviour(ListNode<Behaviour>& node, int executionOrder)
{
    // The search yields either the order's entry or the place where it belongs, which then serves
    // as the insertion hint. With orders -10 and 5 present, adding order 0 finds 5, sees another
    // key and inserts in front of it.
    ListsByOrder::iterator it = m_Lists.lower_bound(executionOrder);
    if (it == m_Lists.end() || it->first != executionOrder)
        it = m_Lists.emplace_hint(it, executionOrder, ORRERY_NEW(OrderLists, kMemBaseObject)());
    // push_back unlinks the node from whatever list holds it first.
    it->second->pending.push_back(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (ListsByOrder::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourList& pending = it->second->pending;
        BehaviourList& active = it->second->active;
        // Appending a node to the active list also unlinks it from the pending one. That is what
        // ends this loop, and taking from the front keeps the joining order.
        while (!pending.empty())
            active.push_back(pending.front());
    }
}

const BaseBehaviourManager::BehaviourList* BaseBehaviourManager::GetActiveList(int executionOrder) const
{
    OrderLists* lists = FindLists(executionOrder);
    return lists != nullptr ? &lists->active : nullptr;
}

const BaseBehaviourManager::BehaviourList* BaseBehaviourManager::GetPendingList(int executionOrder) const
{
    OrderLists* lists = FindLists(executionOrder);
    return lists != nullptr ? &lists->pending : nullptr;
}

template <class ManagerClass> void BaseBehaviourManager::CommonUpdate()
{
    // Before any behaviour was added there is no order to integrate or to walk.
    if (m_Lists.empty())
        return;
    IntegrateLists();
    // Orders are never erased and map iterators survive insertions, so calls may
    // add behaviours under new orders; those orders' active lists are still empty.
    for (ListsByOrder::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        SafeIterator<BehaviourList> behaviours(it->second->active);
        while (behaviours.Next())
        {
            // The owner is fetched before the call and not touched after it, because the call may
            // destroy the behaviour together with its node.
            Behaviour* behaviour = behaviours->GetData();
            if (behaviour != nullptr)
                ManagerClass::UpdateBehaviour(*behaviour);
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate<BehaviourManager>();
}

void BehaviourManager::UpdateBehaviour(Behaviour& behaviour)
{
    behaviour.Update();
}

void FixedBehaviourManager::Update()
{
    CommonUpdate<FixedBehaviourManager>();
}

void FixedBehaviourManager::UpdateBehaviour(Behaviour& behaviour)
{
    behaviour.FixedUpdate();
}

void LateBehaviourManager::Update()
{
    CommonUpdate<LateBehaviourManager>();
}

void LateBehaviourManager::UpdateBehaviour(Behaviour& behaviour)
{
    behaviour.LateUpdate();
}

BehaviourManager* GetBehaviourManager()
{
    return behaviour_manager_detail::g_BehaviourManager;
}

FixedBehaviourManager* GetFixedBehaviourManager()
{
    return behaviour_manager_detail::g_FixedBehaviourManager;
}

LateBehaviourManager* GetLateBehaviourManager()
{
    return behaviour_manager_detail::g_LateBehaviourManager;
}

void CreateBehaviourManagers()
{
    using namespace behaviour_manager_detail;
    if (g_BehaviourManager == nullptr)
        g_BehaviourManager = ORRERY_NEW(BehaviourManager, kMemBaseObject)();
    if (g_FixedBehaviourManager == nullptr)
        g_FixedBehaviourManager = ORRERY_NEW(FixedBehaviourManager, kMemBaseObject)();
    if (g_LateBehaviourManager == nullptr)
        g_LateBehaviourManager = ORRERY_NEW(LateBehaviourManager, kMemBaseObject)();
}

void DestroyBehaviourManagers()
{
    using namespace behaviour_manager_detail;
    // The pointers are nulled after the deletes, so the getters report no manager and a later
    // CreateBehaviourManagers makes new ones.
    ORRERY_DELETE(g_BehaviourManager, kMemBaseObject);
    ORRERY_DELETE(g_FixedBehaviourManager, kMemBaseObject);
    ORRERY_DELETE(g_LateBehaviourManager, kMemBaseObject);
    g_BehaviourManager = nullptr;
    g_FixedBehaviourManager = nullptr;
    g_LateBehaviourManager = nullptr;
}

void FixedUpdateScriptRunBehaviourFixedUpdateRegistrator::Forward()
{
    // Of the three steps only this one asks whether the world plays; the other two run whenever
    // their manager exists.
    if (!IsWorldPlayingThisFrame())
        return;
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->Update();
}

void UpdateScriptRunBehaviourUpdateRegistrator::Forward()
{
    if (BehaviourManager* manager = GetBehaviourManager())
        manager->Update();
}

void PreLateUpdateScriptRunBehaviourLateUpdateRegistrator::Forward()
{
    if (LateBehaviourManager* manager = GetLateBehaviourManager())
        manager->Update();
}
