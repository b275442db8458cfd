/*
 * Turns what the driver reported and the chosen API level into the capability record that the rest
 * of the renderer decides by. FillSharedCapsGLES starts from the level's row of shader bits, adds
 * or clears bits according to extensions, limits and loaded entry points, and stores the result
 * near its end. FillGLESBlock then fills the part that belongs to this back end. When the device
 * is clamped to its level, many extensions are ignored, but those looked up directly on the driver
 * still count. Later fields build on earlier ones, so the order of the steps matters.
 */
#include "Runtime/GfxDevice/opengles/SharedCapsGLES.h"

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/DriverWorkaroundsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <string>

namespace gl
{
// Rows follow the order of the level enum, so a new level needs its row at the same place. The
// third number is the level's starting set of shader bits. Desktop 4.0 is the seventh row and is
// compared as level 7 further down, so the bare numbers there read as 5 for 3.2, 6 for 3.3, 8 for
// 4.1, 10 for 4.3 and 11 for 4.4. A level outside the table gives null.
const LevelDesc* GetLevelDesc(GfxDeviceLevelGL level)
{
    // Constant data: no initialisation order or threads to worry about.
    static constexpr LevelDesc kLevels[] = {{2, 0, 0xE3},     {3, 0, 0xFF7},    {3, 1, 0xCFF7},   {3, 1, 0xCFF7},
                                            {3, 2, 0x201FFF}, {3, 3, 0x201FFF}, {4, 0, 0x201FFF}, {4, 1, 0x233FFF},
                                            {4, 2, 0x233FFF}, {4, 3, 0x23FFFF}, {4, 4, 0x23FFFF}, {4, 5, 0x23FFFF}};
    if (level < kGfxLevelES2 || level > kGfxLevelCore45)
        return nullptr;
    return &kLevels[level - kGfxLevelES2];
}
} // namespace gl

