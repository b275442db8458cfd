#pragma once
// Registers the game's behaviour kit (easing curves, the coroutine state
// machine, the clocks) in the game's assembly. Called by its populate step.
#include "corvid/corvid.h"

void RegisterGameKitScripts(corvid::Image* image);
