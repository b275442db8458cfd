#pragma once
// Registers the game's data and rules scripts (settings and money, the table
// readers) in the game's assembly. Called by the assembly's populate step.
#include "corvid/corvid.h"

void RegisterGameDataScripts(corvid::Image* image);
