#pragma once
// The OpenGL ES rendering surface of a display: the back buffer the screen
// shows, an optional off-screen target at another resolution, an optional
// multisample buffer and one depth buffer shared by whichever framebuffer the
// engine draws into; their engine surfaces; and the frame's present (resolve,
// screenshot, blit of the target into the back buffer, discards, present).
//
//   InitRenderingGLES();                         // once, when the device exists
//   CreateSystemRenderingSurfaceGLES(surface);   // the display's rebuild decides the order:
//   CreateRenderingSurfaceGLES(surface);         //   back buffer, target, depth, engine surfaces
//   CreateSharedDepthbufferGLES(surface);
//   CreateOrreryRenderBuffersGLES(surface);
//   PreparePresentGLES(surface); PresentGLES(surface);
//
// A size or sample count the driver cannot store is refused with a logged
// error (once while the same refusal repeats) and a false result: a back buffer
// keeps the previous one when there is one, a rendering resolution falls back
// to the back buffer's size, multisampling and depth are dropped. The frame is
// still shown. A failed present is logged the same way.
//
// On the main thread (rebuilds) or the thread of the device's present; every
// function keeps the caller's current context.
#include "Classes/DisplayManager.h"

#include <memory>
#include <string>

struct OrreryDisplaySurfaceGLES : OrreryDisplaySurfaceBase
{
    CAEAGLLayer* layer = nullptr; // the view's, kept alive by the connection's view
    std::shared_ptr<EAGLContext> context;
    uint32_t systemFB = 0;
    uint32_t systemColorRB = 0;
    uint32_t targetFB = 0;
    uint32_t targetColorRT = 0;
    uint32_t msaaFB = 0;
    uint32_t msaaColorRB = 0;
    RenderSurfaceBase* resolvedColorBuffer = nullptr;
    uint32_t depthRB = 0;
    uint32_t colorFormat = 0;
    uint32_t depthFormat = 0;

    // The last refusal logged per piece (back buffer, target, multisample, depth,
    // present): a rebuild retried every frame with the same values logs once.
    std::string loggedRefusals[5];
};

// Filled once by InitRenderingGLES.
extern bool supportsDiscard;
extern bool supportsMSAA;
extern bool supportsPackedStencil;

bool AllocateRenderBufferStorageFromEAGLLayer(EAGLContext* context, CAEAGLLayer* layer);
void DeallocateRenderBufferStorageFromEAGLLayer(EAGLContext* context);
// A new context in the parent's API and share group; without a parent, of `api`.
std::shared_ptr<EAGLContext> OrreryCreateContextEAGL(EAGLContext* parent, int api);
void OrreryMakeCurrentContextEAGL(const std::shared_ptr<EAGLContext>& context);
EAGLContext* OrreryGetCurrentContextEAGL();

// Makes a context current for a scope and restores the previous one after,
// telling the engine of each switch.
class EAGLContextSetCurrentAutoRestore
{
public:
    explicit EAGLContextSetCurrentAutoRestore(std::shared_ptr<EAGLContext> context);
    // Nothing for a null or Metal record.
    explicit EAGLContextSetCurrentAutoRestore(OrreryDisplaySurfaceBase* surface);
    ~EAGLContextSetCurrentAutoRestore();
    EAGLContextSetCurrentAutoRestore(const EAGLContextSetCurrentAutoRestore&) = delete;
    EAGLContextSetCurrentAutoRestore& operator=(const EAGLContextSetCurrentAutoRestore&) = delete;

private:
    void Enter(std::shared_ptr<EAGLContext> context);

    std::shared_ptr<EAGLContext> m_Old;
    std::shared_ptr<EAGLContext> m_New;
};

void InitRenderingGLES();
// Each Create and PresentGLES returns false when something was refused (logged).
bool CreateSystemRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface);
void DestroySystemRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface);
bool CreateRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface);
void DestroyRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface);
bool CreateSharedDepthbufferGLES(OrreryDisplaySurfaceGLES* surface);
void DestroySharedDepthbufferGLES(OrreryDisplaySurfaceGLES* surface);
bool CreateOrreryRenderBuffersGLES(OrreryDisplaySurfaceGLES* surface);
void DestroyOrreryRenderBuffersGLES(OrreryDisplaySurfaceGLES* surface);
void PreparePresentGLES(OrreryDisplaySurfaceGLES* surface);
bool PresentGLES(OrreryDisplaySurfaceGLES* surface);
inline void StartFrameRenderingGLES(OrreryDisplaySurfaceGLES*) {}
inline void EndFrameRenderingGLES(OrreryDisplaySurfaceGLES*) {}
