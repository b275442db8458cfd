#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"
#include "Runtime/GfxDevice/VertexData.h"

#include "Platform/OpenGLES/EAGLContext.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DriverWorkaroundsGLES.h"
#include "Runtime/GfxDevice/opengles/FormatUsageGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/opengles/SharedCapsGLES.h"
#include "Runtime/GfxDevice/GfxStateCache.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/PresenterGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <new>

namespace
{
// Render-surface flags the device reads.
constexpr SurfaceCreateFlags kSurfaceMipChain = 0x2;
constexpr SurfaceCreateFlags kSurfaceSRGB = 0x4;
constexpr SurfaceCreateFlags kSurfaceShadowCompare = 0x8;
constexpr SurfaceCreateFlags kSurfaceAutoMips = 0x80; // with kSurfaceMipChain: made again after rendering
} // namespace

// Every state object the device made; they live as long as the device.
struct GfxDeviceGLES::StateObjects
{
    GfxStateCache<GfxBlendState, DeviceBlendState> blend;
    GfxStateCache<GfxDepthState, DeviceDepthState> depth;
    GfxStateCache<GfxStencilState, DeviceStencilState> stencil;
    GfxStateCache<GfxRasterState, DeviceRasterState> raster;
};

GfxDeviceGLES::GfxDeviceGLES(PresenterGLES* presenter)
    : GfxThreadableDevice(kMemGfxDevice), m_StateObjects(new StateObjects()), m_Presenter(presenter)
{
    m_Renderer = kGfxRendererOpenGLES3x;
    m_BufferPool.SetDeleteObserver(&GfxDeviceGLES::OnPoolBufferDeleted, this);
}

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return m_StateObjects->blend.Intern(state);
}

const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return m_StateObjects->depth.Intern(state);
}

const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return m_StateObjects->stencil.Intern(state);
}

const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return m_StateObjects->raster.Intern(state);
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // Buffers the base device made are GL buffers: deleted while the context lives.
    if (m_Initialized && ContextGLES::Acquire())
    {
        CleanupSharedBuffers();
        DeleteDynamicVBO();
        for (auto& entry : m_ComputeConstantBuffers)
            m_BufferPool.ReleaseBuffer(entry.second);
        m_ComputeConstantBuffers.clear();
        m_BufferPool.ReleaseBuffer(m_AtomicCounterBuffer);
        m_AtomicCounterBuffer = nullptr;
        m_SamplerObjects.Release(m_Api);
        ReleaseGrabQuad(true);
        TransformFeedbackSkinning::CleanupTransformFeedbackShaders(*this);
    }
    TransformFeedbackSkinning::DropQueuedOperations();
    for (auto& entry : m_Textures)
        TextureIdMap::RemoveTexture(TextureID(entry.first));
    m_Declarations.Clear();
    ForgetMeshVertexDeclarations();
    if (m_Initialized && ContextGLES::Acquire())
        m_ConstantBuffers.Clear();
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps' texts point into this device's.
    if (caps.m_RendererString == m_Api.GetCaps().renderer.c_str())
    {
        caps.m_RendererString = caps.m_VendorString = caps.m_DriverVersionString = nullptr;
        caps.m_FixedVersionString = caps.m_DriverLibraryString = nullptr;
    }
    if (m_Initialized)
    {
        SetGLSLProgramFactory(nullptr);
        // Only the current context's objects can be deleted; the others go with their contexts.
        if (GfxContextGLES* context = m_Contexts.Find(EAGLContext::currentContext()))
            context->Destroy(m_Api);
        ContextGLES::Acquire();
        ContextGLES::Destroy();
    }
}

bool GfxDeviceGLES::Init(GfxDeviceLevelGL level)
{
    if (!ContextGLES::Create(level == kGfxLevelES2 ? 2 : 3))
    {
        ErrorString("OPENGL LOG: GfxDeviceGLES::Init - failed to create and make current the OpenGL ES context");
        return false;
    }
    if (!m_Api.Init(level))
    {
        ContextGLES::Destroy();
        return false;
    }
    if (level == kGfxLevelES2)
        m_Renderer = kGfxRendererOpenGLES20;
    else if (level <= kGfxLevelES31AEP)
        m_Renderer = kGfxRendererOpenGLES3x;
    else
        m_Renderer = kGfxRendererOpenGLCore;
    const DriverCapsGLES& caps = m_Api.GetCaps();
    printf_console("Renderer: %s\n", caps.renderer.c_str());
    printf_console("Vendor:   %s\n", caps.vendor.c_str());
    printf_console("Version:  %s\n", caps.version.c_str());
    // The ES version the driver's string names ("OpenGL ES 3.2 ..."), whatever level was asked for.
    printf_console("GLES:     %d\n", caps.identity != nullptr ? caps.identity->versionES : 0);
    const std::string extensions = m_Api.GetExtensionString();
    if (extensions.empty())
        printf_console("glGetString(GL_EXTENSIONS) - failure\n");
    else
        for (const std::string& name : caps.extensions)
            printf_console("%s\n", name.c_str());
    printf_console("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    printf_console("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                   level <= kGfxLevelES31AEP ? " ES " : " ", caps.majorVersion, caps.minorVersion,
                   GetGfxDeviceLevelString(m_Api.GetLevel(), caps.clamped), 1);
    FillGraphicsCaps();
    SetGLSLProgramFactory(CreateGlslGpuProgramGLES);
    m_Initialized = true;
    // Callers prepare shader parameters into a buffer (SetShadersThreadable).
    m_IsThreadable = true;
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = false;
    m_StateChanged = true;
    // Zero colour writes as a state of its own, so that a zero mask needs no new object per draw.
    GfxBlendState noColor;
    for (GfxBlendRenderTarget& rt : noColor.renderTarget)
        rt.writeMask = 0;
    m_NoColorWriteBlendState = CreateBlendState(noColor);
    InvalidateState();
    m_StereoSupport.InitSinglePassStereoSupport(this, this);
    CreateDefaultVertexBuffers();
    return true;
}

int DetectNPOTSupportGLES(GfxDeviceLevelGL level, bool isVideoCore, bool hasNPOTExtension)
{
    if (level != kGfxLevelES2)
        return 2;
    return !isVideoCore && hasNPOTExtension ? 2 : 1;
}

AdvancedBlendSupportGLES DetectAdvancedBlendGLES(GfxDeviceLevelGL level, bool clamped, bool hasKHR, bool hasNV,
                                                 bool hasKHRCoherent, bool hasNVCoherent)
{
    AdvancedBlendSupportGLES support;
    support.advanced = (level == kGfxLevelES31AEP || !clamped) && (hasKHR || hasNV);
    support.coherent = !clamped && (hasKHRCoherent || hasNVCoherent);
    return support;
}

