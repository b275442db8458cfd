#pragma once
// The native half of the physics classes' internal calls
// (Scripts/Engine/Physics/PhysicsInternalCalls.def): gravity, the three
// raycasts and a rigid body's force and position.
//
//   RegisterPhysicsBindings();   // any time before the first call resolves
//
// Rays with a direction of length 1e-5 or less hit nothing. Without a physics
// manager the gravity reads as (0, -9.81, 0) and setting it does nothing. A
// null or destroyed body raises NullReferenceException. Main thread.
void RegisterPhysicsBindings();
