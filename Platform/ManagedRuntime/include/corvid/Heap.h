#pragma once
// The managed heap: object allocation on the collector, GC handles, runtime
// threads, finalizers and registered statics.
//
//   if (!corvid::heap::Initialize())           // main thread, before anything else
//       return false;
//   corvid::Object* o = corvid::heap::AllocateObject(klass, klass->instanceSize);
//   uint32_t h = corvid::heap::NewStrongHandle(o);
//   corvid::heap::Collect();
//   corvid::heap::RunFinalizers();             // main thread, once per frame
//
// Managed references are seen by the collector only in managed objects, memory
// from this heap, stacks of attached threads, static data and GC handles.
// Never keep one in malloc memory (plain std:: containers): it would be freed
// under you. A thread that is not attached must not touch managed objects.
#include <cstddef>
#include <cstdint>

#include "corvid/HeapApi.h"

namespace corvid
{
class Object;
struct Class;

namespace heap
{
// Starts the collector, registers the calling thread as the main thread and
// sets finalization to run only in RunFinalizers. Must be called on the
// process's main thread: false (logged) on any other thread, which leaves the
// heap unstarted. Once it started or failed, later calls return that result.
bool Initialize();
bool IsInitialized();

// Zeroed memory for an object of `size` bytes (at least the class's instance
// size and the header). The caller runs the C++ constructor in it and then
// stores the class in the header. Pointer-free classes get memory the
// collector does not scan; a class with a finalizer (its own or inherited)
// gets it registered. Null (logged) when the heap is not started, the thread
// is not attached, or memory ran out.
Object* AllocateObject(const Class* klass, size_t size);
// Zeroed memory the collector frees when unreachable but never scans: strings,
// arrays of pointer-free values.
void* AllocateAtomic(size_t size);
// Zeroed, scanned, collectable memory for runtime-internal records.
void* AllocateScanned(size_t size);
// Scanned memory the collector never frees; release it with FreeUncollectable.
void* AllocateUncollectable(size_t size);
void FreeUncollectable(void* memory);
// Releases collectable memory early (gc_allocator's deallocate); optional.
void FreeScanned(void* memory);
// Plain native memory for texts handed to callers, released with corvid_free.
void* AllocateNative(size_t size);

// GC handles (the numbers of corvid_gchandle_*).
uint32_t NewStrongHandle(Object* object);
uint32_t NewWeakHandle(Object* object, bool trackResurrection);
Object* GetHandleTarget(uint32_t handle);
void FreeHandle(uint32_t handle);
// Handles in use, strong and weak (for tests and diagnostics).
size_t HandleCount();

// Runtime threads.
CorvidThread* AttachCurrentThread();
bool DetachThread(CorvidThread* thread);
CorvidThread* CurrentThread();
bool IsMainThread();

// A full collection; finalizers of objects it found unreachable wait for RunFinalizers.
void Collect();
// Bytes in the collector's heap, and bytes allocated since the last collection.
size_t HeapSize();
size_t BytesSinceCollection();

// Finalizers run on the main thread inside RunFinalizers, never on the thread
// that collected. A finalizer that releases a native resource from elsewhere
// queues the release with QueueMainThreadRelease instead of doing it in place.
typedef void (*Finalizer)(Object* object);
// Replaces the object's finalizer; null removes it. False for non-heap objects.
bool SetFinalizer(Object* object, Finalizer finalizer);
typedef void (*NativeRelease)(void* resource);
void QueueMainThreadRelease(NativeRelease release, void* resource);
// Runs the finalizers that are due and then the queued releases; returns the
// number of finalizers run. On any thread but the main thread it logs and does nothing.
size_t RunFinalizers();

// Static roots: the slots corvid_orrery_liveness_calculation_from_statics
// walks from. The slot must stay valid until unregistered; it is kept alive
// (and its target with it) while registered.
bool RegisterStaticRoot(Object** slot);
void UnregisterStaticRoot(Object** slot);
} // namespace heap
} // namespace corvid
