/*
 * Builds the OpenGL ES buffers behind one display and carries a finished frame from them to the
 * screen. The pieces depend on each other in order: the back buffer on the view's layer, the
 * optional target texture and multisample buffer, the depth buffer, then the engine surfaces that
 * wrap them. A frame is drawn into the multisample framebuffer if there is one, else the target,
 * else the back buffer; PreparePresentGLES resolves and blits it onwards and PresentGLES shows it.
 * InitRenderingGLES has to run first, since its three flags choose the paths taken. A refused
 * piece is logged, and rendering falls back to a simpler setup where one exists.
 */
#include "Classes/DisplaySurfaceGLES.h"
#include "Classes/CVTextureCache.h"
#include "Classes/RenderPluginDelegate.h"

#include "Classes/OrreryAppController.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/CALayer.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

// Set by InitRenderingGLES: from the extension list on ES 2, all true on ES 3. Until it has run
// they are false, which turns off multisampling and stencil.
bool supportsDiscard = false;
bool supportsMSAA = false;
bool supportsPackedStencil = false;

namespace display_surface_gles
{
constexpr uint32_t kColorFormatRGBA8 = 0x8058;     // GL_RGBA8_OES
constexpr uint32_t kDepthFormatPacked = 0x88F0;    // GL_DEPTH24_STENCIL8_OES
constexpr uint32_t kDepthFormatDepthOnly = 0x81A6; // GL_DEPTH_COMPONENT24_OES
constexpr unsigned kBindDraw = 0, kBindRead = 1;

// The two-API forms of the extension calls, reached only by name.
typedef void(GL_APIENTRYP DiscardFramebufferProc)(GLenum target, GLsizei count, const GLenum* attachments);
typedef void(GL_APIENTRYP RenderbufferStorageMultisampleProc)(GLenum target, GLsizei samples, GLenum format,
                                                              GLsizei width, GLsizei height);
typedef void(GL_APIENTRYP ResolveMultisampleProc)();

// Callers test the result for null before calling through it.
template <typename Proc> Proc Load(const char* name)
{
    return reinterpret_cast<Proc>(EAGLGetProcAddress(name));
}

// Asks the context itself, not the selected API; a surface without a context counts as not ES 3.
bool IsES3(const OrreryDisplaySurfaceGLES* surface)
{
    return surface->context != nullptr && surface->context->API() >= kEAGLRenderingAPIOpenGLES3;
}

// Acts on the framebuffer bound to the given target. With neither entry point it does nothing,
// which costs only speed, because a discard is a hint that the contents are no longer needed.
void Discard(const OrreryDisplaySurfaceGLES* surface, GLenum target, GLsizei count, const GLenum* attachments)
{
    if (IsES3(surface))
        glInvalidateFramebuffer(target, count, attachments);
    else if (auto discard = Load<DiscardFramebufferProc>("glDiscardFramebufferEXT"))
        discard(target, count, attachments);
}

// Multisample storage: the ES 3 call, or the APPLE one only where discards exist.
void MultisampleStorage(const OrreryDisplaySurfaceGLES* surface, GLenum format)
{
    // Allocates for the bound renderbuffer at the target's size. If no call is available nothing
    // is stored, and callers learn of it from RenderbufferHolds.
    if (IsES3(surface))
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->msaaSamples, format, GLsizei(surface->targetW),
                                         GLsizei(surface->targetH));
    else if (supportsDiscard)
        if (auto storage = Load<RenderbufferStorageMultisampleProc>("glRenderbufferStorageMultisampleAPPLE"))
            storage(GL_RENDERBUFFER, surface->msaaSamples, format, GLsizei(surface->targetW),
                    GLsizei(surface->targetH));
}

// Indexes loggedRefusals. Each piece has its own slot, so a refusal of one does not make a
// repeated refusal of another look new.
enum Piece
{
    kPieceBackBuffer,
    kPieceTarget,
    kPieceMultisample,
    kPieceDepth,
    kPiecePresent,
};

