#pragma once
// The collector half of the corvid C interface: GC handles, collection,
// runtime threads, the liveness walk and freeing runtime-owned text.
//
//   uint32_t h = corvid_gchandle_new(wrapper, 1);        // keeps wrapper alive
//   uint32_t w = corvid_gchandle_new_weakref(wrapper, 0); // null once collected
//   CorvidObject* target = corvid_gchandle_get_target(w);
//   corvid_gchandle_free(w);
//
//   if (corvid_thread_current() == nullptr)
//       corvid_thread_attach(corvid_domain_get());        // worker thread, once
//
//   CorvidLivenessState* s = corvid_orrery_liveness_calculation_begin(
//       wrapperClass, capacity, OnObjects, userData, OnWorldStopped, OnWorldStarted);
//   corvid_orrery_liveness_calculation_from_root(root, s); // reports reachable wrappers
//   corvid_orrery_liveness_calculation_from_statics(s);
//   corvid_orrery_liveness_calculation_end(s);
#include "corvid/CorvidTypes.h"

// A thread known to the collector: its stack is scanned and it may touch
// managed objects. Created by corvid_thread_attach, released at thread exit.
struct CorvidThread;

// The state of one liveness calculation, from begin to end.
struct CorvidLivenessState;

// Receives reachable objects of the filter class, `count` at a time.
typedef void (*corvid_liveness_report_callback)(CorvidObject** objects, int32_t count, void* userData);
// Called on the walking thread right after the other threads were stopped and
// right before they are started again.
typedef void (*corvid_liveness_world_callback)(void);

extern "C"
{
    // Handles are nonzero 32-bit numbers; 0 is returned when no handle could be
    // made. A strong handle keeps its target alive (every object is pinned: the
    // collector never moves). A weak handle reads null once its target was
    // collected; with trackResurrection it stays set until the target's
    // finalizer has run.
    uint32_t corvid_gchandle_new(CorvidObject* object, corvid_bool pinned);
    uint32_t corvid_gchandle_new_weakref(CorvidObject* object, corvid_bool trackResurrection);
    CorvidObject* corvid_gchandle_get_target(uint32_t handle);
    // Freeing 0, an unknown or an already freed handle logs an error and does nothing.
    void corvid_gchandle_free(uint32_t handle);

    // A full collection; the collector has one generation, so any value collects all.
    void corvid_gc_collect(int32_t generation);

    // Attaches the calling thread (the domain may be null: there is one).
    // Attaching an attached thread returns its record. The thread is detached
    // automatically when it exits.
    CorvidThread* corvid_thread_attach(CorvidDomain* domain);
    // Only the calling thread's own record may be detached; the main thread stays.
    void corvid_thread_detach(CorvidThread* thread);
    // The calling thread's record, null when it is not attached.
    CorvidThread* corvid_thread_current(void);

    // Walks the managed heap and reports reachable objects whose class is the
    // filter or derives from it (a null filter reports every object). Each
    // object is reported at most once per calculation; groups hold at most
    // `capacity` objects (clamped to 1..65536). Reports happen after the world
    // is started again, so the callback may allocate.
    CorvidLivenessState* corvid_orrery_liveness_calculation_begin(CorvidClass* filter, uint32_t capacity,
                                                                  corvid_liveness_report_callback report,
                                                                  void* userData,
                                                                  corvid_liveness_world_callback onWorldStopped,
                                                                  corvid_liveness_world_callback onWorldStarted);
    void corvid_orrery_liveness_calculation_from_root(CorvidObject* root, CorvidLivenessState* state);
    // Roots: every slot registered with corvid::heap::RegisterStaticRoot.
    void corvid_orrery_liveness_calculation_from_statics(CorvidLivenessState* state);
    void corvid_orrery_liveness_calculation_end(CorvidLivenessState* state);

    // Frees memory the runtime handed out for the caller to free (texts such as
    // corvid_type_get_name's); the runtime allocates those with
    // corvid::heap::AllocateNative.
    void corvid_free(void* memory);
}
