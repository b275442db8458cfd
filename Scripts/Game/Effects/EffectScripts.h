#pragma once
// Registers the image effects and the water scripts into the game's assembly
// ("Assembly-Game.dll"), from its populate step:
//
//   RegisterGameEffectScripts(image);
//
// Main thread, once, before the runtime starts.
#include "corvid/corvid.h"

void RegisterGameEffectScripts(corvid::Image* image);