// Logs a refusal of one piece, once while the same text repeats.
void Refuse(OrreryDisplaySurfaceGLES* surface, Piece piece, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Refuse(OrreryDisplaySurfaceGLES* surface, Piece piece, const char* format, ...)
{
    // Longer messages are cut to 319 characters, and the cut text is what gets compared and
    // logged.
    char text[320];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The whole text is compared, sizes included: a refusal at 5000x5000 is logged again at
    // 6000x6000, but not when 5000x5000 is simply retried.
    if (surface->loggedRefusals[piece] == text)
        return;
    surface->loggedRefusals[piece] = text;
    NSLog("OpenGL ES display surface: %s", text);
}

// Forgets the last refusal once the piece is built, so the same failure is logged again if it
// comes back later.
void Accept(OrreryDisplaySurfaceGLES* surface, Piece piece)
{
    surface->loggedRefusals[piece].clear();
}

// A query that fails leaves 0, and with a limit of 0 Fits refuses every size.
GLint Limit(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool Fits(uint32_t width, uint32_t height, GLint limit)
{
    // With a limit of 4096, 4096x1 fits, while 4097x1 and 0x100 do not.
    return width >= 1 && height >= 1 && width <= uint32_t(limit) && height <= uint32_t(limit);
}

// The error a refused storage call left, as " (GL error 0x0505)" or nothing; taken here so that a later check does
// not blame the engine's next call for it.
std::string TakeError()
{
    // Reading the error also clears it, so a second call would not return the same one.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return std::string();
    char text[32];
    snprintf(text, sizeof(text), " (GL error 0x%04X)", unsigned(error));
    return text;
}

// Tests whatever is bound for drawing, so the caller binds its framebuffer and attaches the
// buffers first.
bool DrawFramebufferComplete()
{
    return glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// A refused storage call leaves the bound renderbuffer as it was (empty when new).
bool RenderbufferHolds(uint32_t width, uint32_t height)
{
    // A new renderbuffer reports 0x0, so a refused 1920x1080 compares unequal and the caller sees
    // the failure without reading the GL error.
    GLint w = 0, h = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    return w == GLint(width) && h == GLint(height);
}

// Has to agree with the branches of MultisampleStorage: true exactly when that function has a call
// to make.
bool CanStoreMultisample(const OrreryDisplaySurfaceGLES* surface)
{
    return IsES3(surface) ||
           (supportsDiscard && Load<RenderbufferStorageMultisampleProc>("glRenderbufferStorageMultisampleAPPLE"));
}

// Zero means "no object" throughout the record. Resetting the name makes a second delete harmless
// and lets other code test the field to see whether the piece exists.
void DeleteFramebuffer(uint32_t& name)
{
    if (name == 0)
        return;
    GLuint n = name;
    glDeleteFramebuffers(1, &n);
    name = 0;
}

void DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0)
        return;
    GLuint n = name;
    glDeleteRenderbuffers(1, &n);
    name = 0;
}

// Takes the slot by reference and clears it, so the record never keeps a pointer to a destroyed
// surface.
void DestroyEngineSurface(RenderSurfaceBase*& surface)
{
    if (surface != nullptr)
        OrreryDestroyExternalSurface(surface);
    surface = nullptr;
}

// The engine refuses a surface without freeing the one it was asked to update.
void UpdateEngineSurface(RenderSurfaceBase*& slot, void* updated)
{
    // The old surface still belongs to the slot after a refusal, so it is destroyed here; the slot
    // ends up null, which CreateOrreryRenderBuffersGLES counts as not built.
    if (updated == nullptr)
        DestroyEngineSurface(slot);
    slot = static_cast<RenderSurfaceBase*>(updated);
}

// A refused back buffer keeps the one built before, and the record its size
// (a target that followed the back buffer's size goes on following it).
bool KeepBackBuffer(OrreryDisplaySurfaceGLES* surface, const char* reason)
{
    // Copied first because the record's size is overwritten below, while the message and the
    // target comparison still need the refused one.
    const uint32_t refusedW = surface->systemW, refusedH = surface->systemH;
    GLint keptW = 0, keptH = 0;
    // The record already holds the refused size, so the kept size is read back from the old
    // renderbuffer itself. This needs the surface's context to be current, which the caller sees
    // to.
    if (surface->systemFB != 0 && surface->systemColorRB != 0)
    {
        glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &keptW);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &keptH);
    }
    // Still zero when there was no earlier buffer or it has no storage; then nothing is worth
    // keeping and systemFB becomes 0, which the other steps take as "no back buffer".
    if (keptW < 1 || keptH < 1)
    {
        DestroySystemRenderingSurfaceGLES(surface);
        Refuse(surface, kPieceBackBuffer, "a back buffer of %ux%u cannot be stored (%s); nothing is shown", refusedW,
               refusedH, reason);
        return false;
    }
    Refuse(surface, kPieceBackBuffer, "a back buffer of %ux%u cannot be stored (%s); the previous one of %dx%d is kept",
           refusedW, refusedH, reason, keptW, keptH);
    // If 3000x2000 is refused and 1500x1000 kept, a 3000x2000 target becomes 1500x1000 too, but a
    // separate 640x360 rendering resolution stays as it is.
    if (surface->targetW == refusedW && surface->targetH == refusedH)
    {
        surface->targetW = uint32_t(keptW);
        surface->targetH = uint32_t(keptH);
    }
    surface->systemW = uint32_t(keptW);
    surface->systemH = uint32_t(keptH);
    // False even though a usable buffer remains, because the requested one was not built.
    return false;
}

