#pragma once
// The boundary between the application shell and the engine: plain C functions.
// The shell calls the entry points below; the engine calls the shell only through
// the callback table the shell installs first and the frame presenter it hands
// over (below), so the engine library never links the shell and a test can
// drive the engine alone:
//
//   OrreryShellCallbacks shell = {};              // null entries use the defaults
//   shell.RequestQuit = MyQuit;
//   OrreryInstallShellCallbacks(&shell);
//   OrreryInitStartupTime();
//   OrreryInitRuntime(argc, argv);
//   OrreryInitApplicationNoGraphics(bundlePath);
//   OrreryInitApplicationGraphics();
//   OrreryLoadApplication();
//   while (running) { OrreryInputProcess(); OrreryPlayerLoop(); }
//   OrreryPause(1); OrreryPause(0);
//   OrreryCleanup();
//
// Handles (displays, screens, views, surfaces, contexts) are opaque pointers.
// Everything runs on the main thread unless an entry says otherwise.
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    // Start-up.
    void OrreryInitStartupTime(void);
    void OrreryInitRuntime(int argc, char** argv);
    void OrreryInitApplicationNoGraphics(const char* bundlePath);
    void OrreryInitApplicationGraphics(void);
    // With 1 (the player), start-up ends with "gfx device intialization failed"
    // when no rendering API could be chosen; with 0 (the default, and the
    // player's -no-gles) the engine then runs headless in batch mode.
    void OrreryRequireRenderingAPI(int required);
    void OrreryLoadApplication(void);
    void OrreryCleanup(void);

    // Frames.
    void OrreryPlayerLoop(void);
    void OrreryInputProcess(void);
    void OrreryDeliverUIEvents(void);

    // Pause, focus, memory.
    void OrrerySetPlayerFocus(int focus);
    void OrreryLowMemory(void);
    void OrreryPause(int pause);
    int OrreryIsPaused(void);
    void OrreryWillPause(void);
    void OrreryWillResume(void);
    void OrrerySendLocalNotification(const void* notification);

    // Graphics hand-over.
    int OrreryGetRenderingAPIs(int maximum, int* apis);
    int OrreryHasRenderingAPIExtension(const char* extension);
    void OrreryFinishRendering(void);
    void OrreryRegisterFBO(void* colorSurface, void* depthSurface, unsigned framebuffer);
    void OrreryBindFramebuffer(unsigned target, unsigned framebuffer);
    void OrreryOnSetCurrentGLContext(void* context);
    void OrreryReportBackbufferChange(void* colorSurface, void* depthSurface);
    int OrreryGetSelectedGLESVersion(void);
    int OrreryGetSelectedRenderingAPI(void);

    // Render surfaces: the shell's buffers as engine surfaces (opaque
    // RenderSurfaceBase pointers), the settings that shape them, screenshots and
    // the final blit. On the thread that owns the device.
    typedef struct OrreryRenderSurfaceDesc
    {
        int32_t width;
        int32_t height;
        int32_t depth;   // always 1 here
        int32_t samples; // 1: no multisampling
        int32_t flags;   // 1: a surface of the shell's back buffer
    } OrreryRenderSurfaceDesc;
    int OrreryDisableDepthAndStencilBuffers(void);
    int OrreryMetalFramebufferOnly(void);
    int OrreryGetSRGBRequested(void);
    int OrreryGetWideColorRequested(void);
    int OrreryGetDesiredMSAASampleCount(int fallback);
    int OrreryIsCaptureScreenshotRequested(void);
    void OrreryCaptureScreenshot(void);
    void* OrreryCreateExternalSurfaceGLES(void* surface, int isColor, unsigned texture, unsigned renderbuffer,
                                          unsigned glFormat, const OrreryRenderSurfaceDesc* desc);
    void* OrreryCreateDummySurface(void* surface, int isColor, const OrreryRenderSurfaceDesc* desc);
    void OrreryDestroyExternalSurface(void* surface);
    // Metal: the display's own textures behind engine surfaces, updated in place. A colour
    // surface linked to a display record takes that display's drawable at its first draw
    // (as its resolve texture when it has one). Null off Metal.
    void* OrreryCreateExternalColorSurfaceMTL(void* surface, void* texture, void* resolveTexture,
                                              const OrreryRenderSurfaceDesc* desc, void* displaySurface);
    void* OrreryCreateExternalDepthSurfaceMTL(void* surface, void* depthTexture, void* stencilTexture,
                                              const OrreryRenderSurfaceDesc* desc);
    // Destroys a surface made by the two above, with or without the device.
    void OrreryDestroyExternalSurfaceMTL(void* surface);
    // The Metal command buffer being recorded (autoreleased); null without one.
    void* OrreryCurrentMTLCommandBuffer(void);
    void OrreryDisableRenderBuffers(void* colorSurface, void* depthSurface);
    void OrrerySetRenderTarget(void* colorSurface, void* depthSurface);
    void OrreryBlitToBackbuffer(void* source, void* colorSurface, void* depthSurface);

    // Log routing: the handler gets the log type, the UTF-8 format and its
    // arguments, and returns non-zero when it handled the entry.
    typedef int (*OrreryLogEntryHandler)(int logType, const char* format, va_list args);
    void OrrerySetLogEntryHandler(OrreryLogEntryHandler handler);

    // Views, orientation, screens.
    void OrreryGetRenderingResolution(unsigned* width, unsigned* height);
    int OrreryReportResizeView(unsigned width, unsigned height, int orientation);
    void OrreryReportSafeAreaChange(float x, float y, float width, float height);
    int OrreryRequestedScreenOrientation(void);
    int OrreryHasOrientationRequest(void);
    int OrreryShouldAutorotate(void);
    void OrreryOrientationRequestWasCommitted(void);
    int OrreryIsOrientationEnabled(int orientation);
    float OrreryCalculateScalingFactorFromTargetDPI(void* screen);
    const char* OrreryGetLaunchScreenXib(void);

    // Displays.
    void OrreryUpdateDisplayList(void** displays, int count);
    void OrreryInvalidateDisplayDataCache(void* display);
    int OrreryDisplayManager_Initialize(void);
    void* OrreryDisplayManager_GetDisplayDeviceAt(int index);
    int OrreryDisplayManager_RelativeMouseAt(float x, float y, float* outX, float* outY);
    int OrreryDisplayManager_DisplayActiveAt(int index);

    // Input forwarding.
    void OrrerySetJoystickPosition(int joystick, int axis, float value);
    void OrrerySetKeyState(int keyCode, int state);
    int OrreryStringToKey(const char* name);
    void OrrerySensorsSetGyroRotationRate(int gyro, float x, float y, float z);
    void OrrerySensorsSetGyroRotationRateUnbiased(int gyro, float x, float y, float z);
    void OrrerySensorsSetGravity(int gyro, float x, float y, float z);
    void OrrerySensorsSetUserAcceleration(int gyro, float x, float y, float z);
    void OrrerySensorsSetAttitude(int gyro, float x, float y, float z, float w);
    void OrreryDidAccelerate(float x, float y, float z, double timestamp);
    void OrrerySetViewTouchProcessing(void* view, int policy);
    // touches: the set of changed touches; event: the event holding all touches.
    void OrrerySendTouchesBegin(void* touches, void* event);
    void OrrerySendTouchesEnded(void* touches, void* event);
    void OrrerySendTouchesCancelled(void* touches, void* event);
    void OrrerySendTouchesMoved(void* touches, void* event);

    // Player settings the shell reads (the trampoline glue).
    int OrreryUseAnimatedAutorotation(void);
    int OrreryGetAccelerometerFrequency(void);
    int OrreryGetAppBackgroundBehavior(void);
    int OrreryGetDeferSystemGesturesTopEdge(void);
    int OrreryGetDeferSystemGesturesLeftEdge(void);
    int OrreryGetDeferSystemGesturesBottomEdge(void);
    int OrreryGetDeferSystemGesturesRightEdge(void);
    int OrreryGetHideHomeButton(void);
    int OrreryGetTargetFPS(void);

    // Native plug-ins' messages to scripts (any thread).
    void OrrerySendMessage(const char* path, const char* method, const char* message);

#ifdef __cplusplus
}

// Where the player's graphics device hands every finished frame once it is in
// the shell's surfaces: the shell's presenter object, given before
// OrreryInitApplicationGraphics makes the device and alive until OrreryCleanup
// has destroyed it. The device takes it when it is made; without one (an
// embedder without surfaces) the device only presents its own surface. Main
// thread (the device's).
//
//   class ShellPresenter final : public OrreryFramePresenter
//   {
//       void PresentFrame(const OrreryFrameStats* stats) override { ... present the displays ... }
//   };
//   static ShellPresenter s_Presenter;
//   OrrerySetFramePresenter(&s_Presenter);
class OrreryFramePresenter
{
public:
    virtual ~OrreryFramePresenter() = default;
    virtual void PresentFrame(const OrreryFrameStats* stats) = 0;
};
void OrrerySetFramePresenter(OrreryFramePresenter* presenter);
OrreryFramePresenter* OrreryGetFramePresenter();
#endif
