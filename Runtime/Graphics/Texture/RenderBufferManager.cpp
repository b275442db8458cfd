/*
 * Keeps a pool of temporary render textures so that repeated requests can reuse them.
 * GetTempBuffer adjusts the description, takes a match from m_Free or creates a texture, and lists
 * it in m_Taken. ReleaseTempBuffer moves it back with a stamp, and GarbageCollect destroys entries
 * that have stayed free too long, so a texture must be released before it can be reused or
 * collected. StereoRenderTexture holds up to two pool textures and gives them back on release or
 * destruction.
 */
#include "Runtime/Graphics/Texture/RenderBufferManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <vector>

namespace
{
RenderBufferManager* s_Manager = nullptr;

// Goes by instance id; callers take null to mean that the texture is gone.
RenderTexture* Resolve(const PPtr<RenderTexture>& texture)
{
    return static_cast<RenderTexture*>(Object::IDToPointer(texture.GetInstanceID()));
}
} // namespace

void RenderBufferManager::InitRenderBufferManager()
{
    if (s_Manager == nullptr)
        s_Manager = new RenderBufferManager();
}

void RenderBufferManager::CleanupRenderBufferManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}

// Creates the pool on demand, unlike GetRenderBufferManagerPtr, which may return null.
RenderBufferManager& GetRenderBufferManager()
{
    RenderBufferManager::InitRenderBufferManager();
    return *s_Manager;
}

RenderBufferManager* GetRenderBufferManagerPtr()
{
    return s_Manager;
}

// The compared fields must be equal: a larger free buffer is no substitute. An entry whose texture
// is gone fails first and stays listed until a collection or Cleanup removes it.
bool RenderBufferManager::IsReusableWithParameters(const FreeEntry& entry, const RenderTextureDesc& desc)
{
    // sRGB, random write, the depth-surface flag, no resolve and dynamic scale
    // change the surfaces; mips, anisotropy, creation on demand and flipping do not.
    const uint32_t kCompared = 0x554;
    const RenderTextureDesc& e = entry.desc;
    return Resolve(entry.texture) != nullptr && e.width == desc.width && e.height == desc.height &&
           e.volumeDepth == desc.volumeDepth && e.depthFormat == desc.depthFormat &&
           e.colorFormat == desc.colorFormat && e.dimension == desc.dimension && e.vrUsage == desc.vrUsage &&
           e.antiAliasing == desc.antiAliasing && e.memoryless == desc.memoryless && e.bindMS == desc.bindMS &&
           (e.flags & kCompared) == (desc.flags & kCompared);
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, DepthBufferFormat depthFormat,
                                                  RenderTextureFormat colorFormat, uint32_t flags, int volumeDepth,
                                                  int readWrite, int /*vrUsage*/, int antiAliasing, uint32_t memoryless)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.bindMS = 0;
    desc.colorFormat = colorFormat;
    desc.depthFormat = depthFormat;
    desc.dimension = (flags & kTempBufferCube) != 0      ? kTexDimCUBE
                     : (flags & kTempBuffer2DArray) != 0 ? kTexDim2DArray
                                                         : kTexDim2D;
    desc.shadowSamplingMode = kShadowSamplingNone;
    desc.vrUsage = 0;
    desc.memoryless = memoryless;
    desc.flags = kRTFlagAllowVerticalFlip | kRTFlagAutoGenerateMips;
    // This is a request: the overload taking a description may clear the flag again.
    if (readWrite != 1)
        desc.flags |= kRTFlagSRGB;
    if (flags & kTempBufferCreatedFromScript)
        desc.flags |= kRTFlagCreatedFromScript;
    if (flags & kTempBufferDepthSurfaceFlag)
        desc.flags |= kRTFlagDepthSurfaceFlag;
    if (flags & kTempBufferRandomWrite)
        desc.flags |= kRTFlagRandomWrite;
    if (flags & kTempBufferDynamicScale)
        desc.flags |= kRTFlagDynamicallyScalable;
    return GetTempBuffer(desc);
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, DepthBufferFormat depthFormat,
                                                  RenderTextureFormat colorFormat, uint32_t flags)
{
    return GetTempBuffer(width, height, depthFormat, colorFormat, flags, 1, 0);
}