// A rendering resolution that cannot be stored falls back to the back buffer's.
void RenderAtBackBufferSize(OrreryDisplaySurfaceGLES* surface)
{
    // Once the sizes agree, no separate target is wanted unless useCVTextureCache asks for one,
    // and later depth and multisample buffers are sized to match the back buffer.
    surface->targetW = surface->systemW;
    surface->targetH = surface->systemH;
}

// Setting the sample count to 0 matters as much as the deletes: the depth buffer built afterwards
// must be single-sampled too, or it could not share a framebuffer with the colour buffer.
void DropMultisampling(OrreryDisplaySurfaceGLES* surface)
{
    DeleteRenderbuffer(surface->msaaColorRB);
    DeleteFramebuffer(surface->msaaFB);
    surface->msaaSamples = 0;
}
} // namespace display_surface_gles

using namespace display_surface_gles;

// Gives storage to the renderbuffer currently bound, so the caller binds it first. The size comes
// from the layer, not from the record.
bool AllocateRenderBufferStorageFromEAGLLayer(EAGLContext* context, CAEAGLLayer* layer)
{
    return context != nullptr && layer != nullptr && context->renderbufferStorage(GL_RENDERBUFFER, layer);
}

// A null drawable detaches the layer from the renderbuffer currently bound; the caller therefore
// binds the right one before calling.
void DeallocateRenderBufferStorageFromEAGLLayer(EAGLContext* context)
{
    if (context != nullptr)
        context->renderbufferStorage(GL_RENDERBUFFER, static_cast<const EAGLDrawable*>(nullptr));
}

// With a parent, the api argument is ignored: the new context takes the parent's API and
// sharegroup, so textures and renderbuffers are shared between the two. Framebuffer objects are
// not shared this way.
std::shared_ptr<EAGLContext> OrreryCreateContextEAGL(EAGLContext* parent, int api)
{
    if (parent != nullptr)
        return EAGLContext::initWithAPI(parent->API(), parent->sharegroup());
    return EAGLContext::initWithAPI(api);
}

void OrreryMakeCurrentContextEAGL(const std::shared_ptr<EAGLContext>& context)
{
    EAGLContext::setCurrentContext(context);
}

EAGLContext* OrreryGetCurrentContextEAGL()
{
    return EAGLContext::currentContext();
}

EAGLContextSetCurrentAutoRestore::EAGLContextSetCurrentAutoRestore(std::shared_ptr<EAGLContext> context)
{
    Enter(std::move(context));
}

EAGLContextSetCurrentAutoRestore::EAGLContextSetCurrentAutoRestore(OrreryDisplaySurfaceBase* surface)
{
    // Without a surface, or with a Metal one, there is no GLES context to enter. Both pointers
    // stay null, so the destructor compares them equal and does nothing. The check also has to
    // come before the cast to the GLES record.
    if (surface == nullptr || surface->api == apiMetal)
        return;
    Enter(static_cast<OrreryDisplaySurfaceGLES*>(surface)->context);
}

// Switches and notifies the engine only when the context really changes, so nested guards on one
// context cost little, as when a create function calls its destroy function. m_Old shares
// ownership, which keeps the previous context alive until it is restored.
void EAGLContextSetCurrentAutoRestore::Enter(std::shared_ptr<EAGLContext> context)
{
    m_Old = EAGLContext::currentContextShared();
    m_New = std::move(context);
    if (m_Old != m_New)
    {
        EAGLContext::setCurrentContext(m_New);
        OrreryOnSetCurrentGLContext(m_New.get());
    }
}

