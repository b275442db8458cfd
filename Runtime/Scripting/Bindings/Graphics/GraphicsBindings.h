#pragma once
// The native half of the Graphics, GL and Gizmos internal calls
// (Scripts/Engine/Graphics/GraphicsInternalCalls.def) over the image filters'
// blits, the script graphics functions and the graphics device.
//
//   RegisterGraphicsBindings();   // any time before the first call resolves
//
// Bad arguments raise the managed exceptions the calls name ("Invalid mode for
// GL.Begin: 3", "material is null", "index must be positive"). Main thread.
void RegisterGraphicsBindings();
