/*
 * Hides UI content in two separate ways: by marking bits in the stencil buffer, and by handing
 * clip rectangles to renderers. In the stencil way, a Mask and the graphics below it swap their
 * materials for counted variants from StencilMaterial, chosen by how many masks lie above them. In
 * the rectangle way, a MaskableGraphic registers with a RectMask2D above it, whose PerformClipping
 * later sends the intersected rectangle and the cull state to what is registered. A change in
 * either kind of mask travels down through MaskUtilities, which calls the operations held in
 * per-class tables. RegisterMasking fills those tables, so it has to succeed first.
 */
#include "Scripts/UI/Masking.h"

#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/UI/InterfaceTable.h"
#include "Scripts/UI/Pools.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <string>

namespace OrreryEngine::UI
{
// One entry per distinct mix of source material and stencil settings, shared between its users
// through refCount. Null until Entries() first makes the list.
corvid::List<StencilMaterial::MatEntry*>* StencilMaterial::s_Entries = nullptr;

namespace masking_detail
{
// The stencil properties of "UI/Default", the alpha-clip toggle and keyword.
const char* const kStencilRef = "_StencilRef";
const char* const kStencilPass = "_StencilPass";
const char* const kStencilCompare = "_StencilCompare";
const char* const kStencilReadMask = "_StencilReadMask";
const char* const kStencilWriteMask = "_StencilWriteMask";
const char* const kColorWriteMask = "_ColorWriteMask";
// Optional, unlike the six names above: StencilMaterial::Add refuses a material without one of
// those, but only skips this one when the shader lacks it.
const char* const kAlphaClip = "_AlphaClip";
const char* const kAlphaClipKeyword = "UI_ALPHA_CLIP";
// The masks' own limit: one bit of the 8-bit stencil per level.
constexpr int32_t kMaxStencilDepth = 8;

// A function-local static is built on the first call, so the table is ready whichever static
// initialiser or registration asks for it first.
InterfaceTable<MaskableOperations>& Maskables()
{
    static InterfaceTable<MaskableOperations> s_Table;
    return s_Table;
}
InterfaceTable<ClippableOperations>& Clippables()
{
    static InterfaceTable<ClippableOperations> s_Table;
    return s_Table;
}

// Also serves as the null test: UpdateClipParent, for example, passes a null newParent here by way
// of MaskActiveUI.
bool MaskLive(OrreryEngine::Object* object)
{
    return OrreryEngine::Object::op_Implicit(object);
}
bool MaskOfClass(corvid::Object* object, const corvid::Class* klass)
{
    return object &&
           corvid_class_is_subclass_of(const_cast<corvid::Class*>(object->klass), const_cast<corvid::Class*>(klass), 0);
}
// Checked downcast: null for a null object or one of another class, so the result can be tested
// directly in an if.
template <class T> T* MaskAs(corvid::Object* object)
{
    return MaskOfClass(object, corvid::ClassOf<T>::Get()) ? static_cast<T*>(object) : nullptr;
}
// Takes the caller's field by reference, so the four-element array is allocated once and then
// reused. The contents last only until the same owner next asks for its corners.
corvid::ArrayOf<Vector3>* MaskScratchCorners(corvid::ArrayOf<Vector3>*& scratch)
{
    if (!scratch)
        scratch = corvid::NewArray<Vector3>(4);
    return scratch;
}
// list ← the T components of the object and its active ancestors, nearest first.
template <class T> void MaskInParents(Component* from, corvid::List<Component*>* list)
{
    // Cleared before the liveness test, so a dead starting object yields an empty list and not
    // what a pooled list held before.
    list->Clear();
    if (MaskLive(from))
        from->get_gameObject()->GetComponentsInternal(TypeOf<T>(), false, true, false, true, list);
}
// list ← the T components of the object and its active descendants.
template <class T> void MaskInChildren(Component* from, corvid::List<Component*>* list)
{
    list->Clear();
    if (MaskLive(from))
        from->get_gameObject()->GetComponentsInternal(TypeOf<T>(), false, true, false, false, list);
}
bool MaskActiveUI(EventSystems::UIBehaviour* behaviour)
{
    // The liveness test has to come first, since IsActive is called through the pointer.
    return MaskLive(behaviour) && behaviour->IsActive();
}
// The overlap test of a rectangle with inverted rectangles allowed.
bool OverlapsAllowingInverse(Rect a, Rect b)
{
    return a.OverlapsInverse(b, true);
}
// x, y from corner 0, the size from corners 0 and 2.
Rect MaskRectOfCorners(const Vector3* corners)
{
    // Corners 0 and 2 are taken as opposite. With (10, 20) and (110, 70) the result is x 10, y 20,
    // width 100, height 50. If a flip puts corner 2 left of or below corner 0 the size turns
    // negative, which is why the overlap tests here allow inverted rectangles.
    return Rect(corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y);
}

// An IClippable's operations for the classes that implement it here.
template <class T> const ClippableOperations* ClippableOperationsOf()
{
    // The initialisers are positional and must keep the member order of ClippableOperations. The
    // casts are unchecked, so this table may only be registered for T or classes derived from it.
    // There is one static instance per T, so the returned pointer stays valid.
    static const ClippableOperations s_Operations = {
        [](corvid::Object* c) { return static_cast<T*>(c)->get_gameObject(); },
        [](corvid::Object* c) { static_cast<T*>(c)->RecalculateClipping(); },
        [](corvid::Object* c) { return static_cast<T*>(c)->get_rectTransform(); },
        [](corvid::Object* c, Rect r, bool valid) { static_cast<T*>(c)->Cull(r, valid); },
        [](corvid::Object* c, Rect r, bool valid) { static_cast<T*>(c)->SetClipRect(r, valid); }};
    return &s_Operations;
}
template <class T> const MaskableOperations* MaskableOperationsOf()
{
    // The same unchecked cast applies as for the clippable operations: the object must really be a
    // T.
    static const MaskableOperations s_Operations = {[](corvid::Object* m)
                                                    { static_cast<T*>(m)->RecalculateMasking(); }};
    return &s_Operations;
}

// The warning for a source whose shader lacks the named stencil property.
void WarnMissingProperty(Material* source, const char* property)
{
    // The name can be null; it then becomes an empty string, because a std::string must not be
    // built from a null pointer.
    corvid::String* name = source->get_name();
    const std::string text = "Material " + (name ? std::string(corvid::ToUTF8(name).c_str()) : std::string()) +
                             " doesn't have the stencil property " + property + " and is drawn without masking.";
    Debug::LogWarningWithContext(corvid::NewString(text.c_str()), source);
}
} // namespace masking_detail

using namespace masking_detail;

void MaskableTable::Add(const corvid::Class* klass, const MaskableOperations* operations)
{
    Maskables().Add(klass, operations);
}
const MaskableOperations* MaskableTable::Lookup(corvid::Object* object)
{
    // A null answer means the class takes no part in stencil masking; NotifyBelow relies on that
    // to pass over unrelated components.
    return Maskables().Lookup(object);
}
void ClippableTable::Add(const corvid::Class* klass, const ClippableOperations* operations)
{
    Clippables().Add(klass, operations);
}
const ClippableOperations* ClippableTable::Lookup(corvid::Object* object)
{
    // Callers treat null as "not clippable": GetRectMaskForClippable then answers null,
    // RemoveClippable sends no rectangle and PerformClipping skips the object.
    return Clippables().Lookup(object);
}

// MaskableGraphic.
MaskableGraphic::CullStateChangedEvent* MaskableGraphic::get_onCullStateChanged()
{
    if (!m_OnCullStateChanged)
    {
        auto* event = static_cast<CullStateChangedEvent*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<CullStateChangedEvent>::Get())));
        if (!event)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "CullStateChangedEvent");
        event->Construct();
        // Stored only once Construct has returned, so an exception on the way leaves the field
        // null and the next call starts again.
        m_OnCullStateChanged = event;
    }
    return m_OnCullStateChanged;
}

