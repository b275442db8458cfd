/*
 * Turns changes to a UI graphic into pending flags and queue entries, then into a mesh, material
 * and texture on its canvas renderer. Setters and hierarchy callbacks end in the SetDirty methods,
 * which register the graphic with CanvasUpdateRegistry; Rebuild later acts on the flags in the
 * PreRender pass and clears them. The vertex helper and worker mesh are shared between graphics,
 * so their contents hold only until the next graphic is generated. The lifecycle callbacks also
 * move the graphic between the per-canvas sets of GraphicRegistry, which must be left under the
 * old canvas before the cached one is replaced.
 */
#include "Scripts/UI/Graphic.h"

#include "Scripts/UI/InterfaceTable.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Pools.h"
#include "Scripts/UI/SetPropertyUtility.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <atomic>
#include <type_traits>

namespace OrreryEngine::UI
{
// Shared by the graphics of the whole process and filled on demand. The material, texture and mesh
// are engine objects, so their users test them with Alive and fetch them again when that fails;
// the vertex helper gets a plain null test.
Material* Graphic::s_DefaultMaterialCache = nullptr;
Texture2D* Graphic::s_WhiteTextureCache = nullptr;
Mesh* Graphic::s_SharedWorkerMesh = nullptr;
VertexHelper* Graphic::s_SharedVertexHelper = nullptr;

namespace graphic_detail
{
// A function-local static is built on the first call, so a class can be added during registration
// without depending on the order in which source files initialise their globals.
InterfaceTable<MeshModifierOperations>& Modifiers()
{
    static InterfaceTable<MeshModifierOperations> s_Table;
    return s_Table;
}
InterfaceTable<MaterialModifierOperations>& MaterialModifiers()
{
    static InterfaceTable<MaterialModifierOperations> s_Table;
    return s_Table;
}

// Liveness is asked of the engine's own object conversion instead of being read from the pointer,
// so a cache is refilled whenever this answers false, even if its pointer is not null.
bool Alive(OrreryEngine::Object* object)
{
    return OrreryEngine::Object::op_Implicit(object);
}
// Registering and unregistering both convert through here, so the update registry is handed the
// graphic in the same form each time.
ICanvasElement* AsElement(Graphic* graphic)
{
    return corvid::FromObject<ICanvasElement>(graphic);
}
// The helper comes back holding whatever the last graphic left in it. Whoever takes it has to
// clear it before adding vertices, as OnPopulateMesh and DoMeshGeneration do.
VertexHelper* SharedVertexHelper()
{
    if (!Graphic::s_SharedVertexHelper)
        Graphic::s_SharedVertexHelper = VertexHelper::New();
    return Graphic::s_SharedVertexHelper;
}
} // namespace graphic_detail

using namespace graphic_detail;

namespace
{
// Objects are made on the loading thread too.
std::atomic<uint64_t> s_ModifiersMade{0};
// The value of s_ModifiersMade at the last Add. If registration built two probes, both counters
// read 2 and AnyModifierMade is false; the first real modifier makes it 3 against 2, and the
// graphics start searching.
std::atomic<uint64_t> s_ModifiersMadeWhenAdded{0};
} // namespace

// The snapshot is taken after the entry is added, so objects made up to that moment count as
// probes. Modifier classes therefore have to be added before the first modifier that is meant to
// work is made.
void MeshModifierTable::Add(const corvid::Class* klass, const MeshModifierOperations* operations)
{
    Modifiers().Add(klass, operations);
    s_ModifiersMadeWhenAdded.store(s_ModifiersMade.load());
}
void MeshModifierTable::NoteModifierMade()
{
    // Relaxed order is enough: the increment must not be lost between threads, but no other data
    // is published through the counter.
    s_ModifiersMade.fetch_add(1, std::memory_order_relaxed);
}
bool MeshModifierTable::AnyModifierMade()
{
    return s_ModifiersMade.load(std::memory_order_relaxed) != s_ModifiersMadeWhenAdded.load(std::memory_order_relaxed);
}
const MeshModifierOperations* MeshModifierTable::Lookup(corvid::Object* object)
{
    return Modifiers().Lookup(object);
}
void MaterialModifierTable::Add(const corvid::Class* klass, const MaterialModifierOperations* operations)
{
    MaterialModifiers().Add(klass, operations);
}
const MaterialModifierOperations* MaterialModifierTable::Lookup(corvid::Object* object)
{
    return MaterialModifiers().Lookup(object);
}

namespace
{
InterfaceTable<RaycastFilterOperations>& RaycastFilters()
{
    static InterfaceTable<RaycastFilterOperations> s_Table;
    return s_Table;
}
} // namespace

void RaycastFilterTable::Add(const corvid::Class* klass, const RaycastFilterOperations* operations)
{
    RaycastFilters().Add(klass, operations);
}
const RaycastFilterOperations* RaycastFilterTable::Lookup(corvid::Object* object)
{
    return RaycastFilters().Lookup(object);
}

// OnPopulateMesh writes the colour into the vertices, so a change needs new geometry but no layout
// or material work. On an inactive graphic the mark is dropped, and OnEnable makes up for it by
// marking everything.
void Graphic::set_color(Color value)
{
    if (SetPropertyUtility::SetColor(m_Color, value))
        SetVerticesDirty();
}

void Graphic::SetAllDirty()
{
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

// Unlike the other two marks this one keeps no flag on the graphic: the work is handed straight to
// LayoutRebuilder. The listeners run last, when the rebuild has already been asked for.
void Graphic::SetLayoutDirty()
{
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    if (m_OnDirtyLayoutCallback)
        m_OnDirtyLayoutCallback->Invoke(nullptr);
}

// The flag says what to do and the registration says when. Both are needed: Rebuild does nothing
// for a queued graphic without a flag, and a flag without a registration waits until something
// else queues the graphic.
void Graphic::SetVerticesDirty()
{
    if (!IsActive())
        return;
    m_NeedsGeometry = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(AsElement(this));
    if (m_OnDirtyVertsCallback)
        m_OnDirtyVertsCallback->Invoke(nullptr);
}

void Graphic::SetMaterialDirty()
{
    if (!IsActive())
        return;
    m_NeedsMaterial = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(AsElement(this));
    if (m_OnDirtyMaterialCallback)
        m_OnDirtyMaterialCallback->Invoke(nullptr);
}

// The combined delegate is the return value, so it has to be stored back. The field starts null,
// which is why each mark tests it before invoking.
void Graphic::RegisterDirtyLayoutCallback(Events::OrreryAction* action)
{
    m_OnDirtyLayoutCallback = corvid::Delegate::Combine(m_OnDirtyLayoutCallback, action);
}

void Graphic::UnregisterDirtyLayoutCallback(Events::OrreryAction* action)
{
    m_OnDirtyLayoutCallback = corvid::Delegate::Remove(m_OnDirtyLayoutCallback, action);
}

void Graphic::RegisterDirtyVerticesCallback(Events::OrreryAction* action)
{
    m_OnDirtyVertsCallback = corvid::Delegate::Combine(m_OnDirtyVertsCallback, action);
}

void Graphic::UnregisterDirtyVerticesCallback(Events::OrreryAction* action)
{
    m_OnDirtyVertsCallback = corvid::Delegate::Remove(m_OnDirtyVertsCallback, action);
}

void Graphic::RegisterDirtyMaterialCallback(Events::OrreryAction* action)
{
    m_OnDirtyMaterialCallback = corvid::Delegate::Combine(m_OnDirtyMaterialCallback, action);
}

void Graphic::UnregisterDirtyMaterialCallback(Events::OrreryAction* action)
{
    m_OnDirtyMaterialCallback = corvid::Delegate::Remove(m_OnDirtyMaterialCallback, action);
}

// A material that was never set or is no longer alive falls back to get_defaultMaterial, which is
// virtual, so a subclass can supply its own default.
Material* Graphic::get_material()
{
    return Alive(m_Material) ? m_Material : get_defaultMaterial();
}

void Graphic::set_material(Material* value)
{
    if (OrreryEngine::Object::op_Equality(m_Material, value))
        return;
    m_Material = value;
    SetMaterialDirty();
}

// Each modifier receives the result of the one before it: with base M and two modifiers, the first
// turns M into M1, the second gets M1 and returns M2, and M2 is drawn. The order of components on
// the object therefore matters. The list is borrowed from a pool and must go back after the loop.
Material* Graphic::get_materialForRendering()
{
    corvid::List<Component*>* components = ListPool<Component*>::Get();
    GetComponents(TypeOf<Component>(), components);
    Material* current = get_material();
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        corvid::Object* component = (*components)[i];
        if (const MaterialModifierOperations* modifier = MaterialModifierTable::Lookup(component))
            current = modifier->getModifiedMaterial(component, current);
    }
    ListPool<Component*>::Release(components);
    return current;
}

Material* Graphic::get_defaultGraphicMaterial()
{
    if (!Alive(s_DefaultMaterialCache))
        s_DefaultMaterialCache = Canvas::GetDefaultCanvasMaterial();
    return s_DefaultMaterialCache;
}

// One mesh serves as scratch space for each graphic's generation. Don't keep the pointer expecting
// its vertices to last, since the next graphic to be rebuilt overwrites them.
Mesh* Graphic::get_workerMesh()
{
    if (!Alive(s_SharedWorkerMesh))
    {
        s_SharedWorkerMesh = Mesh::New();
        s_SharedWorkerMesh->set_name(corvid::NewString("Shared UI Mesh"));
        s_SharedWorkerMesh->set_hideFlags(61);
    }
    return s_SharedWorkerMesh;
}

// Looked up until found, then kept for the life of the graphic: the plain null test does not
// notice a component that has died, so HasDrawableRect checks that separately.
RectTransform* Graphic::get_rectTransform()
{
    if (!m_CachedRectTransform)
        m_CachedRectTransform = GetComponentOfType<RectTransform>();
    return m_CachedRectTransform;
}

CanvasRenderer* Graphic::get_canvasRenderer()
{
    if (!m_CachedCanvasRenderer)
        m_CachedCanvasRenderer = GetComponentOfType<CanvasRenderer>();
    return m_CachedCanvasRenderer;
}

// A graphic with no canvas above it keeps a null cache, so each call climbs the whole parent chain
// again.
Canvas* Graphic::get_canvas()
{
    if (!Alive(m_CachedCanvas))
        CacheCanvas();
    return m_CachedCanvas;
}

void Graphic::CacheCanvas()
{
    // The canvases of this object and its active ancestors, nearest first: the
    // first active and enabled one, or the old value when none is.
    bool any = false;
    for (Transform* level = get_transform(); Alive(level); level = level->get_parent())
    {
        GameObject* go = level->get_gameObject();
        if (!go->get_activeInHierarchy())
            continue;
        Canvas* canvas = go->GetComponentOfType<Canvas>();
        if (!Alive(canvas))
            continue;
        any = true;
        if (canvas->get_isActiveAndEnabled())
        {
            m_CachedCanvas = canvas;
            return;
        }
    }
    // Cleared only if the climb met no live canvas. If it met some but all were disabled, the
    // cached one stays; the callers that must not keep an old canvas after a hierarchy change set
    // the field to null before calling.
    if (!any)
        m_CachedCanvas = nullptr;
}

// A canvas scale factor of 0 turns snapping off as well. The liveness test comes first because the
// other reads go through the canvas pointer.
bool Graphic::SnapsToPixels()
{
    Canvas* canvas = get_canvas();
    return Alive(canvas) && canvas->get_renderMode() != RenderMode::WorldSpace && canvas->get_scaleFactor() != 0.0f &&
           canvas->get_pixelPerfect();
}

Rect Graphic::GetPixelAdjustedRect()
{
    if (!SnapsToPixels())
        return get_rectTransform()->get_rect();
    return RectTransformUtility::PixelAdjustRect(get_rectTransform(), get_canvas());
}

Vector2 Graphic::PixelAdjustPoint(Vector2 point)
{
    if (!SnapsToPixels())
        return point;
    return RectTransformUtility::PixelAdjustPoint(point, get_transform(), get_canvas());
}

// A culled graphic returns with its flags still set, and OnCullingChanged queues it again later.
// Each flag is cleared after its update, so a mark of the same kind raised from inside
// OnPopulateMesh or a material modifier is wiped and does not lead to a second build.
void Graphic::Rebuild(CanvasUpdate update)
{
    // The pass first: only one of the graphic passes draws, and the cull flag is a native call.
    if (update != CanvasUpdate::PreRender || get_canvasRenderer()->get_cull())
        return;
    if (m_NeedsGeometry)
    {
        UpdateGeometry();
        m_NeedsGeometry = false;
    }
    if (m_NeedsMaterial)
    {
        UpdateMaterial();
        m_NeedsMaterial = false;
    }
}

// The renderer is given one material slot before slot 0 is filled. An inactive graphic returns
// here although Rebuild then clears the flag; nothing is lost, because OnEnable marks the material
// again.
void Graphic::UpdateMaterial()
{
    if (!IsActive())
        return;
    CanvasRenderer* renderer = get_canvasRenderer();
    renderer->set_materialCount(1);
    renderer->SetMaterial(get_materialForRendering(), 0);
    renderer->SetTexture(get_mainTexture());
}

void Graphic::UpdateGeometry()
{
    if (m_UseLegacyMeshGeneration)
        DoLegacyMeshGeneration();
    else
        DoMeshGeneration();
}

// A zero side still counts as drawable: a rectangle 0 wide and 10 high is populated, while one -1
// wide gets an empty mesh.
bool Graphic::HasDrawableRect()
{
    RectTransform* transform = get_rectTransform();
    if (!Alive(transform))
        return false;
    const Rect rect = transform->get_rect(); // read once: each read crosses into native code
    return rect.width >= 0.0f && rect.height >= 0.0f;
}

namespace
{
// The mesh modifiers of the graphic's object, in component order, each given the
// mesh (the legacy path) or the vertex helper. Modifiers are script components, so
// the search passes over the transform and the renderer without wrapping them.
template <class Target> void ModifyMeshes(Graphic* graphic, Target* target)
{
    if (!MeshModifierTable::AnyModifierMade()) // none can be on the object
        return;
    corvid::List<Component*>* components = ListPool<Component*>::Get();
    graphic->GetComponents(TypeOf<MonoBehaviour>(), components);
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        corvid::Object* component = (*components)[i];
        if (const MeshModifierOperations* modifier = MeshModifierTable::Lookup(component))
        {
            // The choice is made at compile time, so each instantiation contains only the call
            // that fits its target. With an ordinary if, both calls would have to compile for both
            // pointer types.
            if constexpr (std::is_same_v<Target, Mesh>)
                modifier->modifyMeshLegacy(component, target);
            else
                modifier->modifyMesh(component, target);
        }
    }
    ListPool<Component*>::Release(components);
}
} // namespace