void GfxDeviceGLES::FillGraphicsCaps()
{
    const DriverCapsGLES& driver = m_Api.GetCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.m_RendererString = driver.renderer.c_str();
    caps.m_VendorString = driver.vendor.c_str();
    caps.m_DriverVersionString = driver.version.c_str();
    caps.m_UsesOpenGLClipSpace = true;
    // Limits, feature flags and the shader feature bits (image effects derive from the
    // render-texture size rules later, in the shared caps' own step).
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    const int generation = shell != nullptr && shell->DeviceGeneration != nullptr ? shell->DeviceGeneration() : 0;
    FillSharedCapsGLES(driver, GetLevel(), driver.clamped, generation, caps);
    const AdvancedBlendSupportGLES blend =
        DetectAdvancedBlendGLES(GetLevel(), driver.clamped, driver.HasExtension("GL_KHR_blend_equation_advanced"),
                                driver.HasExtension("GL_NV_blend_equation_advanced"),
                                driver.HasExtension("GL_KHR_blend_equation_advanced_coherent"),
                                driver.HasExtension("GL_NV_blend_equation_advanced_coherent"));
    // Without the blend barrier's entry point the equations could not be ordered: off.
    caps.m_HasAdvancedBlend = blend.advanced && driver.hasAdvancedBlend;
    caps.m_HasAdvancedBlendCoherent = caps.m_HasAdvancedBlend && blend.coherent;
    caps.m_CopyTextureSupport = driver.hasCopyImage ? 31 : 0; // every kind of copy

    FormatUsageInputsGLES usage;
    usage.level = GetLevel();
    usage.clamped = driver.clamped;
    usage.hasExtension = [&driver](const char* name) { return driver.HasExtension(name); };
    if (driver.identity != nullptr)
    {
        usage.isAMD = driver.identity->isAMD;
        usage.isIntel = driver.identity->isIntel;
        usage.isAdreno = driver.identity->isAdreno;
    }
    usage.renderer = driver.renderer;
    usage.hasCompute = driver.hasCompute;
    usage.hasTextureSwizzle = caps.gles.m_HasTextureSwizzle;
    usage.hasDepth24 = caps.gles.m_HasDepth24;
    usage.hasPackedDepthStencil = caps.gles.m_HasPackedDepthStencil;
    usage.hasNativeDepthTexture = GetLevel() >= kGfxLevelES3 || driver.HasExtension("GL_OES_depth_texture");
    usage.hasShadowSamplers = driver.hasShadowSamplers;
    DetectFormatUsageGLES(usage, caps.m_FormatUsageFlags);
    // The depth and shadow-map render-texture formats have no graphics format of the shared
    // table: they are supported where their depth formats render (and, for shadow maps, compare).
    const auto renders = [&caps](RenderTextureFormat format)
    { return (caps.m_FormatUsageFlags[GetRenderTextureGraphicsFormatGLES(format, false)] & 16) != 0; };
    caps.m_SupportsRenderTextureFormat[1] = caps.m_HasNativeDepthTexture && renders(RenderTextureFormat(1));
    caps.m_SupportsRenderTextureFormat[3] = caps.m_HasNativeShadowMap && renders(RenderTextureFormat(3));
    // Colour formats: wherever their graphics format renders (7 and 9 always stand for a default).
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        if (format != 1 && format != 3 && format != 7 && format != 9)
            caps.m_SupportsRenderTextureFormat[format] = renders(RenderTextureFormat(format));
}

void GfxDeviceGLES::Clear(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    // A clear of the whole target right after it was set replaces the clear of its don't-care loads.
    if (m_LoadsPending && m_Api.GetCaps().identity != nullptr && m_Api.GetCaps().identity->isPowerVROrMali &&
        ClearCoversPendingTarget())
    {
        if (flags & kGfxClearColor)
            m_ActiveTargets.colorLoadAction[0] = kGfxRTLoadActionLoad;
        if (flags & kGfxClearDepth)
            m_ActiveTargets.depthLoadAction = kGfxRTLoadActionLoad;
    }
    Prepare();
    // Nothing to clear on surfaces without storage; stencil only where there is one.
    const RenderSurfaceGLES* color0 = m_ActiveTargets.colorCount > 0
                                          ? static_cast<const RenderSurfaceGLES*>(m_ActiveTargets.color[0].object)
                                          : nullptr;
    const RenderSurfaceGLES* depthSurface = static_cast<const RenderSurfaceGLES*>(m_ActiveTargets.depth.object);
    uint32_t mask = flags;
    if (color0 != nullptr && (color0->flags & kSurfaceCreateNotCreated))
        mask &= ~uint32_t(kGfxClearColor);
    if (depthSurface != nullptr && (depthSurface->flags & kSurfaceCreateNotCreated))
        mask &= ~uint32_t(kGfxClearDepthStencil);
    else if (depthSurface != nullptr && !depthSurface->backBuffer && depthSurface->internalFormat != 0 &&
             depthSurface->internalFormat != GL_DEPTH24_STENCIL8 &&
             depthSurface->internalFormat != GL_DEPTH32F_STENCIL8)
        mask &= ~uint32_t(kGfxClearStencil);
    ClearBoundFramebuffer(GfxClearFlags(mask), color, depth, stencil);
}

void GfxDeviceGLES::ClearBoundFramebuffer(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    GLbitfield mask = 0;
    // A clear writes every channel whatever the masks of the last state.
    if (flags & kGfxClearColor)
    {
        m_Api.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_Api.glClearColor(color.r, color.g, color.b, color.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kGfxClearDepth)
    {
        m_Api.glDepthMask(GL_TRUE);
        m_Api.glClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kGfxClearStencil)
    {
        m_Api.glStencilMask(0xFF);
        m_Api.glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask != 0)
        m_Api.glClear(mask);
    // The clear opened the masks: the state objects must be applied again.
    if (flags & kGfxClearColor)
        m_BlendState = nullptr;
    if (flags & kGfxClearDepth)
        m_DepthState = nullptr;
    if (flags & kGfxClearStencil)
        m_StencilState = nullptr;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::SetViewMatrix(matrix);
    m_StereoSupport.AfterSetViewMatrix();
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::SetProjectionMatrix(matrix);
    m_StereoSupport.AfterSetProjectionMatrix();
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    GfxThreadableDevice::UpdateViewProjectionMatrix();
    m_StereoSupport.AfterUpdateViewProjectionMatrix();
}

void GfxDeviceGLES::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
    // Side by side, stereo support sets each eye's viewport.
    if (m_SinglePassStereo != kSinglePassStereoSideBySide)
        SetViewportPlatform(rect);
}

