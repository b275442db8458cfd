/*
 * Keeps a camera's sorted filter lists, runs them as a chain of render textures, and draws the
 * full-screen quads that copy one texture into another. The two Apply methods take source and
 * destination from the current camera stack and hand one list to DoRender, which passes each
 * result on through pooled temporaries. Copies go from the short Blit overload, which picks a
 * cached material, through the material overload to the last one, which binds the target and
 * draws. The copy materials are shared by all callers and stay cached until
 * CleanupBlitCopyMaterials. A null render texture as a target stands for the back buffer
 * throughout.
 */
#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>

namespace image_filters_detail
{
// Indexed by BlitCopyMode, so the order has to follow the enum: kBlitToDepthMSAA is 5 and picks
// "Hidden/BlitToDepth_MSAA", the sixth name. A new mode needs its name at the same position; a
// missing one would leave a null pointer at the end of the array.
const char* const kBlitCopyShaderNames[ImageFilters::kBlitCopyModeCount] = {"Hidden/BlitCopy",
                                                                            "Hidden/VR/BlitTexArraySlice",
                                                                            "Hidden/BlitCopyDepth",
                                                                            "Hidden/ConvertTexture",
                                                                            "Hidden/BlitToDepth",
                                                                            "Hidden/BlitToDepth_MSAA",
                                                                            "Hidden/VR/BlitTexArraySliceToDepth",
                                                                            "Hidden/VR/BlitTexArraySliceToDepth_MSAA"};

// Held by instance id: the engine's shut-down may destroy every object before the materials' clean-up.
int32_t s_BlitCopyMaterials[ImageFilters::kBlitCopyModeCount] = {};

Tintwork::FastPropertyName MainTexName()
{
    // Looked up each time: tests reset the name table between runs.
    Tintwork::FastPropertyName name;
    name.Init("_MainTex");
    return name;
}

// Decides the format of the chain's temporaries. Null, the back buffer, counts as not HDR; a half
// or float colour format counts as HDR, as does the default HDR format, which is accepted before
// any conversion to a GraphicsFormat.
bool IsHDR(const RenderTexture* texture)
{
    if (texture == nullptr)
        return false;
    const RenderTextureFormat format = texture->GetDescriptor().colorFormat;
    if (format == kRTFormatDefaultHDR)
        return true;
    const GraphicsFormat graphics = GetGraphicsFormat(format, false);
    return IsHalfFormat(graphics) || IsFloatFormat(graphics);
}

// Array textures get -1 and everything else 0, the back buffer included. The value only travels
// through Blit to SetCurrentRenderTarget, which binds whole surfaces whatever the slice.
int SliceFor(const RenderTexture* destination)
{
    return destination != nullptr && destination->GetDimension() == kTexDim2DArray ? -1 : 0;
}

// Null is accepted because the pool may have had no texture to give, and DoRender releases
// whatever it was handed.
void Release(RenderTexture* texture)
{
    if (texture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(texture);
}

// A temporary shaped like `like` (or the back buffer's form when null) for the filter chain.
RenderTexture* ChainTemporary(const RenderTexture* like, bool hdr, bool dropDynamicScale, bool addSRGB)
{
    // Without a texture to imitate the size comes from the camera or screen, and the two flag
    // arguments have no effect.
    if (like == nullptr)
        return GetTemporaryRT(false, hdr, 1, false, false, false, false);
    // The descriptor is a copy, so changing its flags leaves the imitated texture alone. Size,
    // dimension and remaining flags carry over, while GetTemporaryRT replaces colour format, depth
    // and anti-aliasing.
    RenderTextureDesc desc = like->GetDescriptor();
    if (dropDynamicScale)
        desc.flags &= ~uint32_t(kRTFlagDynamicallyScalable);
    if (addSRGB)
        desc.flags |= kRTFlagSRGB;
    return GetTemporaryRT(desc, hdr);
}

void CopyInto(Tintwork::ShaderPassContext& context, RenderTexture* source, RenderTexture* destination)
{
    ImageFilters::Blit(context, source, destination, SliceFor(destination), Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f),
                       false);
}

void CallFilter(const ImageFilter& filter, RenderTexture* source, RenderTexture* target)
{
    if (filter.callback != nullptr)
        filter.callback(filter.component, source, target);
}
} // namespace image_filters_detail
using namespace image_filters_detail;

