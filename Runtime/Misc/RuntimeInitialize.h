#pragma once
// Brings the runtime layer up and down around everything else the player does:
//
//   RuntimeInitialize();   // main thread, memory manager, file system, registered initialisers
//   ...
//   RuntimeCleanup();      // registered clean-ups, file system down, final allocator maintenance
//
// Both are idempotent; the calling thread of RuntimeInitialize becomes the main thread.

void RuntimeInitialize();
void RuntimeCleanup();
bool IsRuntimeInitialized();