void GfxDeviceGLES::SetViewportPlatform(const RectT<int>& rect)
{
    m_Api.glViewport(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
}

void GfxDeviceGLES::SetScissorRect(const RectT<int>& rect)
{
    SetCapability(GL_SCISSOR_TEST, true);
    m_ScissorEnabled = true;
    m_ScissorRect = rect;
    SetScissorRectPlatform(rect);
}

void GfxDeviceGLES::SetScissorRectPlatform(const RectT<int>& rect)
{
    m_Api.glScissor(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
}

void GfxDeviceGLES::EnableScissorRectsPlatform()
{
    m_ScissorEnabled = true;
}

void GfxDeviceGLES::DisableScissor()
{
    SetCapability(GL_SCISSOR_TEST, false);
    m_ScissorEnabled = false;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < 8 ? m_ActiveTargets.color[index] : RenderSurfaceHandle();
}

bool GfxDeviceGLES::IsShaderActive(ShaderType shaderType) const
{
    // Programs hold a vertex and a fragment stage.
    return m_ActiveProgram != nullptr && (shaderType == kShaderVertex || shaderType == kShaderFragment);
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    // Mapped ranges let chunks be written in sequence into one buffer; otherwise whole dynamic buffers.
    // A dynamic buffer there would keep its other bytes for each chunk written after a draw read it,
    // trading storage and copying them (GLESDeviceBenchmarks: over twice the time per frame).
    if (m_Api.GetCaps().hasMapBufferRange)
        return new GenericDynamicVBO(*this, kGfxBufferModeStreamOut, 1048576, 65536);
    return new GenericDynamicVBO(*this, kGfxBufferModeDynamic, 0, 0);
}

RenderTextureFormat GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    // Half-float colour targets where the driver renders into them.
    return m_Api.GetCaps().hasColorBufferFloat ? kRTFormatDefaultHDR : GetDefaultRTFormat();
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    ContextGLES::Acquire();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    if (IsValidState())
        m_Api.glFlush();
    ContextGLES::Release();
}

bool GfxDeviceGLES::IsValidState()
{
    return ContextGLES::IsValid();
}

void GfxDeviceGLES::BeforePluginRender()
{
    // The plug-in sees the requested targets bound.
    Prepare();
    CheckErrorGLES(&m_Api, "OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
}

void GfxDeviceGLES::AfterPluginRender()
{
    CheckErrorGLES(&m_Api, "OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
    // The plug-in may have changed any GL state.
    InvalidateState();
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* surface = handle.object;
    if (surface == nullptr)
        return;
    // Only a surface of the set targets can be invalidated; others keep their contents, which is also correct.
    uint32_t colors = 0;
    for (int i = 0; i < std::min(std::max(m_ActiveTargets.colorCount, 0), 8); ++i)
        if (m_ActiveTargets.color[i].object == surface)
            colors |= 1u << i;
    const bool depth = m_ActiveTargets.depth.object == surface;
    if (m_LoadsPending)
    {
        // Not bound yet: its contents are not loaded when it is.
        for (int i = 0; i < 8; ++i)
            if (colors & (1u << i))
                m_ActiveTargets.colorLoadAction[i] = kGfxRTLoadActionDontCare;
        if (depth)
            m_ActiveTargets.depthLoadAction = kGfxRTLoadActionDontCare;
        return;
    }
    if (colors == 0 && !depth)
        return;
    Prepare();
    InvalidateAttachments(m_BoundDrawFramebuffer, colors, depth);
}

void GfxDeviceGLES::BeginFrame()
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    m_InsideFrame = true;
    m_StateChanged = true;
    // The back buffer's previous contents are not read in.
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(m_BackBufferColor);
    setup.colorCount = m_BackBufferColor != nullptr ? 1 : 0;
    setup.depth = RenderSurfaceHandle(m_BackBufferDepth);
    setup.colorLoadAction[0] = kGfxRTLoadActionDontCare;
    setup.depthLoadAction = kGfxRTLoadActionDontCare;
    // Also when the back buffer is set already: every frame starts without loading it.
    m_ActiveCubeFace = setup.cubemapFace;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveDepthSlice = setup.depthSlice;
    ActivateTargets(setup);
}

bool GfxDeviceGLES::ReadPixelsClipped(int left, int bottom, int width, int height, int surfaceWidth, int surfaceHeight,
                                      uint8_t* dest, int destRowPixels)
{
    if (dest == nullptr || width <= 0 || height <= 0 || destRowPixels < width)
        return false;
    const int x0 = std::max(left, 0), y0 = std::max(bottom, 0);
    const int x1 = int(std::min<long>(long(left) + width, surfaceWidth));
    const int y1 = int(std::min<long>(long(bottom) + height, surfaceHeight));
    if (x1 <= x0 || y1 <= y0)
        return false;
    while (m_Api.glGetError() != GL_NO_ERROR)
    {
    }
    uint8_t* start = dest + (size_t(y0 - bottom) * size_t(destRowPixels) + size_t(x0 - left)) * 4;
    m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (m_Api.GetLevel() >= kGfxLevelES3)
    {
        m_Api.glPixelStorei(GL_PACK_ROW_LENGTH, destRowPixels);
        m_Api.glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, start);
        m_Api.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    else
    {
        // No pack row length before OpenGL ES 3: one row at a time.
        for (int y = y0; y < y1; ++y)
            m_Api.glReadPixels(x0, y, x1 - x0, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                               start + size_t(y - y0) * size_t(destRowPixels) * 4);
    }
    m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return CheckErrorGLES(&m_Api, "OPENGL ReadPixels", __FILE__, __LINE__);
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    Prepare();
    // The bound target's size; the default surface when nothing else is bound.
    RenderSurfaceBase* color = GetActiveRenderColorSurface(0).object;
    if (color == nullptr)
        color = m_BackBufferColor;
    const int surfaceWidth = color != nullptr ? color->width : ContextGLES::GetDefaultSurfaceWidth();
    const int surfaceHeight = color != nullptr ? color->height : ContextGLES::GetDefaultSurfaceHeight();
    return ReadPixelsClipped(left, bottom, width, height, surfaceWidth, surfaceHeight, rgba32, width);
}

void GfxDeviceGLES::PresentFrame()
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    // The shell's surfaces are shown by the presenter; the device's own surface
    // is presented by the context first.
    const bool presented = m_BackBufferColor != nullptr || ContextGLES::Present();
    if (presented && m_Presenter != nullptr)
        m_Presenter->PresentFrame(nullptr);
}

// Render surfaces and framebuffers.

size_t GfxDeviceGLES::RenderSurfaceStructMemorySize(bool)
{
    return sizeof(RenderSurfaceGLES);
}

namespace
{
bool SetupUses(const GfxRenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    for (int i = 0; i < std::min(std::max(setup.colorCount, 0), 8); ++i)
        if (setup.color[i].object == surface)
            return true;
    return setup.depth.object == surface;
}
} // namespace

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // The active targets must never keep a surface the base is about to free.
    const bool active = SetupUses(m_ActiveTargets, surface);
    // The shell's own back-buffer surfaces go at shut-down while bound: no render texture is lost then.
    const bool backBuffer = surface == m_BackBufferColor || surface == m_BackBufferDepth;
    CancelPendingMipGen(surface);
    ForgetFramebuffersOf(surface);
    RenderSurfaceGLES* gl = static_cast<RenderSurfaceGLES*>(surface);
    // Aliases share the storage: the last of them deletes it, the others drop only their texture id.
    bool last = true;
    if (gl->sharedCount != nullptr)
    {
        last = --*gl->sharedCount <= 0;
        if (last)
            delete gl->sharedCount;
        gl->sharedCount = nullptr;
    }
    if (gl->ownsStorage && !last)
    {
        if (gl->textureID.m_ID != 0)
            DeleteTextureID(gl->textureID, false);
        gl->buffer = 0;
        gl->ownsStorage = 0;
    }
    if (gl->ownsStorage)
    {
        if (gl->buffer != 0)
        {
            GLuint name = gl->buffer;
            m_Api.glDeleteRenderbuffers(1, &name);
        }
        if (gl->textureID.m_ID != 0)
            DeleteTextureID(gl->textureID, true);
        gl->buffer = 0;
        gl->ownsStorage = 0;
    }
    for (auto it = m_RegisteredFramebuffers.begin(); it != m_RegisteredFramebuffers.end();)
        it = it->first.first == surface || it->first.second == surface ? m_RegisteredFramebuffers.erase(it) : ++it;
    if (m_BackBufferColor == surface || m_BackBufferDepth == surface)
        SetBackBuffer(nullptr, nullptr);
    if (active)
    {
        if (!backBuffer)
            ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        GfxRenderTargetSetup fallback;
        fallback.color[0] = RenderSurfaceHandle(m_BackBufferColor);
        fallback.colorCount = m_BackBufferColor != nullptr ? 1 : 0;
        fallback.depth = RenderSurfaceHandle(m_BackBufferDepth);
        SetRenderTargets(fallback);
    }
}

void GfxDeviceGLES::ForgetFramebuffersOf(const RenderSurfaceBase* surface)
{
    void* current = EAGLContext::currentContext();
    m_Contexts.ForEach(
        [&](GfxContextGLES& context)
        {
            const bool isCurrent = context.GetContext() == current;
            for (uint32_t name : context.ForgetSurface(surface, m_Api, isCurrent))
            {
                if (!isCurrent)
                    continue;
                if (m_PreparedFramebuffer == name)
                {
                    // What was left to store belonged to the framebuffer just deleted.
                    m_PendingStoreDiscard = DiscardMask();
                    m_PreparedFramebuffer = ~0u;
                    m_NeedsPrepare = true;
                }
                if (m_BoundDrawFramebuffer == name)
                    m_BoundDrawFramebuffer = 0;
                if (m_BoundReadFramebuffer == name)
                    m_BoundReadFramebuffer = 0;
            }
        });
}

void GfxDeviceGLES::RegisterFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    const SurfacePair key(color, depth);
    m_NeedsPrepare = true; // the pair may be the pending target
    if (framebuffer == 0)
        m_RegisteredFramebuffers.erase(key);
    else
        m_RegisteredFramebuffers[key] = framebuffer;
}

uint32_t GfxDeviceGLES::GetRegisteredFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth) const
{
    auto it = m_RegisteredFramebuffers.find(SurfacePair(color, depth));
    return it != m_RegisteredFramebuffers.end() ? it->second : 0;
}

void GfxDeviceGLES::BindFramebuffer(int kind, uint32_t framebuffer)
{
    if (kind == 0)
    {
        m_Api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        m_BoundDrawFramebuffer = framebuffer;
    }
    else
    {
        m_Api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        m_BoundReadFramebuffer = framebuffer;
    }
}

void GfxDeviceGLES::OnContextChanged()
{
    GLint draw = 0, read = 0;
    m_Api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    m_Api.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    m_BoundDrawFramebuffer = GLuint(draw);
    m_BoundReadFramebuffer = GLuint(read);
    // Enables, the program and the vertex array's attributes are the new context's.
    m_KnownCaps = 0;
    m_BlendState = nullptr;
    m_DepthState = nullptr;
    m_StencilState = nullptr;
    m_RasterState = nullptr;
    m_CullMode = kCullUnknown;
    // The winding is per context too: a new context starts counter-clockwise.
    m_FrontFace = -1;
    ApplyFrontFace();
    m_AttributesKnown = false;
    m_VertexArrayContext = nullptr;
    for (AttributeRecord& record : m_Attributes)
        record = AttributeRecord();
    InvalidateTextureUnits();
    m_ClipPlanesKnown = false;
    m_Contexts.Current().DeleteDeferred(m_Api);
    m_PendingStoreDiscard = DiscardMask(); // the framebuffer left behind is the other context's
    // The next draw binds the pending targets again, in this context, with the device's viewport and scissor.
    m_NeedsPrepare = true;
    m_PreparedFramebuffer = ~0u;
    m_ViewportUnknown = true;
    ApiGLES::InvalidateBuggyBindElementArrayBufferWorkaround();
    InvalidateProgramBinding();
}

