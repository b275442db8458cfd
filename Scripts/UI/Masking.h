#pragma once
// The two ways a graphic is cut to a parent's shape. A Mask makes the graphic
// on its object write one stencil bit per nesting level (up to eight), every
// maskable graphic below it draws where the bits of all enabled masks above
// are set, and the mask's pop pass takes its bit out again. A RectMask2D clips
// the maskable graphics below it to the intersection of its rectangle with
// those of the rect masks above, and culls those wholly outside.
//
//   mask->set_showMaskGraphic(false);     // the mask writes the stencil, no colour
//   Material* v = StencilMaterial::Add(source, 1, StencilOp::Keep, CompareFunction::Equal, 15, 1, 0);
//   StencilMaterial::Remove(v);           // destroyed with its last holder
//
// Variants are shared by key, so graphics at the same depth batch together.
// IMaskable and IClippable dispatch through MaskableTable and ClippableTable.
// Main thread only; the variant list is process-wide and unguarded.
#include "Scripts/Engine/Events/Events.h"
#include "Scripts/UI/Graphic.h"

#include <cstdint>

namespace OrreryEngine::UI
{
struct IMaskable : corvid::ReferenceTag
{
};
struct IClippable : corvid::ReferenceTag
{
};
struct MaskableOperations
{
    void (*recalculateMasking)(corvid::Object* maskable);
};
struct ClippableOperations
{
    GameObject* (*gameObject)(corvid::Object* clippable);
    void (*recalculateClipping)(corvid::Object* clippable);
    RectTransform* (*rectTransform)(corvid::Object* clippable);
    void (*cull)(corvid::Object* clippable, Rect clipRect, bool validRect);
    void (*setClipRect)(corvid::Object* clippable, Rect clipRect, bool validRect);
};
namespace MaskableTable
{
void Add(const corvid::Class* klass, const MaskableOperations* operations);
const MaskableOperations* Lookup(corvid::Object* object);
} // namespace MaskableTable
namespace ClippableTable
{
void Add(const corvid::Class* klass, const ClippableOperations* operations);
const ClippableOperations* Lookup(corvid::Object* object);
} // namespace ClippableTable

// The engine's numbering of the stencil settings.
namespace StencilOp
{
constexpr int32_t Keep = 0, Zero = 1, Replace = 2;
}
namespace CompareFunction
{
constexpr int32_t Equal = 3, Always = 8;
}
namespace ColorWriteMask
{
constexpr int32_t None = 0, All = 15;
}

class RectMask2D;

class MaskableGraphic : public Graphic
{
public:
    class CullStateChangedEvent : public Events::BoolEvent
    {
    };

    bool m_StencilDirty = true;
    Material* m_MaskedMaterial = nullptr;
    RectMask2D* m_ClipParent = nullptr;
    bool m_Maskable = true;
    CullStateChangedEvent* m_OnCullStateChanged = nullptr;
    int32_t m_StencilDepth = 0;
    corvid::ArrayOf<Vector3>* m_CornerScratch = nullptr;

    bool get_maskable() { return m_Maskable; }
    void set_maskable(bool value);
    // Made on first use when no stored event was read.
    CullStateChangedEvent* get_onCullStateChanged();
    void set_onCullStateChanged(CullStateChangedEvent* value) { m_OnCullStateChanged = value; }

    // IMaterialModifier: the stencil-testing variant under enabled masks.
    virtual Material* GetModifiedMaterial(Material* baseMaterial);
    // IClippable.
    virtual void Cull(Rect clipRect, bool validRect);
    virtual void SetClipRect(Rect clipRect, bool validRect);
    virtual void RecalculateClipping() { UpdateClipParent(); }
    // IMaskable.
    virtual void RecalculateMasking();

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;

    Rect get_rootCanvasRect();

private:
    void UpdateCull(bool cull);
    void UpdateClipParent();
};

class Mask : public EventSystems::UIBehaviour
{
public:
    RectTransform* m_CachedRectTransform = nullptr;
    bool m_ShowMaskGraphic = true;
    Graphic* m_CachedGraphic = nullptr;
    Material* m_StencilWriteMaterial = nullptr;
    Material* m_StencilPopMaterial = nullptr;