// The description is a copy, adjusted before the search, so that requests are matched by their
// final size and flags.
RenderTexture* RenderBufferManager::GetTempBuffer(RenderTextureDesc desc)
{
    GfxDevice& device = GetGfxDevice();
    // Serves the sRGB decision alone; desc keeps the format that was asked for.
    RenderTextureFormat decisionFormat = desc.colorFormat;
    if (decisionFormat == RenderTextureFormat(9))
        decisionFormat = device.GetDefaultHDRRTFormat();
    else if (decisionFormat == RenderTextureFormat(7))
        decisionFormat = device.GetDefaultRTFormat();
    if (!IsLinearRendering() || decisionFormat == device.GetDefaultHDRRTFormat())
        desc.flags &= ~kRTFlagSRGB;

    if (desc.width < 1 || desc.height < 1)
    {
        RectInt viewport;
        const auto current = gRenderTextureCameraQueries.currentCameraViewport;
        if (desc.dimension == kTexDimCUBE || current == nullptr || !current(viewport))
            return nullptr;
        // Sizes below 1 are relative to the current viewport: with a viewport 1920 wide, -2 gives
        // 960 and 0 gives 1920.
        const auto relative = [](int size, int viewportSize) { return size < 0 ? viewportSize / -size : viewportSize; };
        desc.width = relative(desc.width, viewport.width);
        desc.height = relative(desc.height, viewport.height);
    }
    // The division above can reach 0, as with -4 on a viewport 3 wide.
    desc.width = std::max(desc.width, 1);
    desc.height = std::max(desc.height, 1);
    if (desc.dimension == kTexDimCUBE && (desc.width != desc.height || !IsPowerOfTwoSize(desc.width)))
        return nullptr;
    if (desc.antiAliasing < 1)
        return nullptr;

    RenderTexture* texture = nullptr;
    for (auto it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        if (!IsReusableWithParameters(*it, desc))
            continue;
        texture = Resolve(it->texture);
        // Recorded before the erase, which invalidates the iterator; the break below ends the loop
        // before it is used again.
        m_Taken[it->texture] = it->desc;
        m_Free.erase(it);
        // The previous user may have changed the sampler settings, so they are reset before the
        // texture is handed out again.
        TextureSettings& settings = texture->GetSettings();
        settings.Reset();
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
        settings.m_Aniso = 0;
        texture->ApplySettings();
        texture->SetCreatedFromScript((desc.flags & kRTFlagCreatedFromScript) != 0);
        if ((desc.flags & kRTFlagCreatedFromScript) != 0)
            texture->DiscardContents();
        texture->CorrectVerticalTexelSize(true);
        break;
    }
    if (texture == nullptr)
    {
        ++m_CreationCounter;
        texture = Object::Produce<RenderTexture>();
        if (texture == nullptr)
            return nullptr;
        texture->Reset();
        texture->SetHideFlags(Object::kHideAndDontSave);
        texture->SetName(Format("TempBuffer %d %ix%i", m_CreationCounter, desc.width, desc.height).c_str());
        texture->SetRenderTextureDesc(desc);
        texture->SetUseDynamicScale((desc.flags & kRTFlagDynamicallyScalable) != 0 &&
                                    GetGraphicsCaps().m_SupportsScalableBuffers);
        texture->AwakeFromLoad(AwakeFromLoadMode(4));
        // Without the script flag the surfaces are created at once; with it, this function leaves
        // them uncreated.
        if ((desc.flags & kRTFlagCreatedFromScript) == 0)
            texture->Create();
        m_Taken[PPtr<RenderTexture>(texture)] = desc;
    }
    // Applies to reused and new buffers alike; ReleaseTempBuffer makes the opposite call.
    texture->SwitchIntoFastMemory(0x2 | 0x4 | 0x8, 0, 1, false, 1.0f);
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    auto it = m_Taken.find(PPtr<RenderTexture>(texture));
    // A second release of the same texture ends here too, since the first took it out of m_Taken.
    if (it == m_Taken.end())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer",
                          texture->GetInstanceID());
        return;
    }
    m_Free.push_back(FreeEntry{m_CollectionCounter, it->first, it->second});
    m_Taken.erase(it);
    texture->SwitchOutOfFastMemory(false);
}

void RenderBufferManager::GarbageCollect(int frames)
{
    ++m_CollectionCounter;
    for (auto it = m_Free.begin(); it != m_Free.end();)
    {
        // Age counts collections since the release. With frames = 2, a texture released at count
        // 10 survives counts 11 and 12 and is destroyed at 13.
        const int age = m_CollectionCounter - it->releaseStamp;
        // A negative age, from a stamp ahead of the counter, also ends the entry.
        if (age > frames || age < 0)
        {
            if (RenderTexture* texture = Resolve(it->texture))
                DestroySingleObject(texture);
            it = m_Free.erase(it);
        }
        else
            ++it;
    }
}

void RenderBufferManager::Cleanup()
{
    // Both lists are emptied before the textures are destroyed, so the pool no longer names what
    // is being torn down. Textures still taken are destroyed as well, so their holders must not
    // use them afterwards.
    std::vector<PPtr<RenderTexture>> textures;
    for (const auto& taken : m_Taken)
        textures.push_back(taken.first);
    m_Taken.clear();
    for (const FreeEntry& entry : m_Free)
        textures.push_back(entry.texture);
    m_Free.clear();
    for (const PPtr<RenderTexture>& pointer : textures)
        if (RenderTexture* texture = Resolve(pointer))
            DestroySingleObject(texture);
}

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        ReleaseTemp();
}

void StereoRenderTexture::AllocateTemp(const RenderTextureDesc& desc)
{
    if (m_Allocated)
    {
        ErrorString("StereoRenderTexture already allocated.");
        return;
    }
    // Stays set even if the pool returns null; ReleaseTempBuffer ignores null, so ReleaseTemp
    // still works.
    m_Allocated = true;
    RenderBufferManager& pool = GetRenderBufferManager();
    m_Eyes[0] = pool.GetTempBuffer(desc);
    // The first eye's texture is already taken, so the same description yields a different one.
    if (desc.vrUsage == 1)
        m_Eyes[1] = pool.GetTempBuffer(desc);
}

// With a single texture, or an eye other than 0 and 1, the result is the first texture.
RenderTexture* StereoRenderTexture::GetEyeTexture(int eye) const
{
    return m_Eyes[1] != nullptr && eye >= 0 && eye < 2 ? m_Eyes[eye] : m_Eyes[0];
}

void StereoRenderTexture::ReleaseTemp()
{
    if (!m_Allocated)
    {
        ErrorString("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    RenderBufferManager& pool = GetRenderBufferManager();
    pool.ReleaseTempBuffer(m_Eyes[0]);
    pool.ReleaseTempBuffer(m_Eyes[1]);
    // Cleared so that GetEyeTexture cannot return a texture the pool may since have given to
    // another user.
    m_Eyes[0] = m_Eyes[1] = nullptr;
    m_Allocated = false;
}