// Modifiers edit the helper, so they must run before FillMesh or their changes would not reach the
// mesh. Without a drawable rectangle the helper is cleared, which drops the previous graphic's
// vertices; the modifiers still run and may add their own.
void Graphic::DoMeshGeneration()
{
    VertexHelper* helper = SharedVertexHelper();
    if (HasDrawableRect())
        OnPopulateMesh(helper);
    else
        helper->Clear();
    ModifyMeshes(this, helper);
    Mesh* mesh = get_workerMesh();
    helper->FillMesh(mesh);
    get_canvasRenderer()->SetMesh(mesh);
}

// Here the mesh is filled first and the modifiers then rewrite it directly, so the vertex helper
// plays no part after OnPopulateMesh returns.
void Graphic::DoLegacyMeshGeneration()
{
    Mesh* mesh = get_workerMesh();
    if (HasDrawableRect())
        OnPopulateMesh(mesh);
    else
        mesh->Clear();
    ModifyMeshes(this, mesh);
    get_canvasRenderer()->SetMesh(mesh);
}

// The inner call is virtual, so a subclass that overrides only the vertex-helper form still draws
// its own shape on the legacy path.
void Graphic::OnPopulateMesh(Mesh* m)
{
    VertexHelper* helper = SharedVertexHelper();
    OnPopulateMesh(helper);
    helper->FillMesh(m);
}

