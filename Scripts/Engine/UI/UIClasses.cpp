/*
 * Joins the UI script classes to native code: most methods here are thin forwards, while the
 * will-render event, the ray and rectangle maths and the layout flips are worked out on this side.
 * A forward fetches its binding through UI_ICALL, passes the receiver if it has one, and converts
 * flags, structs and object pointers at the border. The event is a single static delegate which
 * subscribing and unsubscribing replace atomically and SendWillRenderCanvases invokes. Scripts see
 * none of this until RegisterUIModuleScriptAssembly has handed PopulateUIModule to the runtime,
 * which uses it to describe the classes under their script names.
 */
#include "Scripts/Engine/UI/UIClasses.h"

#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/corvid.h"

// The managed half of every UI module internal call: one binding slot per
// line, resolved by its request text on first use.
namespace ui_icalls
{
// Short names for the signatures in the .def file, which is included inside this namespace so that
// they resolve there and do not leak out.
typedef corvid::Object* Obj;
// Flags cross the border as one byte, not as C++ bool. That is why the wrappers below compare
// results with != 0 and pass value ? 1 : 0.
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
// Structs cross by address, both as input and as the place for a result, so the wrappers pass
// pointers to parameters or locals that live only as long as the call.
typedef OrreryEngine::Color* ColorRef;
typedef OrreryEngine::Rect* RectRef;
typedef OrreryEngine::Vector2* Vector2Ref;
// Turns one .def line into one InternalCall object typed with the exact function pointer. Class
// and Member are not used in this expansion; the C++ name comes from NativeName and the lookup
// text from Request.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/UI/UIInternalCalls.def"
#undef ORRERY_ICALL
} // namespace ui_icalls