// The position is looked up by address on each call and never stored, so it follows components
// being added or removed. A component that is null or has no game object gives -1 and therefore
// sorts ahead of real positions of the same type.
int GetImageFilterSortIndex(Orrery::Component* component)
{
    GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return -1;
    for (int i = 0; i < gameObject->GetComponentCount(); i++)
        if (&gameObject->GetComponentAtIndex(i) == component)
            return i;
    return -1;
}

// Keeps the list sorted by searching from the back for the last entry that does not sort after the
// new one, and inserting behind it. With entries of one type at component positions 1, 3 and 3, a
// new filter at 3 goes in at index 3, after its equals, and one at 2 goes in at index 1.
void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    // Has to come before the search, as erasing shifts the indices. It looks through both lists,
    // so adding a filter again with another type can move it from one list to the other.
    RemoveImageFilter(filter);
    FilterList& list = filter.type == kImageFilterAfterOpaque ? m_AfterOpaque : m_AfterEverything;
    const int sortIndex = GetImageFilterSortIndex(filter.component);
    // Stays 0 when every entry sorts after the new filter, or the list is empty, which puts the
    // filter at the front.
    size_t position = 0;
    for (size_t i = list.size(); i-- > 0;)
    {
        const ImageFilter& entry = list[i];
        if (entry.type < filter.type ||
            (entry.type == filter.type && GetImageFilterSortIndex(entry.component) <= sortIndex))
        {
            position = i + 1;
            break;
        }
    }
    list.insert(list.begin() + std::ptrdiff_t(position), filter);
}

// Both lists are searched, whatever the type in the argument says. The survivors keep their order,
// so no new sort is needed, and a filter that was never added changes nothing.
void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    for (FilterList* list : {&m_AfterOpaque, &m_AfterEverything})
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const ImageFilter& entry) { return IsSameImageFilter(entry, filter); }),
                    list->end());
}

namespace
{
CameraStackRenderingState* CurrentStackState()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentStackState() : nullptr;
}
} // namespace

// Source and destination are the same texture here, so an empty list costs nothing, and a single
// filter goes through a temporary that DoRender copies back.
RenderTexture* ImageFilters::ApplyAfterOpaqueFilters() const
{
    CameraStackRenderingState* state = CurrentStackState();
    if (state == nullptr)
        return nullptr;
    RenderTexture* source = state->GetSrcTextureForImageFilters();
    DoRender(*Tintwork::g_SharedPassContext, source, source, m_AfterOpaque);
    return state->GetTargetTexture();
}

// With separate source and destination even an empty list has work to do: DoRender then copies the
// image across. The returned target depends on whether this is the stack's last camera, as later
// drawing then belongs on the final target.
RenderTexture* ImageFilters::ApplyAfterTransparentFilters() const
{
    CameraStackRenderingState* state = CurrentStackState();
    if (state == nullptr)
        return nullptr;
    RenderTexture* source = state->GetSrcTextureForImageFilters();
    RenderTexture* destination = state->GetDstTextureForImageFilters();
    DoRender(*Tintwork::g_SharedPassContext, source, destination, m_AfterEverything);
    return state->IsRenderingLastCamera() ? state->GetAfterFinalCameraTarget() : state->GetTargetTexture();
}