// One quad over the rectangle, its corners running from bottom left to top left, top right and
// bottom right. A rectangle at (-50, -20) sized 100 by 40 gives v = (-50, -20, 50, 20), so the
// corners are (-50, -20), (-50, 20), (50, 20) and (50, -20), with texture coordinates from 0 to 1
// in the same order.
void Graphic::OnPopulateMesh(VertexHelper* vh)
{
    const Rect r = GetPixelAdjustedRect();
    const Vector4 v(r.x, r.y, r.x + r.width, r.y + r.height);
    const Color32 color = Color32::op_Implicit(get_color());
    vh->Clear();
    vh->AddSimpleQuad(
        {Vector3(v.x, v.y, 0.0f), Vector3(v.x, v.w, 0.0f), Vector3(v.z, v.w, 0.0f), Vector3(v.z, v.y, 0.0f)}, color,
        {Vector2(0.0f, 0.0f), Vector2(0.0f, 1.0f), Vector2(1.0f, 1.0f), Vector2(1.0f, 0.0f)});
}

// Rebuild skips a culled graphic, which leaves it with pending flags but no further turn. Once it
// is visible again it has to be queued here, or it would show its old mesh or material.
void Graphic::OnCullingChanged()
{
    if (!get_canvasRenderer()->get_cull() && (m_NeedsGeometry || m_NeedsMaterial))
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(AsElement(this));
}

