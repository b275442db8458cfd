#pragma once
// The UI module's script classes ("OrreryEngine.UIModule.dll"): the managed
// faces of the native canvas, canvas group and canvas renderer, the rectangle
// helpers, the UI profiler hook and the vertex record shared with native code.
//
//   OrreryEngine::Canvas::add_willRenderCanvases(handler);   // run once a frame before batching
//   renderer->SetMaterial(material, texture);                // at least one slot, slot 0, the texture
//   OrreryEngine::CanvasRenderer::SplitUIVertexStreams(triangles, positions, ..., indices);
//
// Members reach the engine only through UIInternalCalls.def; a destroyed
// receiver raises NullReferenceException. Main thread only.
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
enum class RenderMode : int32_t
{
    ScreenSpaceOverlay = 0,
    ScreenSpaceCamera = 1,
    WorldSpace = 2
};

// The vertex of UI geometry, laid out as the native canvas and text generator read it.
struct UIVertex
{
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector2 uv2;
    Vector2 uv3;
    Vector4 tangent;

    static Color32 s_DefaultColor;
    static Vector4 s_DefaultTangent;
    static UIVertex simpleVert;
    // The plain vertex: normal (0, 0, -1), white, tangent (1, 0, 0, -1).
    static UIVertex Plain();
};
static_assert(sizeof(UIVertex) == 76, "the native side reads 76-byte vertices");

class Canvas : public Behaviour
{
public:
    // The handlers of the will-render event, one delegate type.
    class WillRenderCanvases : public corvid::MulticastDelegate
    {
    };
    static WillRenderCanvases* s_WillRenderCanvases;

    static void add_willRenderCanvases(WillRenderCanvases* handler);
    static void remove_willRenderCanvases(WillRenderCanvases* handler);
    // Called by the native canvas manager once a frame before the batches update.
    static void SendWillRenderCanvases();
    static void ForceUpdateCanvases() { SendWillRenderCanvases(); }

    RenderMode get_renderMode();
    bool get_isRootCanvas();
    Camera* get_worldCamera();
    float get_scaleFactor();
    void set_scaleFactor(float value);
    float get_referencePixelsPerUnit();
    void set_referencePixelsPerUnit(float value);
    bool get_pixelPerfect();
    int32_t get_renderOrder();
    bool get_overrideSorting();
    void set_overrideSorting(bool value);
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
    int32_t get_targetDisplay();
    int32_t get_sortingLayerID();
    void set_sortingLayerID(int32_t value);
    Canvas* get_rootCanvas();
    // The default UI material ("UI/Default"), and the one for textures with a separate alpha texture.
    static Material* GetDefaultCanvasMaterial();
    static Material* GetETC1SupportedCanvasMaterial();
};

// A filter that may veto a raycast hit on graphics at or below its object.
struct ICanvasRaycastFilter : corvid::ReferenceTag
{
};

class CanvasGroup : public Behaviour
{
public:
    float get_alpha();
    void set_alpha(float value);
    bool get_interactable();
    bool get_blocksRaycasts();
    bool get_ignoreParentGroups();
    // A group that does not block raycasts vetoes every hit below it.
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera);
};

class CanvasRenderer : public Component
{
public:
    void SetColor(Color color);
    Color GetColor();
    void EnableRectClipping(Rect rect);
    void DisableRectClipping();
    void set_hasPopInstruction(bool value);
    int32_t get_materialCount();
    void set_materialCount(int32_t value);
    void SetMaterial(Material* material, int32_t index);
    // At least one slot; slot 0 takes the material, then the texture.
    void SetMaterialAndTexture(Material* material, Texture* texture);
    void set_popMaterialCount(int32_t value);
    void SetPopMaterial(Material* material, int32_t index);
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();
    bool get_cull();
    void set_cull(bool value);
    int32_t get_absoluteDepth();
    bool get_hasMoved();

    // A triangle list of records becomes one stream per field and the indices 0..n-1.
    static void SplitUIVertexStreams(corvid::List<UIVertex>* vertices, corvid::List<Vector3>* positions,
                                     corvid::List<Color32>* colors, corvid::List<Vector2>* uv0S,
                                     corvid::List<Vector2>* uv1S, corvid::List<Vector2>* uv2S,
                                     corvid::List<Vector2>* uv3S, corvid::List<Vector3>* normals,
                                     corvid::List<Vector4>* tangents, corvid::List<int32_t>* indices);
    // One record per index, each the vertex the index names in the streams.
    static void CreateUIVertexStream(corvid::List<UIVertex>* vertices, corvid::List<Vector3>* positions,
                                     corvid::List<Color32>* colors, corvid::List<Vector2>* uv0S,
                                     corvid::List<Vector2>* uv1S, corvid::List<Vector2>* uv2S,
                                     corvid::List<Vector2>* uv3S, corvid::List<Vector3>* normals,
                                     corvid::List<Vector4>* tangents, corvid::List<int32_t>* indices);
    // The streams only (the indices untouched).
    static void AddUIVertexStream(corvid::List<UIVertex>* vertices, corvid::List<Vector3>* positions,
                                  corvid::List<Color32>* colors, corvid::List<Vector2>* uv0S,
                                  corvid::List<Vector2>* uv1S, corvid::List<Vector2>* uv2S, corvid::List<Vector2>* uv3S,
                                  corvid::List<Vector3>* normals, corvid::List<Vector4>* tangents);
};

class RectTransformUtility : public corvid::Object
{
public:
    static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera);
    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
    // Without a camera: from (x, y, -100) along +z.
    static Ray ScreenPointToRay(Camera* camera, Vector2 screenPosition);
    static bool ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                   Vector3& worldPoint);
    static bool ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                   Vector2& localPoint);
    static void FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
    static void FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
};

class UISystemProfilerApi : public corvid::Object
{
public:
    enum SampleType : int32_t
    {
        Layout = 0,
        Render = 1
    };
    static void BeginSample(SampleType type);
    static void EndSample(SampleType type);
    static void AddMarker(corvid::String* name, Object* context);
};
} // namespace OrreryEngine

// Names "OrreryEngine.UIModule.dll" to the runtime, before it starts; a second
// call keeps the first registration.
bool RegisterUIModuleScriptAssembly();
