#pragma once
// Components that rewrite the mesh of the graphic on their game object each
// time it is generated: Shadow adds one offset, tinted copy of its triangles
// behind them, Outline four (one per diagonal), PositionAsUV1 writes each
// vertex's position into its second uv set. A graphic on the legacy mesh path
// hands them its worker mesh instead, which they edit through a vertex helper
// of their own.
//
//   shadow->set_effectDistance(Vector2(2, -2));   // the graphic rebuilds with the new copy
//
// Main thread only.
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/UIBehaviour.h"

namespace OrreryEngine::UI
{
class BaseMeshEffect : public EventSystems::UIBehaviour
{
public:
    Graphic* m_Graphic = nullptr;

    BaseMeshEffect() noexcept { MeshModifierTable::NoteModifierMade(); }
    Graphic* get_graphic();
    void OnEnable() override;
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override;
    // The legacy path's form: the mesh through a vertex helper of its own, filled back
    // unless the vertex-helper form raised; the helper is disposed either way.
    virtual void ModifyMesh(Mesh* mesh);
    // Abstract to scripts; the empty body lets the class builder construct the type.
    virtual void ModifyMesh(VertexHelper*) {}

protected:
    void MarkGraphicDirty();
};

class Shadow : public BaseMeshEffect
{
public:
    Color m_EffectColor = Color(0.0f, 0.0f, 0.0f, 0.5f);
    Vector2 m_EffectDistance = Vector2(1.0f, -1.0f);
    bool m_UseGraphicAlpha = true;

    static constexpr float kMaxEffectDistance = 600.0f;

    Color get_effectColor() { return m_EffectColor; }
    void set_effectColor(Color value);
    Vector2 get_effectDistance() { return m_EffectDistance; }
    void set_effectDistance(Vector2 value);
    bool get_useGraphicAlpha() { return m_UseGraphicAlpha; }
    void set_useGraphicAlpha(bool value);

    // Shadows of verts[start, end) in place, the unchanged vertices appended after.
    void ApplyShadowZeroAlloc(corvid::List<UIVertex>* verts, Color32 color, int32_t start, int32_t end, float x,
                              float y);
    void ApplyShadow(corvid::List<UIVertex>* verts, Color32 color, int32_t start, int32_t end, float x, float y)
    {
        ApplyShadowZeroAlloc(verts, color, start, end, x, y);
    }
    using BaseMeshEffect::ModifyMesh;
    void ModifyMesh(VertexHelper* verts) override;
};

class Outline : public Shadow
{
public:
    using Shadow::ModifyMesh;
    void ModifyMesh(VertexHelper* verts) override;
};

class PositionAsUV1 : public BaseMeshEffect
{
public:
    using BaseMeshEffect::ModifyMesh;
    void ModifyMesh(VertexHelper* verts) override;
};

bool RegisterMeshEffects(corvid::Image* image);
} // namespace OrreryEngine::UI