void MaskableGraphic::set_maskable(bool value)
{
    if (value == m_Maskable)
        return;
    m_Maskable = value;
    // The depth is not worked out here. The flag makes the next GetModifiedMaterial walk the
    // hierarchy again, and the dirty material is what leads to that call.
    m_StencilDirty = true;
    SetMaterialDirty();
}

// Exchanges the material for a variant that draws only where the masks above have all set their
// bits. The depth is cached until m_StencilDirty is raised, so the walk up the hierarchy is not
// repeated for each material rebuild.
Material* MaskableGraphic::GetModifiedMaterial(Material* baseMaterial)
{
    Material* toUse = baseMaterial;
    if (m_StencilDirty)
    {
        Transform* root = MaskUtilities::FindRootSortOverrideCanvas(get_transform());
        // A graphic that is not maskable gets depth 0 however many masks are above it, and so
        // leaves with the base material below.
        m_StencilDepth = m_Maskable ? MaskUtilities::GetStencilDepth(get_transform(), root) : 0;
        m_StencilDirty = false;
    }
    Mask* own = GetComponentOfType<Mask>();
    // A graphic that shares its object with an active Mask is left alone, because
    // Mask::GetModifiedMaterial supplies the stencil settings for that object. Testing the depth
    // afterwards would make the mask's own picture use two sets of settings.
    if (m_StencilDepth <= 0 || (MaskLive(own) && own->IsActive()))
        return toUse;
    // Past the masks' own limit the shift would leave the 8-bit stencil (and from 32 the integer).
    const int32_t depth = m_StencilDepth < kMaxStencilDepth ? m_StencilDepth : kMaxStencilDepth;
    // One bit for each mask above. At depth 3 this is (1 << 3) - 1 = 7, so the pixel must hold
    // bits 1, 2 and 4. At depth 8 it is 255, the full byte, and depth 9 is clamped to the same
    // 255.
    const int32_t desiredStencilBit = (1 << depth) - 1;
    // The mask value is both the reference and the read mask, so bits of deeper masks are ignored
    // in the comparison. Keep with write mask 0 leaves the stencil as it was for the siblings
    // drawn later.
    Material* maskMaterial = StencilMaterial::Add(toUse, desiredStencilBit, StencilOp::Keep, CompareFunction::Equal,
                                                  ColorWriteMask::All, desiredStencilBit, 0);
    // The new variant is taken before the old one is given back. When both are the same, the count
    // goes 1, 2, 1; in the other order it would reach 0 and the variant would be destroyed and
    // built again.
    StencilMaterial::Remove(m_MaskedMaterial);
    m_MaskedMaterial = maskMaterial;
    return m_MaskedMaterial;
}

void MaskableGraphic::Cull(Rect clipRect, bool validRect)
{
    // An invalid rectangle always culls: that is how PerformClipping hides everything when the
    // mask chain has no common area. Otherwise the graphic is culled once it lies wholly outside
    // the rectangle.
    const bool cull = !validRect || !OverlapsAllowingInverse(clipRect, get_rootCanvasRect());
    UpdateCull(cull);
}

void MaskableGraphic::UpdateCull(bool cull)
{
    CanvasRenderer* renderer = get_canvasRenderer();
    // Clipping passes can call this repeatedly with the same answer. Leaving here keeps the
    // marker, the event and OnCullingChanged to real changes of state.
    if (renderer->get_cull() == cull)
        return;
    // Set before the event is raised, so listeners that read the renderer see the new state.
    renderer->set_cull(cull);
    UISystemProfilerApi::AddMarker(corvid::NewString("UI cull state changed"), this);
    get_onCullStateChanged()->Invoke(cull);
    OnCullingChanged();
}

void MaskableGraphic::SetClipRect(Rect clipRect, bool validRect)
{
    // The invalid case turns clipping off; RectMask2D::RemoveClippable uses it to let a graphic
    // go.
    if (validRect)
        get_canvasRenderer()->EnableRectClipping(clipRect);
    else
        get_canvasRenderer()->DisableRectClipping();
}

// Reached through MaskableTable when a mask higher up is switched on or off. It only marks the
// cached depth as stale, so several notifications before the next material rebuild cost one walk.
void MaskableGraphic::RecalculateMasking()
{
    m_StencilDirty = true;
    SetMaterialDirty();
}

void MaskableGraphic::OnEnable()
{
    Graphic::OnEnable();
    m_StencilDirty = true;
    UpdateClipParent();
    SetMaterialDirty();
    // GetStencilDepth counts a mask only while its graphic is active. Enabling this graphic can
    // therefore make the Mask on the same object count, which changes the depth of everything
    // below.
    if (MaskLive(GetComponentOfType<Mask>()))
        MaskUtilities::NotifyStencilStateChanged(this);
}

void MaskableGraphic::OnDisable()
{
    Graphic::OnDisable();
    m_StencilDirty = true;
    SetMaterialDirty();
    // Once the graphic is no longer active, UpdateClipParent settles on no parent: it leaves the
    // rect mask it was registered with and lifts any culling.
    UpdateClipParent();
    StencilMaterial::Remove(m_MaskedMaterial);
    // Cleared after the release, so that a second disable, or the next swap in
    // GetModifiedMaterial, does not give back the same use twice.
    m_MaskedMaterial = nullptr;
    if (MaskLive(GetComponentOfType<Mask>()))
        MaskUtilities::NotifyStencilStateChanged(this);
}

void MaskableGraphic::OnTransformParentChanged()
{
    Graphic::OnTransformParentChanged();
    // Nothing is lost by skipping an inactive graphic: OnEnable raises the flag and looks for the
    // clip parent again.
    if (!get_isActiveAndEnabled())
        return;
    m_StencilDirty = true;
    UpdateClipParent();
    SetMaterialDirty();
}

// A canvas that starts or stops overriding sorting moves the point where the stencil walk ends and
// can cut a rect mask off, so both the depth and the clip parent are refreshed.
void MaskableGraphic::OnCanvasHierarchyChanged()
{
    Graphic::OnCanvasHierarchyChanged();
    if (!get_isActiveAndEnabled())
        return;
    m_StencilDirty = true;
    UpdateClipParent();
    SetMaterialDirty();
}

// Gives the graphic's rectangle in the space of the root canvas, the space Cull compares in.
// Without a canvas the corners stay in world space.
Rect MaskableGraphic::get_rootCanvasRect()
{
    corvid::ArrayOf<Vector3>* corners = MaskScratchCorners(m_CornerScratch);
    get_rectTransform()->GetWorldCorners(reinterpret_cast<corvid::Array*>(corners));
    Vector3* c = corners->Data();
    Canvas* canvas = get_canvas();
    if (MaskLive(canvas))
    {
        // Fetched once for the four corners, which are transformed in place in the scratch array.
        const Matrix4x4 toRoot = canvas->get_rootCanvas()->get_transform()->get_worldToLocalMatrix();
        for (int i = 0; i < 4; ++i)
            c[i] = toRoot.MultiplyPoint(c[i]);
    }
    return MaskRectOfCorners(c);
}

