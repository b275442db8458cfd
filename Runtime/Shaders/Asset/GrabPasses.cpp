/*
 * Copies the camera's colour for grabbing passes by two routes that share one texture store. In
 * the prepared route, GrabPasses::Add takes a texture and builds an entry, and ApplyGrabPass later
 * copies into it and binds it. The immediate route, ApplyGrabPassMainThread, does both at once for
 * the current camera. Both get their texture from GetSizedTexture, which records it in the
 * GrabPassState. Those textures are borrowed from the pool, so ClearGrabPassFrameState must follow
 * the loop to return them.
 */
#include "Runtime/Shaders/Asset/GrabPasses.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"

#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>

namespace Tintwork
{
namespace
{
const GrabCamera* (*s_CameraSource)() = nullptr;

RectInt RectfToRectInt(const Rectf& r)
{
    return RectInt(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)), int(std::lround(r.height)));
}

// The grab's property: its name, or "_GrabTexture" for an unnamed grab.
FastPropertyName GrabKey(FastPropertyName name)
{
    return name.IsValid() ? name : GetDefaultGrabTextureName();
}

// A context's global sheet is its owner's writable sheet (the shared context's own).
ShaderPropertySheet* WritableGlobals(const ShaderPassContext& context)
{
    // The pointer may be null, so callers test the result before writing.
    return const_cast<ShaderPropertySheet*>(context.globals);
}

// The texture stays the pool's property. The caller must record it in the grab state, or nothing
// would release it at the end of the run. Null is passed through when the pool has none.
RenderTexture* TakeGrabTexture(const RenderTextureDesc& desc)
{
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(desc);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}
} // namespace

void SetCurrentGrabCameraSource(const GrabCamera* (*source)())
{
    s_CameraSource = source;
}

const GrabCamera* GetCurrentGrabCamera()
{
    return s_CameraSource != nullptr ? s_CameraSource() : nullptr;
}

// One state for the process, built on first use, so separate GrabPasses sets and the immediate
// path find each other's named textures.
GrabPassState& GetGrabPassState()
{
    static GrabPassState s_GrabState;
    return s_GrabState;
}

FastPropertyName GetDefaultGrabTextureName()
{
    // Looked up each time: the name tables may be rebuilt (tests, shut-down).
    FastPropertyName name;
    name.Init("_GrabTexture");
    return name;
}

RenderTextureDesc GetDesiredRenderTextureDesc(const GrabCamera& camera)
{
    RenderTextureDesc desc;
    bool scaled;
    if (RenderTexture* active = RenderTexture::GetActive(0))
    {
        const RenderTextureDesc& target = active->GetDescriptor();
        desc.width = target.width;
        desc.height = target.height;
        desc.volumeDepth = target.volumeDepth;
        desc.dimension = target.dimension;
        desc.colorFormat = target.colorFormat;
        scaled = (target.flags & kRTFlagDynamicallyScalable) != 0;
    }
    else
    {
        const RectInt pixels = RectfToRectInt(camera.pixelRect);
        desc.width = pixels.width;
        desc.height = pixels.height;
        desc.colorFormat = GetRenderTextureColorFormat(camera.hdr);
        scaled = camera.allowDynamicResolution;
    }
    desc.depthFormat = kDepthFormatNone;
    desc.antiAliasing = 1;
    // The flags with scaling are requested only when the source scales and the device supports
    // scalable buffers; either one missing gives the plain flags.
    desc.flags = scaled && GetGraphicsCaps().m_SupportsScalableBuffers ? 0x486u : 0x86u;
    return desc;
}