// Mirrors Enter: the engine is told again, so its idea of the current context follows the restore.
// Nested guards unwind in reverse order.
EAGLContextSetCurrentAutoRestore::~EAGLContextSetCurrentAutoRestore()
{
    if (m_Old != m_New)
    {
        EAGLContext::setCurrentContext(m_Old);
        OrreryOnSetCurrentGLContext(m_Old.get());
    }
}

// Fills the three support flags for the selected API; it touches no surface.
void InitRenderingGLES()
{
    const int api = OrrerySelectedRenderingAPI();
    NSAssertInMethod(api == apiOpenGLES2 || api == apiOpenGLES3, "InitRenderingGLES",
                     "api == apiOpenGLES2 || api == apiOpenGLES3");
    if (api == apiOpenGLES2)
    {
        supportsDiscard = OrreryHasRenderingAPIExtension("GL_EXT_discard_framebuffer") != 0;
        supportsMSAA = OrreryHasRenderingAPIExtension("GL_APPLE_framebuffer_multisample") != 0;
        supportsPackedStencil = OrreryHasRenderingAPIExtension("GL_OES_packed_depth_stencil") != 0;
    }
    else
    {
        // ES 3 has framebuffer invalidation, multisample storage and packed depth-stencil in its
        // core, so no extension needs to be looked up.
        supportsDiscard = supportsMSAA = supportsPackedStencil = true;
    }
}

// Replaces the back buffer with one sized by the layer. Returns false when that size was refused,
// in which case an earlier buffer may still be in use.
bool CreateSystemRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    // Checked before the old back buffer goes: a refused size keeps it.
    int layerW = 0, layerH = 0;
    const GLint limit = Limit(GL_MAX_RENDERBUFFER_SIZE);
    char reason[96];
    if (surface->layer == nullptr)
        return KeepBackBuffer(surface, "the view has no OpenGL ES layer");
    if (!surface->layer->drawablePixelSize(layerW, layerH))
        return KeepBackBuffer(surface, "the view has no size");
    if (layerW > limit || layerH > limit)
    {
        snprintf(reason, sizeof(reason), "the largest renderbuffer is %d", limit);
        return KeepBackBuffer(surface, reason);
    }
    // From here on the old buffer is gone, so a later failure has nothing to fall back to.
    DestroySystemRenderingSurfaceGLES(surface);
    // The layer's properties are read when storage is allocated, so they are set before the
    // allocation below.
    surface->layer->setOpaque(true);
    surface->layer->drawableProperties().retainedBacking = false;
    surface->layer->drawableProperties().colorFormat = kEAGLColorFormatRGBA8;
    // Recorded because the multisample buffer and the engine surfaces reuse this format, which has
    // to match the layer's.
    surface->colorFormat = kColorFormatRGBA8;
    GLuint rb = 0, fb = 0;
    glGenRenderbuffers(1, &rb);
    surface->systemColorRB = rb;
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    const bool stored = AllocateRenderBufferStorageFromEAGLLayer(surface->context.get(), surface->layer);
    glGenFramebuffers(1, &fb);
    surface->systemFB = fb;
    OrreryBindFramebuffer(kBindDraw, fb);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    if (!stored || !DrawFramebufferComplete())
    {
        // The error is taken before the cleanup below makes further GL calls, so it belongs to the
        // failed allocation.
        snprintf(reason, sizeof(reason), "the layer's storage was refused%s", TakeError().c_str());
        // Drops the half-built names, so that KeepBackBuffer finds nothing to keep and reports
        // that nothing is shown.
        DestroySystemRenderingSurfaceGLES(surface);
        return KeepBackBuffer(surface, reason);
    }
    Accept(surface, kPieceBackBuffer);
    return true;
}

void DestroySystemRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    OrreryBindFramebuffer(kBindDraw, 0);
    if (surface->systemColorRB != 0)
    {
        // Bound again because the layer is detached from whichever renderbuffer is bound, and this
        // must happen before the name is deleted.
        glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB);
        DeallocateRenderBufferStorageFromEAGLLayer(surface->context.get());
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        DeleteRenderbuffer(surface->systemColorRB);
    }
    // Without a target or multisample framebuffer the depth buffer hangs off the back buffer.
    if (surface->targetFB == 0 && surface->msaaFB == 0)
        DeleteRenderbuffer(surface->depthRB);
    DeleteFramebuffer(surface->systemFB);
}