// Moves the registration to the rect mask that now applies. m_ClipParent must match the mask whose
// set holds this graphic, or the graphic would go on receiving rectangles from a mask it has left.
void MaskableGraphic::UpdateClipParent()
{
    // Null when the graphic is not maskable, is inactive, or has no rect mask that reaches it; in
    // each case it ends up unregistered.
    RectMask2D* newParent = m_Maskable && IsActive() ? MaskUtilities::GetRectMaskForClippable(this) : nullptr;
    if (MaskLive(m_ClipParent) && (newParent != m_ClipParent || !MaskActiveUI(newParent)))
    {
        m_ClipParent->RemoveClippable(this);
        // The old mask may have culled the graphic and will not visit it again, so it is made
        // visible here. A new mask decides afresh in its next pass.
        UpdateCull(false);
    }
    // This also runs when the parent is unchanged; AddClippable then makes the mask send its
    // rectangle again.
    if (MaskActiveUI(newParent))
        newParent->AddClippable(this);
    m_ClipParent = newParent;
}

// Mask.
RectTransform* Mask::get_rectTransform()
{
    if (!m_CachedRectTransform)
        m_CachedRectTransform = GetComponentOfType<RectTransform>();
    return m_CachedRectTransform;
}

Graphic* Mask::get_graphic()
{
    // A null result is not remembered, so a graphic added to the object later is still found. Once
    // one is found, nothing here resets the field.
    if (!m_CachedGraphic)
        m_CachedGraphic = GetComponentOfType<Graphic>();
    return m_CachedGraphic;
}

void Mask::set_showMaskGraphic(bool value)
{
    if (m_ShowMaskGraphic == value)
        return;
    m_ShowMaskGraphic = value;
    // Only the colour write mask of the stencil material depends on this setting, and
    // GetModifiedMaterial picks it, so a material rebuild is enough. The depths of the graphics
    // below do not change.
    if (MaskLive(get_graphic()))
        get_graphic()->SetMaterialDirty();
}

bool Mask::MaskEnabled()
{
    // Without a graphic nothing draws into the stencil. Such a mask must not count towards the
    // depth, or the graphics below would wait for a bit that is never set.
    return IsActive() && MaskLive(get_graphic());
}

void Mask::OnEnable()
{
    if (Graphic* graphic = get_graphic(); MaskLive(graphic))
    {
        // The pop instruction has the renderer draw once more after the children, with the pop
        // material, to take this mask's bit out of the stencil again.
        graphic->get_canvasRenderer()->set_hasPopInstruction(true);
        graphic->SetMaterialDirty();
    }
    // The graphics below have cached a depth without this mask and must count again.
    MaskUtilities::NotifyStencilStateChanged(this);
}

// Undoes OnEnable and also gives back both stencil materials. The material is marked dirty so that
// the graphic returns to its plain one.
void Mask::OnDisable()
{
    if (Graphic* graphic = get_graphic(); MaskLive(graphic))
    {
        graphic->SetMaterialDirty();
        graphic->get_canvasRenderer()->set_hasPopInstruction(false);
        // The pop slot is emptied before the pop material is released below, since Remove may
        // destroy it.
        graphic->get_canvasRenderer()->set_popMaterialCount(0);
    }
    StencilMaterial::Remove(m_StencilWriteMaterial);
    m_StencilWriteMaterial = nullptr;
    StencilMaterial::Remove(m_StencilPopMaterial);
    m_StencilPopMaterial = nullptr;
    MaskUtilities::NotifyStencilStateChanged(this);
}

bool Mask::IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera)
{
    // A disabled mask filters nothing, so the point passes.
    if (!get_isActiveAndEnabled())
        return true;
    // Tests the rectangle, not the drawn shape: with a round mask graphic, a point in the corner
    // of the rectangle still counts as inside.
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), screenPoint, eventCamera);
}

// Makes two materials: the returned one draws the graphic and sets this mask's bit, and the pop
// material takes the bit out after the children. Each mask level owns one bit, at position
// stencilDepth.
Material* Mask::GetModifiedMaterial(Material* baseMaterial)
{
    if (!MaskEnabled())
        return baseMaterial;
    Transform* root = MaskUtilities::FindRootSortOverrideCanvas(get_transform());
    const int32_t stencilDepth = MaskUtilities::GetStencilDepth(get_transform(), root);
    // Depths 0 to 7 use the bits 1 to 128. Depth 8 would need 1 << 8 = 256, which does not fit the
    // 8-bit stencil, so the mask reports the error and draws as an ordinary graphic.
    if (stencilDepth >= kMaxStencilDepth)
    {
        Debug::LogErrorWithContext(
            corvid::NewString(
                "Masks are nested too deep: at most 8 masks may be nested, this one is the 9th or deeper."),
            get_gameObject());
        return baseMaterial;
    }
    // A hidden mask graphic is still drawn, only without colour, because its pixels are what mark
    // the stencil.
    const int32_t colorMask = m_ShowMaskGraphic ? ColorWriteMask::All : ColorWriteMask::None;
    const int32_t desiredStencilBit = 1 << stencilDepth;
    Material* popMaterial = nullptr;
    if (stencilDepth == 0)
    {
        // The outermost mask has no bits below it to respect, so it compares Always and writes the
        // whole byte, with reference 1 and write mask 255. Bits left in those pixels are
        // overwritten, and the pop pass zeroes the byte.
        Material* maskMaterial =
            StencilMaterial::Add(baseMaterial, 1, StencilOp::Replace, CompareFunction::Always, colorMask, 255, 255);
        StencilMaterial::Remove(m_StencilWriteMaterial);
        m_StencilWriteMaterial = maskMaterial;
        popMaterial = StencilMaterial::Add(baseMaterial, 1, StencilOp::Zero, CompareFunction::Always,
                                           ColorWriteMask::None, 255, 255);
    }
    else
    {
        // At depth 2 the bit is 4 and below is 3, so the reference is 7, the read mask 3 and the
        // write mask 7. Only pixels that already hold 3 from both outer masks pass, and they
        // become 7.
        const int32_t below = desiredStencilBit - 1;
        Material* maskMaterial =
            StencilMaterial::Add(baseMaterial, desiredStencilBit | below, StencilOp::Replace, CompareFunction::Equal,
                                 colorMask, below, desiredStencilBit | below);
        StencilMaterial::Remove(m_StencilWriteMaterial);
        m_StencilWriteMaterial = maskMaterial;
        get_graphic()->get_canvasRenderer()->set_hasPopInstruction(true);
        // The reverse step, at depth 2: reference 3, read mask 3, write mask 7. A pixel holding 7
        // passes, since 7 & 3 is 3, and goes back to 3, so later siblings see the state of the
        // outer masks alone.
        popMaterial = StencilMaterial::Add(baseMaterial, below, StencilOp::Replace, CompareFunction::Equal,
                                           ColorWriteMask::None, below, desiredStencilBit | below);
    }
    // Released only after the new pop material was taken, so an unchanged variant survives the
    // swap.
    StencilMaterial::Remove(m_StencilPopMaterial);
    m_StencilPopMaterial = popMaterial;
    CanvasRenderer* renderer = get_graphic()->get_canvasRenderer();
    renderer->set_popMaterialCount(1);
    renderer->SetPopMaterial(m_StencilPopMaterial, 0);
    return m_StencilWriteMaterial;
}

