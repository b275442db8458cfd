#pragma once
// Plugs the OpenGL ES device into the player: its creation for the OpenGL ES
// renderers, the default surface at the screen's size, the presenter it hands
// its frames to (the shell's, given with OrrerySetFramePresenter), and the
// "-write-frames <folder>" switch whose presenter also writes every presented
// frame as "frame-NNNNN.png" there.
//
//   RegisterGLESPlayerDevice();   // OrreryInitRuntime, after the command line is known
//
// Start-up on the main thread; the frame steps run on the thread of the device.
void RegisterGLESPlayerDevice();
// The device for an OpenGL ES renderer with its surface made; null when either fails.
class GfxDevice;
GfxDevice* CreatePlayerGLESDevice(int renderer);
