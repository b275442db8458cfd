#pragma once
// The native halves of the Game Center platform's internal calls
// (Scripts/Engine/GameCenter/GameCenterInternalCalls.def): thin conversions of
// managed strings to UTF-8 and of booleans, then the operations of GameCenter.h.
//
//   RegisterGameCenterBindings();   // any time before the first call resolves
//
// Main thread (the script's own calls).
void RegisterGameCenterBindings();

// One registration function per line: Register_OrreryEngine_SocialPlatforms_GameCenter_<Class>_<Member>.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    void Register_OrreryEngine_SocialPlatforms_GameCenter_##Class##_##Member();
#include "Scripts/Engine/GameCenter/GameCenterInternalCalls.def"
#undef ORRERY_ICALL
