#pragma once
// Registers the toolkit's classes in the class library: System.Delegate and
// System.MulticastDelegate, the generic definitions "List`1" and
// "Dictionary`2", KeyNotFoundException and the coroutine enumerator.
//
//   // in corvid_init, right after the class library core is registered:
//   if (!corvid::RegisterToolkitClasses(corlibImage)) return failure;
//
// Instantiations (List<T>, Dictionary<K, V>) register themselves on first use.
#include "corvid/CorvidTypes.h"

namespace corvid
{
// True when every class is registered (or was already, in this run); false
// (logged) otherwise.
bool RegisterToolkitClasses(Image* corlib);
} // namespace corvid