namespace
{
// Multisampled rendering into textures that the driver resolves itself, by either extension
// (and only with its entry points loaded).
bool HasMultiSampleAutoResolve(const DriverCapsGLES& driver, bool clamped)
{
    // A clamped device reports false even if the driver lists the extension, which also turns off
    // the sample limit taken from it.
    return !clamped && driver.hasMultisampledRenderToTexture &&
           (driver.HasExtension("GL_EXT_multisampled_render_to_texture") ||
            driver.HasExtension("GL_IMG_multisampled_render_to_texture"));
}

// The OpenGL ES 2.0 row, 0xE3, contains neither of these two bits. That level gains the first from
// its draw buffer count and does not gain the second.
constexpr uint32_t kShaderCapsMRT4 = 0x10;
constexpr uint32_t kShaderCapsArrays = 0x400;

// The back end's own results, which its other parts decide by.
void FillGLESBlock(const DriverCapsGLES& driver, GfxDeviceLevelGL level, bool clamped,
                   const DriverIdentityGLES& identity, GraphicsCapsGLES& gles)
{
    // The ES levels are numbered below the desktop ones, so a plain `level >= kGfxLevelES3`
    // further down takes in all desktop levels as well.
    const bool es2 = level == kGfxLevelES2;
    const bool es3 = level >= kGfxLevelES3 && level <= kGfxLevelES31AEP;
    const bool desktop = level >= kGfxLevelCore32;
    auto ext = [&](const char* name) { return !clamped && driver.HasExtension(name); };

    // The whole || chain is the condition of the ?:, and it is the same test that sets
    // m_HasCopyBuffer below.
    gles.m_DefaultBufferTarget = desktop || es3 || ext("GL_ARB_copy_buffer") ? 2 : 1;
    gles.m_HasDepthNonlinear = ext("GL_NV_depth_nonlinear");
    gles.m_HasCoverageSample = ext("GL_NV_coverage_sample");
    gles.m_HasSRGBDecode = ext("GL_EXT_texture_sRGB_decode");
    gles.m_HasTextureStorageES2 = es2 && driver.hasTextureStorage;
    gles.m_HasDirectStateAccess =
        level == kGfxLevelCore45 || ext("GL_EXT_direct_state_access") || ext("GL_ARB_direct_state_access");
    gles.m_HasInternalFormatQuery2 = level >= 10 || ext("GL_ARB_internalformat_query2");
    // Asked of the driver directly, so on OpenGL ES 2.0 these extensions count even when the
    // device is clamped. The same goes for 24-bit depth, rendering to mip levels and shader
    // texture LOD below.
    gles.m_HasPackedDepthStencil = !es2 || driver.HasExtension("GL_OES_packed_depth_stencil") ||
                                   driver.HasExtension("GL_EXT_packed_depth_stencil");
    gles.m_HasDepth24 = !es2 || driver.HasExtension("GL_OES_depth24");
    gles.m_HasBlitScaled = ext("GL_EXT_framebuffer_multisample_blit_scaled");
    // Intel and AMD desktop drivers are treated as lacking the extension even when they list it.
    gles.m_DesktopWithoutES2Compat =
        desktop && (!driver.HasExtension("GL_ARB_ES2_compatibility") || identity.isIntel || identity.isAMD);
    gles.m_ES2CompatNotIntel = !desktop || ((level >= 8 || ext("GL_ARB_ES2_compatibility")) && !identity.isIntel);
    gles.m_HasCopyBuffer = desktop || es3 || ext("GL_ARB_copy_buffer");
    // OpenGL ES 3.x and desktop 3.2 and 3.3 get one buffer whatever the driver reports. From
    // desktop 4.0 the driver's number counts up to 4, so a report of 8 gives 4.
    gles.m_MaxTransformFeedbackBuffers = es2 ? 0 : level >= 7 ? std::min(driver.maxTransformFeedbackBuffers, 4) : 1;
    gles.m_MaxVertexUniformComponents = driver.maxVertexUniformComponents;
    gles.m_MinBufferSize = BufferPoolGLES::kMinBufferSize;
    gles.m_HasTextureBaseLevel = !es2;
    const std::string& renderer = driver.renderer;
    // Matches by prefix, so "Radeon HD 4" also catches a name such as "Radeon HD 4850". These
    // renderers lose texture swizzle even at levels where it is core.
    const bool oldRadeon = renderer.find("Radeon HD 2") != std::string::npos ||
                           renderer.find("Radeon HD 3") != std::string::npos ||
                           renderer.find("Radeon HD 4") != std::string::npos;
    gles.m_HasTextureSwizzle =
        !oldRadeon && (level >= 6 || es3 || ext("GL_ARB_texture_swizzle") || ext("GL_EXT_texture_swizzle"));
    gles.m_IsES = !desktop;
    gles.m_HasSeamlessCubeMap = desktop || driver.desktopContextForced;
    // 5/6/5 back buffers render into textures of the same depth.
    gles.m_DefaultRenderTextureFormat =
        !desktop && driver.redBits == 5 && driver.greenBits == 6 && driver.blueBits == 5 ? 4 : 0;
    // Vivante drivers attach only through the draw target once read and draw targets are separate.
    gles.m_FramebufferBindTarget =
        identity.isVivante && driver.hasBlitFramebuffer ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    // glClearDepthf belongs to OpenGL ES and entered desktop GL with 4.1, which is level 8; older
    // desktop levels need the extension.
    gles.m_HasClearDepthf = level >= 8 || !desktop || ext("GL_ARB_ES2_compatibility");
    gles.m_HasRenderToMipmap = !es2 || driver.HasExtension("GL_OES_fbo_render_mipmap");
    gles.m_HasHighpFragmentFloat = !es2 || driver.hasHighpFragmentFloat;
    gles.m_HasShaderTextureLod = !es2 || driver.HasExtension("GL_EXT_shader_texture_lod");
    gles.m_HasFenceSync = level >= kGfxLevelES3;
    // The driver's multiview; the framebuffers do not draw that way, so the shared stereo caps stay off.
    gles.m_HasMultiview = es3 && ext("GL_OVR_multiview");
    gles.m_HasProgramPointSize = desktop;
    gles.m_HasDepthClamp = desktop || ext("GL_ARB_depth_clamp");
    gles.m_IsES31OrDesktop = level >= kGfxLevelES31;
    // Desktop 3.2 to 4.2 report false here; the desktop side starts at 4.3.
    gles.m_HasMultisampledTexture = level == kGfxLevelES31 || level == kGfxLevelES31AEP || level >= 10;

    // Each ES level runs its own GLSL kind and the 3.x kinds below it; OpenGL ES 2.0 programs only at 2.0.
    int count = 0;
    // Kinds are appended from the lowest to the highest. OpenGL ES 3.1 with the extension pack
    // ends with three entries, desktop 4.3 also with three, and desktop 4.0 with one.
    if (es2)
        gles.m_SupportedShaderTypes[count++] = kShaderGpuProgramGLES;
    else if (es3)
    {
        gles.m_SupportedShaderTypes[count++] = kShaderGpuProgramGLES3;
        if (level >= kGfxLevelES31)
            gles.m_SupportedShaderTypes[count++] = kShaderGpuProgramGLES31;
        if (level == kGfxLevelES31AEP)
            gles.m_SupportedShaderTypes[count++] = kShaderGpuProgramGLES31AEP;
    }
    else
    {
        gles.m_SupportedShaderTypes[count++] = kShaderGpuProgramGLCore32;
        if (level >= 8)
            gles.m_SupportedShaderTypes[count++] = kShaderGpuProgramGLCore41;
        if (level >= 10)
            gles.m_SupportedShaderTypes[count++] = kShaderGpuProgramGLCore43;
    }
    // Entries past this count are not written here, so a reader has to stop at it.
    gles.m_SupportedShaderTypeCount = count;
}
} // namespace

