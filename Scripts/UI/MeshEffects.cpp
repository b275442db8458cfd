/*
 * Rewrites a graphic's mesh after it has been built, to add a drop shadow, an outline or a second
 * UV set taken from position. The base class wraps the mesh in a VertexHelper, passes it to the
 * subclass's ModifyMesh and fills the mesh from the result. Shadow and Outline expand the helper
 * to a vertex stream borrowed from a pool, add displaced copies and put the stream back. Changes
 * to an effect only mark the graphic's vertices dirty.
 */
#include "Scripts/UI/MeshEffects.h"

#include "Scripts/UI/Pools.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine::UI
{
namespace mesh_effects_detail
{
// Capacity for count elements at least, so the appends that follow never regrow the list.
void Reserve(corvid::List<UIVertex>* list, int32_t count)
{
    // Takes a total, not a number of extra elements. The new array has exactly that many slots,
    // with no slack for later appends.
    if (list->Capacity() >= count)
        return;
    corvid::ArrayOf<UIVertex>* grown = corvid::NewArray<UIVertex>(uintptr_t(count));
    if (!grown)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "UIVertex list");
    for (int32_t i = 0; i < list->Count(); ++i)
        grown->Data()[i] = (*list)[i];
    // Only the backing array changes; the list's count stays as it was, so the next Add lands
    // right after the copied elements.
    list->m_Items = grown;
}
} // namespace mesh_effects_detail

using namespace mesh_effects_detail;

// Looks the graphic up again whenever the cached one is missing or destroyed. The result can still
// be null, so callers have to test it.
Graphic* BaseMeshEffect::get_graphic()
{
    if (!OrreryEngine::Object::op_Implicit(m_Graphic))
        m_Graphic = GetComponentOfType<Graphic>();
    return m_Graphic;
}

void BaseMeshEffect::MarkGraphicDirty()
{
    if (Graphic* graphic = get_graphic(); OrreryEngine::Object::op_Implicit(graphic))
        graphic->SetVerticesDirty();
}

void BaseMeshEffect::OnEnable()
{
    MarkGraphicDirty();
}
// ModifyMesh of Shadow and Outline does nothing while inactive, so a rebuild after disabling gives
// the mesh without the effect.
void BaseMeshEffect::OnDisable()
{
    MarkGraphicDirty();
}
// Animation writes the fields directly and bypasses the setters, so the dirty mark has to be set
// here.
void BaseMeshEffect::OnDidApplyAnimationProperties()
{
    MarkGraphicDirty();
}

void BaseMeshEffect::ModifyMesh(Mesh* mesh)
{
    VertexHelper* verts = VertexHelper::FromMesh(mesh);
    // The lists go back to their pools also when an effect or the fill raises.
    struct Disposer
    {
        VertexHelper* verts;
        ~Disposer() { verts->Dispose(); }
    } disposer{verts};
    // Virtual call into the concrete effect. It must finish before FillMesh, and the disposer runs
    // after both.
    ModifyMesh(verts);
    verts->FillMesh(mesh);
}

void Shadow::set_effectColor(Color value)
{
    m_EffectColor = value;
    MarkGraphicDirty();
}

void Shadow::set_effectDistance(Vector2 value)
{
    const auto clamp = [](float v)
    { return v > kMaxEffectDistance ? kMaxEffectDistance : Mathf::Max(v, -kMaxEffectDistance); };
    // Each axis is clamped on its own, and the comparison uses the clamped value, so repeating an
    // out-of-range distance does not dirty the graphic again.
    const Vector2 clamped(clamp(value.x), clamp(value.y));
    if (Vector2::op_Equality(m_EffectDistance, clamped))
        return;
    m_EffectDistance = clamped;
    MarkGraphicDirty();
}

void Shadow::set_useGraphicAlpha(bool value)
{
    m_UseGraphicAlpha = value;
    MarkGraphicDirty();
}

// Turns the vertices in [start, end) into the shadow and appends their untouched originals at the
// end of the list. Later triangles draw over earlier ones, so the shadow lies behind. With 6
// vertices and the range 0 to 6, slots 0-5 become the shadow and 6-11 hold the originals.
void Shadow::ApplyShadowZeroAlloc(corvid::List<UIVertex>* verts, Color32 color, int32_t start, int32_t end, float x,
                                  float y)
{
    Reserve(verts, verts->Count() + end - start);
    for (int32_t i = start; i < end; ++i)
    {
        UIVertex vertex = (*verts)[i];
        // Append before the edits below, while the copy still has its original position and
        // colour.
        verts->Add(vertex);
        vertex.position.x += x;
        vertex.position.y += y;
        Color32 shadow = color;
        // Scales the shadow's alpha by the vertex's own, so a faded graphic casts a fainter
        // shadow: 128 and 128 give 16384 / 255 = 64, rounded down.
        if (m_UseGraphicAlpha)
            shadow.a = uint8_t(int32_t(shadow.a) * int32_t(vertex.color.a) / 255);
        vertex.color = shadow;
        verts->Set(i, vertex);
    }
}

