#pragma once
// The native half of the mesh internal calls
// (Scripts/Engine/Mesh/MeshInternalCalls.def) over the mesh asset's script
// services: channels, indices, bone weights, bind poses and bounds.
//
//   RegisterMeshBindings();   // any time before the first call resolves
//
// Arrays are read in place, never past their length: a count (or an element
// size) that does not fit the array raises ArgumentException and nothing is
// written. A null or destroyed receiver raises NullReferenceException. Main thread.
void RegisterMeshBindings();
