#pragma once
// The native half of the input classes' internal calls
// (Scripts/Engine/Input/InputInternalCalls.def): keys, mouse, axes and
// buttons from the input manager; touches, gyroscopes, displays, the cursor
// and the screen from the platform layer.
//
//   RegisterInputBindings();   // before the runtime starts
//
// Main thread.
void RegisterInputBindings();