void GfxDeviceGLES::ReloadResources()
{
    m_BufferPool.InvalidateAll();
    // Made again on first use, on new storage.
    DeleteDynamicVBO();
    m_Contexts.ForEach([](GfxContextGLES& context) { context.Invalidate(); });
    m_VertexArrayContext = nullptr;
    ForgetTextureViews();
    ReleaseGrabQuad(false);
    TransformFeedbackSkinning::CleanupTransformFeedbackShaders(*this, false);
    GfxDevice::CommonReloadResources(7);
    InvalidateState();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    if (!ContextGLES::IsValid())
    {
        // Lost: a new context, and every object made in the old one is gone.
        if (!ContextGLES::Create(GetLevel() == kGfxLevelES2 ? 2 : 3))
            return false;
        ReloadResources();
        return true;
    }
    InvalidateState();
    return true;
}

void GfxDeviceGLES::SetBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    if (color != nullptr)
        color->backBuffer = 1;
    if (depth != nullptr)
        depth->backBuffer = 1;
}

void GfxDeviceGLES::Attach2DTexture(GLenum attachment, const RenderSurfaceGLES& surface, const TextureGLES& texture,
                                    int mip)
{
    if (texture.target == GL_TEXTURE_2D_MULTISAMPLE)
        m_Api.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D_MULTISAMPLE, texture.texture, 0);
    else if (surface.samples > 1 && surface.implicitResolve && m_Api.glFramebufferTexture2DMultisample != nullptr)
        // Drawn with its samples; the driver resolves them into the texture.
        m_Api.glFramebufferTexture2DMultisample(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture.texture, mip,
                                                surface.samples);
    else
        m_Api.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture.texture, mip);
}

bool GfxDeviceGLES::AttachSurface(GLenum attachment, RenderSurfaceBase* surface, int mip, int face, int slice)
{
    if (surface == nullptr)
        return true;
    const RenderSurfaceGLES* gl = static_cast<const RenderSurfaceGLES*>(surface);
    if (gl->buffer != 0)
    {
        m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, gl->buffer);
        if (attachment == GL_DEPTH_ATTACHMENT && gl->internalFormat == GL_DEPTH24_STENCIL8)
            m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, gl->buffer);
        return true;
    }
    if (const TextureGLES* texture = FindTexture(gl->textureID))
    {
        if (mip != 0 && GetLevel() == kGfxLevelES2 && !m_Api.GetCaps().HasExtension("GL_OES_fbo_render_mipmap"))
        {
            WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
            mip = 0;
        }
        // Levels past the chain draw into its last level.
        mip = std::min(std::max(mip, 0), std::max(texture->mipCount, 1) - 1);
        switch (texture->target)
        {
        case GL_TEXTURE_CUBE_MAP:
            // No face given draws into +X; larger numbers than the last face give -Z.
            m_Api.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment,
                                         GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(std::min(std::max(face, 0), 5)),
                                         texture->texture, mip);
            break;
        case GL_TEXTURE_3D:
        case GL_TEXTURE_2D_ARRAY:
        case GL_TEXTURE_CUBE_MAP_ARRAY:
            // All slices at once would need layered rendering: without a slice, the first.
            m_Api.glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, attachment, texture->texture, mip,
                                            std::max(slice, 0) *
                                                    (texture->target == GL_TEXTURE_CUBE_MAP_ARRAY ? 6 : 1) +
                                                (texture->target == GL_TEXTURE_CUBE_MAP_ARRAY ? std::max(face, 0) : 0));
            break;
        default:
            Attach2DTexture(attachment, *gl, *texture, mip);
            break;
        }
        // A depth-stencil texture is the stencil attachment too.
        if (attachment == GL_DEPTH_ATTACHMENT && gl->internalFormat == GL_DEPTH24_STENCIL8 &&
            (texture->target == GL_TEXTURE_2D || texture->target == GL_TEXTURE_2D_MULTISAMPLE))
            Attach2DTexture(GL_STENCIL_ATTACHMENT, *gl, *texture, mip);
        return true;
    }
    // A dummy draws nowhere: nothing to attach.
    return (gl->flags & kSurfaceCreateNotCreated) != 0;
}

uint32_t GfxDeviceGLES::FramebufferFor(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(color);
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = RenderSurfaceHandle(depth);
    return FramebufferFor(setup);
}

uint32_t GfxDeviceGLES::FramebufferFor(const GfxRenderTargetSetup& setup)
{
    const int count = std::min(std::max(setup.colorCount, 0), 8);
    RenderSurfaceBase* color = count > 0 ? setup.color[0].object : nullptr;
    RenderSurfaceBase* depth = setup.depth.object;
    if (count <= 1 && color == nullptr && depth == nullptr)
        return ContextGLES::GetDefaultFramebuffer();
    if (count <= 1 && setup.mipLevel == 0 && setup.cubemapFace <= 0 && setup.depthSlice <= 0)
        if (const uint32_t registered = GetRegisteredFramebuffer(color, depth))
            return registered;
    const DriverCapsGLES& caps = m_Api.GetCaps();
    if (count > caps.maxDrawBuffers)
    {
        ErrorStringMsg("OpenGL ES: %d colour targets asked for, the driver draws into %d", count, caps.maxDrawBuffers);
        return 0;
    }
    FramebufferKeyGLES key;
    key.colorCount = count;
    for (int i = 0; i < count; ++i)
        key.colors[i] = setup.color[i].object;
    key.depth = depth;
    key.mip = setup.mipLevel;
    key.face = setup.cubemapFace;
    key.slice = setup.depthSlice;
    GfxContextGLES& context = m_Contexts.Current();
    if (const uint32_t existing = context.FindFramebuffer(key))
        return existing;
    GLuint name = 0;
    m_Api.glGenFramebuffers(1, &name);
    // Attached while bound; GL gets what it had bound back.
    const uint32_t previousDraw = m_BoundDrawFramebuffer;
    BindFramebuffer(0, name);
    bool attached = AttachSurface(GL_DEPTH_ATTACHMENT, depth, setup.mipLevel, setup.cubemapFace, setup.depthSlice);
    GLenum buffers[8];
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES* gl = static_cast<const RenderSurfaceGLES*>(setup.color[i].object);
        attached = attached && AttachSurface(GL_COLOR_ATTACHMENT0 + GLenum(i), setup.color[i].object, setup.mipLevel,
                                             setup.cubemapFace, setup.depthSlice);
        // A dummy colour target draws nowhere.
        buffers[i] =
            gl != nullptr && !(gl->flags & kSurfaceCreateNotCreated) ? GL_COLOR_ATTACHMENT0 + GLenum(i) : GL_NONE;
    }
    if (m_Api.glDrawBuffers != nullptr)
    {
        if (count > 0)
            m_Api.glDrawBuffers(count, buffers);
        else
        {
            const GLenum none = GL_NONE;
            m_Api.glDrawBuffers(1, &none);
        }
    }
    const GLenum status = m_Api.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (!attached || status != GL_FRAMEBUFFER_COMPLETE)
    {
        ErrorStringMsg("OpenGL ES: framebuffer incomplete (status 0x%x)", unsigned(status));
        BindFramebuffer(0, previousDraw);
        m_Api.glDeleteFramebuffers(1, &name);
        return 0;
    }
    if (m_Api.GetCaps().hasDebugLabel)
        LabelFramebuffer(name, setup);
    context.AddFramebuffer(key, name);
    BindFramebuffer(0, previousDraw);
    return name;
}

