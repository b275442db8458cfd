/*
 * Hands out reusable objects from a free stack and takes them back, so a new instance is made only
 * when none is free. Get pops or creates an element and then runs the get action; Release runs the
 * release action and then pushes. The total grows only on creation, so with 5 made and 2 free, 3
 * count as active.
 */
#include "Scripts/UI/Pools.h"

#include "Scripts/Engine/Core/Logging.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Heap.h"
#include "corvid/corvid.h"

namespace OrreryEngine::UI
{
// Registers the address of the slot rather than the pool in it, so the slot must outlive the call;
// ListPool passes a function-local static.
void pools_detail::RootPool(ObjectPool** slot)
{
    corvid::heap::RegisterStaticRoot(reinterpret_cast<corvid::Object**>(slot));
}

ObjectPool* ObjectPool::New(CreateFunction create, Action getAction, Action releaseAction)
{
    ObjectPool* pool =
        static_cast<ObjectPool*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ObjectPool>::Get())));
    if (!pool)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "ObjectPool");
    pool->m_FreeElements = corvid::List<corvid::Object*>::New();
    pool->m_Create = create;
    pool->m_GetAction = getAction;
    pool->m_ReleaseAction = releaseAction;
    return pool;
}

corvid::Object* ObjectPool::Get()
{
    corvid::Object* element = nullptr;
    const int32_t free = m_FreeElements->Count();
    if (free > 0)
    {
        element = m_FreeElements->Get(free - 1);
        m_FreeElements->RemoveAt(free - 1);
    }
    else
    {
        element = m_Create();
        ++m_CountAll;
    }
    if (m_GetAction)
        m_GetAction(element);
    return element;
}

void ObjectPool::Release(corvid::Object* element)
{
    const int32_t free = m_FreeElements->Count();
    // Only the top of the stack is compared, so the cost stays the same however many elements are
    // free.
    if (free > 0 && m_FreeElements->Get(free - 1) == element)
    {
        Debug::LogError(corvid::NewString("An object was released to its pool twice in a row."));
        return;
    }
    // Runs before the push, so a ListPool list is already empty when it becomes available again.
    if (m_ReleaseAction)
        m_ReleaseAction(element);
    m_FreeElements->Add(element);
}

bool RegisterPools(corvid::Image* image)
{
    using namespace corvid;
    return CORVID_CLASS(image, ObjectPool, "OrreryEngine.UI", "ObjectPool")
               .Sealed()
               .Field("m_FreeElements", &ObjectPool::m_FreeElements, kFieldPrivate)
               .Field("m_CountAll", &ObjectPool::m_CountAll, kFieldPrivate)
               .NativeData(&ObjectPool::m_Create)
               .NativeData(&ObjectPool::m_GetAction)
               .NativeData(&ObjectPool::m_ReleaseAction)
               .Method<&ObjectPool::Get>("Get")
               .Method<&ObjectPool::Release>("Release")
               .Method<&ObjectPool::get_countAll>("get_countAll")
               .Method<&ObjectPool::get_countActive>("get_countActive")
               .Method<&ObjectPool::get_countInactive>("get_countInactive")
               .Register() != nullptr;
}
} // namespace OrreryEngine::UI
