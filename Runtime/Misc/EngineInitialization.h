#pragma once
// The player's engine start-up and shut-down, as far as the object model goes:
//
//   InitializeEngineNoGraphics();   // types numbered, messages numbered, classes initialised
//   InitializeEngineGraphics();     // post-initialise hooks, message table resolved
//   ...                             // frames
//   CleanupEngine();                // classes cleaned up in reverse
//
// The steps of subsystems that do not exist yet (render buffers, screen and
// display managers, player-loop callbacks) join these functions with them.
// Main thread only.

// Records the main thread, registers and numbers every class, numbers the
// messages, sets up the manager context's classes, loads the engine modules
// and runs the classes' initialise hooks. Returns true.
bool InitializeEngineNoGraphics();
// Once: the classes' post-initialise hooks, then the message handler table.
// Later calls return true at once.
bool InitializeEngineGraphics();
// The module clean-up callbacks, the message tables and the classes' clean-up hooks.
void CleanupEngine();