// Get() gives the bound function pointer, so a use reads as UI_ICALL(Name)(arguments). The macro
// is undefined at the end so that it stays local.
#define UI_ICALL(NativeName) ui_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace ui_classes_detail
{
// Checked downcast: returns null for a null object or one whose class is neither T nor derived
// from T. The flip methods use it to pick out children that are RectTransforms, since GetChild
// returns a plain Transform.
template <class T> T* As(corvid::Object* object)
{
    // The null test must come first because the class check reads object->klass. The const_casts
    // only fit the pointers to the parameter types of the runtime function.
    if (!object || !corvid_class_is_subclass_of(const_cast<corvid::Class*>(object->klass),
                                                const_cast<corvid::Class*>(corvid::ClassOf<T>::Get()), 0))
        return nullptr;
    return static_cast<T*>(object);
}

// Replaces the event's delegate with change(current, handler) by compare and exchange, without a
// lock. Adding and removing share this loop and differ only in the function passed in.
void UpdateWillRender(corvid::Delegate* (*change)(corvid::Delegate*, corvid::Delegate*), corvid::Delegate* handler)
{
    Canvas::WillRenderCanvases** field = &Canvas::s_WillRenderCanvases;
    // Acquire: a delegate another subscriber published is read whole.
    Canvas::WillRenderCanvases* seen = __atomic_load_n(field, __ATOMIC_ACQUIRE);
    // A failed exchange stores the field's present value in seen, so the next pass combines with
    // that and no other subscriber is lost. If the field holds A and two threads add B and C, the
    // loser of the race starts again from the winner's A+B and publishes A+B+C.
    for (;;)
    {
        corvid::Delegate* combined = change(seen, handler);
        // The class must match exactly, and is tested before the cast and before anything is
        // published. A null result is let through: it means no handler remains, and the field
        // becomes null.
        if (combined && combined->klass != corvid::ClassOf<Canvas::WillRenderCanvases>::Get())
            corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
        Canvas::WillRenderCanvases* next = static_cast<Canvas::WillRenderCanvases*>(combined);
        // Release on success: the new delegate is complete before others see it.
        if (__atomic_compare_exchange_n(field, &seen, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
    }
}

// Swaps the components by value: (3, 5) becomes (5, 3).
Vector2 Transposed(Vector2 value)
{
    return Vector2(value.y, value.x);
}
// Selects x for axis 0 and y for any other value. It returns a reference so that callers can
// assign to one component, but that changes only their local copy; the matching setter must still
// be called.
float& Axis(Vector2& value, int32_t axis)
{
    return axis == 0 ? value.x : value.y;
}
} // namespace ui_classes_detail

using namespace ui_classes_detail;

// Plain() writes the same colour and tangent as literals instead of reading these two, so a change
// to a default has to be made in both places to stay consistent.
Color32 UIVertex::s_DefaultColor = Color32(255, 255, 255, 255);
Vector4 UIVertex::s_DefaultTangent = Vector4(1.0f, 0.0f, 0.0f, -1.0f);
// A copy taken once during static initialisation. Writing to it later does not alter what Plain()
// returns.
UIVertex UIVertex::simpleVert = UIVertex::Plain();

// Sets only the normal, colour and tangent. The position and the four uv sets keep what their
// default construction gives, so callers fill those in themselves.
UIVertex UIVertex::Plain()
{
    UIVertex vertex;
    vertex.normal = Vector3(0.0f, 0.0f, -1.0f);
    vertex.color = Color32(255, 255, 255, 255);
    vertex.tangent = Vector4(1.0f, 0.0f, 0.0f, -1.0f);
    return vertex;
}

// Canvas.
Canvas::WillRenderCanvases* Canvas::s_WillRenderCanvases = nullptr;

// The lambda captures nothing, which is what lets it convert to the plain function pointer
// UpdateWillRender takes.
void Canvas::add_willRenderCanvases(WillRenderCanvases* handler)
{
    UpdateWillRender([](corvid::Delegate* current, corvid::Delegate* added)
                     { return corvid::Delegate::Combine(current, added); },
                     handler);
}
void Canvas::remove_willRenderCanvases(WillRenderCanvases* handler)
{
    UpdateWillRender([](corvid::Delegate* current, corvid::Delegate* removed)
                     { return corvid::Delegate::Remove(current, removed); },
                     handler);
}
void Canvas::SendWillRenderCanvases()
{
    // The field is read once, so the null test and the call use the same delegate even if the last
    // handler is removed in between. Null means nobody is subscribed, and the send does nothing.
    WillRenderCanvases* handlers = __atomic_load_n(&s_WillRenderCanvases, __ATOMIC_ACQUIRE);
    if (handlers)
        handlers->Invoke(nullptr);
}

RenderMode Canvas::get_renderMode()
{
    // The native value is converted without a range check; a number outside the three enumerators
    // would pass through unchanged.
    return RenderMode(UI_ICALL(Canvas_Get_Custom_PropRenderMode)(this));
}
bool Canvas::get_isRootCanvas()
{
    return UI_ICALL(Canvas_Get_Custom_PropIsRootCanvas)(this) != 0;
}
Camera* Canvas::get_worldCamera()
{
    // An unchecked downcast: it relies on the native side returning a Camera or null, and null
    // stays null. The root canvas and the default materials are returned the same way.
    return static_cast<Camera*>(UI_ICALL(Canvas_Get_Custom_PropWorldCamera)(this));
}
float Canvas::get_scaleFactor()
{
    return UI_ICALL(Canvas_Get_Custom_PropScaleFactor)(this);
}
void Canvas::set_scaleFactor(float value)
{
    UI_ICALL(Canvas_Set_Custom_PropScaleFactor)(this, value);
}
float Canvas::get_referencePixelsPerUnit()
{
    return UI_ICALL(Canvas_Get_Custom_PropReferencePixelsPerUnit)(this);
}
void Canvas::set_referencePixelsPerUnit(float value)
{
    UI_ICALL(Canvas_Set_Custom_PropReferencePixelsPerUnit)(this, value);
}
bool Canvas::get_pixelPerfect()
{
    return UI_ICALL(Canvas_Get_Custom_PropPixelPerfect)(this) != 0;
}
int32_t Canvas::get_renderOrder()
{
    return UI_ICALL(Canvas_Get_Custom_PropRenderOrder)(this);
}
bool Canvas::get_overrideSorting()
{
    return UI_ICALL(Canvas_Get_Custom_PropOverrideSorting)(this) != 0;
}
void Canvas::set_overrideSorting(bool value)
{
    UI_ICALL(Canvas_Set_Custom_PropOverrideSorting)(this, value ? 1 : 0);
}
int32_t Canvas::get_sortingOrder()
{
    return UI_ICALL(Canvas_Get_Custom_PropSortingOrder)(this);
}
void Canvas::set_sortingOrder(int32_t value)
{
    UI_ICALL(Canvas_Set_Custom_PropSortingOrder)(this, value);
}
int32_t Canvas::get_targetDisplay()
{
    return UI_ICALL(Canvas_Get_Custom_PropTargetDisplay)(this);
}
int32_t Canvas::get_sortingLayerID()
{
    return UI_ICALL(Canvas_Get_Custom_PropSortingLayerID)(this);
}
void Canvas::set_sortingLayerID(int32_t value)
{
    UI_ICALL(Canvas_Set_Custom_PropSortingLayerID)(this, value);
}
Canvas* Canvas::get_rootCanvas()
{
    return static_cast<Canvas*>(UI_ICALL(Canvas_Get_Custom_PropRootCanvas)(this));
}
Material* Canvas::GetDefaultCanvasMaterial()
{
    // A static request, so no receiver is passed.
    return static_cast<Material*>(UI_ICALL(Canvas_CUSTOM_GetDefaultCanvasMaterial)());
}
Material* Canvas::GetETC1SupportedCanvasMaterial()
{
    return static_cast<Material*>(UI_ICALL(Canvas_CUSTOM_GetETC1SupportedCanvasMaterial)());
}

// CanvasGroup.
float CanvasGroup::get_alpha()
{
    return UI_ICALL(CanvasGroup_Get_Custom_PropAlpha)(this);
}
void CanvasGroup::set_alpha(float value)
{
    UI_ICALL(CanvasGroup_Set_Custom_PropAlpha)(this, value);
}
bool CanvasGroup::get_interactable()
{
    return UI_ICALL(CanvasGroup_Get_Custom_PropInteractable)(this) != 0;
}
bool CanvasGroup::get_blocksRaycasts()
{
    return UI_ICALL(CanvasGroup_Get_Custom_PropBlocksRaycasts)(this) != 0;
}
bool CanvasGroup::get_ignoreParentGroups()
{
    return UI_ICALL(CanvasGroup_Get_Custom_PropIgnoreParentGroups)(this) != 0;
}
// Ignores the point and the camera: the answer is the same for the whole group and depends only on
// its blocksRaycasts flag. Scripts reach it through ICanvasRaycastFilter, so the parameters must
// stay.
bool CanvasGroup::IsRaycastLocationValid(Vector2, Camera*)
{
    return get_blocksRaycasts();
}

// CanvasRenderer.
void CanvasRenderer::SetColor(Color color)
{
    // The parameter is already a copy, so its address can be passed; it is valid only until this
    // method returns.
    UI_ICALL(CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor)(this, &color);
}
Color CanvasRenderer::GetColor()
{
    Color color;
    // The native side writes the colour into the local, which is then returned by value.
    UI_ICALL(CanvasRenderer_CUSTOM_INTERNAL_CALL_GetColor)(this, &color);
    return color;
}
void CanvasRenderer::EnableRectClipping(Rect rect)
{
    UI_ICALL(CanvasRenderer_CUSTOM_INTERNAL_CALL_EnableRectClipping)(this, &rect);
}
void CanvasRenderer::DisableRectClipping()
{
    UI_ICALL(CanvasRenderer_CUSTOM_DisableRectClipping)(this);
}
void CanvasRenderer::set_hasPopInstruction(bool value)
{
    UI_ICALL(CanvasRenderer_Set_Custom_PropHasPopInstruction)(this, value ? 1 : 0);
}
int32_t CanvasRenderer::get_materialCount()
{
    return UI_ICALL(CanvasRenderer_Get_Custom_PropMaterialCount)(this);
}
void CanvasRenderer::set_materialCount(int32_t value)
{
    UI_ICALL(CanvasRenderer_Set_Custom_PropMaterialCount)(this, value);
}
// Passes the index straight on and does not change the slot count. Callers set materialCount
// first, as SetMaterialAndTexture does.
void CanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    UI_ICALL(CanvasRenderer_CUSTOM_SetMaterial)(this, material, index);
}
void CanvasRenderer::SetMaterialAndTexture(Material* material, Texture* texture)
{
    // Makes sure slot 0 exists before it is filled, without dropping slots already in use: a count
    // of 0 becomes 1, while a count of 3 stays 3.
    set_materialCount(Mathf::Max(1, get_materialCount()));
    SetMaterial(material, 0);
    SetTexture(texture);
}
void CanvasRenderer::set_popMaterialCount(int32_t value)
{
    UI_ICALL(CanvasRenderer_Set_Custom_PropPopMaterialCount)(this, value);
}
// Pop materials have a count of their own, set through set_popMaterialCount; this call does not
// adjust it.
void CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    UI_ICALL(CanvasRenderer_CUSTOM_SetPopMaterial)(this, material, index);
}
void CanvasRenderer::SetTexture(Texture* texture)
{
    UI_ICALL(CanvasRenderer_CUSTOM_SetTexture)(this, texture);
}
void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    UI_ICALL(CanvasRenderer_CUSTOM_SetAlphaTexture)(this, texture);
}
void CanvasRenderer::SetMesh(Mesh* mesh)
{
    UI_ICALL(CanvasRenderer_CUSTOM_SetMesh)(this, mesh);
}
void CanvasRenderer::Clear()
{
    UI_ICALL(CanvasRenderer_CUSTOM_Clear)(this);
}
bool CanvasRenderer::get_cull()
{
    return UI_ICALL(CanvasRenderer_Get_Custom_PropCull)(this) != 0;
}
void CanvasRenderer::set_cull(bool value)
{
    UI_ICALL(CanvasRenderer_Set_Custom_PropCull)(this, value ? 1 : 0);
}
int32_t CanvasRenderer::get_absoluteDepth()
{
    return UI_ICALL(CanvasRenderer_Get_Custom_PropAbsoluteDepth)(this);
}
bool CanvasRenderer::get_hasMoved()
{
    return UI_ICALL(CanvasRenderer_Get_Custom_PropHasMoved)(this) != 0;
}