void GfxDeviceGLES::LabelFramebuffer(uint32_t framebuffer, const GfxRenderTargetSetup& setup)
{
    // Named as its attachments are, when they all carry the same name.
    std::string common;
    bool any = false;
    const int count = std::min(std::max(setup.colorCount, 0), 8);
    for (int i = 0; i <= count; ++i)
    {
        const RenderSurfaceGLES* gl =
            static_cast<const RenderSurfaceGLES*>(i < count ? setup.color[i].object : setup.depth.object);
        if (gl == nullptr || (gl->flags & kSurfaceCreateNotCreated))
            continue;
        const TextureGLES* texture = gl->buffer == 0 ? FindTexture(gl->textureID) : nullptr;
        char label[256] = {};
        GLsizei length = 0;
        const bool read =
            texture != nullptr
                ? m_Api.GetDebugLabel(GLObjectType::kTexture, texture->texture, sizeof(label), &length, label)
                : gl->buffer != 0 &&
                      m_Api.GetDebugLabel(GLObjectType::kRenderbuffer, gl->buffer, sizeof(label), &length, label);
        const std::string name = read ? std::string(label, size_t(std::max(length, 0))) : std::string();
        if (any && name != common)
            return;
        common = name;
        any = true;
    }
    if (any && !common.empty())
        m_Api.DebugLabel(GLObjectType::kFramebuffer, framebuffer, common.c_str());
}

void GfxDeviceGLES::InvalidateAttachments(uint32_t framebuffer, uint32_t colorMask, bool depth)
{
    if (!m_Api.GetCaps().hasInvalidateFramebuffer || (colorMask == 0 && !depth))
        return;
    GLenum attachments[10];
    GLsizei count = 0;
    for (int i = 0; i < 8; ++i)
        if (colorMask & (1u << i))
            attachments[count++] = framebuffer == 0 ? GL_COLOR : GL_COLOR_ATTACHMENT0 + GLenum(i);
    if (depth)
    {
        attachments[count++] = framebuffer == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        attachments[count++] = framebuffer == 0 ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    }
    m_Api.glInvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, count, attachments);
    m_Invalidations += uint64_t(count);
}

namespace
{
// The same attachments, level, face and slice: the same framebuffer.
bool SameTargets(const GfxRenderTargetSetup& a, const GfxRenderTargetSetup& b)
{
    const int count = std::min(std::max(a.colorCount, 0), 8);
    if (count != std::min(std::max(b.colorCount, 0), 8) || a.depth != b.depth || a.mipLevel != b.mipLevel ||
        a.cubemapFace != b.cubemapFace || a.depthSlice != b.depthSlice)
        return false;
    for (int i = 0; i < count; ++i)
        if (a.color[i] != b.color[i])
            return false;
    return true;
}
constexpr uint32_t kRenderTargetsForceSetup = 0x10;
} // namespace

void GfxDeviceGLES::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    // Setting the pending targets again changes nothing, unless asked to.
    const bool forced = (setup.flags & kRenderTargetsForceSetup) != 0;
    if (!forced && SameTargets(setup, m_ActiveTargets))
        return;
    ++GetFrameStats().GetUpload().renderTargetChanges;
    ActivateTargets(setup);
    // A new target starts with all of it as viewport and scissor box; callers narrow them after.
    const RectT<int> whole = PendingTargetRect();
    SetViewport(whole);
    m_ScissorRect = whole;
    if (m_ScissorEnabled)
        SetScissorRectPlatform(whole);
    if (forced)
        Prepare();
    if (m_SinglePassStereo != kSinglePassStereoNone)
        m_StereoSupport.SetSinglePassStereo(m_SinglePassStereo);
}

void GfxDeviceGLES::ActivateTargets(const GfxRenderTargetSetup& setup)
{
    // Made now, so that a target GL cannot draw into is reported where it is set; GL keeps what it has bound.
    const uint32_t framebuffer = FramebufferFor(setup);
    // Store actions of the targets being left: contents not needed are not written back. Where
    // something else was bound meanwhile they are kept, which is always correct.
    if (framebuffer != m_PreparedFramebuffer)
    {
        if (m_BoundDrawFramebuffer == m_PreparedFramebuffer)
            InvalidateAttachments(m_BoundDrawFramebuffer, m_PendingStoreDiscard.colors, m_PendingStoreDiscard.depth);
        m_PendingStoreDiscard = DiscardMask();
    }
    m_ActiveTargets = setup;
    m_NeedsPrepare = true;
    m_LoadsPending = true;
}

void GfxDeviceGLES::Prepare()
{
    if (!m_NeedsPrepare && m_BoundDrawFramebuffer == m_PreparedFramebuffer &&
        m_BoundReadFramebuffer == m_PreparedFramebuffer)
        return;
    const uint32_t framebuffer = FramebufferFor(m_ActiveTargets);
    if (framebuffer != m_BoundDrawFramebuffer)
        BindFramebuffer(0, framebuffer);
    if (framebuffer != m_BoundReadFramebuffer)
        BindFramebuffer(1, framebuffer);
    m_PreparedFramebuffer = framebuffer;
    m_NeedsPrepare = false;
    if (m_ViewportUnknown)
    {
        m_ViewportUnknown = false;
        SetViewport(m_Viewport);
        if (m_ScissorEnabled)
            SetScissorRect(m_ScissorRect);
        else
            DisableScissor();
    }
    // Binding the same setup again (after a context change or a plug-in) loads nothing again.
    if (!m_LoadsPending)
        return;
    m_LoadsPending = false;
    // Render textures drawn into before are done: their mip chains are made now.
    ProcessPendingMipGens();
    GfxRenderTargetSetup& setup = m_ActiveTargets;
    // The default surface has a colour buffer without a surface record.
    const bool defaultSurface = framebuffer == ContextGLES::GetDefaultFramebuffer();
    const int count = std::min(std::max(setup.colorCount, defaultSurface ? 1 : 0), 8);
    uint32_t loadDiscard = 0;
    for (int i = 0; i < count; ++i)
    {
        if (RenderSurfaceBase* color = setup.color[i].object)
            if ((color->flags & (kSurfaceMipChain | kSurfaceAutoMips)) == (kSurfaceMipChain | kSurfaceAutoMips))
                AddPendingMipGen(color);
        if (setup.colorLoadAction[i] == kGfxRTLoadActionDontCare)
            loadDiscard |= 1u << i;
        if (setup.colorStoreAction[i] == kGfxRTStoreActionDontCare)
            m_PendingStoreDiscard.colors |= 1u << i;
        setup.colorLoadAction[i] = kGfxRTLoadActionLoad;
    }
    const bool hasDepth = setup.depth.object != nullptr || defaultSurface;
    const bool depthLoadDiscard = hasDepth && setup.depthLoadAction == kGfxRTLoadActionDontCare;
    m_PendingStoreDiscard.depth = hasDepth && setup.depthStoreAction == kGfxRTStoreActionDontCare;
    setup.depthLoadAction = kGfxRTLoadActionLoad;
    // Load actions: previous contents not needed are not read in.
    InvalidateAttachments(framebuffer, loadDiscard, depthLoadDiscard);
    // Tiled GPUs start a target fastest from a clear.
    const DriverCapsGLES& caps = m_Api.GetCaps();
    const bool colorClear = count > 0 && (loadDiscard & 1u) != 0;
    if (caps.identity != nullptr && caps.identity->isPowerVROrMali && (colorClear || depthLoadDiscard))
    {
        // The draw or clear that asked for the target keeps its own masks.
        const DeviceBlendState* blend = m_BlendState;
        const DeviceDepthState* depthState = m_DepthState;
        const DeviceStencilState* stencilState = m_StencilState;
        const int stencilRef = m_StencilRef;
        ClearBoundFramebuffer(GfxClearFlags((colorClear ? uint32_t(kGfxClearColor) : 0u) |
                                            (depthLoadDiscard ? uint32_t(kGfxClearDepthStencil) : 0u)),
                              ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        SetBlendState(blend);
        SetDepthState(depthState);
        SetStencilState(stencilState, stencilRef);
    }
}

RectT<int> GfxDeviceGLES::PendingTargetRect() const
{
    const RenderSurfaceBase* surface = m_ActiveTargets.colorCount > 0 ? m_ActiveTargets.color[0].object : nullptr;
    if (surface == nullptr)
        surface = m_ActiveTargets.depth.object;
    const int width = surface != nullptr ? surface->width : ContextGLES::GetDefaultSurfaceWidth();
    const int height = surface != nullptr ? surface->height : ContextGLES::GetDefaultSurfaceHeight();
    return RectT<int>(0, 0, width, height);
}

bool GfxDeviceGLES::ClearCoversPendingTarget() const
{
    const RectT<int> whole = PendingTargetRect();
    return m_Viewport == whole && (!m_ScissorEnabled || m_ScissorRect == whole);
}

uint32_t GfxDeviceGLES::FindDefaultFramebuffer()
{
    if (m_BackBufferColor == nullptr && m_BackBufferDepth == nullptr)
        return ContextGLES::GetDefaultFramebuffer();
    if (const uint32_t registered = GetRegisteredFramebuffer(m_BackBufferColor, m_BackBufferDepth))
        return registered;
    FramebufferKeyGLES key;
    key.colorCount = m_BackBufferColor != nullptr ? 1 : 0;
    key.colors[0] = m_BackBufferColor;
    key.depth = m_BackBufferDepth;
    key.face = -1;
    return m_Contexts.Current().FindFramebuffer(key);
}

void GfxDeviceGLES::TryInvalidateDepthStencilBuffer(bool onlyIfDefaultBound, bool)
{
    // Depth and stencil go in one call here: no driver of this device needs stencil on its own.
    if (!m_Api.GetCaps().hasInvalidateFramebuffer)
        return;
    if (onlyIfDefaultBound && (m_BoundDrawFramebuffer == 0 || m_BoundDrawFramebuffer != FindDefaultFramebuffer()))
        return;
    InvalidateAttachments(m_BoundDrawFramebuffer, 0, true);
}

bool GfxDeviceGLES::BlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (source == nullptr || color == nullptr)
        return false;
    const RenderSurfaceGLES* src = static_cast<const RenderSurfaceGLES*>(source);
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(color);
    setup.colorCount = 1;
    setup.depth = RenderSurfaceHandle(depth);
    setup.colorLoadAction[0] = kGfxRTLoadActionDontCare;
    setup.depthLoadAction = kGfxRTLoadActionDontCare;
    SetRenderTargets(setup);
    Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // A texture is drawn with the context's quad (alpha 1, sRGB where the colour space asks for it).
    if (src->buffer == 0 && FindTexture(src->textureID) != nullptr)
    {
        gles::BlitFramebufferDrawQuad& quad = ContextGLES::GetBlitFramebuffer(*this);
        if (quad.program != 0)
        {
            SetViewport(RectT<int>(0, 0, color->width, color->height));
            DisableScissor();
            gles::BlitFramebuffer(quad, *this, src->textureID);
            return CheckErrorGLES(&m_Api, "OPENGL BlitToBackbuffer", __FILE__, __LINE__);
        }
    }
    if (!m_Api.GetCaps().hasBlitFramebuffer)
        return false;
    // The source's own read framebuffer, made in the context that blits.
    GfxContextGLES& context = m_Contexts.Current();
    if (context.m_BlitReadFramebuffer == 0)
    {
        GLuint name = 0;
        m_Api.glGenFramebuffers(1, &name);
        context.m_BlitReadFramebuffer = name;
    }
    BindFramebuffer(1, context.m_BlitReadFramebuffer);
    if (src->buffer != 0)
        m_Api.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, src->buffer);
    else if (const TextureGLES* texture = FindTexture(src->textureID))
        m_Api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->texture, 0);
    else
        return false;
    const bool scaled = source->width != color->width || source->height != color->height;
    m_Api.glBlitFramebuffer(0, 0, source->width, source->height, 0, 0, color->width, color->height, GL_COLOR_BUFFER_BIT,
                            scaled ? GL_LINEAR : GL_NEAREST);
    m_Api.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    BindFramebuffer(1, m_BoundDrawFramebuffer);
    return CheckErrorGLES(&m_Api, "OPENGL BlitToBackbuffer", __FILE__, __LINE__);
}

