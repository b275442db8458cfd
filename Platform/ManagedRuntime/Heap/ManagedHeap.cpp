// Collector start-up, allocation, runtime threads, finalizers and static roots.
#include "Platform/ManagedRuntime/Heap/HeapInternal.h"

#include "corvid/Class.h"
#include "corvid/Heap.h"
#include "corvid/Object.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

struct CorvidThread
{
    pthread_t thread;
    bool attached;
    bool isMain;
    // False when someone else registered the thread with the collector first;
    // then unregistering is theirs.
    bool ownsRegistration;
};

namespace corvid
{
namespace heap
{
namespace
{
enum HeapInitState : int
{
    kHeapNotStarted = 0,
    kHeapStarted = 1,
    kHeapFailed = 2
};

// The heap the collector starts with. From its default of a few pages it
// collects after every few tens of kilobytes allocated, waking all its marker
// threads each time; a frame's boxed results and temporaries alone would pay a
// collection every frame. Pages are only touched as they are handed out.
constexpr size_t kInitialHeapBytes = size_t(8) << 20;

// Lives in static TLS: valid for the thread's whole life, no allocation, and
// still readable from the key destructor at thread exit.
thread_local CorvidThread t_CorvidThread = {};

struct HeapGlobals
{
    Mutex initMutex;
    std::atomic<int> initState{kHeapNotStarted};
    pthread_t mainThread{};
    pthread_key_t exitKey{};

    Mutex staticsMutex;
    // Slot addresses in uncollectable scanned memory: a slot inside a heap
    // object keeps that object alive while registered.
    Object*** staticSlots = nullptr;
    size_t staticCount = 0;
    size_t staticCapacity = 0;

    Mutex releaseMutex;
    std::vector<std::pair<NativeRelease, void*>> releases;