// An empty list becomes a plain copy. Otherwise N filters need up to N - 1 temporaries between
// them: three filters from S to D run S to T1, T1 to T2 and T2 to D, and each temporary goes back
// to the pool once the filter reading it has returned. The source is the caller's and is not
// released here.
void ImageFilters::DoRender(Tintwork::ShaderPassContext& context, RenderTexture* source, RenderTexture* destination,
                            const FilterList& filters)
{
    GfxDevice& device = GetGfxDevice();
    if (!GetGraphicsCaps().m_HasImageEffects)
        return; // no render textures to chain through
    if (filters.empty())
    {
        if (source == destination)
            return;
        SetSurfaceUseResolvedBuffer(destination, true);
        DiscardTarget(destination);
        // Saved because both the camera's rectangle set below and the binding of the destination
        // can change the viewport; it is put back after the copy.
        const RectInt viewport = device.GetViewport();
        // The stack's last camera copies into its own part of a target texture, not all of it.
        bool keepViewport = false;
        CameraStackRenderingState* state = CurrentStackState();
        RenderManager* manager = GetRenderManagerPtr();
        Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
        if (destination != nullptr && state != nullptr && camera != nullptr && state->IsRenderingLastCamera())
        {
            // Works together with keepViewport: Blit turns that into kBlitKeepViewport, and
            // SetCurrentRenderTarget then sets this rectangle again after binding the destination.
            // Without the flag the binding could replace it.
            device.SetViewport(camera->GetScreenViewportRectInt());
            keepViewport = true;
        }
        Blit(context, source, destination, SliceFor(destination), Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f),
             keepViewport);
        device.SetViewport(viewport);
        return;
    }

    bool hdr = IsHDR(source);
    RenderTexture* current = source;
    // A chain that starts with an after-scale filter first gets its source copied into a
    // camera-sized texture without the dynamic scaling flag. A lone filter working in place skips
    // this, since it already writes to a temporary further down.
    if (filters.front().type == kImageFilterAfterScale && !(source == destination && filters.size() == 1))
    {
        const bool array = source != nullptr && source->GetDimension() == kTexDim2DArray;
        RenderTexture* copy = GetTemporaryRT(false, hdr, 1, false, false, array, false);
        DiscardTarget(copy);
        CopyInto(context, source, copy);
        // From here current differs from source, which is what makes the code below release the
        // copy after its reader is done.
        current = copy;
    }

    const bool linear = Tintwork::GetShaderColorSpace() == 1;
    // Handles all filters but the last, which is treated separately because it writes the
    // destination. A list of one skips the loop.
    for (size_t i = 0; i + 1 < filters.size(); i++)
    {
        // Once a filter has turned the image into LDR the flag stays false, so that filter's own
        // output and every later temporary get the LDR format.
        hdr = hdr && !filters[i].transformsToLDR;
        // The target is the next filter's input, so it is the next filter's type that decides
        // whether the target may still scale dynamically.
        const bool nextAfterScale = filters[i + 1].type == kImageFilterAfterScale;
        RenderTexture* target = ChainTemporary(current, hdr, nextAfterScale, linear);
        DiscardTarget(target);
        if (target != nullptr)
            target->Create();
        CallFilter(filters[i], current, target);
        // Only after the callback, which reads current; released earlier, the texture could be
        // handed out again by the pool while still in use.
        if (current != source)
            Release(current);
        current = target;
    }

    // The last filter writes the destination, through a temporary when it would read it too.
    const ImageFilter& last = filters.back();
    RenderTexture* temporary = nullptr;
    RenderTexture* target = destination;
    // Happens when a single filter runs in place, as from ApplyAfterOpaqueFilters with one entry.
    // After a longer chain current is a temporary, and the last filter can write the destination
    // directly.
    if (current == destination)
    {
        temporary = ChainTemporary(destination, hdr, last.type == kImageFilterAfterScale, false);
        target = temporary;
    }
    SetSurfaceUseResolvedBuffer(target, true);
    DiscardTarget(target);
    if (target != nullptr)
        target->Create();
    CallFilter(last, current, target);
    if (current != source)
        Release(current);
    if (temporary != nullptr)
    {
        SetSurfaceUseResolvedBuffer(temporary, true);
        // The destination was the filter's input in this branch, so its contents may be given up
        // only now that the callback has returned. The copy then fills it from the temporary.
        DiscardTarget(destination);
        CopyInto(context, temporary, destination);
        Release(temporary);
    }
}

// Takes size, dimension and flags from the description and overrides the rest, so a multisampled
// source with depth still yields a plain colour texture. The caller returns the result with
// ReleaseTempBuffer and has to expect null.
RenderTexture* GetTemporaryRT(const RenderTextureDesc& description, bool hdr)
{
    RenderTextureDesc desc = description;
    desc.antiAliasing = 1;
    desc.depthFormat = kDepthFormatNone;
    desc.colorFormat = GetRenderTextureColorFormat(hdr);
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(desc);
    if (texture != nullptr)
    {
        texture->CorrectVerticalTexelSize(true);
        texture->SetName("ImageEffects Temp");
    }
    return texture;
}