// The canvas is resolved first because registration files the graphic under it. The white texture
// must be in place before the queued rebuild runs, since the default get_mainTexture returns the
// static as it stands.
void Graphic::OnEnable()
{
    CacheCanvas();
    GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    if (!Alive(s_WhiteTextureCache))
        s_WhiteTextureCache = Texture2D::get_whiteTexture();
    SetAllDirty();
}

// Undoes OnEnable: the graphic leaves its canvas's set and the rebuild queues, and its renderer is
// emptied. The layout rebuild is requested directly because SetLayoutDirty ignores a graphic that
// is not active.
void Graphic::OnDisable()
{
    GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(AsElement(this));
    if (Alive(get_canvasRenderer()))
        get_canvasRenderer()->Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// A size change always needs new vertices. During a layout rebuild it usually comes from the
// layout itself, so layout is not marked again then; otherwise a pass could keep asking for
// another.
void Graphic::OnRectTransformDimensionsChange()
{
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    SetVerticesDirty();
    if (!CanvasUpdateRegistry::IsRebuildingLayout())
        SetLayoutDirty();
}

// Runs while the old parents are still in place, so get_canvas gives the canvas the graphic was
// registered under. OnTransformParentChanged then registers it under the new one.
void Graphic::OnBeforeTransformParentChanged()
{
    GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// The cache is dropped before the active check, so an inactive graphic does not hold on to its
// former canvas and looks for the new one when next asked.
void Graphic::OnTransformParentChanged()
{
    m_CachedCanvas = nullptr;
    if (!IsActive())
        return;
    CacheCanvas();
    GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    SetAllDirty();
}

// The old canvas is remembered because the graphic has to be removed from that canvas's set, not
// the new one's. If no usable canvas is found the cache stays null, the graphic leaves its old
// set, and the register call ignores the null canvas.
void Graphic::OnCanvasHierarchyChanged()
{
    Canvas* previous = m_CachedCanvas;
    m_CachedCanvas = nullptr;
    if (!IsActive())
        return;
    CacheCanvas();
    if (OrreryEngine::Object::op_Inequality(previous, m_CachedCanvas))
    {
        GraphicRegistry::UnregisterGraphicForCanvas(previous, this);
        if (IsActive())
            GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    }
}

bool Graphic::Raycast(Vector2 sp, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return false;
    Transform* t = get_transform();
    corvid::List<Component*>* components = ListPool<Component*>::Get();
    bool ignoreParentGroups = false;
    bool continueTraversal = true;
    bool valid = true;
    while (valid && Alive(t))
    {
        t->GetComponents(TypeOf<Component>(), components);
        for (int32_t i = 0; i < components->Count(); ++i)
        {
            Component* component = (*components)[i];
            const corvid::Class* klass = component ? component->klass : nullptr;
            auto* canvas = klass == corvid::ClassOf<Canvas>::Get() ? static_cast<Canvas*>(component) : nullptr;
            // This stops the climb to the parent but not the loop over this object, so the
            // remaining components here are still asked.
            if (canvas && Alive(canvas) && canvas->get_overrideSorting())
                continueTraversal = false;
            const RaycastFilterOperations* filter = RaycastFilterTable::Lookup(component);
            if (!filter)
                continue;
            // After a group that ignores its parents, later groups are skipped while other filters
            // still count. With such a group on the child, and a group and a mask on the parent,
            // the child's group and the parent's mask are asked and the parent's group is not.
            auto* group = klass == corvid::ClassOf<CanvasGroup>::Get() ? static_cast<CanvasGroup*>(component) : nullptr;
            if (group && Alive(group))
            {
                if (ignoreParentGroups)
                    continue;
                ignoreParentGroups = group->get_ignoreParentGroups();
            }
            if (!filter->isRaycastLocationValid(component, sp, eventCamera))
            {
                valid = false;
                break;
            }
        }
        // After a rejection the step upward is harmless, since the loop condition tests valid
        // first. Both outcomes reach the single release below, so the pooled list is given back
        // either way.
        t = continueTraversal ? t->get_parent() : nullptr;
    }
    ListPool<Component*>::Release(components);
    return valid;
}

// Cross-fades.
CoroutineTween::TweenRunner<CoroutineTween::ColorTween>* Graphic::ColorFader()
{
    // Made at the first fade, so a graphic that never fades carries no runner. Init has to come
    // before the first StartTween because it names the host.
    if (!m_ColorFader)
    {
        m_ColorFader = CoroutineTween::TweenRunner<CoroutineTween::ColorTween>::New();
        m_ColorFader->Init(this);
    }
    return m_ColorFader;
}

void Graphic::CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
{
    CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha, true);
}

void Graphic::CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    CanvasRenderer* renderer = get_canvasRenderer();
    if (!Alive(renderer) || (!useRGB && !useAlpha))
        return;
    const Color current = renderer->GetColor();
    // Already at the target, yet an earlier fade may still be heading for another colour. Stopping
    // it keeps the renderer where it is.
    if (current.r == targetColor.r && current.g == targetColor.g && current.b == targetColor.b &&
        current.a == targetColor.a)
    {
        ColorFader()->StopTween();
        return;
    }
    using CoroutineTween::ColorTween;
    ColorTween tween;
    tween.m_Duration = duration;
    tween.m_StartColor = current;
    tween.m_TargetColor = targetColor;
    // The last branch can only mean alpha alone, because the case with neither flag set has
    // already returned.
    tween.m_TweenMode = useRGB && useAlpha ? ColorTween::AllChannels
                        : useRGB           ? ColorTween::ColorChannels
                                           : ColorTween::AlphaChannel;
    tween.m_IgnoreTimeScale = ignoreTimeScale;
    // The setter is looked up by name and parameter count, so it must stay registered as SetColor
    // with one parameter. The delegate is bound to the renderer, and each step of the fade writes
    // there directly.
    const corvid::Method* setColor = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<CanvasRenderer>::Get()), "SetColor", 1);
    tween.AddOnChangedCallback(corvid::Delegate::Create<Events::OrreryAction1<Color>>(renderer, setColor));
    ColorFader()->StartTween(tween);
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale)
{
    // An alpha of 0.25 becomes the colour (0, 0, 0, 0.25). The black is not applied, because
    // useRGB is false and the tween runs on the alpha channel alone.
    CrossFadeColor(CreateColorFromAlpha(alpha), duration, ignoreTimeScale, true, false);
}