// StencilMaterial.
namespace
{
// Remove, ClearAll and Count come through here as well, so they work before the first Add.
corvid::List<StencilMaterial::MatEntry*>* Entries()
{
    if (!StencilMaterial::s_Entries)
        StencilMaterial::s_Entries = corvid::List<StencilMaterial::MatEntry*>::New();
    return StencilMaterial::s_Entries;
}
} // namespace

// Hands out a shared variant of the material and counts one more use, which the caller must give
// back with Remove. The base itself comes back, uncounted, when no variant is needed, the base is
// dead or its shader lacks a stencil property.
Material* StencilMaterial::Add(Material* baseMaterial, int32_t stencilID, int32_t operation, int32_t compareFunction,
                               int32_t colorWriteMask, int32_t readMask, int32_t writeMask)
{
    // Reference 0 with all colour channels on asks for nothing special, so the base will do.
    // Reference 0 with restricted channels still gets a variant.
    if ((stencilID <= 0 && colorWriteMask == ColorWriteMask::All) || !MaskLive(baseMaterial))
        return baseMaterial;
    // All six have to be present, because every one is set on the variant further down. The first
    // one missing, in this order, is named in the warning and ends the search.
    for (const char* property :
         {kStencilRef, kStencilPass, kStencilCompare, kStencilReadMask, kStencilWriteMask, kColorWriteMask})
    {
        if (!baseMaterial->HasProperty(corvid::NewString(property)))
        {
            WarnMissingProperty(baseMaterial, property);
            return baseMaterial;
        }
    }
    corvid::List<MatEntry*>* entries = Entries();
    for (int32_t i = 0; i < entries->Count(); ++i)
    {
        MatEntry* entry = (*entries)[i];
        // Seven values must agree for a variant to be shared. The alpha clip setting is not among
        // them because it follows from the operation and the write mask.
        if (OrreryEngine::Object::op_Equality(entry->sourceMaterial, baseMaterial) && entry->stencilRef == stencilID &&
            entry->stencilOp == operation && entry->stencilCompare == compareFunction &&
            entry->stencilReadMask == readMask && entry->stencilWriteMask == writeMask &&
            entry->colorWriteChannels == colorWriteMask)
        {
            ++entry->refCount;
            return entry->stencilVariant;
        }
    }
    MatEntry* entry =
        static_cast<MatEntry*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<MatEntry>::Get())));
    if (!entry)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "StencilMaterial entry");
    // The first use belongs to the caller that caused the variant to be made.
    entry->refCount = 1;
    entry->sourceMaterial = baseMaterial;
    // The settings go on a copy, so graphics that draw with the base directly are not affected.
    entry->stencilVariant = Material::NewWithMaterial(baseMaterial);
    entry->stencilVariant->set_hideFlags(61);
    entry->stencilRef = stencilID;
    entry->stencilOp = operation;
    entry->stencilCompare = compareFunction;
    entry->stencilReadMask = readMask;
    entry->stencilWriteMask = writeMask;
    entry->colorWriteChannels = colorWriteMask;
    // On for materials that write the stencil: a mask's Replace with write mask 255 turns it on, a
    // masked graphic's Keep with 0 leaves it off. The shader then drops transparent pixels, so a
    // mask takes the shape of its picture and not of its quad.
    entry->alphaClip = operation != StencilOp::Keep && writeMask > 0;

    corvid::String* sourceName = baseMaterial->get_name();
    const std::string name = "Stencil variant (ref " + std::to_string(stencilID) + ", pass " +
                             std::to_string(operation) + ", compare " + std::to_string(compareFunction) + ", write " +
                             std::to_string(writeMask) + ", read " + std::to_string(readMask) + ", colour " +
                             std::to_string(colorWriteMask) + ", alpha clip " + (entry->alphaClip ? "on" : "off") +
                             ") of " + (sourceName ? std::string(corvid::ToUTF8(sourceName).c_str()) : std::string());
    Material* variant = entry->stencilVariant;
    variant->set_name(corvid::NewString(name.c_str()));
    variant->SetInt(corvid::NewString(kStencilRef), stencilID);
    variant->SetInt(corvid::NewString(kStencilPass), operation);
    variant->SetInt(corvid::NewString(kStencilCompare), compareFunction);
    variant->SetInt(corvid::NewString(kStencilReadMask), readMask);
    variant->SetInt(corvid::NewString(kStencilWriteMask), writeMask);
    variant->SetInt(corvid::NewString(kColorWriteMask), colorWriteMask);
    if (variant->HasProperty(corvid::NewString(kAlphaClip)))
        variant->SetInt(corvid::NewString(kAlphaClip), entry->alphaClip ? 1 : 0);
    // The keyword is switched off explicitly too, as the copy may have taken it over from its
    // base.
    if (entry->alphaClip)
        variant->EnableKeyword(corvid::NewString(kAlphaClipKeyword));
    else
        variant->DisableKeyword(corvid::NewString(kAlphaClipKeyword));
    // Added last, so an exception while the variant is being set up leaves no half-filled entry
    // for later lookups to match.
    entries->Add(entry);
    return variant;
}

// Gives back one use of a variant from Add. Null, dead materials and materials that have no entry
// are ignored, so callers can pass their field without testing it.
void StencilMaterial::Remove(Material* customMaterial)
{
    if (!MaskLive(customMaterial))
        return;
    corvid::List<MatEntry*>* entries = Entries();
    for (int32_t i = 0; i < entries->Count(); ++i)
    {
        MatEntry* entry = (*entries)[i];
        if (!OrreryEngine::Object::op_Equality(entry->stencilVariant, customMaterial))
            continue;
        // With two users the first Remove takes the count from 2 to 1 and the variant stays. The
        // second takes it to 0, and only then are the variant and its entry dropped.
        if (--entry->refCount == 0)
        {
            Misc::DestroyImmediate(entry->stencilVariant);
            entry->sourceMaterial = nullptr;
            entries->RemoveAt(i);
        }
        // A variant has a single entry, so the search ends here; it also means the index is not
        // used after RemoveAt has shifted the list.
        return;
    }
}

// Pays no heed to refCount: graphics and masks that still hold a variant are left with a destroyed
// one until their next material rebuild. Their later Remove finds nothing to release.
void StencilMaterial::ClearAll()
{
    corvid::List<MatEntry*>* entries = Entries();
    for (int32_t i = 0; i < entries->Count(); ++i)
    {
        Misc::DestroyImmediate((*entries)[i]->stencilVariant);
        (*entries)[i]->sourceMaterial = nullptr;
    }
    entries->Clear();
}

int32_t StencilMaterial::Count()
{
    // Counts distinct variants, not uses: three graphics sharing one variant count as 1.
    return Entries()->Count();
}

// MaskUtilities.
namespace
{
// Tells the components below a mask that it changed, through the maskable or the clippable table.
// Only active descendants are found; a graphic that is inactive now refreshes its state in
// OnEnable.
void NotifyBelow(Component* mask, bool stencil)
{
    corvid::List<Component*>* components = ListPool<Component*>::Get();
    MaskInChildren<Component>(mask, components);
    GameObject* maskObject = mask->get_gameObject();
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        Component* component = (*components)[i];
        // Components on the mask's own object are left out: GetStencilDepth starts at the parent
        // and GetRectMaskForClippable skips a mask on the same object, so neither result changes
        // for them. The liveness test guards against a component destroyed by an earlier callback
        // in this loop.
        if (!MaskLive(component) || OrreryEngine::Object::op_Equality(component->get_gameObject(), maskObject))
            continue;
        if (stencil)
        {
            if (const MaskableOperations* maskable = MaskableTable::Lookup(component))
                maskable->recalculateMasking(component);
        }
        else if (const ClippableOperations* clippable = ClippableTable::Lookup(component))
            clippable->recalculateClipping(component);
    }
    ListPool<Component*>::Release(components);
}
} // namespace

