#pragma once
// Where a finished frame of the OpenGL ES device goes once it is in its surface:
// a platform object handed to the device at creation. The shell's presenter
// shows the shell's surfaces; a device without one only has the context present
// its own surface (which the -write-frames observer writes as a PNG file).
//
//   class ShellPresenter final : public PresenterGLES
//   {
//       void PresentFrame(const OrreryFrameStats* stats) override { ... }
//   };
//   static ShellPresenter s_Presenter;                                  // outlives the device
//   GfxDevice* device = CreateGLESGfxDevice(renderer, &s_Presenter);
//
// Called on the device's thread, from GfxDeviceGLES::PresentFrame.
struct OrreryFrameStats;

class PresenterGLES
{
public:
    virtual ~PresenterGLES() = default;
    // The frame is in the shell's surfaces, or the context has presented the
    // device's own surface.
    virtual void PresentFrame(const OrreryFrameStats* stats) = 0;
};