// Builds the optional target texture and multisample buffer, and needs the back buffer to exist.
// True means everything asked for was built; after false the display may still render, at the back
// buffer's size or without multisampling.
bool CreateRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    DestroyRenderingSurfaceGLES(surface);
    if (surface->systemFB == 0)
        return false; // nothing to show a frame on: the back buffer's refusal says why
    bool built = true;
    // A lambda because the answer changes after a fallback: with a 1920x1080 back buffer and a
    // limit of 4096, a 5000x1000 target is wanted, does not fit and becomes 1920x1080, and the
    // second call then says no target is needed. With useCVTextureCache the second call still says
    // yes.
    const auto wantsTarget = [surface] {
        return surface->targetW != surface->systemW || surface->targetH != surface->systemH ||
               surface->useCVTextureCache;
    };
    // The depth and multisample buffers are renderbuffers of the target's size.
    const GLint targetLimit = std::min(Limit(GL_MAX_TEXTURE_SIZE), Limit(GL_MAX_RENDERBUFFER_SIZE));
    if (wantsTarget() && !Fits(surface->targetW, surface->targetH, targetLimit))
    {
        Refuse(surface, kPieceTarget,
               "a rendering resolution of %ux%u cannot be stored (the largest is %d); rendering at the back buffer's "
               "%ux%u",
               surface->targetW, surface->targetH, targetLimit, surface->systemW, surface->systemH);
        RenderAtBackBufferSize(surface);
        built = false;
    }
    if (wantsTarget())
    {
        // The texture binding is put back after setup, so whoever bound a texture before finds it
        // unchanged.
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        // A CPU-readable target is a CoreVideo pixel buffer wrapped as a texture; otherwise a plain texture.
        GLuint texture = 0;
        if (surface->useCVTextureCache)
            surface->cvTextureCache = CreateCVTextureCache();
        // If the cache could not be created, a plain texture is used instead.
        if (surface->cvTextureCache != nullptr)
        {
            CVPixelBufferRef buffer;
            surface->cvTextureCacheTexture = CreateReadableRTFromCVTextureCache(
                surface->cvTextureCache, surface->targetW, surface->targetH, &buffer);
            // Moved to the heap because the record holds it as a plain void pointer;
            // DestroyRenderingSurfaceGLES deletes it.
            if (buffer != nullptr)
                surface->cvPixelBuffer = new CVPixelBufferRef(std::move(buffer));
            texture = GetGLTextureFromCVTextureCache(surface->cvTextureCacheTexture);
        }
        else
            glGenTextures(1, &texture);
        surface->targetColorRT = texture;
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A texture from the cache already has the pixel buffer as its storage, so only the plain
        // one is allocated here.
        if (surface->cvTextureCache == nullptr)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(surface->targetW), GLsizei(surface->targetH), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        surface->targetFB = fb;
        OrreryBindFramebuffer(kBindDraw, fb);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        if (!DrawFramebufferComplete())
        {
            Refuse(surface, kPieceTarget,
                   "the target texture of %ux%u could not be stored%s; rendering at the back buffer's "
                   "%ux%u",
                   surface->targetW, surface->targetH, TakeError().c_str(), surface->systemW, surface->systemH);
            // Removes the failed target before the sizes are reset, leaving targetFB at 0 so that
            // drawing goes to the back buffer.
            DestroyRenderingSurfaceGLES(surface);
            RenderAtBackBufferSize(surface);
            built = false;
        }
    }
    // After a fallback the refusal stays remembered, so retrying the same size does not log it
    // again.
    if (built)
        Accept(surface, kPieceTarget);
    // A sample count of 0 or 1 means no multisampling.
    if (supportsMSAA && surface->msaaSamples > 1)
    {
        const GLint maxSamples = Limit(GL_MAX_SAMPLES);
        const bool canStore = CanStoreMultisample(surface);
        // For example, 8 samples with a maximum of 4 are refused outright, not lowered to 4. A
        // target built above stays in use.
        if (!canStore || surface->msaaSamples > maxSamples)
        {
            if (canStore)
                Refuse(surface, kPieceMultisample,
                       "%d samples cannot be stored (the largest is %d); rendering without multisampling",
                       surface->msaaSamples, maxSamples);
            else
                Refuse(surface, kPieceMultisample,
                       "this context cannot store multisample buffers; rendering without multisampling");
            DropMultisampling(surface);
            return false;
        }
        GLuint rb = 0, fb = 0;
        glGenRenderbuffers(1, &rb);
        surface->msaaColorRB = rb;
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glGenFramebuffers(1, &fb);
        surface->msaaFB = fb;
        OrreryBindFramebuffer(kBindDraw, fb);
        MultisampleStorage(surface, surface->colorFormat);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        if (!RenderbufferHolds(surface->targetW, surface->targetH) || !DrawFramebufferComplete())
        {
            Refuse(surface, kPieceMultisample,
                   "a multisample buffer of %ux%u with %d samples could not be stored%s; rendering "
                   "without multisampling",
                   surface->targetW, surface->targetH, surface->msaaSamples, TakeError().c_str());
            DropMultisampling(surface);
            return false;
        }
        Accept(surface, kPieceMultisample);
    }
    // Still false if the target fell back earlier, even when multisampling succeeded.
    return built;
}

void DestroyRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    // With a texture cache the name belongs to the CoreVideo texture released below, so deleting
    // it here as well would free it twice.
    if (surface->targetColorRT != 0 && surface->cvTextureCache == nullptr)
    {
        GLuint texture = surface->targetColorRT;
        glDeleteTextures(1, &texture);
    }
    OrreryBindFramebuffer(kBindDraw, 0);
    OrreryBindFramebuffer(kBindRead, 0);
    surface->targetColorRT = 0;
    // The texture goes before the cache it came from. The pointers are then cleared, and the null
    // cache tells the next call that the target is a plain texture.
    ReleaseCVTexture(surface->cvTextureCacheTexture);
    delete static_cast<CVPixelBufferRef*>(surface->cvPixelBuffer);
    ReleaseCVTextureCache(surface->cvTextureCache);
    surface->cvTextureCacheTexture = surface->cvPixelBuffer = surface->cvTextureCache = nullptr;
    DeleteFramebuffer(surface->targetFB);
    DeleteRenderbuffer(surface->msaaColorRB);
    DeleteFramebuffer(surface->msaaFB);
}

// Runs after the back buffer and rendering surface are settled, because it takes the target's
// final size and sample count and attaches to the framebuffer that the frame is drawn into.
bool CreateSharedDepthbufferGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    DestroySharedDepthbufferGLES(surface);
    // Having no depth buffer counts as success here; depthRB stays 0 and the engine later gets a
    // dummy depth surface.
    if (surface->disableDepthAndStencil)
        return true;
    // The same preference as drawFB in CreateOrreryRenderBuffersGLES; the two must agree, or the
    // engine would draw into a framebuffer without this depth buffer.
    const uint32_t fb = surface->msaaFB != 0     ? surface->msaaFB
                        : surface->targetFB != 0 ? surface->targetFB
                                                 : surface->systemFB;
    if (fb == 0)
        return false; // no back buffer
    surface->depthFormat = supportsPackedStencil ? kDepthFormatPacked : kDepthFormatDepthOnly;
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    surface->depthRB = rb;
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    // Depth must have the same sample count as the colour buffer beside it, or the framebuffer is
    // incomplete.
    if (!supportsMSAA || surface->msaaSamples <= 1)
        glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, GLsizei(surface->targetW),
                              GLsizei(surface->targetH));
    else
        MultisampleStorage(surface, surface->depthFormat);
    const bool stored = RenderbufferHolds(surface->targetW, surface->targetH);
    OrreryBindFramebuffer(kBindDraw, fb);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    // The packed format holds both depth and stencil, so one renderbuffer is attached twice. With
    // the depth-only format there is no stencil.
    if (supportsPackedStencil)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    if (!stored || !DrawFramebufferComplete())
    {
        Refuse(surface, kPieceDepth, "a depth buffer of %ux%u could not be stored%s; rendering without depth",
               surface->targetW, surface->targetH, TakeError().c_str());
        // Deleting it detaches it from the framebuffer bound for drawing.
        DeleteRenderbuffer(surface->depthRB);
        return false;
    }
    Accept(surface, kPieceDepth);
    return true;
}

void DestroySharedDepthbufferGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    DeleteRenderbuffer(surface->depthRB);
}

