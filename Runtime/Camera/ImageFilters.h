#pragma once
// A camera's image filters and the engine's texture blits. The filters are
// kept in two lists, those that run right after the opaque objects and those
// that run at the end of the camera; DoRender chains a list through temporary
// render textures so that each filter reads the previous one's output and the
// last writes the destination (null: the back buffer).
//
//   ImageFilters& filters = camera.GetImageFilters();
//   filters.AddImageFilter(ImageFilter{behaviour, &RunEffect, false, kImageFilterAfterEverything});
//   ImageFilters::DoRender(*Tintwork::g_SharedPassContext, source, destination,
//                          filters.GetAfterEverythingFilters());
//   ImageFilters::Blit(context, source, destination, 0, Vector2f(1, 1), Vector2f(0, 0), false);   // copy
//   ImageFilters::Blit(context, source, destination, 0, material, -1, ImageFilters::kBlitSetRT,
//                      kCubeFaceUnknown, Vector2f(1, 1), Vector2f(0, 0));                       // all passes
//
// Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GameCode/ImageFilter.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Vector2.h"

#include <vector>

class GfxDevice;
class Material;
class Shader;
class SharedMaterialData;
class Texture;

// Its position among its game object's components; -1 without a game object.
int GetImageFilterSortIndex(Orrery::Component* component);

class ImageFilters
{
public:
    enum BlitCopyMode
    {
        kBlitCopy = 0,
        kBlitTexArraySlice = 1,
        kBlitCopyDepth = 2,
        kConvertTexture = 3,
        kBlitToDepth = 4,
        kBlitToDepthMSAA = 5,
        kBlitTexArraySliceToDepth = 6,
        kBlitTexArraySliceToDepthMSAA = 7,
        kBlitCopyModeCount = 8
    };
    enum BlitFlags : uint32_t
    {
        kBlitSetRT = 1,       // always make the destination the active target
        kBlitSetMainTex = 2,  // bind the source as "_MainTex"
        kBlitKeepViewport = 4 // keep the viewport when the target is set
    };
    enum
    {
        kCubeFaceUnknown = -1
    };

    typedef std::vector<ImageFilter> FilterList;

    // Replaces an earlier entry of the same component and callback; lists stay
    // ordered by (type, component position), equal keys in the order added.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    const FilterList& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
    const FilterList& GetAfterEverythingFilters() const { return m_AfterEverything; }
    bool HasAfterOpaqueFilters() const { return !m_AfterOpaque.empty(); }
    bool HasAfterEverythingFilters() const { return !m_AfterEverything.empty(); }

    // Run a list on the current camera stack's image and return where the camera
    // draws next. The after-opaque filters write back into their source; the
    // final ones write the stack's destination. Without a current stack nothing
    // runs and null comes back.
    RenderTexture* ApplyAfterOpaqueFilters() const;
    RenderTexture* ApplyAfterTransparentFilters() const;

    static void DoRender(Tintwork::ShaderPassContext& context, RenderTexture* source, RenderTexture* destination,
                         const FilterList& filters);

    // Copy: a null source grabs the current target into the destination; a depth
    // source uses "Hidden/BlitCopyDepth", any other "Hidden/BlitCopy".
    static void Blit(Tintwork::ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice,
                     const Vector2f& scale, const Vector2f& offset, bool keepViewport);
    // Pass -1 draws every pass of the material's first sub-shader.
    static void Blit(Tintwork::ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice,
                     Material* material, int pass, uint32_t flags, int face, const Vector2f& scale,
                     const Vector2f& offset);
    static void Blit(Tintwork::ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice,
                     const SharedMaterialData* data, const char* materialName, Shader* shader, int pass, uint32_t flags,
                     int face, const Vector2f& scale, const Vector2f& offset);
    // The cached material of the mode; null, logged, while its shader cannot be found.
    static Material* GetBlitCopyMaterial(BlitCopyMode mode);
    // Graphics shut-down: the cached copy materials go.
    static void CleanupBlitCopyMaterials();

    static void SetupRenderTargetCommon(GfxDevice& device, Texture* source, RenderTexture* destination, int slice,
                                        uint32_t flags, int face);
    static void SetCurrentRenderTarget(RenderTexture* texture, int slice, uint32_t setActiveFlags, int face);
    static void SetSurfaceUseResolvedBuffer(RenderTexture* texture, bool use);
    static void DiscardTarget(RenderTexture* texture);

private:
    FilterList m_AfterOpaque;
    FilterList m_AfterEverything;
};

// A pooled colour texture without depth or anti-aliasing, named "ImageEffects Temp".
RenderTexture* GetTemporaryRT(const RenderTextureDesc& desc, bool hdr);
// Camera size (halved per flag) from the current camera, else the screen.
RenderTexture* GetTemporaryRT(bool depth, bool hdr, int antiAliasing, bool halfWidth, bool halfHeight,
                              bool textureArray, bool dynamicScale);

// Lets behaviours reach the camera on their game object (camera module start-up and shut-down).
void InstallCameraImageFilterHost();
void RemoveCameraImageFilterHost();