// Works in two native steps: the first fills the per-field streams, the second derives the index
// list from the same records. Both read vertices, so it must not change between them.
void CanvasRenderer::SplitUIVertexStreams(corvid::List<UIVertex>* vertices, corvid::List<Vector3>* positions,
                                          corvid::List<Color32>* colors, corvid::List<Vector2>* uv0S,
                                          corvid::List<Vector2>* uv1S, corvid::List<Vector2>* uv2S,
                                          corvid::List<Vector2>* uv3S, corvid::List<Vector3>* normals,
                                          corvid::List<Vector4>* tangents, corvid::List<int32_t>* indices)
{
    AddUIVertexStream(vertices, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
    UI_ICALL(CanvasRenderer_CUSTOM_SplitIndicesStreamsInternal)(vertices, indices);
}
// Runs the opposite way to SplitUIVertexStreams with the same parameter order: here the streams
// and indices are the input and vertices is the output. One native call does it all.
void CanvasRenderer::CreateUIVertexStream(corvid::List<UIVertex>* vertices, corvid::List<Vector3>* positions,
                                          corvid::List<Color32>* colors, corvid::List<Vector2>* uv0S,
                                          corvid::List<Vector2>* uv1S, corvid::List<Vector2>* uv2S,
                                          corvid::List<Vector2>* uv3S, corvid::List<Vector3>* normals,
                                          corvid::List<Vector4>* tangents, corvid::List<int32_t>* indices)
{
    UI_ICALL(CanvasRenderer_CUSTOM_CreateUIVertexStreamInternal)
    (vertices, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices);
}
// Despite its name it binds to the native split request: vertices is read and the streams are
// written. SplitUIVertexStreams uses it as its first step.
void CanvasRenderer::AddUIVertexStream(corvid::List<UIVertex>* vertices, corvid::List<Vector3>* positions,
                                       corvid::List<Color32>* colors, corvid::List<Vector2>* uv0S,
                                       corvid::List<Vector2>* uv1S, corvid::List<Vector2>* uv2S,
                                       corvid::List<Vector2>* uv3S, corvid::List<Vector3>* normals,
                                       corvid::List<Vector4>* tangents)
{
    UI_ICALL(CanvasRenderer_CUSTOM_SplitUIVertexStreamsInternal)
    (vertices, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
}

// RectTransformUtility.
bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera)
{
    return UI_ICALL(RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint)(rect, &screenPoint,
                                                                                            camera) != 0;
}
Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    Vector2 result;
    // The result comes back through the last argument, and PixelAdjustRect does the same.
    UI_ICALL(RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint)(&point, elementTransform, canvas, &result);
    return result;
}
Rect RectTransformUtility::PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    Rect result;
    UI_ICALL(RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustRect)(rectTransform, canvas, &result);
    return result;
}
Ray RectTransformUtility::ScreenPointToRay(Camera* camera, Vector2 screenPosition)
{
    // The full qualification is needed because this class derives from corvid::Object, whose name
    // would otherwise be found first. The camera is tested through the engine's own conversion
    // instead of a bare pointer comparison.
    if (OrreryEngine::Object::op_Implicit(camera))
        return camera->ScreenPointToRay(Vector3(screenPosition.x, screenPosition.y, 0.0f));
    // Without a camera, screen coordinates serve directly as world x and y. For the point (400,
    // 300) the ray starts at (400, 300, -100) and meets an unrotated rectangle lying at z = 0
    // after a distance of 100, at (400, 300, 0).
    Ray ray;
    ray.origin = Vector3(screenPosition.x, screenPosition.y, -100.0f);
    ray.direction = Vector3(0.0f, 0.0f, 1.0f);
    return ray;
}
// Intersects the pointer ray with the endless plane the rectangle lies in. True therefore means
// the plane was hit, not that the point is inside the rectangle's edges;
// RectangleContainsScreenPoint answers that question.
bool RectTransformUtility::ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                              Vector3& worldPoint)
{
    // Cleared first, so a miss leaves the caller with zero and not an old value.
    worldPoint = Vector3(0.0f, 0.0f, 0.0f);
    const Ray ray = ScreenPointToRay(camera, screenPoint);
    // Checked by hand because the next statement calls methods on rect. The output is already
    // zeroed and the ray already built when the exception is raised.
    if (!rect)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    // The plane passes through the transform's position with the rectangle's local -z as its
    // normal. For an unrotated rectangle that is (0, 0, -1), facing the camera-less ray that
    // travels along +z.
    const Plane plane(rect->get_rotation() * Vector3(0.0f, 0.0f, -1.0f), rect->get_position());
    float enter = 0.0f;
    if (!plane.Raycast(ray, enter))
        return false;
    // enter is the distance along the ray that Raycast filled in.
    worldPoint = ray.GetPoint(enter);
    return true;
}
// Finds the world point first, then expresses it in the rectangle's own space. A null rect has
// already raised an exception in the inner call, so rect can be used freely after it.
bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                              Vector2& localPoint)
{
    localPoint = Vector2(0.0f, 0.0f);
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world))
        return false;
    // Local coordinates count from the transform's position, with rotation and scale undone. With
    // an unrotated rectangle at (100, 50, 0) and scale 2, the world point (140, 50, 0) gives (20,
    // 0). The local z is dropped, since the point lies in the rectangle's own plane.
    const Vector3 local = rect->InverseTransformPoint(world);
    localPoint = Vector2(local.x, local.y);
    return true;
}
// Mirrors the layout along one axis, 0 for horizontal and otherwise vertical, leaving the other
// component of every value as it was. The size is not touched. Flipping twice with the same
// arguments restores the layout, apart from rounding.
void RectTransformUtility::FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    if (!OrreryEngine::Object::op_Implicit(rect))
        return;
    // Children are flipped with keepPositioning false whatever the caller chose, so that flag
    // protects only the topmost rectangle. A child that is not a RectTransform is skipped together
    // with everything below it.
    if (recursive)
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            if (RectTransform* child = As<RectTransform>(rect->GetChild(i)))
                FlipLayoutOnAxis(child, axis, false, true);
    Vector2 pivot = rect->get_pivot();
    // Mirrors within the 0 to 1 range: a pivot of 0.25 becomes 0.75, and 0.5 stays.
    Axis(pivot, axis) = 1.0f - Axis(pivot, axis);
    rect->set_pivot(pivot);
    // From here on only placement changes, so a caller that keeps the positioning gets the
    // mirrored pivot alone.
    if (keepPositioning)
        return;
    Vector2 position = rect->get_anchoredPosition();
    Axis(position, axis) = -Axis(position, axis);
    rect->set_anchoredPosition(position);
    Vector2 anchorMin = rect->get_anchorMin();
    Vector2 anchorMax = rect->get_anchorMax();
    // Saved because the next line overwrites the minimum while the maximum still needs it. Anchors
    // 0.1 and 0.4 become 0.6 and 0.9. Computed from the new minimum, the maximum would be 0.4,
    // below the minimum.
    const float oldMin = Axis(anchorMin, axis);
    Axis(anchorMin, axis) = 1.0f - Axis(anchorMax, axis);
    Axis(anchorMax, axis) = 1.0f - oldMin;
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}
// Exchanges horizontal and vertical by swapping x and y in each layout value. As in
// FlipLayoutOnAxis, children are handled first and with keepPositioning false.
void RectTransformUtility::FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    if (!OrreryEngine::Object::op_Implicit(rect))
        return;
    if (recursive)
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            if (RectTransform* child = As<RectTransform>(rect->GetChild(i)))
                FlipLayoutAxes(child, false, true);
    rect->set_pivot(Transposed(rect->get_pivot()));
    // The size is swapped even when the positioning is kept: a sizeDelta of (200, 50) becomes (50,
    // 200), and a pivot of (0, 1) becomes (1, 0).
    rect->set_sizeDelta(Transposed(rect->get_sizeDelta()));
    if (keepPositioning)
        return;
    // Both anchors are swapped whole, so each minimum still pairs with its own maximum and no
    // temporary is needed.
    rect->set_anchoredPosition(Transposed(rect->get_anchoredPosition()));
    rect->set_anchorMin(Transposed(rect->get_anchorMin()));
    rect->set_anchorMax(Transposed(rect->get_anchorMax()));
}

