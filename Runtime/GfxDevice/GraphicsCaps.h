#pragma once
// What the GPU and its back end can do, filled by the back end when the device
// is created (zeroed before) and read everywhere afterwards:
//
//   const GraphicsCaps& caps = GetGraphicsCaps();
//   if (caps.m_ShaderCaps & kShaderCapsInstancing) ...
//   if (HasRenderTexture(kFormatR8G8B8A8_UNorm, 1, 0)) ...
//
// Written on the main thread at device start-up, read-only afterwards.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/GraphicsFormat.h"

#include <cstdint>

enum GraphicsTier : int32_t
{
    kGraphicsTier1 = 0,
    kGraphicsTier2 = 1,
    kGraphicsTier3 = 2
};

enum : uint32_t
{
    kShaderCaps2DArrays = 0x400,
    kShaderCapsInstancing = 0x800,
    kShaderCapsGeometryShaders = 0x1000,
    kShaderCapsCubeArrays = 0x2000,
    kShaderCapsCompute = 0x4000,
    kShaderCapsRandomWrite = 0x8000,
    kShaderCapsTessellation = 0x30000,
    kShaderCapsMRT8 = 0x200000
};

// m_FormatUsageFlags bits.
enum : uint8_t
{
    kFormatUsageSample = 2,
    kFormatUsageLoadStore = 4,
    kFormatUsageBlend = 8,
    kFormatUsageRender = 16
};

constexpr int kMaxGLSLProgramTypes = 10;

struct GraphicsCapsGLES
{
    int32_t m_DeviceLevel; // 1 ES 2.0, 2 ES 3.0, 3 and 4 the ES 3.1 levels
    uint32_t m_Flags;
    int32_t m_MajorVersion; // of the driver's GL version
    int32_t m_MinorVersion;
    int32_t m_MaxSamples; // render surfaces' sample counts are clamped to it; 1 without multisampling

    // GLSL program kinds (ShaderGpuProgramType) the device runs.
    int32_t m_SupportedShaderTypes[kMaxGLSLProgramTypes];
    int32_t m_SupportedShaderTypeCount;
    int32_t m_DefaultRenderTextureFormat; // of the back buffer: 0, or 4 for a 5/6/5 one
    int32_t m_DefaultBufferTarget;        // for buffer operations: 2 copy-write, 1 array
    uint32_t m_FramebufferBindTarget;     // GL target a framebuffer is bound to while attaching
    int32_t m_MaxTransformFeedbackBuffers;
    int32_t m_MaxVertexUniformComponents; // scalar components
    uint64_t m_MinBufferSize;             // smallest pooled buffer, bytes
    bool m_HasDepthNonlinear, m_HasCoverageSample, m_HasTextureStorageES2, m_HasDirectStateAccess,
        m_HasInternalFormatQuery2, m_HasPackedDepthStencil, m_HasDepth24, m_HasBlitScaled, m_DesktopWithoutES2Compat,
        m_ES2CompatNotIntel, m_HasCopyBuffer;
    bool m_HasSRGBDecode, m_HasTextureSwizzle, m_HasSeamlessCubeMap, m_HasTextureBaseLevel, m_HasFenceSync,
        m_HasProgramPointSize, m_HasMultiview, m_HasDepthClamp, m_HasMultisampledTexture, m_HasHighpFragmentFloat,
        m_HasShaderTextureLod, m_HasRenderToMipmap, m_HasClearDepthf, m_IsES, m_IsES31OrDesktop;
};

struct GraphicsCaps
{
    GraphicsCaps();

    // Derives the shared flags once the back end filled the record.
    void SharedCapsPostInitialize();
    void CleanupGraphicsCapsMemory();
    // Empty when the device can run the player, else why not.
    core::string CheckGPUSupported() const;

    const char* m_RendererString;
    const char* m_VendorString;
    const char* m_DriverVersionString;
    const char* m_FixedVersionString;
    const char* m_DriverLibraryString;
    uint32_t m_VendorID;
    uint32_t m_RendererID;
    int32_t m_VideoMemoryMB;
    bool m_IsAMDGPU, m_IsAppleGPU, m_IsIntelGPU, m_IsNVIDIAGPU;

    uint32_t m_ShaderCaps;
    GraphicsTier m_ActiveTier;
    uint32_t m_DefaultVertexChannels;
    bool m_UsesOpenGLTextureCoords;