void MaskUtilities::NotifyStencilStateChanged(Component* mask)
{
    NotifyBelow(mask, true);
}

void MaskUtilities::Notify2DMaskStateChanged(Component* mask)
{
    NotifyBelow(mask, false);
}

// Finds where stencil counting ends: the nearest canvas that overrides sorting or, if none does,
// the outermost one. For canvases A, B, C from near to far, the answer is B if only B overrides
// and C if none does. Null without a canvas.
Transform* MaskUtilities::FindRootSortOverrideCanvas(Transform* start)
{
    corvid::List<Component*>* canvases = ListPool<Component*>::Get();
    MaskInParents<Canvas>(start, canvases);
    Canvas* canvas = nullptr;
    // Without a break, canvas still points at the last element, which is the outermost because the
    // list runs nearest first.
    for (int32_t i = 0; i < canvases->Count(); ++i)
    {
        canvas = static_cast<Canvas*>((*canvases)[i]);
        if (canvas->get_overrideSorting())
            break;
    }
    ListPool<Component*>::Release(canvases);
    return canvas ? canvas->get_transform() : nullptr;
}

// Counts the objects with a working mask from the parent up to and including stopAfter. A mask on
// the starting object is not counted, so for Canvas > Mask > Mask > Image the image gets 2, the
// inner mask 1 and the outer mask 0.
int32_t MaskUtilities::GetStencilDepth(Transform* transform, Transform* stopAfter)
{
    // The walk starts at the parent, so it would go past a stopAfter that is the starting object
    // itself and count masks outside that canvas.
    if (OrreryEngine::Object::op_Equality(transform, stopAfter))
        return 0;
    int32_t depth = 0;
    corvid::List<Component*>* masks = ListPool<Component*>::Get();
    for (Transform* t = transform->get_parent(); MaskLive(t); t = t->get_parent())
    {
        masks->Clear();
        t->GetComponents(TypeOf<Mask>(), masks);
        for (int32_t i = 0; i < masks->Count(); ++i)
        {
            Mask* mask = static_cast<Mask*>((*masks)[i]);
            // A mask whose graphic is inactive draws nothing into the stencil, so it must not
            // raise the depth.
            if (MaskLive(mask) && mask->MaskEnabled() && mask->get_graphic()->IsActive())
            {
                ++depth;
                // One object adds one level at most, however many masks it carries.
                break;
            }
        }
        // Tested after counting, so a mask on the canvas object itself is included. With a null
        // stopAfter the walk goes on to the top of the hierarchy.
        if (OrreryEngine::Object::op_Equality(t, stopAfter))
            break;
    }
    ListPool<Component*>::Release(masks);
    return depth;
}

bool MaskUtilities::IsDescendantOrSelf(Transform* father, Transform* child)
{
    if (!MaskLive(father) || !MaskLive(child))
        return false;
    if (father == child)
        return true;
    // Walks up from the child, so the cost grows with its depth and not with the number of
    // father's descendants.
    for (Transform* t = child->get_parent(); MaskLive(t); t = t->get_parent())
        if (t == father)
            return true;
    return false;
}

namespace
{
// A canvas that overrides sorting and is neither above nor on the rect mask cuts it off.
bool OverrideCanvasBetween(corvid::List<Component*>* canvases, RectMask2D* mask)
{
    for (int32_t i = canvases->Count() - 1; i >= 0; --i)
    {
        Canvas* canvas = static_cast<Canvas*>((*canvases)[i]);
        // True for a canvas on or above the mask, which does not separate it from its content. In
        // Canvas > RectMask2D > Canvas with override > Image, the first canvas is passed over and
        // the second makes the answer true.
        if (!MaskUtilities::IsDescendantOrSelf(canvas->get_transform(), mask->get_transform()) &&
            canvas->get_overrideSorting())
            return true;
    }
    return false;
}
} // namespace

// Finds the rect mask a clippable should register with: the nearest enabled one above it, unless a
// sorting canvas lies between them.
RectMask2D* MaskUtilities::GetRectMaskForClippable(corvid::Object* clippable)
{
    const ClippableOperations* operations = ClippableTable::Lookup(clippable);
    // Left before the pooled lists are taken, so there is nothing to hand back.
    if (!operations)
        return nullptr;
    RectTransform* rect = operations->rectTransform(clippable);
    GameObject* clippableObject = operations->gameObject(clippable);
    corvid::List<Component*>* masks = ListPool<Component*>::Get();
    corvid::List<Component*>* canvases = ListPool<Component*>::Get();
    MaskInParents<RectMask2D>(rect, masks);
    RectMask2D* answer = nullptr;
    for (int32_t i = 0; i < masks->Count(); ++i)
    {
        RectMask2D* mask = static_cast<RectMask2D*>((*masks)[i]);
        // A rect mask does not clip graphics on its own object, only those below it.
        if (OrreryEngine::Object::op_Equality(mask->get_gameObject(), clippableObject) ||
            !mask->get_isActiveAndEnabled())
            continue;
        MaskInParents<Canvas>(rect, canvases);
        // The nearest mask settles the matter. A canvas that cuts it off lies below it, and so
        // below each mask further up as well; looking on would find none that applies.
        answer = OverrideCanvasBetween(canvases, mask) ? nullptr : mask;
        break;
    }
    ListPool<Component*>::Release(canvases);
    ListPool<Component*>::Release(masks);
    return answer;
}

// Collects the masks whose rectangles together limit this clipper's content, outermost first. The
// search starts on the clipper's object, so an active clipper is normally part of its own list.
void MaskUtilities::GetRectMasksForClip(RectMask2D* clipper, corvid::List<RectMask2D*>* masks)
{
    masks->Clear();
    corvid::List<Component*>* found = ListPool<Component*>::Get();
    corvid::List<Component*>* canvases = ListPool<Component*>::Get();
    MaskInParents<RectMask2D>(clipper, found);
    if (found->Count() > 0)
    {
        MaskInParents<Canvas>(clipper, canvases);
        for (int32_t i = found->Count() - 1; i >= 0; --i)
        {
            RectMask2D* mask = static_cast<RectMask2D*>((*found)[i]);
            // An inactive mask in the chain does not limit anything, and one beyond a sorting
            // canvas no longer reaches this clipper.
            if (!mask->IsActive() || OverrideCanvasBetween(canvases, mask))
                continue;
            masks->Add(mask);
        }
    }
    ListPool<Component*>::Release(canvases);
    ListPool<Component*>::Release(found);
}

// Misc.
void Misc::Destroy(OrreryEngine::Object* object)
{
    if (!MaskLive(object))
        return;
    if (Application::get_isPlaying())
    {
        // A game object is detached before it is destroyed, so its former parent stops having it
        // as a child at once and layout or mask walks no longer meet it there.
        if (GameObject* go = MaskAs<GameObject>(object))
            go->get_transform()->set_parent(nullptr);
        OrreryEngine::Object::Destroy(object, 0.0f);
    }
    else
        OrreryEngine::Object::DestroyImmediate(object, false);
}

