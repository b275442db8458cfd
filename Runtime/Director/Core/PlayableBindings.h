#pragma once
// The native half of the playable handles' internal calls (the ORRERY_ICALL_IN
// lines of Scripts/Engine/EngineInternalCalls.def) and the argument check every
// playable binding starts with:
//
//   RegisterPlayableInternalCalls();                  // the director manager's set-up
//   PlayableValidityChecks(handle, false);            // raises for a bad handle
//
// Main thread: they run inside script calls.
#include "Runtime/Director/Core/DirectorTypes.h"

void RegisterPlayableInternalCalls();
// Raises the managed exception for a handle never made (version 0), a handle
// whose playable is gone and, unless allowNull, a handle without node; true otherwise.
bool PlayableValidityChecks(const HPlayable& handle, bool allowNull);