RenderTexture* GetSizedTexture(const GrabCamera& camera, FastPropertyName name, bool unnamed, bool grabNow, bool& found)
{
    const RenderTextureDesc desc = GetDesiredRenderTextureDesc(camera);
    // An active render texture is copied whole from its origin. Without one, the rectangle keeps
    // the camera's x and y, because the camera may cover only part of the target.
    const RectInt rect = RenderTexture::GetActive(0) != nullptr ? RectInt(0, 0, desc.width, desc.height)
                                                                : RectfToRectInt(camera.pixelRect);
    found = false;
    GrabPassState& state = GetGrabPassState();
    RenderTexture* texture = nullptr;
    if (unnamed)
    {
        // The previous unnamed texture goes back before the next is taken, so a run holds at most
        // one.
        if (state.defaultGrabTexture != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(state.defaultGrabTexture);
        state.defaultGrabTexture = texture = TakeGrabTexture(desc);
    }
    else
    {
        std::pair<int32_t, RenderTexture*>* entry = nullptr;
        for (std::pair<int32_t, RenderTexture*>& named : state.namedGrabTextures)
            if (named.first == name.index)
            {
                found = true;
                // Returns before the copy below even when grabNow is set. That is what makes a
                // named grab copy once: later requests get the first picture.
                if (named.second != nullptr)
                    return named.second;
                entry = &named;
                break;
            }
        texture = TakeGrabTexture(desc);
        // A name whose earlier request got no texture keeps one entry.
        if (entry != nullptr)
            entry->second = texture;
        else
            state.namedGrabTextures.emplace_back(name.index, texture);
    }
    if (texture == nullptr)
        return nullptr;
    // The texture must be created before GrabPixels writes into it and before Add asks for its
    // surface handles.
    texture->Create();
    texture->CorrectVerticalTexelSize(false);
    if (grabNow)
        texture->GrabPixels(rect.x, rect.y, rect.width, rect.height);
    texture->SetFilterMode(1);
    return texture;
}

// The pointers are dropped after the release so that the next run neither reuses nor releases them
// a second time.
void ClearGrabPassFrameState()
{
    GrabPassState& state = GetGrabPassState();
    RenderBufferManager& pool = GetRenderBufferManager();
    pool.ReleaseTempBuffer(state.defaultGrabTexture);
    for (const std::pair<int32_t, RenderTexture*>& named : state.namedGrabTextures)
        pool.ReleaseTempBuffer(named.second);
    state.defaultGrabTexture = nullptr;
    state.namedGrabTextures.clear();
}

// No release here: the pool no longer holds these textures, so handing them back would pass it
// stale pointers.
void GrabPasses::DidClearAllTempRenderTextures()
{
    GrabPassState& state = GetGrabPassState();
    state.defaultGrabTexture = nullptr;
    state.namedGrabTextures.clear();
}

GrabPasses::~GrabPasses()
{
    for (auto& entry : m_Entries)
        delete entry.second;
    m_Entries.clear();
}

// The entry remains owned by this set and is gone once the set is destroyed. Null means Add
// prepared nothing under that key.
const GrabPasses::Entry* GrabPasses::Find(FastPropertyName key) const
{
    auto it = m_Entries.find(key.index);
    return it != m_Entries.end() ? it->second : nullptr;
}

bool GrabPasses::Add(const Pass& pass, const GrabCamera& camera)
{
    const FastPropertyName name = pass.GetGrabTextureProperty();
    const FastPropertyName key = GrabKey(name);
    // A second pass with the same key shares the first one's entry. All unnamed grabs in a set
    // therefore use the single entry under "_GrabTexture".
    if (m_Entries.count(key.index) != 0)
        return true;
    bool found = false;
    RenderTexture* texture = GetSizedTexture(camera, key, !name.IsValid(), false, found);
    if (texture == nullptr)
        return false;
    const RenderSurfaceHandle surface = texture->GetDescriptor().antiAliasing > 1
                                            ? texture->GetResolvedColorSurfaceHandle()
                                            : texture->GetColorSurfaceHandle();
    // The texture is already recorded in the grab state, so this early return does not lose it;
    // the end-of-run clean-up still releases it.
    if (!surface.IsValid())
        return false;

    // Allocated after the last failure return, so a failed Add leaves neither a leaked entry nor a
    // half-filled one in the map.
    Entry* entry = new Entry();
    entry->surface = surface;
    if (camera.stereoTarget)
    {
        if (camera.stereoTargetTexture != nullptr)
            entry->grabRect =
                RectInt(0, 0, camera.stereoTargetTexture->GetDataWidth(), camera.stereoTargetTexture->GetDataHeight());
    }
    else
        entry->grabRect = RectfToRectInt(camera.renderRect);
    texture->FitGivenRect(entry->grabRect.x, entry->grabRect.y, entry->grabRect.width, entry->grabRect.height);
    FastTexturePropertyName names(key);
    const TextureRef ref = MakeTextureRef(texture);
    entry->properties.SetTextureWithPlacement(names, &ref, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    entry->flags = uint8_t((name.IsValid() ? 0 : kIsDefaultName) | (found ? kGrabbed : 0));
    entry->textureDesc = texture->GetDescriptor();
    m_Entries[key.index] = entry;
    // Passes drawn later in the loop see it as a global texture.
    GetGlobalShaderProperties().CopyTextureWithAuxiliaryPropertiesFrom(key, entry->properties);
    return true;
}

void GrabPasses::ApplyGrabPass(FastPropertyName name, const ShaderPassContext& context, GrabPasses& grabPasses)
{
    const FastPropertyName key = GrabKey(name);
    auto it = grabPasses.m_Entries.find(key.index);
    if (it == grabPasses.m_Entries.end() || it->second == nullptr)
        return;
    Entry& entry = *it->second;
    // Only flags equal to kGrabbed alone (2) skip the copy. A default-name entry that was already
    // copied has 3 and copies again, and a fresh named entry has 0 and copies once.
    const bool namedAndGrabbed = (entry.flags & (kGrabbed | kIsDefaultName)) == kGrabbed;
    if (!namedAndGrabbed)
    {
        RenderTexture::GrabPixels(entry.surface, RenderSurfaceHandle(), entry.grabRect.x, entry.grabRect.y,
                                  entry.grabRect.width, entry.grabRect.height);
        entry.flags |= kGrabbed;
    }
    // Binding happens even when the copy was skipped, since this context may not have seen the
    // texture yet.
    if (ShaderPropertySheet* globals = WritableGlobals(context))
        globals->CopyTextureWithAuxiliaryPropertiesFrom(key, entry.properties);
}

// A named texture already taken in this run is bound again without a new copy; an unnamed one is
// replaced and copied on each call.
void GrabPasses::ApplyGrabPassMainThread(FastPropertyName name, const ShaderPassContext& context)
{
    const GrabCamera* camera = GetCurrentGrabCamera();
    if (camera == nullptr)
        return;
    const FastPropertyName key = GrabKey(name);
    bool found = false;
    RenderTexture* texture = GetSizedTexture(*camera, key, !name.IsValid(), true, found);
    if (texture != nullptr)
        texture->SetGlobalProperty(key, const_cast<ShaderPassContext&>(context));
}
} // namespace Tintwork