// Chooses by editor and not by play mode, unlike Destroy. Outside the editor it goes through
// Object::Destroy, so callers should not count on the object being gone when this returns.
void Misc::DestroyImmediate(OrreryEngine::Object* object)
{
    if (!MaskLive(object))
        return;
    if (Application::get_isEditor())
        OrreryEngine::Object::DestroyImmediate(object, false);
    else
        OrreryEngine::Object::Destroy(object, 0.0f);
}

// RectangularVertexClipper.
RectangularVertexClipper* RectangularVertexClipper::New()
{
    // GetCanvasRect writes into both scratch arrays without testing them, so an instance has to
    // come from here.
    auto* clipper = static_cast<RectangularVertexClipper*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<RectangularVertexClipper>::Get())));
    if (!clipper)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "RectangularVertexClipper");
    clipper->m_WorldCornerScratch = corvid::NewArray<Vector3>(4);
    clipper->m_CanvasCornerScratch = corvid::NewArray<Vector3>(4);
    return clipper;
}

Rect RectangularVertexClipper::GetCanvasRect(RectTransform* transform, Canvas* canvas)
{
    // Without a canvas there is no space to express the rectangle in. The zero rectangle then
    // makes FindCullAndClipWorldRect report the whole chain as invalid.
    if (!MaskLive(canvas))
        return Rect::get_zero();
    transform->GetWorldCorners(reinterpret_cast<corvid::Array*>(m_WorldCornerScratch));
    Transform* canvasTransform = canvas->GetComponentOfType<Transform>();
    for (int i = 0; i < 4; ++i)
        m_CanvasCornerScratch->Data()[i] = canvasTransform->InverseTransformPoint(m_WorldCornerScratch->Data()[i]);
    return MaskRectOfCorners(m_CanvasCornerScratch->Data());
}

// Clipping.
Rect Clipping::FindCullAndClipWorldRect(corvid::List<RectMask2D*>* rectMaskParents, bool& validRect)
{
    // An empty chain gives an invalid result, which turns clipping off and culls, and does not
    // mean "unlimited".
    if (rectMaskParents->Count() == 0)
    {
        validRect = false;
        return Rect::get_zero();
    }
    // Starts from the first rectangle; intersecting it with itself in the loop changes nothing.
    // For (0, 0, 100, 100) and (50, 20, 100, 100) the result is (50, 20, 50, 80).
    Rect current = (*rectMaskParents)[0]->get_canvasRect();
    for (int32_t i = 0; i < rectMaskParents->Count(); ++i)
        current = RectIntersect(current, (*rectMaskParents)[i]->get_canvasRect());
    // Masks that are apart or only touch at an edge leave no area to draw in, so validRect is
    // false and the graphics are culled.
    if (current.width <= 0.0f || current.height <= 0.0f)
    {
        validRect = false;
        return Rect::get_zero();
    }
    validRect = true;
    return Rect(current.x, current.y, current.width, current.height);
}

Rect Clipping::RectIntersect(Rect a, Rect b)
{
    const float xMin = a.x > b.x ? a.x : b.x;
    const float xMax = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    const float yMin = a.y > b.y ? a.y : b.y;
    const float yMax = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    // Rectangles that share just an edge still give a result of no width or height: (0, 0, 10, 10)
    // and (10, 0, 5, 5) give (10, 0, 0, 5). Separate ones give the zero rectangle.
    if (xMax >= xMin && yMax >= yMin)
        return Rect(xMin, yMin, xMax - xMin, yMax - yMin);
    return Rect::get_zero();
}

// RectMask2D.
namespace
{
// Made on demand, because OnDisable clears the set even if no graphic ever registered.
Collections::IndexedSet* ClippablesOf(RectMask2D* mask)
{
    if (!mask->m_Clippables)
        mask->m_Clippables = Collections::IndexedSet::New();
    return mask->m_Clippables;
}
corvid::List<RectMask2D*>* ChainOf(RectMask2D* mask)
{
    if (!mask->m_ClipChain)
        mask->m_ClipChain = corvid::List<RectMask2D*>::New();
    return mask->m_ClipChain;
}
} // namespace

RectTransform* RectMask2D::get_rectTransform()
{
    if (!m_CachedRectTransform)
        m_CachedRectTransform = GetComponentOfType<RectTransform>();
    return m_CachedRectTransform;
}

// Returns the outermost active canvas, not the nearest: the list runs nearest first and the last
// element is taken. The result is kept until the canvas dies or OnCanvasHierarchyChanged drops it.
Canvas* RectMask2D::get_Canvas()
{
    if (MaskLive(m_CachedCanvas))
        return m_CachedCanvas;
    corvid::List<Component*>* canvases = ListPool<Component*>::Get();
    MaskInParents<Canvas>(this, canvases);
    m_CachedCanvas = canvases->Count() > 0 ? static_cast<Canvas*>((*canvases)[canvases->Count() - 1]) : nullptr;
    ListPool<Component*>::Release(canvases);
    return m_CachedCanvas;
}

// The masks in one chain are ancestors of one another and so normally share the same outermost
// canvas. That puts their rectangles in one space, which Clipping needs to intersect them
// directly.
Rect RectMask2D::get_canvasRect()
{
    if (!m_CanvasRectHelper)
        m_CanvasRectHelper = RectangularVertexClipper::New();
    return m_CanvasRectHelper->GetCanvasRect(get_rectTransform(), get_Canvas());
}

// The mask's own rectangle in root canvas space, or in world space without a canvas.
// PerformClipping compares it with the combined clip rectangle.
Rect RectMask2D::get_rootCanvasRect()
{
    corvid::ArrayOf<Vector3>* corners = MaskScratchCorners(m_CornerScratch);
    get_rectTransform()->GetWorldCorners(reinterpret_cast<corvid::Array*>(corners));
    Vector3* c = corners->Data();
    if (Canvas* canvas = get_Canvas())
    {
        Transform* root = canvas->get_rootCanvas()->get_transform();
        for (int i = 0; i < 4; ++i)
            c[i] = root->InverseTransformPoint(c[i]);
    }
    return MaskRectOfCorners(c);
}

void RectMask2D::AddClippable(corvid::Object* clippable)
{
    if (!clippable)
        return;
    m_ClipRectsDirty = true;
    ClippablesOf(this)->AddUnique(clippable);
    // The newcomer has not been given a rectangle yet. Without this flag the next pass would send
    // nothing as long as the rectangle itself stayed the same.
    m_ResendClipRect = true;
}

void RectMask2D::RemoveClippable(corvid::Object* clippable)
{
    if (!clippable)
        return;
    m_ClipRectsDirty = true;
    // Clipping is switched off before the object leaves the set, because later passes no longer
    // reach it. Lifting the culling is left to the caller, as UpdateClipParent does.
    if (const ClippableOperations* operations = ClippableTable::Lookup(clippable))
        operations->setClipRect(clippable, Rect::get_zero(), false);
    ClippablesOf(this)->Remove(clippable);
    m_ResendClipRect = true;
}