// Wraps the GL buffers in engine surfaces, so it has to follow any rebuild of them. Existing
// surfaces are passed back in to be updated, and the result is true only if every surface needed
// is there.
bool CreateOrreryRenderBuffersGLES(OrreryDisplaySurfaceGLES* surface)
{
    if (surface->systemFB == 0)
    {
        // Surfaces of buffers that are gone would draw nowhere.
        DestroyOrreryRenderBuffersGLES(surface);
        return false;
    }
    const OrreryRenderSurfaceDesc target = {int32_t(surface->targetW), int32_t(surface->targetH), 1,
                                            surface->msaaSamples > 1 ? surface->msaaSamples : 1, 1};
    const OrreryRenderSurfaceDesc system = {int32_t(surface->systemW), int32_t(surface->systemH), 1, 1, 1};
    // Starts from drawing straight to the back buffer and is overridden below. Only one of texture
    // and renderbuffer is non-zero when the colour surface is created.
    uint32_t drawFB = surface->systemFB, texture = 0, renderbuffer = surface->systemColorRB;
    if (surface->msaaFB != 0)
    {
        drawFB = surface->msaaFB;
        renderbuffer = surface->msaaColorRB;
    }
    else if (surface->targetFB != 0)
    {
        drawFB = surface->targetFB;
        texture = surface->targetColorRT;
        renderbuffer = 0;
    }
    UpdateEngineSurface(surface->engineColorBuffer,
                        OrreryCreateExternalSurfaceGLES(surface->engineColorBuffer, 1, texture, renderbuffer,
                                                        surface->colorFormat, &target));
    if (surface->depthRB != 0)
        UpdateEngineSurface(surface->engineDepthBuffer,
                            OrreryCreateExternalSurfaceGLES(surface->engineDepthBuffer, 0, 0, surface->depthRB,
                                                            surface->depthFormat, &target));
    else
        UpdateEngineSurface(surface->engineDepthBuffer,
                            OrreryCreateDummySurface(surface->engineDepthBuffer, 0, &target));
    OrreryRegisterFBO(surface->engineColorBuffer, surface->engineDepthBuffer, drawFB);
    bool built = surface->engineColorBuffer != nullptr && surface->engineDepthBuffer != nullptr;
    // When the frame is drawn elsewhere, the back buffer needs its own colour and depth surfaces,
    // as the destination of the final blit.
    if (surface->msaaFB != 0 || surface->targetFB != 0)
    {
        UpdateEngineSurface(surface->systemColorBuffer,
                            OrreryCreateExternalSurfaceGLES(surface->systemColorBuffer, 1, 0, surface->systemColorRB,
                                                            surface->colorFormat, &system));
        UpdateEngineSurface(surface->systemDepthBuffer,
                            OrreryCreateDummySurface(surface->systemDepthBuffer, 0, &system));
        OrreryRegisterFBO(surface->systemColorBuffer, surface->systemDepthBuffer, surface->systemFB);
        built = built && surface->systemColorBuffer != nullptr && surface->systemDepthBuffer != nullptr;
        // Only with both pieces is there a separate resolved image in the target texture. With
        // multisampling alone, the resolve goes straight into the back buffer.
        if (surface->msaaFB != 0 && surface->targetFB != 0)
        {
            UpdateEngineSurface(surface->resolvedColorBuffer,
                                OrreryCreateExternalSurfaceGLES(surface->resolvedColorBuffer, 1, surface->targetColorRT,
                                                                0, surface->colorFormat, &target));
            built = built && surface->resolvedColorBuffer != nullptr;
        }
        else
            DestroyEngineSurface(surface->resolvedColorBuffer);
    }
    else
    {
        // The engine's colour surface already is the back buffer here, so surfaces left from an
        // earlier setup are removed.
        DestroyEngineSurface(surface->systemColorBuffer);
        DestroyEngineSurface(surface->systemDepthBuffer);
        DestroyEngineSurface(surface->resolvedColorBuffer);
    }
    return built;
}

// Destroys only the engine's wrappers; the GL buffers stay and can be wrapped again by
// CreateOrreryRenderBuffersGLES.
void DestroyOrreryRenderBuffersGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    DestroyEngineSurface(surface->engineColorBuffer);
    DestroyEngineSurface(surface->systemColorBuffer);
    DestroyEngineSurface(surface->engineDepthBuffer);
    DestroyEngineSurface(surface->systemDepthBuffer);
    DestroyEngineSurface(surface->resolvedColorBuffer);
}

