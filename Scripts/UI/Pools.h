#pragma once
// Pools of reusable managed objects: ObjectPool hands out free instances (or
// new ones) and takes them back; ListPool<T> keeps one pool of List<T> per
// element type whose lists come back empty with their storage kept.
//
//   corvid::List<Vector3>* points = ListPool<Vector3>::Get();   // always empty
//   ...
//   ListPool<Vector3>::Release(points);                         // emptied, kept for the next user
//
// The callbacks are C++ functions (the scripts here are C++). Main thread only.
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

namespace OrreryEngine::UI
{
class ObjectPool : public corvid::Object
{
public:
    typedef corvid::Object* (*CreateFunction)();
    typedef void (*Action)(corvid::Object* element);

    corvid::List<corvid::Object*>* m_FreeElements = nullptr; // a stack: the last released goes out first
    int32_t m_CountAll = 0;
    CreateFunction m_Create = nullptr;
    Action m_GetAction = nullptr;
    Action m_ReleaseAction = nullptr;

    static ObjectPool* New(CreateFunction create, Action getAction, Action releaseAction);

    corvid::Object* Get();
    // A release of the instance already on top of the free stack logs an error and is ignored.
    void Release(corvid::Object* element);
    int32_t get_countAll() { return m_CountAll; }
    int32_t get_countInactive() { return m_FreeElements->Count(); }
    int32_t get_countActive() { return get_countAll() - get_countInactive(); }
};

namespace pools_detail
{
// Keeps the pool alive for the rest of the run.
void RootPool(ObjectPool** slot);
} // namespace pools_detail

template <class T> class ListPool
{
public:
    static corvid::List<T>* Get() { return static_cast<corvid::List<T>*>(Pool()->Get()); }
    static void Release(corvid::List<T>* list) { Pool()->Release(list); }
    static void Clear(corvid::Object* list) { static_cast<corvid::List<T>*>(list)->Clear(); }

    static ObjectPool* Pool()
    {
        static ObjectPool* s_Pool = nullptr;
        if (!s_Pool)
        {
            s_Pool = ObjectPool::New([]() -> corvid::Object* { return corvid::List<T>::New(); }, nullptr, &Clear);
            pools_detail::RootPool(&s_Pool);
        }
        return s_Pool;
    }
};

bool RegisterPools(corvid::Image* image);
} // namespace OrreryEngine::UI
