#pragma once
// The graphics that draw pictures. Image draws a sprite stretched (simple),
// nine-sliced (sliced), repeated (tiled) or partly filled along a line or
// around a centre (filled), reports the sprite's size to layout and lets
// clicks through transparent pixels above a threshold. RawImage draws any
// texture over its rectangle with a chosen rectangle of UV space.
//
//   image->set_type(Image::Filled);
//   image->set_fillAmount(tension);     // dirties the mesh only when the amount moves
//   raw->set_uvRect(Rect(0, 0, 2, 2));  // the texture twice each way
//
// Mesh generation uses shared scratch corners and allocates nothing. Main
// thread only.
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Masking.h"

#include <cstdint>

namespace OrreryEngine::UI
{
class Image : public MaskableGraphic
{
public:
    enum Type : int32_t
    {
        Simple = 0,
        Sliced = 1,
        Tiled = 2,
        Filled = 3
    };
    enum FillMethod : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
        Radial90 = 2,
        Radial180 = 3,
        Radial360 = 4
    };

    void Construct();

    Sprite* m_Sprite = nullptr;
    Sprite* m_OverrideSprite = nullptr;
    int32_t m_Type = Simple;
    bool m_PreserveAspect = false;
    bool m_FillCenter = true;
    int32_t m_FillMethod = Radial360;
    float m_FillAmount = 1.0f;
    bool m_FillClockwise = true;
    int32_t m_FillOrigin = 0;
    float m_AlphaHitTestMinimumThreshold = 0.0f;
    bool m_AwaitingAtlas = false;

    static Material* s_AlphaSplitDefaultMaterial;
    static corvid::List<Image*>* s_ImagesAwaitingAtlas;
    static bool s_AtlasHookInstalled;

    Sprite* get_sprite() { return m_Sprite; }
    void set_sprite(Sprite* value);
    // The sprite drawn: the override when it is alive, else the sprite.
    Sprite* get_overrideSprite() { return get_activeSprite(); }
    void set_overrideSprite(Sprite* value);
    int32_t get_type() { return m_Type; }
    void set_type(int32_t value);
    bool get_preserveAspect() { return m_PreserveAspect; }
    void set_preserveAspect(bool value);
    bool get_fillCenter() { return m_FillCenter; }
    void set_fillCenter(bool value);
    int32_t get_fillMethod() { return m_FillMethod; }
    // Also resets the origin to 0.
    void set_fillMethod(int32_t value);
    float get_fillAmount() { return m_FillAmount; }
    // Clamped to 0 to 1; the same amount again dirties nothing.
    void set_fillAmount(float value);
    bool get_fillClockwise() { return m_FillClockwise; }
    void set_fillClockwise(bool value);
    int32_t get_fillOrigin() { return m_FillOrigin; }
    void set_fillOrigin(int32_t value);
    float get_alphaHitTestMinimumThreshold() { return m_AlphaHitTestMinimumThreshold; }
    void set_alphaHitTestMinimumThreshold(float value) { m_AlphaHitTestMinimumThreshold = value; }
    float get_eventAlphaThreshold() { return 1.0f - m_AlphaHitTestMinimumThreshold; }
    void set_eventAlphaThreshold(float value) { m_AlphaHitTestMinimumThreshold = 1.0f - value; }

    static Material* get_defaultETC1GraphicMaterial();
    Texture* get_mainTexture() override;
    bool get_hasBorder();
    // Sprite pixels per canvas unit.
    float get_pixelsPerUnit();
    Material* get_material() override;
    void set_material(Material* value) override { Graphic::set_material(value); }

    void OnBeforeSerialize() {}
    // Stored origins outside the method's range become 0; the amount is clamped.
    void OnAfterDeserialize();

    void UpdateMaterial() override;
    void SetNativeSize() override;
    using MaskableGraphic::OnPopulateMesh;
    void OnPopulateMesh(VertexHelper* toFill) override;
    void OnEnable() override;
    void OnDisable() override;

    // ILayoutElement.
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float get_minWidth() { return 0.0f; }
    virtual float get_preferredWidth();
    virtual float get_flexibleWidth() { return -1.0f; }
    virtual float get_minHeight() { return 0.0f; }
    virtual float get_preferredHeight();
    virtual float get_flexibleHeight() { return -1.0f; }
    virtual int32_t get_layoutPriority() { return 0; }

    // ICanvasRaycastFilter: the sprite's alpha at the point against the threshold.
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera);

    Vector4 GetDrawingDimensions(bool shouldPreserveAspect);
    Vector4 GetAdjustedBorders(Vector4 border, Rect adjustedRect);
    void GenerateSimpleSprite(VertexHelper* vh, bool preserveAspect);
    void GenerateSlicedSprite(VertexHelper* toFill);
    void GenerateTiledSprite(VertexHelper* toFill);
    void GenerateFilledSprite(VertexHelper* toFill, bool preserveAspect);
    static bool RadialCut(Vector3* xy, Vector3* uv, float fill, bool invert, int32_t corner);
    static void RadialCutCorners(Vector3* xy, float cos, float sin, bool invert, int32_t corner);

    static void RebuildImage(SpriteAtlas* atlas);

private:
    Sprite* get_activeSprite();
    void TrackSprite();
    static void TrackImage(Image* image);
    static void UnTrackImage(Image* image);
    Vector2 MapCoordinate(Vector2 local, Rect rect);
};

class RawImage : public MaskableGraphic
{
public:
    void Construct();

    Texture* m_Texture = nullptr;
    Rect m_UVRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);

    Texture* get_texture() { return m_Texture; }
    void set_texture(Texture* value);
    Rect get_uvRect() { return m_UVRect; }
    void set_uvRect(Rect value);
    Texture* get_mainTexture() override;
    void SetNativeSize() override;
    using MaskableGraphic::OnPopulateMesh;
    void OnPopulateMesh(VertexHelper* vh) override;
};

bool RegisterImages(corvid::Image* image);
} // namespace OrreryEngine::UI
