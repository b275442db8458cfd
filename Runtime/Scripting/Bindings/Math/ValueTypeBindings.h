#pragma once
// The native half of the script value types' internal calls
// (Scripts/Engine/Math/ValueTypeInternalCalls.def): vector and quaternion
// slerps, Euler conversions, matrix inverse and TRS, the engine curves,
// gradients and rect offsets owned by managed objects, and the layer names.
//
//   RegisterValueTypeBindings();   // with the bridge's internal calls, before scripts run
//
// Main thread.
void RegisterValueTypeBindings();
