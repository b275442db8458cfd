#pragma once
// Two-level segregated-fit pool: constant-time allocation and release inside
// memory the caller provides.
//
//   void* memory = malloc(1 << 20);
//   tlsf_t pool = tlsf_create(memory, 1 << 20);   // control structure + first pool
//   void* p = tlsf_memalign(pool, 64, 1000);
//   p = tlsf_realloc_align(pool, p, 64, 4000);     // null: p is untouched
//   tlsf_free(pool, p);
//   tlsf_destroy(pool);
//   free(memory);
//
// Not thread-safe: callers serialise every call on one handle.
#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef void* tlsf_t;
    typedef void* pool_t;

    // Bytes of the control structure that tlsf_create places at the start of its memory.
    size_t tlsf_size(void);
    // Bytes a pool spends on its own bookkeeping (header and end marker).
    size_t tlsf_pool_overhead(void);
    // Bytes each block spends before its payload.
    size_t tlsf_alloc_overhead(void);

    // Control structure and a first pool made of the rest of the memory; null when
    // the memory is too small or misaligned (it must be 16-byte aligned).
    tlsf_t tlsf_create(void* memory, size_t bytes);
    tlsf_t tlsf_create_with_pool(void* memory, size_t bytes);
    // Adds another pool (16-byte aligned memory) to the handle; null when too small.
    pool_t tlsf_add_pool(tlsf_t tlsf, void* memory, size_t bytes);
    // The memory stays the caller's; nothing is freed.
    void tlsf_destroy(tlsf_t tlsf);

    void* tlsf_malloc(tlsf_t tlsf, size_t bytes);
    // align must be a power of two; null when no free block fits.
    void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t bytes);
    // Grows or shrinks in place when it can, else moves within the handle's pools;
    // null (the block unchanged) when it cannot. A null ptr allocates; size 0 frees.
    void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t bytes);
    void* tlsf_realloc_align(tlsf_t tlsf, void* ptr, size_t align, size_t bytes);
    void tlsf_free(tlsf_t tlsf, void* ptr);
    // Usable bytes of a block (at least the requested size).
    size_t tlsf_block_size(void* ptr);

    typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);
    // Calls walker for every block of every pool of the handle.
    void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user);
    // Number of inconsistencies found in the free lists and block chains (0 = sound).
    int tlsf_check_heap(tlsf_t tlsf);

#ifdef __cplusplus
}
#endif
