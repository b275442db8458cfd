/*
 * Fills the engine's capability record for one Metal device. Fields are either fixed or follow
 * from the system version, three feature-set queries, words in the device name, and questions to
 * the device about sample counts and selectors. The version is read through a replaceable function
 * pointer, so a substitute must be set before InitMetalCaps runs.
 */
#include "Runtime/GfxDevice/metal/MetalCaps.h"

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace metal_caps_detail
{
unsigned SystemVersion()
{
    return systeminfo::GetOperatingSystemNumeric();
}
unsigned (*s_OSVersion)() = &SystemVersion;

// Only the name is lowered, so word must already be lower case. The lambda takes unsigned char
// because tolower is undefined for most negative values.
bool NameHas(const std::string& name, const char* word)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

// The caps record keeps the text pointer: the name lives as long as the process.
const char* KeepName(const std::string& name)
{
    // Never deleted, so the text outlives static destruction. A later call overwrites it, so a
    // pointer from an earlier call must not be used after that.
    static std::string* s_Name = new std::string();
    *s_Name = name;
    return s_Name->c_str();
}
} // namespace metal_caps_detail

// Passing null brings back the real system version.
void SetMetalCapsOSVersion(unsigned (*version)())
{
    metal_caps_detail::s_OSVersion = version != nullptr ? version : &metal_caps_detail::SystemVersion;
}