    bool runningFinalizers = false;
};

HeapGlobals& Globals()
{
    static HeapGlobals globals;
    return globals;
}

// Collector warnings may come with its lock held, where the engine log (which
// can call into managed code for stack traces) must not run.
void HeapWarning(char* message, GC_word argument)
{
    std::fprintf(stderr, "corvid heap: ");
    std::fprintf(stderr, message, static_cast<unsigned long>(argument));
}

// An attached thread that exits without detaching would break every later
// collection (the collector would try to stop a thread that is gone).
void DetachAtThreadExit(void* value)
{
    CorvidThread* record = static_cast<CorvidThread*>(value);
    if (record == nullptr || !record->attached)
        return;
    if (record->ownsRegistration)
        GC_unregister_my_thread();
    record->attached = false;
}

bool IsProcessMainThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

void RunManagedFinalizer(void* object, void* clientData)
{
    Finalizer finalizer = reinterpret_cast<Finalizer>(clientData);
    // A managed exception escaping a finalizer ends only that finalizer.
    try
    {
        finalizer(static_cast<Object*>(object));
    }
    catch (...)
    {
        ErrorString("corvid heap: an exception escaped a finalizer and was ignored");
    }
}

Finalizer FinalizerOf(const Class* klass)
{
    for (; klass != nullptr; klass = klass->parent)
    {
        if (klass->finalizer != nullptr)
            return klass->finalizer;
    }
    return nullptr;
}

// Larger requests are a caller's arithmetic gone wrong rather than real objects.
constexpr size_t kMaxAllocation = size_t(1) << 40;

typedef void* (*RawAllocator)(size_t size);

// The checks and logs every untyped allocation shares.
void* AllocateRaw(RawAllocator allocate, size_t size, const char* operation)
{
    if (!detail::RequireAttached(operation))
        return nullptr;
    if (size > kMaxAllocation)
    {
        ErrorStringMsg("corvid heap: %s refuses a block of %zu bytes", operation, size);
        return nullptr;
    }
    void* memory = allocate(size);
    if (memory == nullptr)
        ErrorStringMsg("corvid heap: out of memory allocating %zu bytes", size);
    return memory;
}
} // namespace

namespace detail
{
bool RequireAttached(const char* operation)
{
    if (!IsInitialized())
    {
        ErrorStringMsg("corvid heap: %s before the heap was started", operation);
        return false;
    }
    if (!t_CorvidThread.attached)
    {
        ErrorStringMsg("corvid heap: %s on a thread that is not attached to the runtime", operation);
        return false;
    }
    return true;
}
} // namespace detail

bool Initialize()
{
    HeapGlobals& g = Globals();
    Mutex::AutoLock lock(g.initMutex);
    const int state = g.initState.load(std::memory_order_relaxed); // under initMutex
    if (state != kHeapNotStarted)
        return state == kHeapStarted;

    // The collector takes the process's initial stack as the starting thread's;
    // from any other thread it would scan the wrong stack.
    if (!IsProcessMainThread())
    {
        ErrorString("corvid heap: the heap must be started on the process's main thread");
        return false;
    }

    if (pthread_key_create(&g.exitKey, DetachAtThreadExit) != 0)
    {
        ErrorString("corvid heap: could not create the thread-exit key");
        g.initState.store(kHeapFailed, std::memory_order_release); // publishes the failure
        return false;
    }

    GC_set_warn_proc(HeapWarning);
    GC_set_all_interior_pointers(1);
    // Finalizers run only in RunFinalizers, on the main thread.
    GC_set_finalize_on_demand(1);
    // A forked child (death tests, crash reporters) has none of the parent's marker
    // threads: the collector's fork handlers make it mark alone instead of waiting
    // for them.
    GC_set_handle_fork(1);
    GC_INIT();
    if (GC_get_heap_size() == 0)
    {
        ErrorString("corvid heap: the collector could not reserve its heap");
        g.initState.store(kHeapFailed, std::memory_order_release); // publishes the failure
        return false;
    }
    // A smaller heap is only a collection schedule; the collector grows it as needed.
    if (GC_get_heap_size() < kInitialHeapBytes)
        GC_expand_hp(kInitialHeapBytes - GC_get_heap_size());
    GC_allow_register_threads();
    // Marker threads start on the collector's own thread creation, which the runtime
    // never uses (threads attach themselves): start them here, so that full
    // collections mark in parallel.
    GC_start_mark_threads();

    g.mainThread = pthread_self();
    t_CorvidThread.thread = g.mainThread;
    t_CorvidThread.attached = true;
    t_CorvidThread.isMain = true;
    t_CorvidThread.ownsRegistration = false; // GC_INIT registered it; it lives as long as the process
    // Release: a thread that sees "started" also sees the main-thread record.
    g.initState.store(kHeapStarted, std::memory_order_release);
    return true;
}

bool IsInitialized()
{
    // Acquire pairs with the release in Initialize.
    return Globals().initState.load(std::memory_order_acquire) == kHeapStarted;
}

Object* AllocateObject(const Class* klass, size_t size)
{
    if (klass == nullptr)
    {
        ErrorString("corvid heap: AllocateObject without a class");
        return nullptr;
    }
    // The attached, started case is checked inline: this runs for every box and object.
    if (!(t_CorvidThread.attached && IsInitialized()) && !detail::RequireAttached("AllocateObject"))
        return nullptr;
    if (size < klass->instanceSize)
        size = klass->instanceSize;
    if (size < sizeof(Object))
        size = sizeof(Object);
    if (size > kMaxAllocation)
    {
        ErrorStringMsg("corvid heap: refusing an object of %zu bytes of class '%s'", size,
                       klass->name != nullptr ? klass->name : "?");
        return nullptr;
    }
    const bool pointerFree = klass->IsPointerFree();
    void* memory = pointerFree ? GC_MALLOC_ATOMIC(size) : GC_MALLOC(size);
    if (memory == nullptr)
    {
        ErrorStringMsg("corvid heap: out of memory allocating %zu bytes of class '%s'", size,
                       klass->name != nullptr ? klass->name : "?");
        return nullptr;
    }
    if (pointerFree)
        std::memset(memory, 0, size);
    if (Finalizer finalizer = FinalizerOf(klass))
        GC_REGISTER_FINALIZER_NO_ORDER(memory, RunManagedFinalizer, reinterpret_cast<void*>(finalizer), nullptr,
                                       nullptr);
    return static_cast<Object*>(memory);
}

void* AllocateAtomic(size_t size)
{
    void* memory = AllocateRaw([](size_t n) { return GC_MALLOC_ATOMIC(n); }, size, "AllocateAtomic");
    if (memory != nullptr)
        std::memset(memory, 0, size); // atomic memory comes uncleared
    return memory;
}

void* AllocateScanned(size_t size)
{
    return AllocateRaw([](size_t n) { return GC_MALLOC(n); }, size, "AllocateScanned");
}

void* AllocateUncollectable(size_t size)
{
    return AllocateRaw([](size_t n) { return GC_MALLOC_UNCOLLECTABLE(n); }, size, "AllocateUncollectable");
}

// Freeing only takes the collector's lock: any thread may do it, so a
// container may be destroyed after its thread detached.
void FreeUncollectable(void* memory)
{
    if (memory != nullptr && IsInitialized())
        GC_FREE(memory);
}

void FreeScanned(void* memory)
{
    FreeUncollectable(memory); // the collector frees both kinds alike
}

void* AllocateNative(size_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

CorvidThread* AttachCurrentThread()
{
    if (!IsInitialized())
    {
        ErrorString("corvid heap: a thread cannot attach before the heap was started");
        return nullptr;
    }
    CorvidThread& record = t_CorvidThread;
    if (record.attached)
        return &record;

    GC_stack_base stackBase;
    if (GC_get_stack_base(&stackBase) != GC_SUCCESS)
    {
        ErrorString("corvid heap: could not find the stack of the attaching thread");
        return nullptr;
    }
    const int result = GC_register_my_thread(&stackBase);
    if (result != GC_SUCCESS && result != GC_DUPLICATE)
    {
        ErrorString("corvid heap: the collector refused to register the thread");
        return nullptr;
    }
    record.thread = pthread_self();
    record.isMain = false;
    record.ownsRegistration = result == GC_SUCCESS;
    record.attached = true;
    if (pthread_setspecific(Globals().exitKey, &record) != 0)
        WarningString("corvid heap: the thread will not be detached automatically at exit; detach it by hand");
    return &record;
}

bool DetachThread(CorvidThread* thread)
{
    if (thread == nullptr || thread != &t_CorvidThread || !thread->attached)
    {
        ErrorString("corvid heap: a thread can detach only its own, attached, record");
        return false;
    }
    if (thread->isMain)
    {
        ErrorString("corvid heap: the main thread stays attached");
        return false;
    }
    if (thread->ownsRegistration)
        GC_unregister_my_thread();
    thread->attached = false;
    pthread_setspecific(Globals().exitKey, nullptr);
    return true;
}

CorvidThread* CurrentThread()
{
    return t_CorvidThread.attached ? &t_CorvidThread : nullptr;
}

bool IsMainThread()
{
    return IsInitialized() && pthread_equal(pthread_self(), Globals().mainThread);
}

void Collect()
{
    if (detail::RequireAttached("Collect"))
        GC_gcollect();
}

size_t HeapSize()
{
    return IsInitialized() ? GC_get_heap_size() : 0;
}

size_t BytesSinceCollection()
{
    return IsInitialized() ? GC_get_bytes_since_gc() : 0;
}

bool SetFinalizer(Object* object, Finalizer finalizer)
{
    if (object == nullptr || !detail::RequireAttached("SetFinalizer"))
        return false;
    if (GC_base(object) != object)
    {
        ErrorString("corvid heap: a finalizer can be set only on an object of the managed heap");
        return false;
    }
    GC_REGISTER_FINALIZER_NO_ORDER(object, finalizer != nullptr ? RunManagedFinalizer : nullptr,
                                   reinterpret_cast<void*>(finalizer), nullptr, nullptr);
    return true;
}

void QueueMainThreadRelease(NativeRelease release, void* resource)
{
    if (release == nullptr)
        return;
    HeapGlobals& g = Globals();
    Mutex::AutoLock lock(g.releaseMutex);
    g.releases.emplace_back(release, resource);
}

size_t RunFinalizers()
{
    if (!IsMainThread())
    {
        ErrorString("corvid heap: finalizers run only on the main thread");
        return 0;
    }
    HeapGlobals& g = Globals();
    // A finalizer that asks for finalizers would re-enter the collector's list.
    if (g.runningFinalizers)
        return 0;
    g.runningFinalizers = true;
    const size_t finalized = static_cast<size_t>(GC_invoke_finalizers());

    std::vector<std::pair<NativeRelease, void*>> releases;
    {
        Mutex::AutoLock lock(g.releaseMutex);
        releases.swap(g.releases);
    }
    for (const std::pair<NativeRelease, void*>& release : releases)
        release.first(release.second);
    g.runningFinalizers = false;
    return finalized;
}

bool RegisterStaticRoot(Object** slot)
{
    if (slot == nullptr || !detail::RequireAttached("RegisterStaticRoot"))
        return false;
    HeapGlobals& g = Globals();
    Mutex::AutoLock lock(g.staticsMutex);
    for (size_t i = 0; i < g.staticCount; ++i)
    {
        if (g.staticSlots[i] == slot)
            return true;
    }
    if (g.staticCount == g.staticCapacity)
    {
        const size_t capacity = g.staticCapacity == 0 ? 64 : g.staticCapacity * 2;
        Object*** grown = static_cast<Object***>(GC_MALLOC_UNCOLLECTABLE(capacity * sizeof(Object**)));
        if (grown == nullptr)
        {
            ErrorString("corvid heap: out of memory registering a static root");
            return false;
        }
        if (g.staticCount != 0)
            std::memcpy(grown, g.staticSlots, g.staticCount * sizeof(Object**));
        if (g.staticSlots != nullptr)
            GC_FREE(g.staticSlots);
        g.staticSlots = grown;
        g.staticCapacity = capacity;
    }
    g.staticSlots[g.staticCount++] = slot;
    return true;
}

void UnregisterStaticRoot(Object** slot)
{
    HeapGlobals& g = Globals();
    Mutex::AutoLock lock(g.staticsMutex);
    for (size_t i = 0; i < g.staticCount; ++i)
    {
        if (g.staticSlots[i] == slot)
        {
            g.staticSlots[i] = g.staticSlots[--g.staticCount];
            g.staticSlots[g.staticCount] = nullptr;
            return;
        }
    }
}

namespace detail
{
// The liveness walk reads the static slots with the world stopped; holding
// this lock across the stop keeps a stopped thread from owning it.
void LockStaticRoots()
{
    Globals().staticsMutex.Lock();
}
void UnlockStaticRoots()
{
    Globals().staticsMutex.Unlock();
}
Object** const* StaticRoots(size_t* count)
{
    *count = Globals().staticCount;
    return Globals().staticSlots;
}
} // namespace detail
} // namespace heap
} // namespace corvid

extern "C"
{
    void corvid_gc_collect(int32_t)
    {
        corvid::heap::Collect();
    }

    CorvidThread* corvid_thread_attach(CorvidDomain*)
    {
        return corvid::heap::AttachCurrentThread();
    }

    void corvid_thread_detach(CorvidThread* thread)
    {
        corvid::heap::DetachThread(thread);
    }

    CorvidThread* corvid_thread_current(void)
    {
        return corvid::heap::CurrentThread();
    }

    void corvid_free(void* memory)
    {
        std::free(memory);
    }
}