// Texture ids.

TextureGLES* GfxDeviceGLES::SetTexture(TextureID id, uint32_t target, uint32_t texture)
{
    std::unique_ptr<TextureGLES>& record = m_Textures[id.m_ID];
    if (record == nullptr)
        record.reset(new TextureGLES());
    if (record->texture != texture)
    {
        if (record->placeholder && record->texture != 0)
        {
            GLuint name = record->texture;
            ForgetTextureBindings(name);
            m_Api.glDeleteTextures(1, &name);
        }
        record->placeholder = false;
        ForgetTextureStorage(*record);
    }
    record->target = target;
    record->texture = texture;
    TextureIdMap::UpdateTexture(id, reinterpret_cast<intptr_t>(record.get()));
    return record.get();
}

TextureGLES* GfxDeviceGLES::FindTexture(TextureID id) const
{
    if (id.m_ID == 0)
        return nullptr;
    auto it = m_Textures.find(id.m_ID);
    return it != m_Textures.end() ? it->second.get() : nullptr;
}

void GfxDeviceGLES::DeleteTextureID(TextureID id, bool deleteGL)
{
    auto it = m_Textures.find(id.m_ID);
    if (it == m_Textures.end())
        return;
    if (deleteGL && it->second->texture != 0)
    {
        GLuint name = it->second->texture;
        m_Api.glDeleteTextures(1, &name);
    }
    ForgetTextureBindings(it->second->texture);
    DeleteTextureView(*it->second);
    TextureIdMap::RemoveTexture(id);
    m_Textures.erase(it);
    auto stamp = m_TextureWriteStamps.find(id.m_ID);
    if (stamp != m_TextureWriteStamps.end())
    {
        ForgetUnstampedWrite(&stamp->second);
        m_TextureWriteStamps.erase(stamp);
    }
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (const TextureGLES* record = FindTexture(texture))
        m_Api.DebugLabel(GLObjectType::kTexture, record->texture, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    const RenderSurfaceGLES* gl = static_cast<const RenderSurfaceGLES*>(surface);
    if (gl == nullptr)
        return;
    if (gl->buffer != 0)
        m_Api.DebugLabel(GLObjectType::kRenderbuffer, gl->buffer, name);
    else
        SetTextureName(gl->textureID, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        m_Api.DebugLabel(GLObjectType::kBuffer, static_cast<const BufferGLES*>(buffer)->GetName(), name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program == nullptr || program->m_ImplType != kGLSLImplType)
        return;
    GlslGpuProgramGLES* glsl = static_cast<GlslGpuProgramGLES*>(program);
    glsl->SetGpuProgramName(name);
    m_Api.DebugLabel(GLObjectType::kProgram, glsl->GetGLProgram(), name);
}

void GfxDeviceGLES::SetComputeProgramName(ComputeProgramHandle program, const char* name)
{
    m_Api.DebugLabel(GLObjectType::kProgram, GLuint(reinterpret_cast<uintptr_t>(program.object)), name);
}

void GfxDeviceGLES::Flush()
{
    m_Api.glFlush();
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.glFinish();
}

GfxDeviceLevelGL GLESDeviceLevelForRenderer(GfxDeviceRenderer renderer, int selectedGLESVersion)
{
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
        return kGfxLevelES2;
    case kGfxRendererOpenGLES3x:
        return selectedGLESVersion >= 2 && selectedGLESVersion <= 5 ? GfxDeviceLevelGL(selectedGLESVersion - 1)
                                                                    : kGfxLevelES31AEP;
    case kGfxRendererOpenGLCore:
        return kGfxLevelCore45;
    default:
        return kGfxLevelUninitialized;
    }
}

GfxDevice* CreateGLESGfxDevice(GfxDeviceRenderer renderer, PresenterGLES* presenter)
{
    // The shell's selected API is its OpenGL ES version selection.
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    const int selection = shell->SelectedRenderingAPI != nullptr ? shell->SelectedRenderingAPI() : 0;
    const GfxDeviceLevelGL level = GLESDeviceLevelForRenderer(renderer, selection);
    if (level == kGfxLevelUninitialized)
        return nullptr;
    GfxDeviceGLES* device = new (std::nothrow) GfxDeviceGLES(presenter);
    if (device == nullptr)
        return nullptr;
    if (!device->Init(level))
    {
        delete device;
        return nullptr;
    }
    return device;
}

// Render textures.

bool GfxDeviceGLES::CreateSurfaceStorage(RenderSurfaceGLES* surface, GLenum internalFormat, GLenum format, GLenum type)
{
    const DriverCapsGLES& caps = m_Api.GetCaps();
    const int limit = std::min(caps.maxRenderbufferSize, caps.maxTextureSize);
    if (surface->width < 1 || surface->height < 1 || surface->width > limit || surface->height > limit)
    {
        ErrorStringMsg("OpenGL ES: render texture of %dx%d refused (limit %d)", surface->width, surface->height, limit);
        return false;
    }
    while (m_Api.glGetError() != GL_NO_ERROR)
    {
    }
    surface->internalFormat = internalFormat;
    surface->ownsStorage = 1;
    const GraphicsCaps& graphicsCaps = GetGraphicsCaps();
    const int samples = std::max(std::min(surface->samples, graphicsCaps.gles.m_MaxSamples), 1);
    surface->samples = samples;
    const bool plain2D = surface->dim == kTexDim2D && surface->textureID.m_ID != 0;
    // Sampled with its samples: only where the driver has multisampled textures.
    bool multisampledTexture = plain2D && (surface->flags & kSurfaceMultisampledTexture) != 0;
    if (multisampledTexture && (GetLevel() < kGfxLevelES31 || m_Api.glTexStorage2DMultisample == nullptr))
    {
        WarningString("OpenGL ES: multisampled textures are not supported here; the render texture is resolved to "
                      "be sampled");
        multisampledTexture = false;
    }
    // Where the driver resolves multisampled rendering itself, a render texture keeps its
    // samples only while it is drawn into: its texture is what is read and sampled.
    surface->implicitResolve = uint8_t(samples > 1 && graphicsCaps.m_HasMultiSampleAutoResolve && !multisampledTexture);
    if (multisampledTexture)
    {
        GLuint name = 0;
        m_Api.glGenTextures(1, &name);
        BindTextureUnit(0, name, GL_TEXTURE_2D_MULTISAMPLE);
        ActiveTextureUnit(0);
        // Multisampled textures take no sampling state.
        m_Api.glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internalFormat, surface->width,
                                        surface->height, GL_TRUE);
        TextureGLES* record = SetTexture(surface->textureID, GL_TEXTURE_2D_MULTISAMPLE, name);
        RecordSurfaceTexture(*record, internalFormat, true, surface->width, surface->height, 1);
        record->mipCount = 1;
    }
    else if (surface->textureID.m_ID == 0 || (samples > 1 && !(surface->implicitResolve && plain2D)))
    {
        GLuint name = 0;
        m_Api.glGenRenderbuffers(1, &name);
        m_Api.glBindRenderbuffer(GL_RENDERBUFFER, name);
        if (samples > 1 && surface->implicitResolve)
            m_Api.glRenderbufferStorageMultisampleImplicit(GL_RENDERBUFFER, samples, internalFormat, surface->width,
                                                           surface->height);
        else if (samples > 1)
            m_Api.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, surface->width,
                                                   surface->height);
        else
            m_Api.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, surface->width, surface->height);
        m_Api.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        surface->buffer = name;
    }
    else
    {
        // Cube faces, volume slices and array layers are rendered one at a time.
        const TextureDimension dim = surface->dim;
        const bool volume = dim == kTexDim3D || dim == kTexDim2DArray || dim == kTexDimCubeArray;
        const GLenum target = dim == kTexDimCUBE        ? GL_TEXTURE_CUBE_MAP
                              : dim == kTexDim3D        ? GL_TEXTURE_3D
                              : dim == kTexDim2DArray   ? GL_TEXTURE_2D_ARRAY
                              : dim == kTexDimCubeArray ? GL_TEXTURE_CUBE_MAP_ARRAY
                                                        : GL_TEXTURE_2D;
        const int layers = std::max(surface->depth, 1) * (dim == kTexDimCubeArray ? 6 : 1);
        if ((volume && !caps.hasTexture3D) || (dim == kTexDimCubeArray && !caps.hasCubemapArray) ||
            (dim == kTexDimCUBE && surface->width != surface->height) || layers > 2048)
        {
            ErrorStringMsg("OpenGL ES: render texture of %dx%dx%d refused for its dimension", surface->width,
                           surface->height, layers);
            surface->ownsStorage = 0;
            return false;
        }
        // A mip chain when asked for: the whole chain, as the mips are generated from level 0.
        const int mipCount = (surface->flags & kSurfaceMipChain)
                                 ? CalculateMipMapCount3D(surface->width, surface->height,
                                                          dim == kTexDim3D ? std::max(surface->depth, 1) : 1)
                                 : 1;
        GLuint name = 0;
        m_Api.glGenTextures(1, &name);
        BindTextureUnit(0, name, target);
        ActiveTextureUnit(0);
        const bool immutable = AllocateSurfaceTexture(target, mipCount, internalFormat, format, type, surface->width,
                                                      surface->height, layers);
        m_Api.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        m_Api.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        m_Api.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
        m_Api.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        m_Api.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        TextureGLES* record = SetTexture(surface->textureID, target, name);
        RecordSurfaceTexture(*record, internalFormat, immutable, surface->width, surface->height,
                             dim == kTexDimCUBE ? 6 : layers);
        record->mipCount = mipCount;
    }
    // A failed storage is reported, never drawn into as a black target.
    const GLenum error = m_Api.glGetError();
    if (error != GL_NO_ERROR)
    {
        ErrorStringMsg("OpenGL ES: render texture storage failed (%s)", GetGLErrorString(error));
        DestroyRenderSurfacePlatform(surface);
        return false;
    }
    surface->sharedCount = new int32_t(1);
    return true;
}