void InitMetalCaps(GraphicsCaps& caps, MTLDevice& device)
{
    using namespace metal_caps_detail;
    const unsigned os = s_OSVersion();
    const bool f2 = device.supportsFeatureSet(1);
    const bool f3 = device.supportsFeatureSet(4);
    const bool f3b = device.supportsFeatureSet(7);
    const std::string name = device.name();
    printf_console("Initializing Metal device caps: %s\n", name.c_str());
    caps.m_RendererString = KeepName(name);
    caps.m_VendorString = "Apple";
    caps.m_DriverLibraryString = caps.m_FixedVersionString = caps.m_DriverVersionString = "Metal";
    caps.m_VendorID = caps.m_RendererID = 0;
    caps.m_ShaderCaps = 0xCFF7u | (f2 ? 0x200000u : 0u);
    caps.m_ActiveTier = GraphicsTier(1);
    caps.m_DefaultVertexChannels = 134;
    // Reads m_RendererString, so the name must be stored first.
    caps.m_VideoMemoryMB = systeminfo::GetVideoMemoryMBApple(caps.m_RendererString);
    caps.m_UsesReversedZBuffer = true;
    caps.m_MaxAnisoLevel = 16;
    caps.m_MaxTexUnits = 31;
    caps.m_MaxConstantBufferSize = 65536;
    caps.m_MaxTextureSize = caps.m_MaxCubeMapSize = caps.m_MaxRenderTextureSize = 4096;
    caps.m_MaxTextureArraySlices = 2048;
    caps.m_MaxMRTs = f2 ? 8 : 4;
    caps.m_MaxRandomWriteTargets = 8;
    caps.m_HasAnisoFilter = caps.m_HasMipMaxLevel = caps.m_HasMultiSample = caps.m_HasSeparateMRTBlend = true;
    caps.m_HasMemorylessRenderTextures = os >= 100000;
    caps.m_HasMemorylessMSAARenderTextures = os >= 100000 && f3b;
    // Refused just for an Intel device below 10.13.4, which is 10 * 10000 + 13 * 100 + 4 = 101304,
    // so 101303 fails and 101304 passes.
    caps.m_Has32BitIndexBuffer = !(NameHas(name, "intel") && os < 101304);
    caps.m_HasTimerQuery = caps.m_HasMirrorOnce = caps.m_ClearRespectsViewport = false;
    caps.m_IsDesktopGL = caps.m_IsES2Level = false;
    caps.m_Has3DTextures = caps.m_Has3DRenderTextures = caps.m_HasSRGBReadWrite = true;
    caps.m_HasNativeDepthTexture = caps.m_HasStencilInDepthTexture = true;
    caps.m_UsesLoadStoreActions = caps.m_RequiresLoadStoreActionsInRenderLoop = true;
    caps.m_UsesDefaultVertexBuffers = caps.m_HasNativeRenderPass = true;
    caps.m_NPOTSupport = caps.m_NPOTRenderTextureSupport = 2;
    caps.m_HasWideColor = f3b;
    caps.m_HasGPUSkinning = caps.m_HasComputeSkinning = false;
    caps.m_VertexFormatDimensions[0] = 15;
    for (int i = 1; i <= 10; ++i)
        caps.m_VertexFormatDimensions[i] = 14;
    caps.m_VertexFormatDimensions[11] = caps.m_VertexFormatDimensions[12] = 15;
    caps.m_SinglePassStereo = 0;
    caps.m_CopyTextureSupport = 31;
    // Formats in no branch, such as 0 and 23, keep what the record held before the call. Formats
    // 48 to 59 follow f2.
    for (int f = 0; f < kTextureFormatCount; ++f)
    {
        if ((f >= 1 && f <= 9) || (f >= 13 && f <= 22) || (f >= 30 && f <= 34) || (f >= 41 && f <= 47) || f == 62 ||
            f == 63)
            caps.m_SupportsTextureFormat[f] = true;
        else if (f >= 48 && f <= 59)
            caps.m_SupportsTextureFormat[f] = f2;
        else if ((f >= 10 && f <= 12) || (f >= 24 && f <= 27))
            caps.m_SupportsTextureFormat[f] = false;
    }
    for (int f = 0; f < kRenderTextureFormatCount; ++f)
    {
        // Formats 7, 9, 20 and 21 come out false, and 26 and 27 follow f3b instead. Blending has
        // its own list and does not imply that the format is supported.
        const bool yes = (f <= 6) || f == 8 || (f >= 10 && f <= 19) || (f >= 22 && f <= 25);
        caps.m_SupportsRenderTextureFormat[f] = f == 26 || f == 27 ? f3b : yes;
        caps.m_SupportsBlendingOnRenderTextureFormat[f] = !(f == 11 || f == 17 || f == 18 || f == 19 || f == 24);
    }
    // Bit n stands for n samples, so a device taking 1, 2 and 4 gives 2 + 4 + 16 = 22. The mask is
    // 64 bits wide because n reaches 32.
    uint64_t samples = 0;
    for (uint32_t n = 1; n <= 32; ++n)
        if (device.supportsTextureSampleCount(n))
            samples |= uint64_t(1) << n;
    for (int f = 0; f < kRenderTextureFormatCount; ++f)
        caps.m_SupportedMSAASamples[f] = caps.m_SupportedMSAASamplesMemoryless[f] = samples;
    for (uint64_t& mask : caps.m_SupportedDepthMSAASamples)
        mask = samples;
    caps.m_MetalHasStoreAndResolve = f3b;
    caps.m_MetalUseDeferredStoreActions = false;
    caps.m_MetalResetResolvedBuffers = !f3 && !f3b;
    caps.m_MetalHasDepthResolve = caps.m_MetalHasIndirectDraw = f3;
    caps.m_MetalHasComputePipelineDescriptor = os >= 90000;
    caps.m_MetalSwapStencilFaces = os < 80100;
    // Asks for the selector itself instead of inferring it from the system version.
    caps.m_MetalHasBufferOffsetUpdate = device.renderEncoderDeclares("setVertexBufferOffset:atIndex:");
    caps.m_MetalHasTextureViews = device.textureDeclares("newTextureViewWithPixelFormat:textureType:levels:slices:");
    // These are independent substring tests, so a name with none of the four words leaves all four
    // flags false.
    caps.m_IsAMDGPU = NameHas(name, "amd");
    caps.m_IsAppleGPU = NameHas(name, "apple");
    caps.m_IsIntelGPU = NameHas(name, "intel");
    caps.m_IsNVIDIAGPU = NameHas(name, "nvidia");
    caps.m_MetalHasFamily2 = f2;
}