// The size is the current camera's viewport in pixels, or the screen's without a camera. If there
// is no screen manager either, width and height stay 0.
RenderTexture* GetTemporaryRT(bool depth, bool hdr, int antiAliasing, bool halfWidth, bool halfHeight,
                              bool textureArray, bool dynamicScale)
{
    // The pool here takes sizes, not the camera-relative -1 and -2, so they are resolved now.
    int width = 0;
    int height = 0;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    if (camera != nullptr)
    {
        const RectInt rect = camera->GetScreenViewportRectInt();
        width = rect.width;
        height = rect.height;
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
    RenderTextureDesc desc;
    // Integer division rounds down: a width of 1919 becomes 959.
    desc.width = halfWidth ? width / 2 : width;
    desc.height = halfHeight ? height / 2 : height;
    desc.depthFormat = depth ? kDepthFormatMin24bits_Stencil : kDepthFormatNone;
    desc.colorFormat = GetRenderTextureColorFormat(hdr);
    desc.antiAliasing = antiAliasing;
    desc.flags = 0;
    if (textureArray)
    {
        // An array temporary has two slices. Its dimension is also what SliceFor tests when the
        // texture later serves as a copy's destination.
        desc.flags |= kRTFlagCreatedFromScript;
        desc.dimension = kTexDim2DArray;
        desc.volumeDepth = 2;
    }
    if (dynamicScale)
        desc.flags |= kRTFlagDynamicallyScalable;
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(desc);
    if (texture != nullptr)
    {
        texture->CorrectVerticalTexelSize(true);
        texture->SetName("ImageEffects Temp");
    }
    return texture;
}

// Matters for multisampled targets only; with one sample or no valid colour surface it returns
// without touching the device. Depth follows colour, and is skipped when the target has none.
void ImageFilters::SetSurfaceUseResolvedBuffer(RenderTexture* texture, bool use)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
    if (texture != nullptr)
    {
        color = texture->GetColorSurfaceHandle();
        depth = texture->GetDepthSurfaceHandle();
    }
    else
    {
        color = RenderSurfaceHandle(device.GetBackBufferColorSurface());
        depth = RenderSurfaceHandle(device.GetBackBufferDepthSurface());
    }
    // Validity is tested first because the sample count is read through the handle's object.
    if (!color.IsValid() || color.object->samples <= 1)
        return;
    const uint32_t flags = use ? 4u : 0u;
    device.SetSurfaceFlags(color, flags);
    if (depth.IsValid())
        device.SetSurfaceFlags(depth, flags);
}

// Tells the device that the target's old contents are not needed. A caller must have finished
// reading the texture, which is why DoRender discards an in-place destination only after its last
// filter.
void ImageFilters::DiscardTarget(RenderTexture* texture)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
    if (texture != nullptr)
    {
        // The surfaces are needed before their handles can be used, so the texture is created
        // first; if that fails there is nothing to discard.
        if (!texture->Create())
            return;
        color = texture->GetColorSurfaceHandle();
        depth = texture->GetDepthSurfaceHandle();
    }
    else
    {
        color = RenderSurfaceHandle(device.GetBackBufferColorSurface());
        depth = RenderSurfaceHandle(device.GetBackBufferDepthSurface());
    }
    // The colour surface of the back buffer is left out, but its depth surface is still handled
    // below.
    if (color.IsValid() && !color.object->backBuffer)
        device.DiscardContents(color);
    if (depth.IsValid())
        device.IgnoreNextUnresolveOnRS(depth);
}