// One clipping pass: refresh the chain of masks if needed, intersect their rectangles, then send
// the rectangle and the cull state to the registered clippables. Work is skipped for graphics when
// neither the rectangle nor their position has changed.
void RectMask2D::PerformClipping()
{
    Canvas* canvas = get_Canvas();
    // The flags keep their values here, so the rebuild and the resend still happen in the first
    // pass with a canvas.
    if (!canvas)
        return;
    if (m_ClipRectsDirty)
    {
        MaskUtilities::GetRectMasksForClip(this, ChainOf(this));
        m_ClipRectsDirty = false;
    }
    bool validRect = true;
    // Computed in every pass, even with an unchanged chain, since any mask in it may have moved or
    // changed size.
    const Rect clipRect = Clipping::FindCullAndClipWorldRect(ChainOf(this), validRect);
    const RenderMode mode = canvas->get_rootCanvas()->get_renderMode();
    // True when this mask's own rectangle lies wholly outside the combined one, so nothing below
    // it can show. The shortcut is taken in the two screen-space modes only; otherwise each
    // clippable is tested by itself.
    const bool maskIsCulled = (mode == RenderMode::ScreenSpaceOverlay || mode == RenderMode::ScreenSpaceCamera) &&
                              !OverlapsAllowingInverse(clipRect, get_rootCanvasRect());
    const bool clipRectChanged = Rect::op_Inequality(clipRect, m_LastClipRect);
    const bool forceClip = m_ResendClipRect;
    Collections::IndexedSet* clippables = ClippablesOf(this);
    for (int32_t i = 0; i < clippables->get_Count(); ++i)
    {
        corvid::Object* clippable = clippables->get_Item(i);
        const ClippableOperations* operations = ClippableTable::Lookup(clippable);
        if (!operations)
            continue;
        // The resend flag covers clippables that were added since the last pass and have not yet
        // seen an unchanged rectangle.
        if (clipRectChanged || forceClip)
            operations->setClipRect(clippable, clipRect, validRect);
        // A graphic that has not moved under the same rectangle keeps its cull state. Clippables
        // of other classes are not known to report movement, so they are tested in each pass.
        if (MaskableGraphic* graphic = MaskAs<MaskableGraphic>(clippable))
            if (!clipRectChanged && !graphic->get_canvasRenderer()->get_hasMoved())
                continue;
        // An invalid rectangle makes MaskableGraphic::Cull hide the graphic without an overlap
        // test.
        if (maskIsCulled)
            operations->cull(clippable, Rect::get_zero(), false);
        else
            operations->cull(clippable, clipRect, validRect);
    }
    // Kept for the next pass, where an equal rectangle lets it skip the sending.
    m_LastClipRect = clipRect;
    m_ResendClipRect = false;
}

bool RectMask2D::IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), screenPoint, eventCamera);
}

void RectMask2D::OnEnable()
{
    m_ClipRectsDirty = true;
    ClipperRegistry::Register(corvid::FromObject<IClipper>(this));
    // Makes the clippables below choose their clip parent again, now that this mask can be the
    // nearest one.
    MaskUtilities::Notify2DMaskStateChanged(this);
}

void RectMask2D::OnDisable()
{
    // Clearing the set sends nothing to the clippables. The notification at the end reaches those
    // below, and RemoveClippable is what switches their clipping off.
    ClippablesOf(this)->Clear();
    ChainOf(this)->Clear();
    ClipperRegistry::Unregister(corvid::FromObject<IClipper>(this));
    MaskUtilities::Notify2DMaskStateChanged(this);
}

void RectMask2D::OnTransformParentChanged()
{
    // Other masks may lie above after the move, so the next pass collects the chain again.
    m_ClipRectsDirty = true;
}

void RectMask2D::OnCanvasHierarchyChanged()
{
    // The outermost canvas may be a different one now, and the liveness test in get_Canvas would
    // not notice that as long as the old one still exists.
    m_CachedCanvas = nullptr;
    m_ClipRectsDirty = true;
}

