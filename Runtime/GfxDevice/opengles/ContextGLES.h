#pragma once
// The OpenGL ES context the device renders with and the surface it presents:
// there is no default framebuffer, so the context owns a colour and a depth
// renderbuffer under a framebuffer object, and presenting hands the colour one to
// the platform (which shows it, or here reads it back for its observer). What
// follows a present is the device's presenter's (PresenterGLES.h).
//
//   ContextGLES::SetContextForTests(EAGLContext::initWithAPI(3));  // or made by Create
//   if (!ContextGLES::Create(3)) ...            // no context could be made current
//   ContextGLES::ResizeDefaultSurface(640, 480);
//   ContextGLES::Present();
//   ContextGLES::Destroy();
//
// Main thread, or the thread that acquired the context.
#include <memory>

class EAGLContext;
class GfxDeviceGLES;
namespace gles
{
struct BlitFramebufferDrawQuad;
}

namespace ContextGLES
{
// Makes the rendering context current: the one handed in with SetContext, else a
// new one of `api` (2 or 3), in the share group of the shell's data context when
// the shell has one. False when none can be made current.
bool Create(int api);
bool IsValid();
void Destroy();
bool Acquire();
void Release();
// Presents the default surface's colour renderbuffer. False when the platform
// could not present it.
bool Present();

// The quad the final blit draws with: alpha written as 1, linear colours
// converted to sRGB in the linear colour space where the device switches sRGB
// writes. Made on first use; Destroy releases it.
gles::BlitFramebufferDrawQuad& GetBlitFramebuffer(GfxDeviceGLES& device);

// The context to render with (the shell's); null lets Create make one.
void SetContext(std::shared_ptr<EAGLContext> context);
EAGLContext* GetContext();

// (Re)creates the default surface's renderbuffers; false, with the previous
// surface kept, for a size outside what the driver allows or a failed storage.
bool ResizeDefaultSurface(int width, int height);
unsigned GetDefaultFramebuffer();
int GetDefaultSurfaceWidth();
int GetDefaultSurfaceHeight();
} // namespace ContextGLES