    int32_t m_MaxAnisoLevel, m_MaxTexUnits, m_MaxConstantBufferSize, m_MaxTextureSize, m_MaxCubeMapSize,
        m_MaxRenderTextureSize, m_MaxTextureArraySlices, m_MaxMRTs, m_MaxRandomWriteTargets, m_NPOTSupport,
        m_NPOTRenderTextureSupport, m_SinglePassStereo, m_CopyTextureSupport;

    bool m_UsesReversedZBuffer;
    bool m_UsesOpenGLClipSpace; // clip-space depth runs from -1 to 1
    bool m_HasAnisoFilter, m_HasMipLevelBias, m_HasMipMaxLevel, m_HasQuadBufferStereo, m_HasMultiSample,
        m_HasMultiSampleAutoResolve, m_HasMultiviewMSAA, m_HasMemorylessRenderTextures,
        m_HasMemorylessMSAARenderTextures, m_HasSeparateMRTBlend, m_HasBlendMinMax, m_HasAdvancedBlend,
        m_HasAdvancedBlendCoherent, m_HasBlendLogicOps, m_Has32BitIndexBuffer, m_HasTimerQuery, m_HasHalfFloatFiltering,
        m_HasFloatFiltering, m_IsDesktopLevel, m_IsGLESLevel, m_IsDesktopGL, m_IsES2Level, m_HasMirrorOnce,
        m_Has3DTextures, m_Has3DRenderTextures, m_HasSRGBReadWrite, m_HasWideColor, m_ClearRespectsViewport,
        m_HasNativeShadowMap, m_HasShadows, m_HasNativeDepthTexture, m_HasStencilInDepthTexture, m_HasShadowSamplers,
        m_UsesLoadStoreActions, m_RequiresLoadStoreActionsInRenderLoop, m_HasGPUSkinning, m_HasComputeSkinning,
        m_UsesDefaultVertexBuffers, m_HasNativeRenderPass, m_HasSparseTextures, m_BlitDisablesSRGBWrite,
        m_SRGBWriteFollowsTarget, m_HasInstancing, m_HasGPUFences, m_HasZeroStrideVertexStreams,
        m_HasDeferredRenderLoop, m_HasImageEffects, m_HasPrePassRenderLoop, m_HasNativeQuad, m_SupportsScalableBuffers;

    uint8_t m_FormatUsageFlags[kGraphicsFormatCount];
    bool m_SupportsTextureFormat[kTextureFormatCount];
    bool m_SupportsRenderTextureFormat[kRenderTextureFormatCount];
    bool m_SupportsBlendingOnRenderTextureFormat[kRenderTextureFormatCount];
    bool m_SupportsRenderTextureFormatReadWrite[kRenderTextureFormatCount];
    uint64_t m_SupportedMSAASamples[kRenderTextureFormatCount];
    uint64_t m_SupportedMSAASamplesMemoryless[kRenderTextureFormatCount];
    uint64_t m_SupportedDepthMSAASamples[3];
    int32_t m_VertexFormatDimensions[13];

    GraphicsCapsGLES gles;

    bool m_MetalHasStoreAndResolve, m_MetalUseDeferredStoreActions, m_MetalResetResolvedBuffers, m_MetalHasDepthResolve,
        m_MetalHasIndirectDraw, m_MetalHasComputePipelineDescriptor, m_MetalSwapStencilFaces,
        m_MetalHasBufferOffsetUpdate, m_MetalHasTextureViews, m_MetalHasFamily2;
};

GraphicsCaps& GetGraphicsCaps();

// The usage bit of a format; formatSupport 0 asks for the bit alone.
bool HasSampledTexture(GraphicsFormat format, uint32_t formatSupport);
bool HasRenderTexture(GraphicsFormat format, int msaaLevel, uint32_t formatSupport);
bool HasLoadStoreTexture(GraphicsFormat format, uint32_t formatSupport);
bool HasBlendedRenderTexture(GraphicsFormat format, uint32_t formatSupport);
GraphicsFormat GetFallbackSampledFormat(GraphicsFormat format);
// The format or the first of its fallback chain with the usage bit (kFormatUsage...), or none.
GraphicsFormat GetFallbackFormat(GraphicsFormat format, uint8_t usage);
// formatSupport 1 also accepts a member of the fallback chain; any other value asks for the bit alone.
bool SupportsFormatUsage(GraphicsFormat format, uint32_t formatSupport, uint8_t usage);
// Where the derived render-loop flags read the physical memory (MB, 0 unknown);
// the platform layer's by default.
void SetGraphicsCapsPhysicalMemorySource(int (*source)());