// Registers the masking types with the image and then their operations with the tables. Interfaces
// come before the classes that implement them and outer classes before nested ones, because the
// later steps refer to the earlier classes. The first failure stops the remaining steps and gives
// false.
bool RegisterMasking(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    const Class* serialized = ClassOf<SerializeField>::Get();
    const Class* filter = ClassOf<ICanvasRaycastFilter>::Get();
    const Class* materialModifier = ClassOf<IMaterialModifier>::Get();
    bool ok = CORVID_CLASS(image, IMaskable, ns, "IMaskable")
                  .Interface()
                  .AbstractMethod<void()>("RecalculateMasking")
                  .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, IClippable, ns, "IClippable")
                       .Interface()
                       .AbstractMethod<GameObject*()>("get_gameObject")
                       .AbstractMethod<void()>("RecalculateClipping")
                       .AbstractMethod<RectTransform*()>("get_rectTransform")
                       .AbstractMethod<void(Rect, bool)>("Cull")
                       .AbstractMethod<void(Rect, bool)>("SetClipRect")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, RectMask2D, ns, "RectMask2D")
                       .Parent<EventSystems::UIBehaviour>()
                       .Implements(ClassOf<IClipper>::Get())
                       .Implements(filter)
                       .Attribute(ClassOf<ExecuteInEditMode>::Get())
                       .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
                       .Attribute(ClassOf<DisallowMultipleComponent>::Get())
                       .Field("m_CanvasRectHelper", &RectMask2D::m_CanvasRectHelper, kFieldPrivate)
                       .Field("m_CachedRectTransform", &RectMask2D::m_CachedRectTransform, kFieldPrivate)
                       .Field("m_Clippables", &RectMask2D::m_Clippables, kFieldPrivate)
                       .Field("m_ClipRectsDirty", &RectMask2D::m_ClipRectsDirty, kFieldPrivate)
                       .Field("m_ClipChain", &RectMask2D::m_ClipChain, kFieldPrivate)
                       .Field("m_LastClipRect", &RectMask2D::m_LastClipRect, kFieldPrivate)
                       .Field("m_ResendClipRect", &RectMask2D::m_ResendClipRect, kFieldPrivate)
                       .Field("m_CachedCanvas", &RectMask2D::m_CachedCanvas, kFieldPrivate)
                       .Field("m_CornerScratch", &RectMask2D::m_CornerScratch, kFieldPrivate)
                       .Method<&RectMask2D::get_rectTransform>("get_rectTransform")
                       .Method<&RectMask2D::get_Canvas>("get_Canvas")
                       .Method<&RectMask2D::get_canvasRect>("get_canvasRect")
                       .Method<&RectMask2D::AddClippable>("AddClippable")
                       .Method<&RectMask2D::RemoveClippable>("RemoveClippable")
                       .Method<&RectMask2D::PerformClipping>("PerformClipping", kMethodVirtual)
                       .Method<&RectMask2D::IsRaycastLocationValid>("IsRaycastLocationValid", kMethodVirtual)
                       .Register() != nullptr;
    // The two interfaces registered above are named here, so their order matters. A FieldAttribute
    // applies to the Field before it, which marks m_Maskable and m_OnCullStateChanged as
    // serialized.
    ok = ok && CORVID_CLASS(image, MaskableGraphic, ns, "MaskableGraphic")
                       .Parent<Graphic>()
                       .Abstract()
                       .Implements(ClassOf<IClippable>::Get())
                       .Implements(ClassOf<IMaskable>::Get())
                       .Implements(materialModifier)
                       .Field("m_StencilDirty", &MaskableGraphic::m_StencilDirty, kFieldPrivate)
                       .Field("m_MaskedMaterial", &MaskableGraphic::m_MaskedMaterial, kFieldPrivate)
                       .Field("m_ClipParent", &MaskableGraphic::m_ClipParent, kFieldPrivate)
                       .Field("m_Maskable", &MaskableGraphic::m_Maskable, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_OnCullStateChanged", &MaskableGraphic::m_OnCullStateChanged, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_StencilDepth", &MaskableGraphic::m_StencilDepth, kFieldPrivate)
                       .Field("m_CornerScratch", &MaskableGraphic::m_CornerScratch, kFieldPrivate)
                       .Method<&MaskableGraphic::get_maskable>("get_maskable")
                       .Method<&MaskableGraphic::set_maskable>("set_maskable")
                       .Method<&MaskableGraphic::get_onCullStateChanged>("get_onCullStateChanged")
                       .Method<&MaskableGraphic::set_onCullStateChanged>("set_onCullStateChanged")
                       .Method<&MaskableGraphic::GetModifiedMaterial>("GetModifiedMaterial", kMethodVirtual)
                       .Method<&MaskableGraphic::Cull>("Cull", kMethodVirtual)
                       .Method<&MaskableGraphic::SetClipRect>("SetClipRect", kMethodVirtual)
                       .Method<&MaskableGraphic::RecalculateClipping>("RecalculateClipping", kMethodVirtual)
                       .Method<&MaskableGraphic::RecalculateMasking>("RecalculateMasking", kMethodVirtual)
                       .Method<&MaskableGraphic::get_rootCanvasRect>("get_rootCanvasRect")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, MaskableGraphic::CullStateChangedEvent, "", "CullStateChangedEvent")
                       .Parent<Events::BoolEvent>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<MaskableGraphic>::Get())
                       .Register() != nullptr;
    // The former name lets data saved with the field m_ShowGraphic still load into
    // m_ShowMaskGraphic; dropping it would lose that setting.
    ok = ok && CORVID_CLASS(image, Mask, ns, "Mask")
                       .Parent<EventSystems::UIBehaviour>()
                       .Implements(filter)
                       .Implements(materialModifier)
                       .Attribute(ClassOf<ExecuteInEditMode>::Get())
                       .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
                       .Attribute(ClassOf<DisallowMultipleComponent>::Get())
                       .Field("m_CachedRectTransform", &Mask::m_CachedRectTransform, kFieldPrivate)
                       .Field("m_ShowMaskGraphic", &Mask::m_ShowMaskGraphic, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(ClassOf<FormerlySerializedAsAttribute>::Get(), 0, nullptr, "m_ShowGraphic")
                       .Field("m_CachedGraphic", &Mask::m_CachedGraphic, kFieldPrivate)
                       .Field("m_StencilWriteMaterial", &Mask::m_StencilWriteMaterial, kFieldPrivate)
                       .Field("m_StencilPopMaterial", &Mask::m_StencilPopMaterial, kFieldPrivate)
                       .Method<&Mask::get_rectTransform>("get_rectTransform")
                       .Method<&Mask::get_graphic>("get_graphic")
                       .Method<&Mask::get_showMaskGraphic>("get_showMaskGraphic")
                       .Method<&Mask::set_showMaskGraphic>("set_showMaskGraphic")
                       .Method<&Mask::IsRaycastLocationValid>("IsRaycastLocationValid", kMethodVirtual)
                       .Method<&Mask::GetModifiedMaterial>("GetModifiedMaterial", kMethodVirtual)
                       .Method<&Mask::MaskEnabled>("MaskEnabled", kMethodVirtual)
                       .Register() != nullptr;
    // Abstract and sealed together are how a static class appears in type metadata: it can be
    // neither created nor derived from.
    ok = ok && CORVID_CLASS(image, StencilMaterial, ns, "StencilMaterial")
                       .Abstract()
                       .Sealed()
                       .StaticField("s_Entries", &StencilMaterial::s_Entries, kFieldPrivate)
                       .Method<&StencilMaterial::Add>("Add")
                       .Method<&StencilMaterial::Remove>("Remove")
                       .Method<&StencilMaterial::ClearAll>("ClearAll")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, StencilMaterial::MatEntry, "", "MatEntry")
                       .NestedIn(ClassOf<StencilMaterial>::Get())
                       .Field("sourceMaterial", &StencilMaterial::MatEntry::sourceMaterial)
                       .Field("stencilVariant", &StencilMaterial::MatEntry::stencilVariant)
                       .Field("refCount", &StencilMaterial::MatEntry::refCount)
                       .Field("stencilRef", &StencilMaterial::MatEntry::stencilRef)
                       .Field("stencilOp", &StencilMaterial::MatEntry::stencilOp)
                       .Field("stencilCompare", &StencilMaterial::MatEntry::stencilCompare)
                       .Field("stencilReadMask", &StencilMaterial::MatEntry::stencilReadMask)
                       .Field("stencilWriteMask", &StencilMaterial::MatEntry::stencilWriteMask)
                       .Field("alphaClip", &StencilMaterial::MatEntry::alphaClip)
                       .Field("colorWriteChannels", &StencilMaterial::MatEntry::colorWriteChannels)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, MaskUtilities, ns, "MaskUtilities")
                       .Method<&MaskUtilities::NotifyStencilStateChanged>("NotifyStencilStateChanged")
                       .Method<&MaskUtilities::Notify2DMaskStateChanged>("Notify2DMaskStateChanged")
                       .Method<&MaskUtilities::FindRootSortOverrideCanvas>("FindRootSortOverrideCanvas")
                       .Method<&MaskUtilities::GetStencilDepth>("GetStencilDepth")
                       .Method<&MaskUtilities::IsDescendantOrSelf>("IsDescendantOrSelf")
                       .Method<&MaskUtilities::GetRectMaskForClippable>("GetRectMaskForClippable")
                       .Method<&MaskUtilities::GetRectMasksForClip>("GetRectMasksForClip")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Misc, ns, "Misc")
                       .Method<&Misc::Destroy>("Destroy")
                       .Method<&Misc::DestroyImmediate>("DestroyImmediate")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, RectangularVertexClipper, ns, "RectangularVertexClipper")
                       .Field("m_WorldCornerScratch", &RectangularVertexClipper::m_WorldCornerScratch, kFieldPrivate)
                       .Field("m_CanvasCornerScratch", &RectangularVertexClipper::m_CanvasCornerScratch, kFieldPrivate)
                       .Method<&RectangularVertexClipper::GetCanvasRect>("GetCanvasRect")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Clipping, ns, "Clipping")
                       .Method<&Clipping::FindCullAndClipWorldRect>("FindCullAndClipWorldRect")
                       .Method<&Clipping::RectIntersect>("RectIntersect")
                       .Register() != nullptr;
    // The tables are filled only when every class was registered, so no operations are entered
    // after a partial failure.
    if (ok)
    {
        // Static because the table receives its address, which must remain valid after this
        // function returns.
        static const ClipperOperations s_Clipper = {[](corvid::Object* c)
                                                    { static_cast<RectMask2D*>(c)->PerformClipping(); }};
        ClipperTable::Add(ClassOf<RectMask2D>::Get(), &s_Clipper);
        // MaskableGraphic is registered as abstract, so this entry and the two below are there for
        // the classes derived from it.
        ClippableTable::Add(ClassOf<MaskableGraphic>::Get(), ClippableOperationsOf<MaskableGraphic>());
        MaskableTable::Add(ClassOf<MaskableGraphic>::Get(), MaskableOperationsOf<MaskableGraphic>());
        MaterialModifierTable::Add(ClassOf<MaskableGraphic>::Get(), MaterialModifierOperationsOf<MaskableGraphic>());
        MaterialModifierTable::Add(ClassOf<Mask>::Get(), MaterialModifierOperationsOf<Mask>());
        RaycastFilterTable::Add(ClassOf<Mask>::Get(), RaycastFilterOperationsOf<Mask>());
        RaycastFilterTable::Add(ClassOf<RectMask2D>::Get(), RaycastFilterOperationsOf<RectMask2D>());
    }
    return ok;
}
} // namespace OrreryEngine::UI