void Shadow::ModifyMesh(VertexHelper* verts)
{
    if (!IsActive())
        return;
    corvid::List<UIVertex>* stream = ListPool<UIVertex>::Get();
    verts->GetUIVertexStream(stream);
    ApplyShadow(stream, Color32::op_Implicit(get_effectColor()), 0, stream->Count(), get_effectDistance().x,
                get_effectDistance().y);
    // The stream already contains the original vertices, so the helper is emptied before it is
    // refilled.
    verts->Clear();
    verts->AddUIVertexTriangleStream(stream);
    ListPool<UIVertex>::Release(stream);
}

void Outline::ModifyMesh(VertexHelper* verts)
{
    if (!IsActive())
        return;
    corvid::List<UIVertex>* stream = ListPool<UIVertex>::Get();
    verts->GetUIVertexStream(stream);
    const int32_t count = stream->Count();
    // Four shadow copies plus the originals. Reserving once keeps each pass from regrowing the
    // list.
    Reserve(stream, 5 * count);
    const Color32 color = Color32::op_Implicit(get_effectColor());
    // One diagonal per pass: a distance of (1, -1) gives the offsets (1, -1), (1, 1), (-1, -1) and
    // (-1, 1).
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int32_t pass = 0; pass < 4; ++pass)
    {
        const Vector2 distance = get_effectDistance();
        // Each pass works on the originals that the previous one appended. With 6 vertices the
        // ranges start at 0, 6, 12 and 18, and the originals end up in 24-29, on top of all four
        // copies.
        ApplyShadowZeroAlloc(stream, color, pass * count, (pass + 1) * count, signs[pass][0] * distance.x,
                             signs[pass][1] * distance.y);
    }
    verts->Clear();
    verts->AddUIVertexTriangleStream(stream);
    ListPool<UIVertex>::Release(stream);
}

void PositionAsUV1::ModifyMesh(VertexHelper* verts)
{
    UIVertex vertex;
    for (int32_t i = 0; i < verts->get_currentVertCount(); ++i)
    {
        // Reads the whole vertex first, so writing it back changes nothing but uv1.
        verts->PopulateUIVertex(vertex, i);
        vertex.uv1 = Vector2(vertex.position.x, vertex.position.y);
        verts->SetUIVertex(vertex, i);
    }
}

bool RegisterMeshEffects(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    const Class* modifier = ClassOf<IMeshModifier>::Get();
    const Class* serialized = ClassOf<SerializeField>::Get();
    // Parents are registered before the classes that derive from them, and the first failure skips
    // the rest. The casts pick one of the two ModifyMesh overloads.
    bool ok = CORVID_CLASS(image, BaseMeshEffect, ns, "BaseMeshEffect")
                  .Parent<EventSystems::UIBehaviour>()
                  .Abstract()
                  .Implements(modifier)
                  .Attribute(ClassOf<ExecuteInEditMode>::Get())
                  .Field("m_Graphic", &BaseMeshEffect::m_Graphic, kFieldPrivate)
                  .Method<&BaseMeshEffect::get_graphic>("get_graphic")
                  .Method<static_cast<void (BaseMeshEffect::*)(Mesh*)>(&BaseMeshEffect::ModifyMesh)>("ModifyMesh",
                                                                                                     kMethodVirtual)
                  .AbstractMethod<void(VertexHelper*)>("ModifyMesh")
                  .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Shadow, ns, "Shadow")
                       .Parent<BaseMeshEffect>()
                       .Field("m_EffectColor", &Shadow::m_EffectColor, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_EffectDistance", &Shadow::m_EffectDistance, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_UseGraphicAlpha", &Shadow::m_UseGraphicAlpha, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Method<&Shadow::get_effectColor>("get_effectColor")
                       .Method<&Shadow::set_effectColor>("set_effectColor")
                       .Method<&Shadow::get_effectDistance>("get_effectDistance")
                       .Method<&Shadow::set_effectDistance>("set_effectDistance")
                       .Method<&Shadow::get_useGraphicAlpha>("get_useGraphicAlpha")
                       .Method<&Shadow::set_useGraphicAlpha>("set_useGraphicAlpha")
                       .Method<&Shadow::ApplyShadowZeroAlloc>("ApplyShadowZeroAlloc")
                       .Method<&Shadow::ApplyShadow>("ApplyShadow")
                       .Method<static_cast<void (Shadow::*)(VertexHelper*)>(&Shadow::ModifyMesh)>("ModifyMesh",
                                                                                                  kMethodVirtual)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Outline, ns, "Outline")
                       .Parent<Shadow>()
                       .Method<static_cast<void (Outline::*)(VertexHelper*)>(&Outline::ModifyMesh)>("ModifyMesh",
                                                                                                    kMethodVirtual)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, PositionAsUV1, ns, "PositionAsUV1")
                       .Parent<BaseMeshEffect>()
                       .Method<static_cast<void (PositionAsUV1::*)(VertexHelper*)>(&PositionAsUV1::ModifyMesh)>(
                           "ModifyMesh", kMethodVirtual)
                       .Register() != nullptr;
    // The operations are added under the base class, and only once all four classes are
    // registered.
    if (ok)
        MeshModifierTable::Add(ClassOf<BaseMeshEffect>::Get(), MeshModifierOperationsOf<BaseMeshEffect>());
    return ok;
}
} // namespace OrreryEngine::UI
