#pragma once
// The base of every UI component that draws: its colour, material and mesh
// become dirty flags and graphic-queue registrations, and the graphic pass
// hands the generated mesh, material and texture to the object's canvas
// renderer. GraphicRegistry keeps the graphics of each canvas.
//
//   graphic->set_color(red);         // queued once for the next graphic pass
//   Canvas::ForceUpdateCanvases();   // OnPopulateMesh → the shared vertex helper → the renderer
//
// Subclasses override OnPopulateMesh(VertexHelper*) and the material and
// texture getters. A graphic whose class does not turn useLegacyMeshGeneration
// off takes the legacy path: it populates the shared worker mesh and its mesh
// modifiers rewrite that mesh. Main thread only.
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/IndexedSet.h"
#include "Scripts/UI/Tweens.h"
#include "Scripts/UI/UIBehaviour.h"
#include "Scripts/UI/VertexHelper.h"

namespace OrreryEngine::UI
{
// System.ObsoleteAttribute on a member kept for old scripts: its message as the
// text value, and 1 as the int value where using the member is an error.
class ObsoleteAttribute : public corvid::Attribute
{
};

// Components that rewrite a graphic's mesh after it was generated, in component order:
// the worker mesh itself on the legacy path, the shared vertex helper otherwise.
struct IMeshModifier : corvid::ReferenceTag
{
};
struct MeshModifierOperations
{
    void (*modifyMeshLegacy)(corvid::Object* modifier, Mesh* mesh);
    void (*modifyMesh)(corvid::Object* modifier, VertexHelper* verts);
};
template <class T> const MeshModifierOperations* MeshModifierOperationsOf()
{
    static const MeshModifierOperations s_Operations = {
        [](corvid::Object* m, Mesh* mesh) { static_cast<T*>(m)->ModifyMesh(mesh); },
        [](corvid::Object* m, VertexHelper* verts) { static_cast<T*>(m)->ModifyMesh(verts); }};
    return &s_Operations;
}
namespace MeshModifierTable
{
void Add(const corvid::Class* klass, const MeshModifierOperations* operations);
// Null for an object that does not modify meshes.
const MeshModifierOperations* Lookup(corvid::Object* object);
// Called by the modifier classes' constructors. Until an object of one has been made since
// the table was last added to (registration makes probes), no component can modify a
// mesh, and the graphics skip searching their objects for modifiers.
void NoteModifierMade();
bool AnyModifierMade();
} // namespace MeshModifierTable

// Components that change the material a graphic draws with, in component order
// (masks and maskable graphics: the stencil variants).
struct IMaterialModifier : corvid::ReferenceTag
{
};
struct MaterialModifierOperations
{
    Material* (*getModifiedMaterial)(corvid::Object* modifier, Material* baseMaterial);
};
template <class T> const MaterialModifierOperations* MaterialModifierOperationsOf()
{
    static const MaterialModifierOperations s_Operations = {
        [](corvid::Object* m, Material* material) { return static_cast<T*>(m)->GetModifiedMaterial(material); }};
    return &s_Operations;
}
namespace MaterialModifierTable
{
void Add(const corvid::Class* klass, const MaterialModifierOperations* operations);
// Null for an object that does not modify materials.
const MaterialModifierOperations* Lookup(corvid::Object* object);
} // namespace MaterialModifierTable

// Components that may reject a raycast at a point (canvas groups, masks, images).
struct RaycastFilterOperations
{
    bool (*isRaycastLocationValid)(corvid::Object* filter, Vector2 screenPoint, Camera* eventCamera);
};
template <class T> const RaycastFilterOperations* RaycastFilterOperationsOf()
{
    static const RaycastFilterOperations s_Operations = {[](corvid::Object* f, Vector2 point, Camera* camera) {
        return static_cast<T*>(f)->IsRaycastLocationValid(point, camera);
    }};
    return &s_Operations;
}
namespace RaycastFilterTable
{
void Add(const corvid::Class* klass, const RaycastFilterOperations* operations);
// Null for an object that filters nothing.
const RaycastFilterOperations* Lookup(corvid::Object* object);
} // namespace RaycastFilterTable

class Graphic : public EventSystems::UIBehaviour
{
public:
    Material* m_Material = nullptr;
    Color m_Color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    bool m_RaycastTarget = true;
    bool m_NeedsGeometry = false;
    bool m_NeedsMaterial = false;
    // The legacy mesh path: the mesh modifiers rewrite the worker mesh. Images, raw
    // images and texts turn it off in their managed constructors (Construct).
    bool m_UseLegacyMeshGeneration = true;
    RectTransform* m_CachedRectTransform = nullptr;
    CanvasRenderer* m_CachedCanvasRenderer = nullptr;
    Canvas* m_CachedCanvas = nullptr;
    CoroutineTween::TweenRunner<CoroutineTween::ColorTween>* m_ColorFader = nullptr;
    Events::OrreryAction* m_OnDirtyLayoutCallback = nullptr;
    Events::OrreryAction* m_OnDirtyVertsCallback = nullptr;
    Events::OrreryAction* m_OnDirtyMaterialCallback = nullptr;