// UISystemProfilerApi.
void UISystemProfilerApi::BeginSample(SampleType type)
{
    UI_ICALL(UISystemProfilerApi_CUSTOM_BeginSample)(type);
}
// Takes the type again so that the native side knows which sample ends. Nothing here checks that a
// matching BeginSample came first.
void UISystemProfilerApi::EndSample(SampleType type)
{
    UI_ICALL(UISystemProfilerApi_CUSTOM_EndSample)(type);
}
void UISystemProfilerApi::AddMarker(corvid::String* name, Object* context)
{
    UI_ICALL(UISystemProfilerApi_CUSTOM_AddMarker)(name, context);
}

namespace ui_classes_detail
{
// Callback given to AddAssembly. The strings are the names scripts look up, so renaming a C++
// member is harmless while changing its string breaks scripts. Order matters where one class
// refers to another: outer classes come before their nested types, and the filter interface before
// CanvasGroup.
void PopulateUIModule(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    CORVID_CLASS(image, RenderMode, ns, "RenderMode").Register();
    // Describes only the per-vertex fields, in the order the struct declares them. The static
    // defaults and Plain() are not exposed to scripts.
    CORVID_CLASS(image, UIVertex, ns, "UIVertex")
        .Field("position", &UIVertex::position)
        .Field("normal", &UIVertex::normal)
        .Field("color", &UIVertex::color)
        .Field("uv0", &UIVertex::uv0)
        .Field("uv1", &UIVertex::uv1)
        .Field("uv2", &UIVertex::uv2)
        .Field("uv3", &UIVertex::uv3)
        .Field("tangent", &UIVertex::tangent)
        .Register();
    // The event's field is registered as private, so scripts subscribe through the add and remove
    // methods, which do the atomic update.
    CORVID_CLASS(image, Canvas, ns, "Canvas")
        .Parent<Behaviour>()
        .Sealed()
        .StaticField("willRenderCanvases", &Canvas::s_WillRenderCanvases, kFieldPrivate)
        .Method<&Canvas::add_willRenderCanvases>("add_willRenderCanvases")
        .Method<&Canvas::remove_willRenderCanvases>("remove_willRenderCanvases")
        .Method<&Canvas::SendWillRenderCanvases>("SendWillRenderCanvases")
        .Method<&Canvas::ForceUpdateCanvases>("ForceUpdateCanvases")
        .Method<&Canvas::get_renderMode>("get_renderMode")
        .Method<&Canvas::get_isRootCanvas>("get_isRootCanvas")
        .Method<&Canvas::get_worldCamera>("get_worldCamera")
        .Method<&Canvas::get_scaleFactor>("get_scaleFactor")
        .Method<&Canvas::set_scaleFactor>("set_scaleFactor")
        .Method<&Canvas::get_referencePixelsPerUnit>("get_referencePixelsPerUnit")
        .Method<&Canvas::set_referencePixelsPerUnit>("set_referencePixelsPerUnit")
        .Method<&Canvas::get_pixelPerfect>("get_pixelPerfect")
        .Method<&Canvas::get_renderOrder>("get_renderOrder")
        .Method<&Canvas::get_overrideSorting>("get_overrideSorting")
        .Method<&Canvas::set_overrideSorting>("set_overrideSorting")
        .Method<&Canvas::get_sortingOrder>("get_sortingOrder")
        .Method<&Canvas::set_sortingOrder>("set_sortingOrder")
        .Method<&Canvas::get_targetDisplay>("get_targetDisplay")
        .Method<&Canvas::get_sortingLayerID>("get_sortingLayerID")
        .Method<&Canvas::set_sortingLayerID>("set_sortingLayerID")
        .Method<&Canvas::get_rootCanvas>("get_rootCanvas")
        .Method<&Canvas::GetDefaultCanvasMaterial>("GetDefaultCanvasMaterial")
        .Method<&Canvas::GetETC1SupportedCanvasMaterial>("GetETC1SupportedCanvasMaterial")
        .Register();
    // Must follow Canvas, because NestedIn takes the class that registration describes.
    CORVID_CLASS(image, Canvas::WillRenderCanvases, ns, "WillRenderCanvases")
        .Parent<MulticastDelegate>()
        .Sealed()
        .NestedIn(ClassOf<Canvas>::Get())
        .Register();
    // The C++ struct has no members, so the method's signature is spelled out here. It has to
    // match CanvasGroup::IsRaycastLocationValid in name, parameters and return type. The returned
    // class is kept for Implements below.
    const corvid::Class* filter = CORVID_CLASS(image, ICanvasRaycastFilter, ns, "ICanvasRaycastFilter")
                                      .Interface()
                                      .AbstractMethod<bool(Vector2, Camera*)>("IsRaycastLocationValid")
                                      .Register();
    // kMethodVirtual on IsRaycastLocationValid lets the method fill the interface's abstract slot.
    CORVID_CLASS(image, CanvasGroup, ns, "CanvasGroup")
        .Parent<Behaviour>()
        .Sealed()
        .Implements(filter)
        .Method<&CanvasGroup::get_alpha>("get_alpha")
        .Method<&CanvasGroup::set_alpha>("set_alpha")
        .Method<&CanvasGroup::get_interactable>("get_interactable")
        .Method<&CanvasGroup::get_blocksRaycasts>("get_blocksRaycasts")
        .Method<&CanvasGroup::get_ignoreParentGroups>("get_ignoreParentGroups")
        .Method<&CanvasGroup::IsRaycastLocationValid>("IsRaycastLocationValid", kMethodVirtual)
        .Register();
    // SetMaterial is registered twice on purpose: scripts see two overloads, one taking a slot
    // index and one taking a texture, while C++ keeps them apart by name.
    CORVID_CLASS(image, CanvasRenderer, ns, "CanvasRenderer")
        .Parent<Component>()
        .Sealed()
        .Method<&CanvasRenderer::SetColor>("SetColor")
        .Method<&CanvasRenderer::GetColor>("GetColor")
        .Method<&CanvasRenderer::EnableRectClipping>("EnableRectClipping")
        .Method<&CanvasRenderer::DisableRectClipping>("DisableRectClipping")
        .Method<&CanvasRenderer::set_hasPopInstruction>("set_hasPopInstruction")
        .Method<&CanvasRenderer::get_materialCount>("get_materialCount")
        .Method<&CanvasRenderer::set_materialCount>("set_materialCount")
        .Method<&CanvasRenderer::SetMaterial>("SetMaterial")
        .Method<&CanvasRenderer::SetMaterialAndTexture>("SetMaterial")
        .Method<&CanvasRenderer::set_popMaterialCount>("set_popMaterialCount")
        .Method<&CanvasRenderer::SetPopMaterial>("SetPopMaterial")
        .Method<&CanvasRenderer::SetTexture>("SetTexture")
        .Method<&CanvasRenderer::SetAlphaTexture>("SetAlphaTexture")
        .Method<&CanvasRenderer::SetMesh>("SetMesh")
        .Method<&CanvasRenderer::Clear>("Clear")
        .Method<&CanvasRenderer::get_cull>("get_cull")
        .Method<&CanvasRenderer::set_cull>("set_cull")
        .Method<&CanvasRenderer::get_absoluteDepth>("get_absoluteDepth")
        .Method<&CanvasRenderer::get_hasMoved>("get_hasMoved")
        .Method<&CanvasRenderer::SplitUIVertexStreams>("SplitUIVertexStreams")
        .Method<&CanvasRenderer::CreateUIVertexStream>("CreateUIVertexStream")
        .Method<&CanvasRenderer::AddUIVertexStream>("AddUIVertexStream")
        .Register();
    CORVID_CLASS(image, RectTransformUtility, ns, "RectTransformUtility")
        .Sealed()
        .Method<&RectTransformUtility::RectangleContainsScreenPoint>("RectangleContainsScreenPoint")
        .Method<&RectTransformUtility::PixelAdjustPoint>("PixelAdjustPoint")
        .Method<&RectTransformUtility::PixelAdjustRect>("PixelAdjustRect")
        .Method<&RectTransformUtility::ScreenPointToRay>("ScreenPointToRay")
        .Method<&RectTransformUtility::ScreenPointToWorldPointInRectangle>("ScreenPointToWorldPointInRectangle")
        .Method<&RectTransformUtility::ScreenPointToLocalPointInRectangle>("ScreenPointToLocalPointInRectangle")
        .Method<&RectTransformUtility::FlipLayoutOnAxis>("FlipLayoutOnAxis")
        .Method<&RectTransformUtility::FlipLayoutAxes>("FlipLayoutAxes")
        .Register();
    CORVID_CLASS(image, UISystemProfilerApi, ns, "UISystemProfilerApi")
        .Sealed()
        .Method<&UISystemProfilerApi::BeginSample>("BeginSample")
        .Method<&UISystemProfilerApi::EndSample>("EndSample")
        .Method<&UISystemProfilerApi::AddMarker>("AddMarker")
        .Register();
    CORVID_CLASS(image, UISystemProfilerApi::SampleType, ns, "SampleType")
        .NestedIn(ClassOf<UISystemProfilerApi>::Get())
        .Register();
}
} // namespace ui_classes_detail
} // namespace OrreryEngine

// Remembers only success: once AddAssembly returns true, later calls just return true, while after
// a failure the next call tries again. The flag has no lock, so calls must not overlap.
bool RegisterUIModuleScriptAssembly()
{
    static bool s_Registered = false;
    if (!s_Registered)
        s_Registered =
            corvid::AddAssembly("OrreryEngine.UIModule.dll", &OrreryEngine::ui_classes_detail::PopulateUIModule);
    return s_Registered;
}

#undef UI_ICALL