GraphicsFormat GetRenderTextureGraphicsFormatGLES(RenderTextureFormat format, bool sRGB)
{
    // (linear, sRGB) by render-texture format number; 0: no sRGB form.
    static const uint8_t kFormats[kRenderTextureFormatCount][2] = {
        {8, 4},   {143, 0}, {48, 0}, {144, 0}, {53, 0}, {55, 0}, {54, 0},  {141, 0}, {56, 0}, {142, 0},
        {24, 0},  {52, 0},  {50, 0}, {46, 0},  {49, 0}, {45, 0}, {5, 0},   {44, 0},  {42, 0}, {41, 0},
        {66, 64}, {145, 0}, {60, 0}, {22, 0},  {32, 0}, {6, 2},  {83, 82}, {81, 80}};
    if (format < 0 || format >= kRenderTextureFormatCount)
        return kFormatNone;
    const uint8_t* entry = kFormats[format];
    return GraphicsFormat(sRGB && entry[1] != 0 ? entry[1] : entry[0]);
}

FormatDescGLES GetRenderTextureFormatDescGLES(GraphicsFormat format)
{
    FormatDescGLES desc = GetFormatDescGLES(format);
    if (desc.internalFormat != 0 && !desc.compressed)
        return desc;
    switch (format)
    {
    // The GPU writes channels by meaning; their order in memory is not seen here.
    case kFormatB8G8R8A8_UNorm:
        return GetFormatDescGLES(kFormatR8G8B8A8_UNorm);
    case kFormatB8G8R8A8_SRGB:
        return GetFormatDescGLES(kFormatR8G8B8A8_SRGB);
    default:
        return {};
    }
}

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format)
{
    // An sRGB render texture without an sRGB form of its format is stored linear.
    const bool sRGB = (surface->flags & kSurfaceSRGB) != 0 && m_Api.GetCaps().hasSRGB;
    GraphicsFormat graphicsFormat = GetRenderTextureGraphicsFormatGLES(format, sRGB);
    FormatDescGLES desc = GetRenderTextureFormatDescGLES(graphicsFormat);
    if (desc.internalFormat == 0 && sRGB)
        desc = GetRenderTextureFormatDescGLES(graphicsFormat = GetRenderTextureGraphicsFormatGLES(format, false));
    // Float targets need float colour buffers.
    if (desc.internalFormat != 0 && IsIEEE754Format(graphicsFormat) && !m_Api.GetCaps().hasColorBufferFloat)
        desc = FormatDescGLES();
    if (desc.internalFormat == 0)
    {
        WarningStringMsg("OpenGL ES: render texture format %d cannot be rendered into here; 8-bit RGBA is used",
                         int(format));
        desc = GetFormatDescGLES(sRGB ? kFormatR8G8B8A8_SRGB : kFormatR8G8B8A8_UNorm);
    }
    return CreateSurfaceStorage(static_cast<RenderSurfaceGLES*>(surface), desc.internalFormat, desc.format, desc.type);
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format)
{
    if (format == kDepthFormatNone)
        return true;
    const bool stencil = format == kDepthFormatMin24bits_Stencil;
    RenderSurfaceGLES* gl = static_cast<RenderSurfaceGLES*>(surface);
    if (!CreateSurfaceStorage(gl, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16,
                              stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
                              stencil ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_SHORT))
        return false;
    // Shadow maps sample with the depth compare.
    const TextureGLES* texture = gl->buffer == 0 ? FindTexture(gl->textureID) : nullptr;
    if (texture != nullptr && (surface->flags & kSurfaceShadowCompare) && surface->samples < 2)
    {
        BindTextureUnit(0, texture->texture, texture->target);
        ActiveTextureUnit(0);
        m_Api.glTexParameteri(texture->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        m_Api.glTexParameteri(texture->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return true;
}

void GfxDeviceGLES::GenerateRenderSurfaceMips(RenderSurfaceBase* surface)
{
    const RenderSurfaceGLES* gl = static_cast<const RenderSurfaceGLES*>(surface);
    const TextureGLES* texture = gl != nullptr && gl->buffer == 0 ? FindTexture(gl->textureID) : nullptr;
    if (texture == nullptr || texture->texture == 0 || texture->mipCount < 2)
        return;
    // Mips are made when a draw binds its target, after its textures are bound: unit 0 and
    // the active unit are given back as they were.
    const uint32_t activeUnit = m_ActiveTextureUnit;
    ActiveTextureUnit(0);
    m_Api.glBindTexture(texture->target, texture->texture);
    m_Api.glGenerateMipmap(texture->target);
    const TextureUnitRecord& unit0 = m_TextureUnits[0];
    if (unit0.target == texture->target)
        m_Api.glBindTexture(texture->target, unit0.name != ~0u ? unit0.name : 0);
    if (activeUnit != ~0u)
        ActiveTextureUnit(int(activeUnit));
}

void GfxDeviceGLES::AddPendingMipGen(RenderSurfaceBase* surface)
{
    if (std::find(m_PendingMipGens.begin(), m_PendingMipGens.end(), surface) == m_PendingMipGens.end())
        m_PendingMipGens.push_back(surface);
}

void GfxDeviceGLES::CancelPendingMipGen(RenderSurfaceBase* surface)
{
    m_PendingMipGens.erase(std::remove(m_PendingMipGens.begin(), m_PendingMipGens.end(), surface),
                           m_PendingMipGens.end());
}

void GfxDeviceGLES::ProcessPendingMipGens()
{
    for (RenderSurfaceBase* surface : m_PendingMipGens)
        GenerateRenderSurfaceMips(surface);
    m_PendingMipGens.clear();
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle src, RenderSurfaceHandle dst)
{
    Prepare();
    RenderSurfaceBase* source = src.object;
    RenderSurfaceBase* destination = dst.object;
    if (destination == nullptr || destination->colorSurface || !m_Api.GetCaps().hasBlitFramebuffer)
        return;
    if (source != nullptr && source->colorSurface)
    {
        ErrorString("OpenGL ES: depth resolve from a colour surface");
        return;
    }
    // The blit writes through the framebuffer after whatever image stores wrote the texture.
    MemoryBarrierImmediate(GetTextureWriteStamp(destination->textureID), gl::MemoryBarrierBit(gl::kBarrierFramebuffer));
    const uint32_t previousDraw = m_BoundDrawFramebuffer, previousRead = m_BoundReadFramebuffer;
    // Without a source, the depth of what is bound now.
    const uint32_t from = source != nullptr ? FramebufferFor(nullptr, source) : previousDraw;
    const uint32_t to = FramebufferFor(nullptr, destination);
    if (from == 0 || to == 0)
        return;
    BindFramebuffer(1, from);
    BindFramebuffer(0, to);
    // Depth blits copy at the same size and never filter.
    const int w = destination->width, h = destination->height;
    m_Api.glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    BindFramebuffer(0, previousDraw);
    BindFramebuffer(1, previousRead);
    CheckErrorGLES(&m_Api, "OPENGL ResolveDepthIntoTexture", __FILE__, __LINE__);
}

void GfxDeviceGLES::CopyResolvedSurface(RenderSurfaceBase& source, RenderSurfaceBase& destination,
                                        const TextureGLES& texture)
{
    const uint32_t read = FramebufferFor(&source, nullptr);
    if (read == 0)
        return;
    const uint32_t previousRead = m_BoundReadFramebuffer;
    BindFramebuffer(1, read);
    MemoryBarrierImmediate(GetTextureWriteStamp(destination.textureID),
                           gl::MemoryBarrierBit(gl::kBarrierTextureUpdate));
    BindTextureForEdit(texture.texture, GL_TEXTURE_2D);
    m_Api.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, std::min(source.width, destination.width),
                              std::min(source.height, destination.height));
    BindFramebuffer(1, previousRead);
    CheckErrorGLES(&m_Api, "OPENGL ResolveColorSurface", __FILE__, __LINE__);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle src, RenderSurfaceHandle dst)
{
    Prepare();
    RenderSurfaceBase* source = src.object;
    RenderSurfaceBase* destination = dst.object;
    if (source != nullptr && destination != nullptr && (!source->colorSurface || !destination->colorSurface))
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    // Samples live in a renderbuffer or a multisampled texture, or are resolved by the driver
    // into the source's own texture; the resolved pixels go into a texture.
    const RenderSurfaceGLES* from = static_cast<const RenderSurfaceGLES*>(source);
    const TextureGLES* texture =
        destination != nullptr ? FindTexture(static_cast<RenderSurfaceGLES*>(destination)->textureID) : nullptr;
    const TextureGLES* fromTexture = from != nullptr && from->buffer == 0 ? FindTexture(from->textureID) : nullptr;
    const bool fromTextureUsable = fromTexture != nullptr && fromTexture->texture != 0 &&
                                   (fromTexture->target == GL_TEXTURE_2D_MULTISAMPLE ||
                                    (from->implicitResolve && fromTexture->target == GL_TEXTURE_2D));
    if (from == nullptr || (from->buffer == 0 && !fromTextureUsable) || texture == nullptr || texture->texture == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // Resolved by the driver into the very texture asked for: nothing left to do.
    if (fromTextureUsable && fromTexture->texture == texture->texture)
        return;
    if (!m_Api.GetCaps().hasBlitFramebuffer)
    {
        // Pixels the driver resolves are read as single-sample ones: copied without a blit.
        if (from->implicitResolve && texture->target == GL_TEXTURE_2D)
            CopyResolvedSurface(*source, *destination, *texture);
        return;
    }
    // Depth not to be stored is dropped before the blit, which need not keep it.
    if (m_PendingStoreDiscard.depth)
    {
        InvalidateAttachments(m_BoundDrawFramebuffer, 0, true);
        m_PendingStoreDiscard.depth = false;
    }
    // Shader writes into the destination texture come before the blit overwrites it.
    MemoryBarrierImmediate(GetTextureWriteStamp(destination->textureID), gl::MemoryBarrierBit(gl::kBarrierFramebuffer));
    const uint32_t previousDraw = m_BoundDrawFramebuffer, previousRead = m_BoundReadFramebuffer;
    const uint32_t read = FramebufferFor(source, nullptr);
    const uint32_t draw = FramebufferFor(destination, nullptr);
    if (read == 0 || draw == 0)
        return;
    BindFramebuffer(1, read);
    BindFramebuffer(0, draw);
    // A multisample resolve copies at the same size; the smaller rectangle is copied.
    const int w = std::min(source->width, destination->width), h = std::min(source->height, destination->height);
    m_Api.glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    BindFramebuffer(0, previousDraw);
    BindFramebuffer(1, previousRead);
    // The samples of the bound targets not to be stored are not needed after their resolve.
    if (m_PendingStoreDiscard.colors != 0)
    {
        InvalidateAttachments(m_BoundDrawFramebuffer, m_PendingStoreDiscard.colors, false);
        m_PendingStoreDiscard.colors = 0;
    }
    CheckErrorGLES(&m_Api, "OPENGL ResolveColorSurface", __FILE__, __LINE__);
}