// With a level outside the table the function returns before writing anything, so `caps` keeps
// what it held.
void FillSharedCapsGLES(const DriverCapsGLES& driver, GfxDeviceLevelGL level, bool clamped, int deviceGeneration,
                        GraphicsCaps& caps)
{
    const gl::LevelDesc* desc = gl::GetLevelDesc(level);
    if (desc == nullptr)
        return;
    const bool es2 = level == kGfxLevelES2;
    const bool es3 = level >= kGfxLevelES3 && level <= kGfxLevelES31AEP;
    const bool desktop = level >= kGfxLevelCore32;
    const bool es31 = level == kGfxLevelES31 || level == kGfxLevelES31AEP;
    const bool aep = level == kGfxLevelES31AEP;
    auto has = [&driver](const char* name) { return driver.HasExtension(name); };
    // Extensions that count only when the device is not held to its level.
    auto ext = [&](const char* name) { return !clamped && has(name); };
    // A driver without an identity gets a default one, so the vendor tests below need no null
    // check.
    const DriverIdentityGLES identity = driver.identity != nullptr ? *driver.identity : DriverIdentityGLES();

    caps.gles.m_DeviceLevel = level;
    // At level 2.0 the version is reported as 2.0 even if the context behind it is newer.
    caps.gles.m_MajorVersion = es2 ? 2 : driver.majorVersion;
    caps.gles.m_MinorVersion = es2 ? 0 : driver.minorVersion;
    // 134 is 2 + 4 + 128, one bit for each of the three channels.
    caps.m_DefaultVertexChannels = 134; // normal, colour and tangent have default streams
    caps.m_VendorID = caps.m_RendererID = 0;
    // Read through driver.identity and not through the local copy, whose strings are gone when
    // this function returns. Without an identity the library string is "n/a" but the fixed version
    // string is null, so its readers must allow for that.
    caps.m_DriverLibraryString = driver.identity != nullptr ? driver.identity->driverLibrary.c_str() : "n/a";
    caps.m_FixedVersionString = driver.identity != nullptr ? driver.identity->fixedVersion.c_str() : nullptr;
    caps.m_UsesOpenGLTextureCoords = true;
    caps.m_ClearRespectsViewport = false;
    caps.m_UsesLoadStoreActions = true;
    caps.m_RequiresLoadStoreActionsInRenderLoop = true;
    caps.m_VideoMemoryMB = systeminfo::GetVideoMemoryMBApple(driver.renderer.c_str());
    caps.m_HasQuadBufferStereo = false;

    // Only a starting point: the steps below set and clear bits in this local, and it reaches
    // `caps` near the end. A change to a bit has to come before that store.
    uint32_t shader = desc->shaderCaps;
    // Compute and random-write targets need the dispatch entry points too.
    const bool compute = driver.hasCompute && (es31 || level >= 10 ||
                                               (ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") &&
                                                ext("GL_ARB_shader_storage_buffer_object")));
    caps.m_MaxRandomWriteTargets = 0;
    // Cleared first so that the level's row alone cannot grant them; they come back only if the
    // tests below pass.
    shader &= ~(kShaderCapsCompute | kShaderCapsRandomWrite);
    if (compute)
    {
        shader |= kShaderCapsCompute;
        // The smallest of the storage buffer bindings, 24 and the image units. With 96 bindings
        // and 8 image units this gives 8; with 32 units it gives 24. With no image units compute
        // stays on but random writes stay off.
        caps.m_MaxRandomWriteTargets =
            std::max(0, std::min(std::min(driver.maxShaderStorageBufferBindings, 24), driver.maxImageUnits));
        if (caps.m_MaxRandomWriteTargets >= 1)
            shader |= kShaderCapsRandomWrite;
    }

    // Multisampling: resolved by the driver, or by a blit from multisampled renderbuffers (below
    // OpenGL ES 3.0 only with GL_NV_framebuffer_multisample and the NV blit).
    bool autoResolve = HasMultiSampleAutoResolve(driver, clamped);
    const bool blitResolved = driver.maxSamples > 1;
    // The && and || form the condition of the ?:. OpenGL ES 2.0 follows autoResolve when clamped,
    // where that is false, or when the driver resolves by itself; in the remaining cases a driver
    // limit above one sample decides.
    bool multiSample = es2 && (clamped || autoResolve) ? autoResolve : blitResolved;
    caps.gles.m_MaxSamples = 1;
    // Driver resolve is tested separately because above OpenGL ES 2.0 multiSample follows the blit
    // path alone, and the limit must be set for either.
    if (multiSample || autoResolve)
    {
        // The IMG limit is its own enumerant; the EXT one is GL_MAX_SAMPLES. A driver reporting
        // no samples has no multisampling.
        const bool img = driver.HasExtension("GL_IMG_multisampled_render_to_texture");
        // With driver resolve, the IMG extension listed, a render-to-texture limit of 4 and a
        // general limit of 8, this gives 4. With only the EXT extension and the same limits it
        // gives 8.
        const int samples = autoResolve && (img || !blitResolved) ? driver.maxRenderToTextureSamples
                            : blitResolved                        ? driver.maxSamples
                                                                  : 0;
        // Both ways are switched off together and m_MaxSamples stays 1, the limit that
        // CreateUpdateRenderSurface applies to surfaces.
        if (samples < 1)
            multiSample = autoResolve = false;
        else
            caps.gles.m_MaxSamples = samples;
    }
    caps.m_HasMultiSample = multiSample;
    caps.m_HasMultiSampleAutoResolve = autoResolve;

    // OpenGL ES 2.0 needs both extensions; plain sRGB textures without the compressed PVRTC ones
    // are not enough.
    caps.m_HasSRGBReadWrite = !es2 || (has("GL_EXT_sRGB") && has("GL_EXT_pvrtc_sRGB"));
    caps.m_BlitDisablesSRGBWrite = caps.m_SRGBWriteFollowsTarget = false;
    caps.m_HasMipLevelBias = desktop;
    caps.m_HasMipMaxLevel = !es2 || ext("GL_APPLE_texture_max_level");
    caps.m_NPOTSupport = DetectNPOTSupportGLES(level, identity.isVideoCore, ext("GL_OES_texture_npot"));
    caps.m_NPOTRenderTextureSupport = caps.m_NPOTSupport;
    // Mirror clamp to edge is core from desktop 4.4, level 11. Below that, one of the extensions
    // must be listed and the device not clamped.
    caps.m_HasMirrorOnce = level >= 11 || ext("GL_EXT_texture_mirror_clamp_to_edge") ||
                           ext("GL_ARB_texture_mirror_clamp_to_edge") || ext("GL_EXT_texture_mirror_clamp") ||
                           ext("GL_ATI_texture_mirror_once");
    caps.m_HasSparseTextures =
        driver.hasSparseTexture && (ext("GL_ARB_sparse_texture") || ext("GL_EXT_sparse_texture"));

    caps.m_Has3DTextures = driver.hasVolumeTextures && (!es2 || has("GL_OES_texture_3D"));
    if (!es2 && !identity.isVivante)
        shader |= kShaderCapsArrays;
    if (level >= 7 ||
        ((level == 5 || level == 6) && (ext("GL_ARB_texture_cube_map_array") || ext("GL_OES_texture_cube_map_array") ||
                                        ext("GL_EXT_texture_cube_map_array"))))
        shader |= kShaderCapsCubeArrays;
    caps.m_HasHalfFloatFiltering = !es2 || has("GL_OES_texture_half_float_linear") || has("GL_ARB_texture_float");
    caps.m_HasFloatFiltering = desktop || has("GL_OES_texture_float_linear") || has("GL_ARB_texture_float");
    caps.m_IsDesktopLevel = level > kGfxLevelES31AEP;

    caps.m_MaxTexUnits = driver.maxTextureUnits;
    caps.m_MaxTextureSize = driver.maxTextureSize;
    caps.m_MaxCubeMapSize = driver.maxCubeMapSize;
    // OpenGL ES 2.0 has no array bit, so it reports one slice whatever the driver's layer limit
    // is. The 3D render textures below depend on the same bit and are therefore off there too.
    caps.m_MaxTextureArraySlices = (shader & kShaderCapsArrays) != 0 ? driver.maxArrayTextureLayers : 1;
    const bool anisotropic = ext("GL_EXT_texture_filter_anisotropic") || ext("WEBKIT_EXT_texture_filter_anisotropic");
    // The lower bound of 1 covers a driver that lists the extension but reports 0. A clamped
    // device also gets 1, which makes m_HasAnisoFilter false.
    caps.m_MaxAnisoLevel = anisotropic ? std::max(1, driver.maxAnisotropy) : 1;
    caps.m_HasAnisoFilter = caps.m_MaxAnisoLevel > 1;

    caps.m_Has3DRenderTextures = caps.m_Has3DTextures && (shader & kShaderCapsArrays) != 0;
    caps.m_HasNativeDepthTexture = !es2 || has("GL_OES_depth_texture") || has("GL_GOOGLE_depth_texture") ||
                                   has("WEBGL_depth_texture") || has("GL_WEBGL_depth_texture") ||
                                   has("GL_ARB_depth_texture");
    const bool packedDepthStencil = !es2 || has("GL_OES_packed_depth_stencil") || has("GL_EXT_packed_depth_stencil");
    // Uses m_HasNativeDepthTexture, so it has to be computed after it. A driver marked for the
    // workaround keeps its depth textures but reports no stencil in them.
    caps.m_HasStencilInDepthTexture =
        caps.m_HasNativeDepthTexture && packedDepthStencil && !identity.depthTextureStencilWorkaround;

    // Draw buffers below OpenGL ES 3.0 come only by extension, and need their entry point.
    const bool drawBuffers =
        driver.hasDrawBuffers &&
        (!es2 || has("WEBGL_draw_buffers") || (has("GL_NV_draw_buffers") && has("GL_NV_fbo_color_attachments")));
    caps.m_MaxMRTs = 1;
    if (drawBuffers)
    {
        // More attachments than draw buffers could not be written at once.
        const int n = std::min(driver.maxColorAttachments, driver.maxDrawBuffers);
        // With 8 attachments and 4 draw buffers, n is 4: four targets are reported and the bit for
        // eight is not added. A driver reporting 0 still gets one target.
        caps.m_MaxMRTs = std::max(1, std::min(n, 8));
        if (n > 3)
            shader |= kShaderCapsMRT4;
        if (n > 7)
            shader |= kShaderCapsMRT8;
    }
    caps.m_IsES2Level = es2;
    caps.m_IsDesktopGL = desktop;
    // A surface may be backed by a texture or by a renderbuffer, so the size has to fit both
    // limits.
    caps.m_MaxRenderTextureSize = std::min(driver.maxTextureSize, driver.maxRenderbufferSize);
    // Depth comparison (shadow samplers and compare-mode textures) is core from OpenGL ES 3.0, where
    // drivers need not list the extension that brings it to OpenGL ES 2.0.
    caps.m_HasNativeShadowMap = caps.m_HasShadowSamplers = !es2 || has("GL_EXT_shadow_samplers");

    for (int format = 0; format < kVertexFormatCount; ++format)
        caps.m_VertexFormatDimensions[format] = 15; // one to four components
    // Must come after the loop, which gave this format all four component counts; 0 leaves it
    // none.
    caps.m_VertexFormatDimensions[kVertexFormatFloat16] = !es2 || ext("GL_OES_vertex_half_float") ? 15 : 0;
    caps.m_Has32BitIndexBuffer = desktop || es3 || ext("GL_OES_element_index_uint");
    caps.m_UsesDefaultVertexBuffers = true;
    caps.m_HasShadows = caps.m_HasNativeShadowMap;
    // Generation 18 is the first to get the second tier.
    caps.m_ActiveTier = deviceGeneration > 17 ? kGraphicsTier2 : kGraphicsTier1;
    caps.m_IsGLESLevel = level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;

    // Multiview rendering is not built into this device's framebuffers.
    caps.m_HasMultiviewMSAA = false;

    // The extension pack level accepts the extension even when clamped, while the other OpenGL ES
    // levels need an unclamped device. Desktop levels need no extension.
    if (desktop || ((aep || !clamped) &&
                    (has("GL_ARB_geometry_shader4") || has("GL_OES_geometry_shader") || has("GL_EXT_geometry_shader"))))
        shader |= kShaderCapsGeometryShaders;
    // Tessellation sets its patch size through glPatchParameteri: no entry, no tessellation.
    if (driver.hasPatchParameter &&
        (level >= 7 /* desktop 4.0 */ ||
         ((aep || !clamped) && (has("GL_ARB_tessellation_shader") || has("GL_OES_tessellation_shader") ||
                                has("GL_EXT_tessellation_shader")))))
        shader |= kShaderCapsTessellation;
    else
        shader &= ~kShaderCapsTessellation;
    caps.m_HasGPUSkinning = caps.m_HasComputeSkinning = false;

    const bool uniformBuffers = driver.hasUniformBuffer && (desktop || es3 || ext("GL_ARB_uniform_buffer_object"));
    // Zero tells readers that there are no uniform buffers.
    caps.m_MaxConstantBufferSize = uniformBuffers ? driver.maxUniformBlockSize : 0;
    const bool instancedDraws =
        driver.hasInstancing && (desktop || es3 || ext("GL_NV_draw_instanced") || ext("GL_EXT_draw_instanced") ||
                                 ext("GL_ARB_draw_instanced") || ext("ANGLE_instanced_arrays"));
    // Instancing needs both uniform buffers and instanced draw calls. If either is lacking the bit
    // is cleared, since the level's row may have brought it in.
    if (uniformBuffers && instancedDraws)
        shader |= kShaderCapsInstancing;
    else
        shader &= ~kShaderCapsInstancing;
    // Copied from the bit, so it must stay below the step that settles it.
    caps.m_HasInstancing = (shader & kShaderCapsInstancing) != 0;

    caps.m_HasSeparateMRTBlend = level >= 7 || (desktop && has("GL_ARB_draw_buffers_blend"));
    caps.m_HasBlendMinMax = !es2 || has("GL_EXT_blend_minmax");
    // On NVIDIA, Tegra and Adreno this extension is ignored even when listed. They can still get
    // timer queries below from desktop 3.3 or from the ARB or NV extension.
    const bool disjointTimer =
        !clamped && !(identity.isNVIDIA || identity.isTegra || identity.isAdreno) && has("GL_EXT_disjoint_timer_query");
    caps.m_HasTimerQuery = driver.hasTimerQueryResult &&
                           (level >= 6 || ext("GL_ARB_timer_query") || ext("GL_NV_timer_query") || disjointTimer);
    caps.m_SinglePassStereo = desktop ? 1 : 0;
    caps.m_ShaderCaps = shader;
    // Adds to the block and does not reset it: the level, the version and m_MaxSamples written
    // above must survive this call.
    FillGLESBlock(driver, level, clamped, identity, caps.gles);
}