// Creates each mode's material on first use and finds it again by instance id. If the object has
// been destroyed meanwhile, the lookup yields null and a new material is made. A shader that
// cannot be found is not remembered, so every call tries again and logs again.
Material* ImageFilters::GetBlitCopyMaterial(BlitCopyMode mode)
{
    if (mode < 0 || mode >= kBlitCopyModeCount)
        return nullptr;
    // The cast needs no type check because only ids of materials created below are stored in this
    // array.
    if (Object* cached = Object::IDToPointer(s_BlitCopyMaterials[mode]))
        return static_cast<Material*>(cached);
    const char* name = kBlitCopyShaderNames[mode];
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    if (shader == nullptr)
        shader = FindShaderByName(name);
    if (shader == nullptr)
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
    // Zero stands for no material, so a failed creation is tried again at the next call.
    s_BlitCopyMaterials[mode] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Ids whose object is already gone are skipped. Setting each to 0 lets a later GetBlitCopyMaterial
// start afresh.
void ImageFilters::CleanupBlitCopyMaterials()
{
    for (int32_t& id : s_BlitCopyMaterials)
    {
        if (Object* material = Object::IDToPointer(id))
            DestroySingleObject(material);
        id = 0;
    }
}

void ImageFilters::Blit(Tintwork::ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice,
                        const Vector2f& scale, const Vector2f& offset, bool keepViewport)
{
    if (source == nullptr && destination != nullptr)
    {
        // The whole destination is the fallback; a current camera narrows the grab to its render
        // rectangle, with fractions cut off, so an x of 10.7 becomes 10. Slice, scale, offset and
        // keepViewport play no part in a grab.
        RectInt rect(0, 0, destination->GetGPUWidth(), destination->GetGPUHeight());
        RenderManager* manager = GetRenderManagerPtr();
        if (Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr)
        {
            const Rectf r = camera->GetRenderRectangle();
            rect = RectInt(int(r.x), int(r.y), int(r.width), int(r.height));
        }
        destination->GrabPixels(rect.x, rect.y, rect.width, rect.height);
        return;
    }
    // Copying a texture onto itself would read and write the same surface. Two nulls, back buffer
    // to back buffer, end here as well.
    if (source == static_cast<Texture*>(destination))
        return;
    const bool depth = source != nullptr && source->IsDepthTexture();
    Material* material = GetBlitCopyMaterial(depth ? kBlitCopyDepth : kBlitCopy);
    if (material == nullptr)
        return;
    // Pass -1 draws all passes of the copy shader. kBlitSetMainTex is not given, as the next
    // overload adds it when the material has the property.
    Blit(context, source, destination, slice, material, -1, kBlitSetRT | (keepViewport ? kBlitKeepViewport : 0u),
         kCubeFaceUnknown, scale, offset);
}

void ImageFilters::Blit(Tintwork::ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice,
                        Material* material, int pass, uint32_t flags, int face, const Vector2f& scale,
                        const Vector2f& offset)
{
    if (material == nullptr)
        return;
    // A caller can leave the flag out and still get the source bound, provided the material
    // declares "_MainTex". Passing the flag binds it regardless.
    if ((flags & kBlitSetMainTex) == 0 && material->HasProperty(MainTexName()))
        flags |= kBlitSetMainTex;
    // Acquiring builds the material and brings stale hashes up to date.
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    Blit(context, source, destination, slice, data, material->GetName(), material->GetShader(), pass, flags, face,
         scale, offset);
    // Balances the acquire above, and may only follow the draw, which reads the data through a
    // bare pointer.
    data->Release();
}

void ImageFilters::Blit(Tintwork::ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice,
                        const SharedMaterialData* data, const char* materialName, Shader* shader, int pass,
                        uint32_t flags, int face, const Vector2f& scale, const Vector2f& offset)
{
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    // These checks and the pass check come before any device state is changed, so a refused blit
    // leaves the device as it was.
    if (data == nullptr || tree == nullptr || tree->GetSubShaderCount() == 0)
        return;
    Tintwork::SubShader& subShader = tree->GetSubShader(0);
    const int passCount = int(subShader.GetPassCount());
    // With three passes, -1 draws 0, 1 and 2, while 2 draws just the last; 3 or -2 is logged and
    // draws nothing.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        ErrorStringMsg("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass,
                       materialName != nullptr ? materialName : "", passCount);
        return;
    }

    GfxDevice& device = GetGfxDevice();
    // Has to stand before LoadFullScreenOrthoMatrix, which replaces the matrices that this object
    // saves for the caller.
    DeviceMVPMatricesState savedMatrices(device);
    // In wireframe mode the quad would come out as lines instead of a filled image. No return lies
    // between here and the restore at the end; one added there would have to restore the mode too.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // No VR device exists here, so a blit always draws one eye with an identity eye transform.
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);

    SetupRenderTargetCommon(device, nullptr, destination, slice, flags, face);

    Rectf rect(0.0f, 0.0f, 1.0f, 1.0f);
    // A negative vertical texel size marks a source stored upside down, and the quad is flipped to
    // make up for it.
    const bool flip = source != nullptr && source->GetTexelSizeY() < 0.0f;

    ShaderPropertySheet properties;
    if ((flags & kBlitSetMainTex) != 0)
    {
        FastTexturePropertyName names(MainTexName());
        const TextureRef ref = MakeTextureRef(source);
        properties.SetTextureWithPlacement(names, &ref, scale, offset);
    }

    DynamicVBOChunkHandle chunk;
    // One quad serves every pass. If it cannot be made nothing is drawn, but the wireframe mode is
    // still restored.
    if (GraphicsHelper::CreateQuadChunk(device, flip, rect, chunk))
    {
        const int firstPass = pass == -1 ? 0 : pass;
        const int endPass = pass == -1 ? passCount : pass + 1;
        for (int i = firstPass; i < endPass; i++)
        {
            // Comes first in each round because it returns the vertex channels the quad must
            // supply. The properties are then given to the device again for each pass.
            const uint32_t channels = Material::ApplyMaterialPassAndKeywordsWithCache(
                *data, context, shader, subShader.GetPass(size_t(i)), i, nullptr);
            device.SetShaderPropertiesCopied(properties);
            GraphicsHelper::RenderQuadChunk(device, channels, chunk);
        }
    }
    device.SetWireframe(wireframe);
}

