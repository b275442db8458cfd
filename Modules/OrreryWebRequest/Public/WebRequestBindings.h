#pragma once
// The native half of the scripts' web-request internal calls
// (Scripts/Engine/WebRequest/WebRequestInternalCalls.def), registered by name
// when the module's internal calls are registered:
//
//   RegisterWebRequestBindings();     // every line of the list
//
// Calls run on the calling script's thread (normally the main thread); a
// missing wrapper or native object raises ArgumentNullException "_orrery_self".
void RegisterWebRequestBindings();
