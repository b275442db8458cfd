#pragma once
// Every object reachable from an object through strong references (fields with
// kStrongPPtrMask), the object itself included:
//
//   CollectedInstanceIDs ids;
//   CollectPPtrs(*gameObject, ids);     // the game object, its components, their strong targets ...
//   for (int id : ids) ...
//
// Targets that are persistent and not in memory are loaded on the way, so this
// runs on the main thread.
#include "Runtime/Core/Containers/StlAllocator.h"

#include <functional>
#include <set>

class Object;

typedef std::set<int, std::less<int>, stl_allocator<int, kMemSerialization>> CollectedInstanceIDs;

// Adds to ids; objects already in it are not visited again.
void CollectPPtrs(Object& object, CollectedInstanceIDs& ids);
