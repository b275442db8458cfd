#pragma once
// Manual AddressSanitizer poisoning for the project's allocators, so that a
// block carved out of a larger system block still reports overruns and use
// after free. Compiles to nothing without the sanitizer.
//
//   ORRERY_ASAN_POISON(tail, slackBytes);       // bytes the caller must not touch
//   ORRERY_ASAN_UNPOISON(block, blockBytes);    // before the allocator reuses them
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORRERY_ALLOCATOR_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ORRERY_ASAN)
#define ORRERY_ALLOCATOR_ASAN 1
#endif

#if defined(ORRERY_ALLOCATOR_ASAN)
#include <sanitizer/asan_interface.h>
#define ORRERY_ASAN_POISON(addr, size) ASAN_POISON_MEMORY_REGION((addr), (size))
#define ORRERY_ASAN_UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION((addr), (size))
#define ORRERY_ASAN_IS_POISONED(addr) (__asan_address_is_poisoned((addr)) != 0)
#else
#define ORRERY_ASAN_POISON(addr, size) ((void)(addr), (void)(size))
#define ORRERY_ASAN_UNPOISON(addr, size) ((void)(addr), (void)(size))
#define ORRERY_ASAN_IS_POISONED(addr) ((void)(addr), false)
#endif
