#pragma once
// The callback table through which the engine asks the shell (rendering API,
// presentation, quit, device queries, motion sensors), and the shell's
// rendering API numbers. Plain C; the shell sees it through OrreryInterface.h:
//
//   OrreryShellCallbacks shell = {};              // null entries use the defaults
//   shell.RequestQuit = MyQuit;
//   OrreryInstallShellCallbacks(&shell);          // before OrreryInitRuntime
//   if (const OrreryShellCallbacks* s = OrreryGetShellCallbacks(); s->RequestQuit) s->RequestQuit();
//
// Core services (system information, device queries, the graphics device's
// start-up) read the table, so it sits below them. Installed on the main thread
// before any engine thread starts; read from any thread afterwards.
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    // Rendering API numbers of the shell.
    enum
    {
        apiNone = 0,
        apiOpenGLES2 = 2,
        apiOpenGLES3 = 3,
        apiMetal = 4
    };

    // The frame statistics a graphics back end hands to the shell with a frame.
    typedef struct OrreryFrameStats
    {
        uint64_t frameIndex;
        double frameTime;
        int32_t drawCalls;
    } OrreryFrameStats;

    // What the engine asks of the shell. Every entry may be null; the engine then
    // uses the answer a shell without that service would give (noted per entry).
    typedef struct OrreryShellCallbacks
    {
        // Rendering (display link, API choice, displays).
        int (*SelectedRenderingAPI)(void);                     // apiNone
        void (*GfxInited)(void);                               // nothing
        void (*FramerateChange)(int framesPerSecond);          // nothing
        void (*InitMainScreenRendering)(void);                 // nothing
        void (*DestroyDisplayLink)(void);                      // nothing
        void (*DestroyRenderSurfaces)(void);                   // nothing: the engine surfaces of every display
        void (*DisplayRenderingResolution)(void* display, int32_t* width, int32_t* height); // sizes left as they are
        void* (*DataContextGLES)(void); // null: the engine's context starts its own share group

        // Lifecycle: after a frame that ended with a quit request (the engine is
        // already cleaned up).
        void (*RequestQuit)(void); // exit(0)
        // Before the engine is cleaned up: the shell's own threads that log or
        // allocate through the engine end here.
        void (*StopShellThreads)(void); // nothing

        // Device and application queries; texts live for the process, null when unknown.
        const char* (*DeviceName)(void);
        const char* (*SystemName)(void);
        const char* (*SystemVersion)(void);
        const char* (*DeviceModel)(void);
        const char* (*SystemLanguage)(void);
        const char* (*VendorIdentifier)(void);
        const char* (*DeviceUniqueIdentifier)(void);
        int (*DeviceCPUCount)(void); // the engine's own processor count
        int (*DeviceGeneration)(void);
        float (*DeviceDPI)(void);
        int (*IsIdleTimerEnabled)(void);          // 1
        void (*SetIdleTimerEnabled)(int enabled); // nothing

        // Motion sensors.
        int (*IsGyroAvailable)(void);  // 0
        void (*CoreMotionStart)(void); // nothing
        void (*CoreMotionStop)(void);  // nothing
        void (*UpdateGyroData)(void);  // nothing

        // Advertising: the identifier (null when none) and whether tracking is allowed.
        const char* (*AdvertisingIdentifier)(void); // null
        int (*AdvertisingTrackingEnabled)(void);    // 0

        // Game controllers: polled once per frame at the end of the input step.
        void (*UpdateJoystickData)(void); // nothing

        // The on-screen keyboard (every entry does nothing, or answers false, 0 or null).
        void (*KeyboardCreate)(unsigned type, int autocorrection, int multiline, int secure, int alert,
                               const char* text, const char* placeholder);
        void (*KeyboardShow)(void);
        void (*KeyboardHide)(void);
        void (*KeyboardSetText)(const char* text);
        const char* (*KeyboardGetText)(void); // UTF-8, valid until the next keyboard call
        int (*KeyboardIsActive)(void);
        int (*KeyboardIsDone)(void);
        int (*KeyboardWasCanceled)(void);
        void (*KeyboardSetInputHidden)(int hidden);
        int (*KeyboardCanGetSelection)(void);
        void (*KeyboardGetSelection)(int* location, int* length);

        // Orientation: the engine changed the orientations auto-rotation may use.
        void (*NotifyAutoOrientationChange)(void); // nothing

        // HTTP connections of the engine's web transport (null: no network, a
        // request ends with "No Internet Connection"). Headers are name/value
        // pairs, 2 x headerCount texts; the reports go to the table the shell
        // installs with OrreryInstallWWWCallbacks.
        void* (*WWWStartConnection)(void* udata, const char* method, const char* const* headers, int headerCount,
                                    const char* url);
        void (*WWWSendConnection)(void* connection, const void* data, uint32_t length, int blockImmediately,
                                  uint64_t timeoutSeconds);
        void (*WWWShouldCancel)(void* connection);
        void (*WWWDestroyConnection)(void* connection); // cancels; no report follows

        // Metal: the device chosen at launch and the main display's Metal half.
        void* (*MetalDevice)(void);                               // null: Metal is unusable
        void* (*MetalBundle)(void);                               // null
        void* (*MetalCommandQueue)(void);                         // null: the back end makes its own queue
        void* (*MetalDrawableCommandQueue)(void);                 // null: the main queue
        void (*AddNewMetalAPIImplIfNeeded)(void* device);         // nothing
        void* (*MetalBackbufferColor)(void);                      // null: the device's own back-buffer records
        void* (*MetalBackbufferDepth)(void);                      // null
        void (*MetalPresentContext)(const OrreryFrameStats* stats); // nothing
        void (*MetalStartFrameRendering)(void);                   // nothing
        void (*MetalEndFrameRendering)(void);                     // nothing
        void* (*AcquireDrawableMTL)(void* displaySurface);        // null: no drawable
    } OrreryShellCallbacks;

    // Copies the table; null restores the defaults. Before OrreryInitRuntime.
    void OrreryInstallShellCallbacks(const OrreryShellCallbacks* callbacks);
    // The installed table (all null when none was installed).
    const OrreryShellCallbacks* OrreryGetShellCallbacks(void);

#ifdef __cplusplus
}
#endif
