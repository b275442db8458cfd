#pragma once
// Shared by the heap's own sources: the collector's header, configured the
// same way everywhere, and the few internals that more than one file needs.
//
//   #include "Platform/ManagedRuntime/Heap/HeapInternal.h"
//   if (!corvid::heap::detail::RequireAttached("corvid_gc_collect")) return;
#ifndef GC_THREADS
#define GC_THREADS
#endif
// Threads are registered explicitly (corvid_thread_attach), so pthread_create
// stays the system's own.
#ifndef GC_NO_THREAD_REDIRECTS
#define GC_NO_THREAD_REDIRECTS
#endif
#include <gc/gc.h>

#include <cstddef>
#include <vector>

namespace corvid
{
class Object;
struct Class;

namespace heap
{
namespace detail
{
// True when the heap is started and the calling thread is attached; logs an
// error naming `operation` otherwise. Collector calls from an unknown thread
// would lose that thread's stack roots or abort the process.
bool RequireAttached(const char* operation);

// The registered static roots, read by the liveness walk between
// LockStaticRoots and UnlockStaticRoots.
void LockStaticRoots();
void UnlockStaticRoots();
Object** const* StaticRoots(size_t* count);

// Every registered class, sorted by address (Metadata.cpp); the liveness walk
// tells objects from other words of a conservatively scanned block with it.
void CopyRegisteredClasses(std::vector<const Class*>& classes);
} // namespace detail
} // namespace heap
} // namespace corvid