// Without kBlitSetRT the destination is usually ignored and the blit goes to whatever is active. A
// multisampled active texture or a bound random write target forces the binding all the same.
void ImageFilters::SetupRenderTargetCommon(GfxDevice& device, Texture*, RenderTexture* destination, int slice,
                                           uint32_t flags, int face)
{
    // Translates between two sets of flags: kBlitKeepViewport is 4 in the blit flags, but bit 1 in
    // the flags SetCurrentRenderTarget reads.
    uint32_t setActiveFlags = (flags & kBlitKeepViewport) != 0 ? 1u : 0u;
    RenderTexture* active = RenderTexture::GetActive();
    const bool activeMultisampled = active != nullptr && active->GetDescriptor().antiAliasing > 1;
    if (activeMultisampled)
        setActiveFlags |= 2u;
    if ((flags & kBlitSetRT) != 0 || activeMultisampled || device.HasActiveRandomWriteTarget())
        SetCurrentRenderTarget(destination, slice, setActiveFlags, face);
}

void ImageFilters::SetCurrentRenderTarget(RenderTexture* texture, int, uint32_t setActiveFlags, int)
{
    // The render texture here binds whole surfaces (mip 0, no face or slice choice).
    GfxDevice& device = GetGfxDevice();
    // Read before SetActive, which can change the viewport; afterwards the caller's rectangle
    // would be lost.
    const RectInt viewport = device.GetViewport();
    // A texture that cannot be created is replaced by null, so drawing then goes to the back
    // buffer.
    RenderTexture::SetActive(texture != nullptr && texture->Create() ? texture : nullptr);
    if ((setActiveFlags & 1u) != 0)
        device.SetViewport(viewport);
}

namespace image_filters_detail
{
// Behaviours hand their filters to the camera on their game object.
class CameraImageFilterHost final : public ImageFilterHost
{
public:
    // False tells the caller that the game object has no camera and that the filter was not kept.
    bool AddImageFilter(GameObject& gameObject, const ImageFilter& filter) override
    {
        Camera* camera = gameObject.QueryComponent<Camera>();
        if (camera == nullptr)
            return false;
        camera->AddImageFilter(filter);
        return true;
    }
    // Without a camera there is no list to remove from, so nothing happens and nothing is
    // reported.
    void RemoveImageFilter(GameObject& gameObject, const ImageFilter& filter) override
    {
        if (Camera* camera = gameObject.QueryComponent<Camera>())
            camera->RemoveImageFilter(filter);
    }
};
// Holds no state of its own, and lives as long as the program, so the pointer handed out below
// needs no owner.
CameraImageFilterHost s_CameraHost;
} // namespace image_filters_detail

void InstallCameraImageFilterHost()
{
    SetImageFilterHost(&s_CameraHost);
}

void RemoveCameraImageFilterHost()
{
    SetImageFilterHost(nullptr);
}