// Brings the drawn frame into the back buffer: resolve, screenshot, delegate, blit, discard. The
// order matters, because each step reads what the one before produced and the discards make the
// sources undefined.
void PreparePresentGLES(OrreryDisplaySurfaceGLES* surface)
{
    if (surface->systemFB == 0)
        return; // no back buffer: nothing to resolve, blit or show
    {
        // The inner block ends the guard early, so the delegate below runs with the caller's
        // context current.
        EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
        if (supportsMSAA && surface->msaaSamples > 1 && surface->msaaFB != 0)
        {
            const uint32_t destination = surface->targetFB != 0 ? surface->targetFB : surface->systemFB;
            OrreryBindFramebuffer(kBindRead, surface->msaaFB);
            OrreryBindFramebuffer(kBindDraw, destination);
            const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            // Only colour is resolved, so depth and stencil are dropped first, which spares
            // writing them out to memory.
            if (IsES3(surface) || supportsDiscard)
                Discard(surface, GL_READ_FRAMEBUFFER, 2, depthStencil);
            // ES 3 resolves through a blit, which needs equal source and destination rectangles
            // for a multisampled source; scaling to the back buffer's size is left to the later
            // blit.
            if (IsES3(surface))
                glBlitFramebuffer(0, 0, GLint(surface->targetW), GLint(surface->targetH), 0, 0, GLint(surface->targetW),
                                  GLint(surface->targetH), GL_COLOR_BUFFER_BIT, GL_NEAREST);
            else if (auto resolve = Load<ResolveMultisampleProc>("glResolveMultisampleFramebufferAPPLE"))
                resolve();
        }
        // Comes after the resolve, because pixels cannot be read from a multisampled framebuffer.
        if (surface->allowScreenshot && OrreryIsCaptureScreenshotRequested())
        {
            OrreryBindFramebuffer(kBindRead, surface->targetFB != 0 ? surface->targetFB : surface->systemFB);
            OrreryCaptureScreenshot();
        }
    }
    RenderPluginDelegate* renderDelegate = OrreryRenderDelegate();
    if (renderDelegate != nullptr && renderDelegate->respondsToFrameResolved())
        renderDelegate->onFrameResolved();
    // Only a separate target needs this blit; otherwise the frame is already in the back buffer.
    if (surface->targetColorRT != 0)
    {
        OrreryDisplaySurfaceGLES* main = DisplayManager::Instance()->mainDisplay() != nullptr
                                             ? DisplayManager::Instance()->mainDisplay()->surfaceGLES()
                                             : nullptr;
        // The blit runs in the main display's context when there is one, even for another screen's
        // surface, and in the surface's own context otherwise.
        EAGLContextSetCurrentAutoRestore autoRestore(main != nullptr ? main->context : surface->context);
        NSAssertInMethod(surface->systemColorBuffer != nullptr && surface->systemDepthBuffer != nullptr,
                         "PreparePresentGLES", "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        if (surface->systemColorBuffer != nullptr && surface->systemDepthBuffer != nullptr)
            OrreryBlitToBackbuffer(surface->resolvedColorBuffer != nullptr ? surface->resolvedColorBuffer
                                                                           : surface->engineColorBuffer,
                                   surface->systemColorBuffer, surface->systemDepthBuffer);
    }
    // The frame is in the back buffer now, so the contents of the other buffers need not be kept.
    if (supportsDiscard)
    {
        EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFB != 0)
        {
            OrreryBindFramebuffer(kBindRead, surface->msaaFB);
            Discard(surface, GL_READ_FRAMEBUFFER, 3, all);
        }
        if (surface->targetFB != 0)
        {
            OrreryBindFramebuffer(kBindDraw, surface->targetFB);
            Discard(surface, GL_FRAMEBUFFER, 3, all);
        }
        OrreryBindFramebuffer(kBindDraw, surface->systemFB);
        // Starting at all + 1 skips the colour attachment and discards depth and stencil only; the
        // back buffer's colour is what PresentGLES is about to show.
        Discard(surface, GL_FRAMEBUFFER, 2, all + 1);
    }
}

// Call after PreparePresentGLES. A false result means that nothing was presented; a missing
// context or back buffer returns it without logging.
bool PresentGLES(OrreryDisplaySurfaceGLES* surface)
{
    if (surface->context == nullptr || surface->systemColorRB == 0)
        return false;
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    // Presenting shows the renderbuffer that is currently bound, so the back buffer's is bound
    // first.
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB);
    if (!surface->context->presentRenderbuffer(GL_RENDERBUFFER))
    {
        Refuse(surface, kPiecePresent, "presenting the back buffer of %ux%u failed", surface->systemW,
               surface->systemH);
        return false;
    }
    Accept(surface, kPiecePresent);
    return true;
}