    RectTransform* get_rectTransform();
    Graphic* get_graphic();
    bool get_showMaskGraphic() { return m_ShowMaskGraphic; }
    void set_showMaskGraphic(bool value);

    virtual bool MaskEnabled();
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera);
    // The stencil-writing variant, with the pop variant set on the graphic's renderer.
    virtual Material* GetModifiedMaterial(Material* baseMaterial);

    void OnEnable() override;
    void OnDisable() override;
};

class StencilMaterial : public corvid::Object
{
public:
    class MatEntry : public corvid::Object
    {
    public:
        Material* sourceMaterial = nullptr;
        Material* stencilVariant = nullptr;
        int32_t refCount = 0;
        int32_t stencilRef = 0;
        int32_t stencilOp = 0;
        int32_t stencilCompare = 8;
        int32_t stencilReadMask = 0;
        int32_t stencilWriteMask = 0;
        bool alphaClip = false;
        int32_t colorWriteChannels = 0;
    };
    static corvid::List<MatEntry*>* s_Entries;

    // The source itself for reference 0 with every channel, for a dead source
    // and (with a warning) for a shader without the stencil properties.
    static Material* Add(Material* baseMaterial, int32_t stencilID, int32_t operation, int32_t compareFunction,
                         int32_t colorWriteMask, int32_t readMask, int32_t writeMask);
    static Material* AddFullMasks(Material* baseMaterial, int32_t stencilID, int32_t operation, int32_t compareFunction,
                                  int32_t colorWriteMask)
    {
        return Add(baseMaterial, stencilID, operation, compareFunction, colorWriteMask, 255, 255);
    }
    static void Remove(Material* customMaterial);
    static void ClearAll();
    static int32_t Count();
};

class MaskUtilities : public corvid::Object
{
public:
    static void NotifyStencilStateChanged(Component* mask);
    static void Notify2DMaskStateChanged(Component* mask);
    static Transform* FindRootSortOverrideCanvas(Transform* start);
    static int32_t GetStencilDepth(Transform* transform, Transform* stopAfter);
    static bool IsDescendantOrSelf(Transform* father, Transform* child);
    static RectMask2D* GetRectMaskForClippable(corvid::Object* clippable);
    static void GetRectMasksForClip(RectMask2D* clipper, corvid::List<RectMask2D*>* masks);
};

class Misc : public corvid::Object
{
public:
    static void Destroy(OrreryEngine::Object* object);
    static void DestroyImmediate(OrreryEngine::Object* object);
};

// Maps a rectangle's world corners into a canvas's space.
class RectangularVertexClipper : public corvid::Object
{
public:
    corvid::ArrayOf<Vector3>* m_WorldCornerScratch = nullptr;
    corvid::ArrayOf<Vector3>* m_CanvasCornerScratch = nullptr;

    static RectangularVertexClipper* New();
    Rect GetCanvasRect(RectTransform* transform, Canvas* canvas);
};

class Clipping : public corvid::Object
{
public:
    static Rect FindCullAndClipWorldRect(corvid::List<RectMask2D*>* rectMaskParents, bool& validRect);
    static Rect RectIntersect(Rect a, Rect b);
};

class RectMask2D : public EventSystems::UIBehaviour
{
public:
    RectangularVertexClipper* m_CanvasRectHelper = nullptr;
    RectTransform* m_CachedRectTransform = nullptr;
    // The registered clippables; an indexed set keeps the walk in registration order.
    Collections::IndexedSet* m_Clippables = nullptr;
    bool m_ClipRectsDirty = false;
    corvid::List<RectMask2D*>* m_ClipChain = nullptr;
    Rect m_LastClipRect;
    bool m_ResendClipRect = false;
    Canvas* m_CachedCanvas = nullptr;
    corvid::ArrayOf<Vector3>* m_CornerScratch = nullptr;

    RectTransform* get_rectTransform();
    Canvas* get_Canvas();
    Rect get_canvasRect();
    Rect get_rootCanvasRect();
    void AddClippable(corvid::Object* clippable);
    void RemoveClippable(corvid::Object* clippable);
    // IClipper.
    virtual void PerformClipping();
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera);

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;
};

bool RegisterMasking(corvid::Image* image);
} // namespace OrreryEngine::UI
