// Monitors: System.Threading.Monitor's Enter and Exit over a side table keyed
// by object address (objects carry no monitor word). Re-entrant: the owning
// thread may enter again and must exit as often. An object is kept alive while
// a thread holds its monitor: the table entry is scanned collector memory.
#include "Platform/ManagedRuntime/RuntimeInternal.h"

#include "corvid/Heap.h"
#include "corvid/ManagedException.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace corvid
{
namespace
{
class SynchronizationLockException : public SystemException
{
};

class Monitor : public Object
{
public:
    static void Enter(Object* object) { corvid_monitor_enter(object); }
    static void Exit(Object* object) { corvid_monitor_exit(object); }
};

struct MonitorRecord
{
    std::thread::id owner;
    uint32_t depth = 0;
    uint32_t waiting = 0;
    // Scanned memory holding the object, so a held monitor keeps its object
    // alive (the table itself lives on the malloc heap).
    Object** anchor = nullptr;
};

struct MonitorTable
{
    std::mutex lock;
    std::condition_variable released;
    std::unordered_map<const Object*, MonitorRecord> records;
};

MonitorTable& Monitors()
{
    static MonitorTable* table = new MonitorTable();
    return *table;
}

[[noreturn]] void RaiseNotHeld()
{
    RaiseException("System.Threading", "SynchronizationLockException",
                   "Object synchronization method was called from an unsynchronized block of code.");
}
} // namespace

namespace runtime
{
bool RegisterMonitorClasses(Image* image)
{
    const Class* systemException = corvid_class_from_name(image, "System", "SystemException");
    const Class* lockException =
        systemException
            ? ClassBuilder<SynchronizationLockException>(image, "System.Threading", "SynchronizationLockException")
                  .Parent(systemException)
                  .Register()
            : nullptr;
    const Class* monitor = CORVID_CLASS(image, Monitor, "System.Threading", "Monitor")
                               .Sealed()
                               .Method<&Monitor::Enter>("Enter")
                               .ParameterNames({"obj"})
                               .Method<&Monitor::Exit>("Exit")
                               .ParameterNames({"obj"})
                               .Register();
    return lockException && monitor;
}
} // namespace runtime
} // namespace corvid

extern "C"
{
    void corvid_monitor_enter(CorvidObject* object)
    {
        if (!object)
            corvid_raise_exception(corvid_get_exception_argument_null("obj"));
        corvid::MonitorTable& table = corvid::Monitors();
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> hold(table.lock);
        corvid::MonitorRecord& record = table.records[object];
        if (record.depth > 0 && record.owner == self)
        {
            ++record.depth;
            return;
        }
        ++record.waiting;
        // The record stays in the table while anyone waits on it, so the
        // reference is stable across the wait.
        table.released.wait(hold, [&] { return record.depth == 0; });
        --record.waiting;
        record.owner = self;
        record.depth = 1;
        if (!record.anchor)
        {
            record.anchor = static_cast<corvid::Object**>(corvid::heap::AllocateUncollectable(sizeof(corvid::Object*)));
            if (record.anchor)
                *record.anchor = object;
        }
    }

    void corvid_monitor_exit(CorvidObject* object)
    {
        if (!object)
            corvid_raise_exception(corvid_get_exception_argument_null("obj"));
        corvid::MonitorTable& table = corvid::Monitors();
        std::unique_lock<std::mutex> hold(table.lock);
        auto it = table.records.find(object);
        if (it == table.records.end() || it->second.depth == 0 || it->second.owner != std::this_thread::get_id())
        {
            hold.unlock();
            corvid::RaiseNotHeld();
        }
        if (--it->second.depth > 0)
            return;
        if (it->second.waiting == 0)
        {
            corvid::heap::FreeUncollectable(it->second.anchor);
            table.records.erase(it);
            return;
        }
        hold.unlock();
        table.released.notify_all();
    }
}
