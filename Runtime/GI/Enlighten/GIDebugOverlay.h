#pragma once
// The realtime-GI debug overlay: after a camera has rendered, one GI texture of
// the selected lit object in the screen's lower-left corner, the object's
// lightmap UV layout over it in wireframe, and its bounds outlined in the scene.
// The selection can step through every lit renderer of the scene mapping on a
// timer. With nothing selected (the default) it draws nothing.
//
//   OverlayManager::Get().Select(renderer, inputSystemHash);   // debug tooling
//   OverlayManager::Get().RenderOverlays();                     // after a camera's post-render
//
// Main thread, inside camera rendering. Terrains draw nothing: there is no terrain manager.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/Hash128.h"

#include <utility>

class EnlightenSceneMapping;
class GfxDevice;
class MeshRenderer;
class Texture;

extern const ColorRGBAf kUVColor;
extern const ColorRGBAf kBoxColor;
extern const ColorRGBAf kPixelPerfectBoxColor;

void SetStaticAndDynamicLightmapScaleAndOffset(const Vector4f& scaleOffset);
// The vertex channels of the set-up pass, or -1 when the debug shader is missing.
int ApplyTextureUVShader(Texture* texture, GITextureType type, const Vector4f& scaleOffset, const Vector4f& decode);
int ApplyColoredShader(const ColorRGBAf& colour);
int ApplyUVsAsPositionsShader(const ColorRGBAf& colour, const Vector4f& scaleOffset, int lightmapType);
void RenderBoundingBox(GfxDevice& device, const AABB& box);
void DoRenderBoundingBox(const AABB& box);
// The overlay's pixel size for a texture of width × height on the screen: fitted to the
// screen minus 10 pixels times size, or the texture's own size when size <= 0.
void CalculateOverlaySize(int width, int height, int screenWidth, int screenHeight, float size, int& outWidth,
                          int& outHeight);
void DoRenderUVOverlay(Texture2D* texture, int lightmapType, Object* object, GITextureType type, float size);
void DoRenderMeshRendererUVOverlay(int lightmapType, MeshRenderer* renderer);
// The renderer's scale-offset for its UV layout of the lightmap type (0 static, 1 realtime).
Vector4f GetUVOverlayScaleOffset(int lightmapType, const MeshRenderer& renderer, const EnlightenSceneMapping& mapping);

typedef dynamic_array<std::pair<PPtr<Object>, Hash128>> LightmapInstances;
// One entry per renderer of the mapping; of a chunked terrain only its main chunk's first renderer.
void GetLightmapInstances(const EnlightenSceneMapping& mapping, LightmapInstances& out);

class OverlayManager
{
public:
    static bool IsAvailable();
    static OverlayManager& Get();
    static void StaticInitialize(void*);
    static void StaticDestroy(void*);

    void RenderOverlays();
    void DoCycleSkipInstances(int step);
    void DoCycleSkipInstances(int step, const EnlightenSceneMapping& mapping);
    void UpdateCachedTexture();

    // Debug tooling chooses what is shown.
    void Select(Object* object, const Hash128& inputSystemHash);
    void SetTextureType(GITextureType type) { m_TextureType = type; }
    void SetCycling(bool on, bool held = false);
    Object* GetSelectedObject() const { return m_SelectedObject; }
    const Hash128& GetSystemHash() const { return m_SystemHash; }
    int GetCurrentInstanceIndex() const { return m_CurrentInstanceIndex; }
    Texture2D* GetCachedTexture() const { return m_CachedTexture; }

    ~OverlayManager();

private:
    PPtr<Object> m_SelectedObject;
    GITextureType m_TextureType = kGITextureTypeIrradiance;
    Hash128 m_SystemHash;
    Hash128 m_CachedTextureHash;
    Texture2D* m_CachedTexture = nullptr;
    int m_OverlayFilterMode = 0;
    bool m_Cycling = false;
    bool m_CyclingHeld = false;
    int m_CurrentInstanceIndex = 0;
    float m_CycleInterval = 2.0f;
    double m_NextCycleTime = 0.0;
};