    static Material* s_DefaultMaterialCache;
    static Texture2D* s_WhiteTextureCache;
    static Mesh* s_SharedWorkerMesh;
    static VertexHelper* s_SharedVertexHelper;

    // ICanvasElement.
    virtual void Rebuild(CanvasUpdate update);
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}

    virtual Color get_color() { return m_Color; }
    virtual void set_color(Color value);
    virtual bool get_raycastTarget() { return m_RaycastTarget; }
    virtual void set_raycastTarget(bool value) { m_RaycastTarget = value; }

    virtual void SetAllDirty();
    virtual void SetLayoutDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    // Listeners told after each mark of their kind on an active graphic.
    void RegisterDirtyLayoutCallback(Events::OrreryAction* action);
    void UnregisterDirtyLayoutCallback(Events::OrreryAction* action);
    void RegisterDirtyVerticesCallback(Events::OrreryAction* action);
    void UnregisterDirtyVerticesCallback(Events::OrreryAction* action);
    void RegisterDirtyMaterialCallback(Events::OrreryAction* action);
    void UnregisterDirtyMaterialCallback(Events::OrreryAction* action);

    virtual Material* get_defaultMaterial() { return get_defaultGraphicMaterial(); }
    virtual Material* get_material();
    virtual void set_material(Material* value);
    // The material passed through every material modifier of the object, in component order.
    virtual Material* get_materialForRendering();
    virtual Texture* get_mainTexture() { return s_WhiteTextureCache; }
    virtual void OnCullingChanged();
    virtual void UpdateMaterial();
    virtual void UpdateGeometry();
    // Obsolete, kept for old subclasses: nothing fills a vertex list any more.
    virtual void OnFillVBO(corvid::List<UIVertex>*) {}
    // Obsolete: the legacy path's population, the vertex-helper form filled into the mesh.
    virtual void OnPopulateMesh(Mesh* m);
    virtual void OnPopulateMesh(VertexHelper* vh);
    virtual void SetNativeSize() {}

    // Whether the filters of this object and its parents let a ray at the point
    // through: up to a canvas that sorts on its own, and past a canvas group
    // that ignores its parents only for the groups' own filters.
    virtual bool Raycast(Vector2 sp, Camera* eventCamera);

    // Fades of the canvas renderer's colour (never of the graphic's own colour):
    // the colour channels and, when useAlpha, the alpha.
    virtual void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
    virtual void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
    virtual void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    // The managed constructor: the legacy mesh path chosen.
    void Construct() { m_UseLegacyMeshGeneration = true; }
    static Color CreateColorFromAlpha(float alpha) { return Color(0.0f, 0.0f, 0.0f, alpha); }

    bool get_useLegacyMeshGeneration() { return m_UseLegacyMeshGeneration; }
    void set_useLegacyMeshGeneration(bool value) { m_UseLegacyMeshGeneration = value; }
    int32_t get_depth() { return get_canvasRenderer()->get_absoluteDepth(); }
    RectTransform* get_rectTransform();
    CanvasRenderer* get_canvasRenderer();
    Canvas* get_canvas();
    static Material* get_defaultGraphicMaterial();
    static Mesh* get_workerMesh();
    Rect GetPixelAdjustedRect();
    Vector2 PixelAdjustPoint(Vector2 point);

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnBeforeTransformParentChanged() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;
    void OnDidApplyAnimationProperties() override { SetAllDirty(); }

protected:
    // The runner of the fades, hosted by this graphic.
    CoroutineTween::TweenRunner<CoroutineTween::ColorTween>* ColorFader();
    void CacheCanvas();
    void DoMeshGeneration();
    void DoLegacyMeshGeneration();
    // The rectangle test of both mesh paths: a live rect transform of no negative size.
    bool HasDrawableRect();
    // Pixel snapping applies on a pixel-perfect canvas outside world space.
    bool SnapsToPixels();
};

class GraphicRegistry : public corvid::Object
{
public:
    static GraphicRegistry* s_Instance;
    static Collections::IndexedSet* s_EmptyList;
    corvid::Dictionary<Canvas*, Collections::IndexedSet*>* m_Graphics = nullptr;

    static GraphicRegistry* get_instance();
    static void RegisterGraphicForCanvas(Canvas* canvas, Graphic* graphic);
    static void UnregisterGraphicForCanvas(Canvas* canvas, Graphic* graphic);
    // Read only; a canvas without graphics gets the shared empty set.
    static Collections::IndexedSet* GetGraphicsForCanvas(Canvas* canvas);
};

bool RegisterGraphic(corvid::Image* image);
} // namespace OrreryEngine::UI
