#pragma once
// The managed halves of the player core's services: the completion event of an
// asynchronous operation's script wrapper, and the static script methods run
// at load. The player core declares what it needs (AsyncOperation.h,
// RuntimeInitializeOnLoadManager.h); this layer answers through the managed
// runtime.
//
//   InstallPlayerCoreScripting(true);    // after the runtime started, main thread
//   ...
//   InstallPlayerCoreScripting(false);   // before the runtime is cleaned up
#include "Runtime/Scripting/ScriptingTypes.h"

void InstallPlayerCoreScripting(bool install);