// GraphicRegistry.
GraphicRegistry* GraphicRegistry::s_Instance = nullptr;
Collections::IndexedSet* GraphicRegistry::s_EmptyList = nullptr;

// The static is assigned last, after the map exists, so a caller does not get a registry without
// its map.
GraphicRegistry* GraphicRegistry::get_instance()
{
    if (!s_Instance)
    {
        GraphicRegistry* registry = static_cast<GraphicRegistry*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<GraphicRegistry>::Get())));
        if (!registry)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "GraphicRegistry");
        registry->m_Graphics = corvid::Dictionary<Canvas*, Collections::IndexedSet*>::New();
        s_Instance = registry;
    }
    return s_Instance;
}

// An existing set may already hold the graphic, as enabling and reparenting both register it, so
// AddUnique is used there. A new set is empty and can take a plain Add.
void GraphicRegistry::RegisterGraphicForCanvas(Canvas* canvas, Graphic* graphic)
{
    if (!Alive(canvas))
        return;
    auto* map = get_instance()->m_Graphics;
    Collections::IndexedSet* graphics = nullptr;
    if (map->TryGetValue(canvas, graphics))
    {
        graphics->AddUnique(graphic);
        return;
    }
    graphics = Collections::IndexedSet::New();
    graphics->Add(graphic);
    map->Set(canvas, graphics);
}

