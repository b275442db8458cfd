#pragma once
// The native half of the script services' internal calls
// (Scripts/Engine/Services/ServiceInternalCalls.def), and the scene manager's
// events raised into SceneManager's entry points.
//
//   RegisterServiceBindings();     // after the runtime starts, before scripts run
//   UnregisterServiceBindings();   // at clean-up: scene events stop reaching scripts
//
// Main thread.
void RegisterServiceBindings();
void UnregisterServiceBindings();