// The entry goes away with its last graphic, so the map does not collect canvases with empty sets.
// A canvas that has no entry is ignored.
void GraphicRegistry::UnregisterGraphicForCanvas(Canvas* canvas, Graphic* graphic)
{
    if (!Alive(canvas))
        return;
    auto* map = get_instance()->m_Graphics;
    Collections::IndexedSet* graphics = nullptr;
    if (!map->TryGetValue(canvas, graphics))
        return;
    graphics->Remove(graphic);
    if (graphics->get_Count() == 0)
        map->Remove(canvas);
}

Collections::IndexedSet* GraphicRegistry::GetGraphicsForCanvas(Canvas* canvas)
{
    Collections::IndexedSet* graphics = nullptr;
    if (canvas && get_instance()->m_Graphics->TryGetValue(canvas, graphics))
        return graphics;
    // Returning one shared set avoids adding a map entry for a mere query. Anything added to it
    // would appear under each canvas that has no graphics.
    if (!s_EmptyList)
        s_EmptyList = Collections::IndexedSet::New();
    return s_EmptyList;
}

// Each step runs only if the ones before it succeeded, so the first failure skips the rest and is
// returned. The attribute comes first because Graphic's obsolete members refer to its class.
bool RegisterGraphic(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    bool ok = CORVID_CLASS(image, ObsoleteAttribute, "System", "ObsoleteAttribute")
                  .Parent(ClassOf<corvid::Attribute>::Get())
                  .Sealed()
                  .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, IMeshModifier, ns, "IMeshModifier")
                       .Interface()
                       .AbstractMethod<void(Mesh*)>("ModifyMesh")
                       .AbstractMethod<void(VertexHelper*)>("ModifyMesh")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, IMaterialModifier, ns, "IMaterialModifier")
                       .Interface()
                       .AbstractMethod<Material*(Material*)>("GetModifiedMaterial")
                       .Register() != nullptr;

    // The casts select one overload each where a name has several. Attribute calls follow the
    // member they describe, so keep each group together when moving entries.
    ok = ok &&
         CORVID_CLASS(image, Graphic, ns, "Graphic")
                 .Parent<EventSystems::UIBehaviour>()
                 .Abstract()
                 .Constructor<&Graphic::Construct>()
                 .AttributeRecord(RequireComponent::On(ClassOf<CanvasRenderer>::Get()))
                 .Implements(ClassOf<ICanvasElement>::Get())
                 .Field("m_Material", &Graphic::m_Material, kFieldPrivate)
                 .FieldAttribute(ClassOf<SerializeField>::Get())
                 .FieldAttribute(ClassOf<FormerlySerializedAsAttribute>::Get(), 0, nullptr, "m_Mat")
                 .Field("m_Color", &Graphic::m_Color, kFieldPrivate)
                 .FieldAttribute(ClassOf<SerializeField>::Get())
                 .Field("m_RaycastTarget", &Graphic::m_RaycastTarget, kFieldPrivate)
                 .FieldAttribute(ClassOf<SerializeField>::Get())
                 .Field("m_NeedsGeometry", &Graphic::m_NeedsGeometry, kFieldPrivate)
                 .Field("m_NeedsMaterial", &Graphic::m_NeedsMaterial, kFieldPrivate)
                 .Field("<useLegacyMeshGeneration>k__BackingField", &Graphic::m_UseLegacyMeshGeneration, kFieldPrivate)
                 .Field("m_CachedRectTransform", &Graphic::m_CachedRectTransform, kFieldPrivate)
                 .Field("m_CachedCanvasRenderer", &Graphic::m_CachedCanvasRenderer, kFieldPrivate)
                 .Field("m_CachedCanvas", &Graphic::m_CachedCanvas, kFieldPrivate)
                 .Field("m_ColorFader", &Graphic::m_ColorFader, kFieldPrivate)
                 .Field("m_OnDirtyLayoutCallback", &Graphic::m_OnDirtyLayoutCallback, kFieldPrivate)
                 .Field("m_OnDirtyVertsCallback", &Graphic::m_OnDirtyVertsCallback, kFieldPrivate)
                 .Field("m_OnDirtyMaterialCallback", &Graphic::m_OnDirtyMaterialCallback, kFieldPrivate)
                 .StaticField("s_DefaultMaterialCache", &Graphic::s_DefaultMaterialCache, kFieldPrivate)
                 .StaticField("s_WhiteTextureCache", &Graphic::s_WhiteTextureCache, kFieldPrivate)
                 .StaticField("s_SharedWorkerMesh", &Graphic::s_SharedWorkerMesh, kFieldPrivate)
                 .StaticField("s_SharedVertexHelper", &Graphic::s_SharedVertexHelper, kFieldPrivate)
                 .Method<&Graphic::Rebuild>("Rebuild", kMethodVirtual)
                 .Method<&Graphic::LayoutComplete>("LayoutComplete", kMethodVirtual)
                 .Method<&Graphic::GraphicUpdateComplete>("GraphicUpdateComplete", kMethodVirtual)
                 .Method<&Graphic::get_color>("get_color", kMethodVirtual)
                 .Method<&Graphic::set_color>("set_color", kMethodVirtual)
                 .Method<&Graphic::get_raycastTarget>("get_raycastTarget", kMethodVirtual)
                 .Method<&Graphic::set_raycastTarget>("set_raycastTarget", kMethodVirtual)
                 .Method<&Graphic::SetAllDirty>("SetAllDirty", kMethodVirtual)
                 .Method<&Graphic::SetLayoutDirty>("SetLayoutDirty", kMethodVirtual)
                 .Method<&Graphic::SetVerticesDirty>("SetVerticesDirty", kMethodVirtual)
                 .Method<&Graphic::SetMaterialDirty>("SetMaterialDirty", kMethodVirtual)
                 .Method<&Graphic::get_defaultMaterial>("get_defaultMaterial", kMethodVirtual)
                 .Method<&Graphic::get_material>("get_material", kMethodVirtual)
                 .Method<&Graphic::set_material>("set_material", kMethodVirtual)
                 .Method<&Graphic::get_materialForRendering>("get_materialForRendering", kMethodVirtual)
                 .Method<&Graphic::get_mainTexture>("get_mainTexture", kMethodVirtual)
                 .Method<&Graphic::OnCullingChanged>("OnCullingChanged", kMethodVirtual)
                 .Method<&Graphic::UpdateMaterial>("UpdateMaterial", kMethodVirtual)
                 .Method<&Graphic::UpdateGeometry>("UpdateGeometry", kMethodVirtual)
                 .Method<&Graphic::OnFillVBO>("OnFillVBO", kMethodVirtual)
                 .MethodAttribute(ClassOf<ObsoleteAttribute>::Get(), 1, nullptr, "Use OnPopulateMesh instead.")
                 .Method<static_cast<void (Graphic::*)(Mesh*)>(&Graphic::OnPopulateMesh)>("OnPopulateMesh",
                                                                                          kMethodVirtual)
                 .MethodAttribute(ClassOf<ObsoleteAttribute>::Get(), 0, nullptr,
                                  "Use OnPopulateMesh(VertexHelper vh) instead.")
                 .Method<static_cast<void (Graphic::*)(VertexHelper*)>(&Graphic::OnPopulateMesh)>("OnPopulateMesh",
                                                                                                  kMethodVirtual)
                 .Method<&Graphic::SetNativeSize>("SetNativeSize", kMethodVirtual)
                 .Method<static_cast<void (Graphic::*)(Color, float, bool, bool)>(&Graphic::CrossFadeColor)>(
                     "CrossFadeColor", kMethodVirtual)
                 .Method<static_cast<void (Graphic::*)(Color, float, bool, bool, bool)>(&Graphic::CrossFadeColor)>(
                     "CrossFadeColor", kMethodVirtual)
                 .Method<&Graphic::CrossFadeAlpha>("CrossFadeAlpha", kMethodVirtual)
                 .Method<&Graphic::CreateColorFromAlpha>("CreateColorFromAlpha")
                 .Method<&Graphic::get_useLegacyMeshGeneration>("get_useLegacyMeshGeneration")
                 .Method<&Graphic::set_useLegacyMeshGeneration>("set_useLegacyMeshGeneration")
                 .Method<&Graphic::get_depth>("get_depth")
                 .Method<&Graphic::get_rectTransform>("get_rectTransform")
                 .Method<&Graphic::get_canvasRenderer>("get_canvasRenderer")
                 .Method<&Graphic::get_canvas>("get_canvas")
                 .Method<&Graphic::get_defaultGraphicMaterial>("get_defaultGraphicMaterial")
                 .Method<&Graphic::get_workerMesh>("get_workerMesh")
                 .Method<&Graphic::GetPixelAdjustedRect>("GetPixelAdjustedRect")
                 .Method<&Graphic::PixelAdjustPoint>("PixelAdjustPoint")
                 .Register() != nullptr;
    // Added only after the class is registered, since the table is keyed by it. The operations
    // give the update registry its way to call a graphic as a canvas element.
    if (ok)
        CanvasElementTable::Add(ClassOf<Graphic>::Get(), CanvasElementOperationsOf<Graphic>());
    ok = ok && CORVID_CLASS(image, GraphicRegistry, ns, "GraphicRegistry")
                       .StaticField("s_Instance", &GraphicRegistry::s_Instance, kFieldPrivate)
                       .StaticField("s_EmptyList", &GraphicRegistry::s_EmptyList, kFieldPrivate)
                       .Field("m_Graphics", &GraphicRegistry::m_Graphics, kFieldPrivate)
                       .Method<&GraphicRegistry::get_instance>("get_instance")
                       .Method<&GraphicRegistry::RegisterGraphicForCanvas>("RegisterGraphicForCanvas")
                       .Method<&GraphicRegistry::UnregisterGraphicForCanvas>("UnregisterGraphicForCanvas")
                       .Method<&GraphicRegistry::GetGraphicsForCanvas>("GetGraphicsForCanvas")
                       .Register() != nullptr;
    // Raycast passes over components that have no entry in this table, so without this line canvas
    // groups would not be asked whether they block a ray.
    if (ok)
        RaycastFilterTable::Add(ClassOf<CanvasGroup>::Get(), RaycastFilterOperationsOf<CanvasGroup>());
    return ok;
}
} // namespace OrreryEngine::UI
