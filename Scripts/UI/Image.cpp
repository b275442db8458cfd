/*
 * Draws two canvas graphics as quads, one showing a sprite and one showing a plain texture, and
 * answers layout and hit-test questions for the sprite one. Setters store a changed value and mark
 * vertices, or everything, dirty; OnPopulateMesh then turns the current state into a simple,
 * sliced, tiled or filled mesh. Both the meshes and the hit test rely on the active sprite, the
 * pixel-adjusted rectangle and the borders scaled to it. The sliced and filled paths work in
 * shared scratch arrays, so two meshes must not be built at once. Images whose sprite has no
 * texture yet wait in a static list until an atlas that can bind the sprite is registered.
 * RegisterImages has to run before the first such wait, because the atlas callback is looked up by
 * its registered name.
 */
#include "Scripts/UI/Image.h"

#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Events/Events.h"
#include "Scripts/UI/SetPropertyUtility.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cmath>
#include <string>

namespace OrreryEngine::UI
{
// Images draw through the vertex helper, not the legacy mesh path.
void Image::Construct()
{
    // The base constructor runs first, so the flag set after it is the value that stays.
    Graphic::Construct();
    m_UseLegacyMeshGeneration = false;
}
void RawImage::Construct()
{
    Graphic::Construct();
    m_UseLegacyMeshGeneration = false;
}

// One material for all images, fetched by get_defaultETC1GraphicMaterial when first needed and
// fetched again if it is no longer live.
Material* Image::s_AlphaSplitDefaultMaterial = nullptr;
// Created by the first TrackImage call, so it can be null in UnTrackImage and RebuildImage. An
// image is in it at most once, which its own m_AwaitingAtlas flag ensures.
corvid::List<Image*>* Image::s_ImagesAwaitingAtlas = nullptr;
// Keeps RebuildImage from being subscribed twice. The subscription is static and serves every
// waiting image, so it does not depend on any one image staying alive.
bool Image::s_AtlasHookInstalled = false;

namespace image_detail
{
// The shared scratch of the sliced and filled paths: cut lines, and the
// corners of the filled quad (lower-left, upper-left, upper-right, lower-right).
Vector2 s_SlicePositions[4];
// Entry i holds the UV that belongs to cut line i of s_SlicePositions; the two arrays must be
// filled in the same order.
Vector2 s_SliceUVs[4];
Vector3 s_FillPositions[4];
// Held as Vector3, although only x and y are used, so that RadialCutCorners can cut positions and
// UVs with the same code.
Vector3 s_FillUVs[4];

// At four vertices a quad this allows 16250 quads. GenerateTiledSprite compares its estimate with
// it before adding any tile.
constexpr int64_t kMaxTiledVertices = 65000;

// Uses the engine's own conversion to bool instead of a pointer comparison, so the engine decides
// whether an object still counts as present.
bool ImageLive(OrreryEngine::Object* object)
{
    return OrreryEngine::Object::op_Implicit(object);
}
float& Axis(Vector2& v, int axis)
{
    return axis == 0 ? v.x : v.y;
}
// Borders and padding are stored as left, bottom, right, top in x, y, z, w. For an axis of 0 or 1,
// index axis is therefore the low side and axis + 2 the high side. Any index other than 0 to 2
// gives w.
float& Component4(Vector4& v, int index)
{
    switch (index)
    {
    case 0:
        return v.x;
    case 1:
        return v.y;
    case 2:
        return v.z;
    default:
        return v.w;
    }
}

// Corners go in as lower-left, upper-left, upper-right, lower-right, the same order as the fill
// scratch, so quads from both helpers wind the same way. Positions and UVs must keep matching
// orders or the picture is turned or mirrored.
void AddQuad(VertexHelper* vh, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax)
{
    vh->AddSimpleQuad(
        {Vector3(posMin.x, posMin.y, 0.0f), Vector3(posMin.x, posMax.y, 0.0f), Vector3(posMax.x, posMax.y, 0.0f),
         Vector3(posMax.x, posMin.y, 0.0f)},
        color,
        {Vector2(uvMin.x, uvMin.y), Vector2(uvMin.x, uvMax.y), Vector2(uvMax.x, uvMax.y), Vector2(uvMax.x, uvMin.y)});
}

void AddQuadCorners(VertexHelper* vh, const Vector3* positions, Color32 color, const Vector3* uvs)
{
    vh->AddSimpleQuad({positions[0], positions[1], positions[2], positions[3]}, color,
                      {Vector2(uvs[0].x, uvs[0].y), Vector2(uvs[1].x, uvs[1].y), Vector2(uvs[2].x, uvs[2].y),
                       Vector2(uvs[3].x, uvs[3].y)});
}

// Moves a point measured from the rectangle's lower-left corner into the space of the mesh, where
// that corner lies at position.
Vector2 Offset(float x, float y, Vector2 position)
{
    return Vector2(x + position.x, y + position.y);
}

// The sub-rectangle (fx0..fx1, fy0..fy1) of the drawing rectangle v and its UVs t.
void SetFillRect(const Vector4& v, const Vector4& t, float fx0, float fx1, float fy0, float fy1)
{
    // Indices 0 and 1 are the left corners, 2 and 3 the right ones; 0 and 3 are the bottom, 1 and
    // 2 the top. Only x and y are written, so z keeps the 0 that GenerateFilledSprite stored
    // beforehand. With v from 0 to 200 in x, fractions 0.5 and 1 give a quad from 100 to 200.
    s_FillPositions[0].x = s_FillPositions[1].x = Mathf::Lerp(v.x, v.z, fx0);
    s_FillPositions[2].x = s_FillPositions[3].x = Mathf::Lerp(v.x, v.z, fx1);
    s_FillPositions[0].y = s_FillPositions[3].y = Mathf::Lerp(v.y, v.w, fy0);
    s_FillPositions[1].y = s_FillPositions[2].y = Mathf::Lerp(v.y, v.w, fy1);
    s_FillUVs[0].x = s_FillUVs[1].x = Mathf::Lerp(t.x, t.z, fx0);
    s_FillUVs[2].x = s_FillUVs[3].x = Mathf::Lerp(t.x, t.z, fx1);
    s_FillUVs[0].y = s_FillUVs[3].y = Mathf::Lerp(t.y, t.w, fy0);
    s_FillUVs[1].y = s_FillUVs[2].y = Mathf::Lerp(t.y, t.w, fy1);
}

// Mathf.RoundToInt of a sprite's side. Sides are nearly always whole already and are taken
// as they are: the half-to-even rounding goes through library calls on every rebuild.
int32_t RoundSide(float side)
{
    // Converting a float outside the int range is undefined in C++, so the range is tested before
    // the cast. NaN fails both comparisons and goes on to RoundToInt, as does a fractional side
    // such as 64.5.
    if (side > -2147483648.0f && side < 2147483648.0f)
    {
        const int32_t whole = int32_t(side);
        if (float(whole) == side)
            return whole;
    }
    return Mathf::RoundToInt(side);
}

// A sprite whose size rounds to 0 in either direction has no drawing fractions.
bool HasDrawableSize(Sprite* sprite)
{
    // GetDrawingDimensions divides by these same rounded sides, so the simple and filled paths ask
    // this first. A sprite 0.4 wide rounds to 0 and is not drawn.
    const Rect size = sprite->get_rect();
    return RoundSide(size.width) != 0 && RoundSide(size.height) != 0;
}

// The message carries the image's name, or an empty name if it has none, and passes the image as
// the log context. It is written each time an oversized tile mesh is generated, not once per
// image.
void LogTooManyTiles(Image* image)
{
    corvid::String* name = image->get_name();
    const std::string text = "Image '" + (name ? std::string(corvid::ToUTF8(name).c_str()) : std::string()) +
                             "' needs more than 65000 vertices for its tiles; they are drawn larger. A repeating, "
                             "unpacked sprite without borders draws as one quad.";
    Debug::LogErrorWithContext(corvid::NewString(text.c_str()), image);
}
} // namespace image_detail

using namespace image_detail;

// Properties.
void Image::set_sprite(Sprite* value)
{
    // Setting the same sprite again stops here, so it costs no rebuild. A real change dirties
    // everything, since texture, material and mesh can all depend on the sprite.
    if (!SetPropertyUtility::SetClass(m_Sprite, value))
        return;
    SetAllDirty();
    // Has to follow the assignment, because TrackSprite examines the sprite that is active now.
    // While a live override is set, that is still the override and not the new value.
    TrackSprite();
}

void Image::set_overrideSprite(Sprite* value)
{
    if (!SetPropertyUtility::SetClass(m_OverrideSprite, value))
        return;
    SetAllDirty();
    TrackSprite();
}

void Image::set_type(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_Type, value))
        SetVerticesDirty();
}
void Image::set_preserveAspect(bool value)
{
    if (SetPropertyUtility::SetStruct(m_PreserveAspect, value))
        SetVerticesDirty();
}
void Image::set_fillCenter(bool value)
{
    if (SetPropertyUtility::SetStruct(m_FillCenter, value))
        SetVerticesDirty();
}
void Image::set_fillMethod(int32_t value)
{
    // An unchanged method returns before the origin is touched, while a changed one resets the
    // origin to 0. The meaning of an origin depends on the method: 3 is valid for a radial fill
    // but not for a horizontal one. Callers that set both must therefore set the method first and
    // the origin second.
    if (!SetPropertyUtility::SetStruct(m_FillMethod, value))
        return;
    SetVerticesDirty();
    m_FillOrigin = 0;
}
void Image::set_fillAmount(float value)
{
    // Clamping comes before the comparison, so setting 1.5 on an image already filled to 1 counts
    // as no change and causes no rebuild.
    if (SetPropertyUtility::SetStruct(m_FillAmount, Mathf::Clamp01(value)))
        SetVerticesDirty();
}
void Image::set_fillClockwise(bool value)
{
    if (SetPropertyUtility::SetStruct(m_FillClockwise, value))
        SetVerticesDirty();
}
void Image::set_fillOrigin(int32_t value)
{
    // The value is stored without a range check; GenerateFilledSprite wraps it to 0 to 3 for the
    // radial fills.
    if (SetPropertyUtility::SetStruct(m_FillOrigin, value))
        SetVerticesDirty();
}

Sprite* Image::get_activeSprite()
{
    // An override that is not live gives way to the ordinary sprite. Mesh, material, layout and
    // hit test all ask here, so they agree on which sprite is shown.
    return ImageLive(m_OverrideSprite) ? m_OverrideSprite : m_Sprite;
}

Material* Image::get_defaultETC1GraphicMaterial()
{
    if (!ImageLive(s_AlphaSplitDefaultMaterial))
        s_AlphaSplitDefaultMaterial = Canvas::GetETC1SupportedCanvasMaterial();
    return s_AlphaSplitDefaultMaterial;
}

Texture* Image::get_mainTexture()
{
    // A live sprite decides the result even while its own texture is still missing; the material's
    // texture and then the white texture are used only when there is no live sprite.
    Sprite* sprite = get_activeSprite();
    if (ImageLive(sprite))
        return sprite->get_texture();
    Material* material = get_material();
    if (ImageLive(material) && ImageLive(material->get_mainTexture()))
        return material->get_mainTexture();
    return s_WhiteTextureCache;
}

bool Image::get_hasBorder()
{
    Sprite* sprite = get_activeSprite();
    if (!ImageLive(sprite))
        return false;
    const Vector4 border = sprite->get_border();
    // A sum of squares is positive as soon as one side is nonzero, so a single bordered edge is
    // enough for the sliced and tiled paths to treat the sprite as bordered.
    return border.x * border.x + border.y * border.y + border.z * border.z + border.w * border.w > 0.0f;
}

float Image::get_pixelsPerUnit()
{
    Sprite* sprite = get_activeSprite();
    // The result is sprite pixels per canvas unit, with 100 standing in for a missing sprite or
    // canvas. A sprite at 200 on a canvas at 100 gives 2, so 64 sprite pixels cover 32 units.
    // Callers divide pixel sizes, borders and padding by it.
    const float spritePixelsPerUnit = ImageLive(sprite) ? sprite->get_pixelsPerUnit() : 100.0f;
    Canvas* canvas = get_canvas();
    const float referencePixelsPerUnit = ImageLive(canvas) ? canvas->get_referencePixelsPerUnit() : 100.0f;
    return spritePixelsPerUnit / referencePixelsPerUnit;
}

Material* Image::get_material()
{
    // An explicitly assigned material wins. Otherwise a sprite that keeps its alpha in a separate
    // texture needs the material able to combine the two, and every other case takes the default
    // material.
    if (ImageLive(m_Material))
        return m_Material;
    Sprite* sprite = get_activeSprite();
    if (ImageLive(sprite) && sprite->get_associatedAlphaSplitTexture() != nullptr)
        return get_defaultETC1GraphicMaterial();
    return get_defaultMaterial();
}

void Image::OnAfterDeserialize()
{
    // Loaded data bypasses the setters, so ranges are restored here. Horizontal and vertical fills
    // have origins 0 and 1, the radial ones 0 to 3, and anything outside becomes 0 instead of the
    // nearest valid origin. A vertical fill loaded with origin 2 thus starts from 0.
    if (m_FillOrigin < 0)
        m_FillOrigin = 0;
    else if (m_FillMethod == Horizontal && m_FillOrigin > 1)
        m_FillOrigin = 0;
    else if (m_FillMethod == Vertical && m_FillOrigin > 1)
        m_FillOrigin = 0;
    else if (m_FillOrigin > 3)
        m_FillOrigin = 0;
    m_FillAmount = Mathf::Clamp01(m_FillAmount);
}

void Image::UpdateMaterial()
{
    Graphic::UpdateMaterial();
    Sprite* sprite = get_activeSprite();
    if (!ImageLive(sprite))
    {
        // Without a sprite the renderer must not keep an alpha texture that belonged to an earlier
        // one.
        get_canvasRenderer()->SetAlphaTexture(nullptr);
        return;
    }
    if (Texture2D* alpha = sprite->get_associatedAlphaSplitTexture(); alpha != nullptr)
        get_canvasRenderer()->SetAlphaTexture(alpha);
}

void Image::SetNativeSize()
{
    Sprite* sprite = get_activeSprite();
    if (!ImageLive(sprite))
        return;
    const Rect size = sprite->get_rect();
    const float w = size.width / get_pixelsPerUnit();
    const float h = size.height / get_pixelsPerUnit();
    RectTransform* rect = get_rectTransform();
    // The anchors are brought together first, because the size delta is the full size only when
    // they coincide; with stretched anchors it would be added to the span between them. A 128
    // pixel side at 2 pixels per unit ends up 64 units long.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2(w, h));
    SetAllDirty();
}

void Image::OnEnable()
{
    MaskableGraphic::OnEnable();
    // OnDisable takes the image off the waiting list, so enabling it has to check again whether
    // its sprite still lacks a texture.
    TrackSprite();
}

void Image::OnDisable()
{
    MaskableGraphic::OnDisable();
    // The flag spares the list search for images that never waited. Clearing it afterwards lets a
    // later OnEnable add the image again; a flag left set would keep it out of the list for good.
    if (m_AwaitingAtlas)
        UnTrackImage(this);
    m_AwaitingAtlas = false;
}

float Image::get_preferredWidth()
{
    Sprite* sprite = get_activeSprite();
    if (!ImageLive(sprite))
        return 0.0f;
    // Sliced and tiled images can stretch or repeat their middle, so they ask only for the
    // sprite's minimum size. Simple and filled images ask for the whole sprite, converted from
    // pixels to canvas units.
    if (m_Type == Sliced || m_Type == Tiled)
        return DataUtility::GetMinSize(sprite).x / get_pixelsPerUnit();
    return sprite->get_rect().width / get_pixelsPerUnit();
}

float Image::get_preferredHeight()
{
    Sprite* sprite = get_activeSprite();
    if (!ImageLive(sprite))
        return 0.0f;
    // The same choice as in get_preferredWidth, taken along y.
    if (m_Type == Sliced || m_Type == Tiled)
        return DataUtility::GetMinSize(sprite).y / get_pixelsPerUnit();
    return sprite->get_rect().height / get_pixelsPerUnit();
}

// Sprite tracking.
void Image::TrackSprite()
{
    Sprite* sprite = get_activeSprite();
    // Once in the list: setting sprites or re-enabling would otherwise add it again.
    if (!m_AwaitingAtlas && ImageLive(sprite) && !ImageLive(sprite->get_texture()))
    {
        TrackImage(this);
        m_AwaitingAtlas = true;
    }
}

void Image::TrackImage(Image* image)
{
    if (!s_AtlasHookInstalled)
    {
        // The callback is found by name and parameter count, so this string must match the name
        // RegisterImages gives the method, and the method must keep exactly one parameter. The
        // delegate has a null target because RebuildImage is static and finds its images through
        // the list.
        CorvidMethod* method = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<Image>::Get()), "RebuildImage", 1);
        SpriteAtlasManager::add_atlasRegistered(
            corvid::Delegate::Create<SpriteAtlasAction>(nullptr, reinterpret_cast<const corvid::Method*>(method)));
        s_AtlasHookInstalled = true;
    }
    if (!s_ImagesAwaitingAtlas)
        s_ImagesAwaitingAtlas = corvid::List<Image*>::New();
    s_ImagesAwaitingAtlas->Add(image);
}

void Image::UnTrackImage(Image* image)
{
    if (!s_ImagesAwaitingAtlas)
        return;
    // Stops at the first match, which is enough because an image is never listed twice. Returning
    // right after the removal also means the loop does not go on over shifted indices.
    for (int32_t i = 0; i < s_ImagesAwaitingAtlas->Count(); ++i)
        if ((*s_ImagesAwaitingAtlas)[i] == image)
        {
            s_ImagesAwaitingAtlas->RemoveAt(i);
            return;
        }
}

void Image::RebuildImage(SpriteAtlas* atlas)
{
    if (!s_ImagesAwaitingAtlas)
        return;
    // Runs from the end because RemoveAt shifts later entries down; those have already been
    // visited, so none is skipped. Images whose active sprite does not belong to this atlas stay
    // listed for the next one.
    for (int32_t i = s_ImagesAwaitingAtlas->Count() - 1; i >= 0; --i)
    {
        Image* image = (*s_ImagesAwaitingAtlas)[i];
        if (atlas->CanBindTo(image->get_activeSprite()))
        {
            // Must be cleared together with the removal. Otherwise TrackSprite would refuse to
            // list the image again if a later sprite also lacked its texture.
            image->m_AwaitingAtlas = false;
            image->SetAllDirty();
            s_ImagesAwaitingAtlas->RemoveAt(i);
        }
    }
}

// Alpha hit test.
bool Image::IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera)
{
    const float threshold = m_AlphaHitTestMinimumThreshold;
    // A threshold of 0 or less accepts every point without reading the texture. Above 1 nothing
    // can pass, as alpha ends at 1, so that case is refused just as early.
    if (threshold <= 0.0f)
        return true;
    if (threshold > 1.0f)
        return false;
    Sprite* sprite = get_activeSprite();
    if (!ImageLive(sprite))
        return true;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(get_rectTransform(), screenPoint, eventCamera, local))
        return false;
    const Rect rect = GetPixelAdjustedRect();
    const Vector2 pivot = get_rectTransform()->get_pivot();
    // The local point is measured from the pivot, while MapCoordinate expects it from the
    // lower-left corner. With a width of 100 and a pivot of 0.5, a point at -50 becomes 0 and one
    // at 50 becomes 100.
    local.x += pivot.x * rect.width;
    local.y += pivot.y * rect.height;
    local = MapCoordinate(local, rect);
    const Rect textureRect = sprite->get_textureRect();
    const float nx = local.x / textureRect.width;
    const float ny = local.y / textureRect.height;
    Texture2D* texture = sprite->get_texture();
    try
    {
        // The mapped point is taken as a fraction of the sprite's rectangle in the texture, turned
        // into a texture pixel and then divided by the texture size, because GetPixelBilinear
        // takes coordinates from 0 to 1.
        const float u = Mathf::Lerp(textureRect.x, textureRect.get_xMax(), nx) / float(texture->get_width());
        const float v = Mathf::Lerp(textureRect.y, textureRect.get_yMax(), ny) / float(texture->get_height());
        return texture->GetPixelBilinear(u, v).a >= threshold;
    }
    catch (const corvid::ManagedException& exception)
    {
        corvid::Exception* raised = exception.Get();
        // Only the engine's own exception class, recognised by its name, is turned into a logged
        // hit, so an image with an unreadable texture stays clickable. Every other managed
        // exception travels on to the caller.
        if (!raised || std::string(raised->klass->name) != "OrreryException")
            throw;
        corvid::String* message = raised->get_Message();
        const std::string text = "The alpha hit test of this image cannot read its sprite's texture (" +
                                 (message ? std::string(corvid::ToUTF8(message).c_str()) : std::string()) +
                                 "); the point counts as a hit. The texture must be readable and the sprite unpacked.";
        Debug::LogErrorWithContext(corvid::NewString(text.c_str()), this);
        return true;
    }
}

// Turns a point in the drawn rectangle into sprite pixels by undoing what the mesh did to the
// sprite. Simple and filled images are scaled evenly. Sliced and tiled ones are handled per axis,
// because the borders keep their size while the middle stretches or repeats. The caller must have
// checked that the active sprite is live.
Vector2 Image::MapCoordinate(Vector2 local, Rect rect)
{
    Sprite* sprite = get_activeSprite();
    const Rect spriteRect = sprite->get_rect();
    if (m_Type == Simple || m_Type == Filled)
        return Vector2(local.x * spriteRect.width / rect.width, local.y * spriteRect.height / rect.height);
    Vector4 border = sprite->get_border();
    Vector4 adjusted = GetAdjustedBorders(Vector4::op_Division(border, get_pixelsPerUnit()), rect);
    Vector2 rectSize = rect.get_size();
    Vector2 spriteSize = spriteRect.get_size();
    for (int i = 0; i < 2; ++i)
    {
        float& value = Axis(local, i);
        const float size = Axis(rectSize, i), full = Axis(spriteSize, i);
        const float low = Component4(adjusted, i), high = Component4(adjusted, i + 2);
        const float lowBorder = Component4(border, i), highBorder = Component4(border, i + 2);
        if (value <= low)
            continue;
        // In the high border the distance to the far edge is what counts, so the excess length is
        // removed. For a rectangle 100 wide and a sprite 40 wide, 95 becomes 35, five from the end
        // in both.
        if (size - value <= high)
        {
            value -= size - full;
            continue;
        }
        // Take a rectangle 100 wide, a sprite 40 wide, borders of 10 and one pixel per unit. A
        // sliced image maps 50 halfway between 10 and 90, hence to 20, halfway between 10 and 30.
        // A tiled image maps 55 to 45 past the border, which repeats every 20 to leave 5, hence to
        // 15.
        if (m_Type == Sliced)
        {
            const float k = Mathf::InverseLerp(low, size - high, value);
            value = Mathf::Lerp(lowBorder, full - highBorder, k);
        }
        else
            value = Mathf::Repeat(value - low, full - lowBorder - highBorder) + lowBorder;
    }
    return local;
}

// Mesh generation.
void Image::OnPopulateMesh(VertexHelper* toFill)
{
    Sprite* sprite = get_activeSprite();
    if (!ImageLive(sprite))
    {
        // Without a sprite the base class supplies the mesh. The generators below dereference the
        // sprite without checking it again, so this test protects them all.
        Graphic::OnPopulateMesh(toFill);
        return;
    }
    switch (m_Type)
    {
    case Simple:
        GenerateSimpleSprite(toFill, m_PreserveAspect);
        break;
    case Sliced:
        GenerateSlicedSprite(toFill);
        break;
    case Tiled:
        GenerateTiledSprite(toFill);
        break;
    case Filled:
        GenerateFilledSprite(toFill, m_PreserveAspect);
        break;
    default:
        break;
    }
}

// Returns left, bottom, right and top of the area to draw. The sprite's padding is expressed as
// fractions of its rounded size and applied to the pixel-adjusted rectangle, so transparent
// margins trimmed from the sprite still take up their space. A sprite side that rounds to 0 would
// divide by zero, which the generators rule out through HasDrawableSize.
Vector4 Image::GetDrawingDimensions(bool shouldPreserveAspect)
{
    Sprite* sprite = get_activeSprite();
    const Vector4 padding = ImageLive(sprite) ? DataUtility::GetPadding(sprite) : Vector4::get_zero();
    const Vector2 size = ImageLive(sprite) ? sprite->get_rect().get_size() : Vector2::get_zero();
    Rect r = GetPixelAdjustedRect();
    const int32_t spriteW = RoundSide(size.x);
    const int32_t spriteH = RoundSide(size.y);
    const Vector4 v(padding.x / float(spriteW), padding.y / float(spriteH), float(spriteW - padding.z) / float(spriteW),
                    float(spriteH - padding.w) / float(spriteH));
    if (shouldPreserveAspect && size.get_sqrMagnitude() > 0.0f)
    {
        const float spriteRatio = size.x / size.y;
        const float rectRatio = r.width / r.height;
        const Vector2 pivot = get_rectTransform()->get_pivot();
        // The side that is too long shrinks, and the pivot decides how the freed space is shared.
        // A square sprite in a 200 by 100 rectangle gets a width of 100; with a pivot of 0.5 the
        // left edge moves in by 50, which centres it.
        if (spriteRatio > rectRatio)
        {
            const float oldHeight = r.height;
            r.height = r.width * (1.0f / spriteRatio);
            r.y += (oldHeight - r.height) * pivot.y;
        }
        else
        {
            const float oldWidth = r.width;
            r.width = r.height * spriteRatio;
            r.x += (oldWidth - r.width) * pivot.x;
        }
    }
    return Vector4(r.x + r.width * v.x, r.y + r.height * v.y, r.x + r.width * v.z, r.y + r.height * v.w);
}

// Fits borders, already in canvas units, to the rectangle that will be drawn. They first follow
// the change in size made by pixel adjustment, and are then shrunk together if they no longer fit
// side by side. The border is a copy, so the caller's value is untouched.
Vector4 Image::GetAdjustedBorders(Vector4 border, Rect adjustedRect)
{
    const Rect original = get_rectTransform()->get_rect();
    Vector2 originalSize = original.get_size();
    Vector2 adjustedSize = adjustedRect.get_size();
    for (int axis = 0; axis <= 1; ++axis)
    {
        const float full = Axis(originalSize, axis), adjusted = Axis(adjustedSize, axis);
        // A rectangle without extent on this axis has no ratio to follow, and dividing by it would
        // spoil the border.
        if (full != 0.0f)
        {
            const float ratio = adjusted / full;
            Component4(border, axis) *= ratio;
            Component4(border, axis + 2) *= ratio;
        }
        const float combined = Component4(border, axis) + Component4(border, axis + 2);
        // Two borders of 20 in a width of 30 add up to 40, so both are scaled by 0.75 to 15 and
        // meet in the middle instead of overlapping.
        if (adjusted < combined && combined != 0.0f)
        {
            const float ratio = adjusted / combined;
            Component4(border, axis) *= ratio;
            Component4(border, axis + 2) *= ratio;
        }
    }
    return border;
}

void Image::GenerateSimpleSprite(VertexHelper* vh, bool preserveAspect)
{
    Sprite* sprite = get_activeSprite();
    // The old mesh is cleared before the size test, so a sprite too small to draw leaves an empty
    // mesh and not the previous one.
    vh->Clear();
    if (!HasDrawableSize(sprite))
        return;
    const Vector4 v = GetDrawingDimensions(preserveAspect);
    const Vector4 uv = DataUtility::GetOuterUV(sprite);
    const Color32 color = Color32::op_Implicit(get_color());
    vh->AddSimpleQuad(
        {Vector3(v.x, v.y, 0.0f), Vector3(v.x, v.w, 0.0f), Vector3(v.z, v.w, 0.0f), Vector3(v.z, v.y, 0.0f)}, color,
        {Vector2(uv.x, uv.y), Vector2(uv.x, uv.w), Vector2(uv.z, uv.w), Vector2(uv.z, uv.y)});
}

void Image::GenerateSlicedSprite(VertexHelper* toFill)
{
    // With no border there is nothing to keep unstretched, so one quad does the same job. Aspect
    // preservation is passed as false, since it applies only to the simple and filled types.
    if (!get_hasBorder())
    {
        GenerateSimpleSprite(toFill, false);
        return;
    }
    Sprite* sprite = get_activeSprite();
    const Vector4 outer = DataUtility::GetOuterUV(sprite);
    const Vector4 inner = DataUtility::GetInnerUV(sprite);
    const Vector4 padding = Vector4::op_Division(DataUtility::GetPadding(sprite), get_pixelsPerUnit());
    const Vector4 border = sprite->get_border();
    const Rect rect = GetPixelAdjustedRect();
    const Vector4 adjusted = GetAdjustedBorders(Vector4::op_Division(border, get_pixelsPerUnit()), rect);

    // Four cut lines per axis bound three columns and three rows. With a width of 100, no padding
    // and borders of 10 they lie at 0, 10, 90 and 100; the loop after them adds the rectangle's
    // origin, so with x at -50 they become -50, -40, 40 and 50.
    s_SlicePositions[0] = Vector2(padding.x, padding.y);
    s_SlicePositions[1] = Vector2(adjusted.x, adjusted.y);
    s_SlicePositions[2] = Vector2(rect.width - adjusted.z, rect.height - adjusted.w);
    s_SlicePositions[3] = Vector2(rect.width - padding.z, rect.height - padding.w);
    for (Vector2& position : s_SlicePositions)
    {
        position.x += rect.x;
        position.y += rect.y;
    }
    s_SliceUVs[0] = Vector2(outer.x, outer.y);
    s_SliceUVs[1] = Vector2(inner.x, inner.y);
    s_SliceUVs[2] = Vector2(inner.z, inner.w);
    s_SliceUVs[3] = Vector2(outer.z, outer.w);

    const Color32 color = Color32::op_Implicit(get_color());
    toFill->Clear();
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
        {
            // The cell at 1, 1 is the middle. Leaving it out yields a hollow frame of 8 quads
            // instead of 9.
            if (!m_FillCenter && x == 1 && y == 1)
                continue;
            AddQuad(toFill, Vector2(s_SlicePositions[x].x, s_SlicePositions[y].y),
                    Vector2(s_SlicePositions[x + 1].x, s_SlicePositions[y + 1].y), color,
                    Vector2(s_SliceUVs[x].x, s_SliceUVs[y].y), Vector2(s_SliceUVs[x + 1].x, s_SliceUVs[y + 1].y));
        }
}

// Covers the area inside the borders with repeated copies of the sprite's inner part, then repeats
// the side strips along one axis each and places the four corners once. Positions are measured
// from the rectangle's lower-left corner until Offset moves them. A sprite that can rely on
// texture repeat is drawn as a single quad instead.
void Image::GenerateTiledSprite(VertexHelper* toFill)
{
    Sprite* sprite = get_activeSprite();
    const Vector4 outer = DataUtility::GetOuterUV(sprite);
    const Vector4 inner = DataUtility::GetInnerUV(sprite);
    Vector4 border = sprite->get_border();
    const Vector2 spriteSize = sprite->get_rect().get_size();
    const Rect rect = GetPixelAdjustedRect();
    // The tile size comes from the sprite's own border in pixels, so it has to be computed before
    // border is replaced by the adjusted one in canvas units. A sprite 40 wide with borders of 10
    // at 2 pixels per unit has tiles 10 wide.
    float tileWidth = (spriteSize.x - border.x - border.z) / get_pixelsPerUnit();
    float tileHeight = (spriteSize.y - border.y - border.w) / get_pixelsPerUnit();
    border = GetAdjustedBorders(Vector4::op_Division(border, get_pixelsPerUnit()), rect);

    const Vector2 uvMin(inner.x, inner.y);
    const Vector2 uvMax(inner.z, inner.w);
    const float xMin = border.x;
    const float xMax = rect.width - border.z;
    const float yMin = border.y;
    const float yMax = rect.height - border.w;
    const Vector2 position = rect.get_position();
    const Color32 color = Color32::op_Implicit(get_color());

    toFill->Clear();
    Vector2 clipped = uvMax;
    // A sprite made up entirely of border has no middle to repeat, so one tile spans the whole
    // inner area.
    if (tileWidth <= 0.0f)
        tileWidth = xMax - xMin;
    if (tileHeight <= 0.0f)
        tileHeight = yMax - yMin;
    // Tiles without extent (or counts that are not numbers) have nothing to repeat.
    if (!(tileWidth > 0.0f) || !(tileHeight > 0.0f))
        return;

    Texture2D* texture = sprite->get_texture();
    // One quad can repeat by itself only if the tile is the whole texture and the texture wraps.
    // Borders would be repeated along with the middle, and a packed sprite would show its
    // neighbours in the atlas.
    const bool repeatable =
        ImageLive(texture) && !get_hasBorder() && !sprite->get_packed() && texture->get_wrapMode() == 0;
    if (repeatable)
    {
        if (m_FillCenter)
        {
            // The UVs run past 1 and the texture's wrapping does the repeating. An inner area 250
            // wide with tiles of 100 gives a scale of 2.5, so UVs from 0 to 1 become 0 to 2.5.
            const Vector2 scale((xMax - xMin) / tileWidth, (yMax - yMin) / tileHeight);
            AddQuad(toFill, Offset(xMin, yMin, position), Offset(xMax, yMax, position), color,
                    Vector2(uvMin.x * scale.x, uvMin.y * scale.y), Vector2(uvMax.x * scale.x, uvMax.y * scale.y));
        }
        return;
    }

    const bool hasBorder = get_hasBorder();
    int64_t nTilesW = 0;
    int64_t nTilesH = 0;
    // Rounded up so that a partial tile at the far edge is counted: 250 over tiles of 100 gives 3
    // columns, and the last one is cut in the loops below.
    const double columns = std::ceil(double((xMax - xMin) / tileWidth));
    const double rows = std::ceil(double((yMax - yMin) / tileHeight));
    // Counts beyond any drawable mesh are refused before they become integers.
    if (!(columns >= 0.0 && columns < 1e15) || !(rows >= 0.0 && rows < 1e15))
        return;
    if (m_FillCenter)
    {
        nTilesW = int64_t(columns);
        nTilesH = int64_t(rows);
        // With a border, the edge strips and corners add two columns and two rows. Three by two
        // tiles then need 5 times 4 quads, or 80 vertices, against 24 without a border.
        const double estimate =
            hasBorder ? double(nTilesW + 2) * double(nTilesH + 2) * 4.0 : double(nTilesW * nTilesH) * 4.0;
        if (estimate > double(kMaxTiledVertices))
        {
            LogTooManyTiles(this);
            const double heights = hasBorder ? double(nTilesH + 2) : double(nTilesH > 0 ? nTilesH : 1);
            const double ratio = hasBorder ? double(nTilesW + 2) / heights : double(nTilesW) / heights;
            double a = std::sqrt(16250.0 / ratio);
            double b = a * ratio;
            if (hasBorder)
            {
                a -= 2.0;
                b -= 2.0;
            }
            // At least one tile each way, so the sizes below never divide by zero.
            nTilesW = std::max<int64_t>(1, int64_t(std::floor(a)));
            nTilesH = std::max<int64_t>(1, int64_t(std::floor(b)));
            // Tile sizes follow from the reduced counts, so the fewer tiles still span the inner
            // area exactly and only their scale changes.
            tileWidth = (xMax - xMin) / float(nTilesW);
            tileHeight = (yMax - yMin) / float(nTilesH);
        }
    }
    else if (hasBorder)
    {
        nTilesW = int64_t(columns);
        nTilesH = int64_t(rows);
        // Without the middle there are two strips of rows, two strips of columns and four corners,
        // which is 2 times (W + H + 2) quads. For 100 columns and 50 rows that makes 304 quads, or
        // 1216 vertices.
        const double estimate = double((nTilesW + nTilesH) + 2) * 2.0 * 4.0;
        if (estimate > double(kMaxTiledVertices))
        {
            LogTooManyTiles(this);
            const double ratio = double(nTilesW) / double(nTilesH > 0 ? nTilesH : 1);
            const double a = 16246.0 / ((ratio + 1.0) * 2.0);
            const double b = ratio * a;
            nTilesW = std::max<int64_t>(1, int64_t(std::floor(a)));
            nTilesH = std::max<int64_t>(1, int64_t(std::floor(b)));
            tileWidth = (xMax - xMin) / float(nTilesW);
            tileHeight = (yMax - yMin) / float(nTilesH);
        }
    }
    else
        return;

    if (m_FillCenter)
    {
        for (int64_t j = 0; j < nTilesH; ++j)
        {
            const float y1 = yMin + float(j) * tileHeight;
            float y2 = yMin + float(j + 1) * tileHeight;
            if (y2 > yMax)
            {
                // A tile that would cross the edge is shortened, and its UV by the same share, so
                // the picture is cut off and not squeezed. With an edge at 250, the row from 200
                // to 300 keeps half its height and half its UV span.
                clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
                y2 = yMax;
            }
            // The last column of the previous row may have left a shortened x here, so each row
            // starts again from the full tile.
            clipped.x = uvMax.x;
            for (int64_t i = 0; i < nTilesW; ++i)
            {
                const float x1 = xMin + float(i) * tileWidth;
                float x2 = xMin + float(i + 1) * tileWidth;
                if (x2 > xMax)
                {
                    clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
                    x2 = xMax;
                }
                AddQuad(toFill, Offset(x1, y1, position), Offset(x2, y2, position), color, uvMin, clipped);
            }
        }
    }
    if (!hasBorder)
        return;
    // The middle pass can leave both components cut, and the side strips need a full tile to start
    // from.
    clipped = uvMax;
    for (int64_t j = 0; j < nTilesH; ++j)
    {
        const float y1 = yMin + float(j) * tileHeight;
        float y2 = yMin + float(j + 1) * tileHeight;
        if (y2 > yMax)
        {
            clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
            y2 = yMax;
        }
        // The left and right strips repeat with the rows only. Across their width they take the
        // UVs between the outer and inner edges, so the border art keeps its shape while its
        // length is tiled.
        AddQuad(toFill, Offset(0, y1, position), Offset(xMin, y2, position), color, Vector2(outer.x, uvMin.y),
                Vector2(uvMin.x, clipped.y));
        AddQuad(toFill, Offset(xMax, y1, position), Offset(rect.width, y2, position), color, Vector2(uvMax.x, uvMin.y),
                Vector2(outer.z, clipped.y));
    }
    // Reset once more, because the side strips may have cut y; this pass cuts x for the last
    // column.
    clipped = uvMax;
    for (int64_t i = 0; i < nTilesW; ++i)
    {
        const float x1 = xMin + float(i) * tileWidth;
        float x2 = xMin + float(i + 1) * tileWidth;
        if (x2 > xMax)
        {
            clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
            x2 = xMax;
        }
        AddQuad(toFill, Offset(x1, 0, position), Offset(x2, yMin, position), color, Vector2(uvMin.x, outer.y),
                Vector2(clipped.x, uvMin.y));
        AddQuad(toFill, Offset(x1, yMax, position), Offset(x2, rect.height, position), color, Vector2(uvMin.x, uvMax.y),
                Vector2(clipped.x, outer.w));
    }
    // The corners come last and are neither repeated nor cut, each taking the UV area between the
    // sprite's outer and inner corner.
    AddQuad(toFill, Offset(0, 0, position), Offset(xMin, yMin, position), color, Vector2(outer.x, outer.y),
            Vector2(uvMin.x, uvMin.y));
    AddQuad(toFill, Offset(xMax, 0, position), Offset(rect.width, yMin, position), color, Vector2(uvMax.x, outer.y),
            Vector2(outer.z, uvMin.y));
    AddQuad(toFill, Offset(0, yMax, position), Offset(xMin, rect.height, position), color, Vector2(outer.x, uvMax.y),
            Vector2(uvMin.x, outer.w));
    AddQuad(toFill, Offset(xMax, yMax, position), Offset(rect.width, rect.height, position), color,
            Vector2(uvMax.x, uvMax.y), Vector2(outer.z, outer.w));
}

// Draws the part of the sprite that the fill amount reveals. Horizontal and vertical fills shorten
// the drawing rectangle and its UVs and end in one quad. Radial fills split the rectangle into
// one, two or four pieces and let RadialCut trim each around a shared pivot. The mesh is cleared
// first, so a fill below 0.001 leaves nothing visible.
void Image::GenerateFilledSprite(VertexHelper* toFill, bool preserveAspect)
{
    toFill->Clear();
    if (m_FillAmount < 0.001f)
        return;
    Sprite* sprite = get_activeSprite();
    if (!HasDrawableSize(sprite))
        return;
    Vector4 v = GetDrawingDimensions(preserveAspect);
    const Vector4 outer = DataUtility::GetOuterUV(sprite);
    const Color32 color = Color32::op_Implicit(get_color());
    float tx0 = outer.x, ty0 = outer.y, tx1 = outer.z, ty1 = outer.w;
    // Origins reach here only through the setter; the corner arithmetic needs 0 to 3.
    const int32_t origin = ((m_FillOrigin % 4) + 4) % 4;

    if (m_FillMethod == Horizontal || m_FillMethod == Vertical)
    {
        if (m_FillMethod == Horizontal)
        {
            // Position and UV shrink by the same fraction, which uncovers the picture instead of
            // squeezing it. At 0.25, with x from 0 to 200 and u from 0 to 1, origin 0 keeps x from
            // 0 to 50 and u up to 0.25. Origin 1 keeps x from 150 and u from 0.75.
            const float fill = (tx1 - tx0) * m_FillAmount;
            const float width = (v.z - v.x) * m_FillAmount;
            if (m_FillOrigin == 1)
            {
                v.x = v.z - width;
                tx0 = tx1 - fill;
            }
            else
            {
                v.z = v.x + width;
                tx1 = tx0 + fill;
            }
        }
        else
        {
            const float fill = (ty1 - ty0) * m_FillAmount;
            const float height = (v.w - v.y) * m_FillAmount;
            if (m_FillOrigin == 1)
            {
                v.y = v.w - height;
                ty0 = ty1 - fill;
            }
            else
            {
                ty1 = ty0 + fill;
                v.w = v.y + height;
            }
        }
    }

    s_FillPositions[0] = Vector3(v.x, v.y, 0.0f);
    s_FillPositions[1] = Vector3(v.x, v.w, 0.0f);
    s_FillPositions[2] = Vector3(v.z, v.w, 0.0f);
    s_FillPositions[3] = Vector3(v.z, v.y, 0.0f);
    s_FillUVs[0] = Vector3(tx0, ty0, 0.0f);
    s_FillUVs[1] = Vector3(tx0, ty1, 0.0f);
    s_FillUVs[2] = Vector3(tx1, ty1, 0.0f);
    s_FillUVs[3] = Vector3(tx1, ty0, 0.0f);

    // A full radial fill needs no cutting, and the linear fills have already been shortened, so
    // both go straight to the single quad at the end.
    if (m_FillAmount < 1.0f && m_FillMethod != Horizontal && m_FillMethod != Vertical)
    {
        // SetFillRect overwrites the scratch corners for each piece, so the full UV range is kept
        // apart here, as the full rectangle is in v.
        const Vector4 t(tx0, ty0, tx1, ty1);
        if (m_FillMethod == Radial90)
        {
            // The whole rectangle is one piece, and the origin is itself the index of the corner
            // the sweep turns around.
            if (RadialCut(s_FillPositions, s_FillUVs, m_FillAmount, m_FillClockwise, origin))
                AddQuadCorners(toFill, s_FillPositions, color, s_FillUVs);
        }
        else if (m_FillMethod == Radial180)
        {
            for (int32_t side = 0; side < 2; ++side)
            {
                float fx0, fx1, fy0, fy1;
                // Two halves meet at the middle of the edge the origin names. For origins 2 and 3
                // the sides trade places, so that side 0 is still the half a clockwise sweep
                // reaches first.
                const int32_t even = origin > 1 ? 1 : 0;
                if (origin == 0 || origin == 2)
                {
                    fy0 = 0.0f;
                    fy1 = 1.0f;
                    fx0 = side == even ? 0.0f : 0.5f;
                    fx1 = side == even ? 0.5f : 1.0f;
                }
                else
                {
                    fx0 = 0.0f;
                    fx1 = 1.0f;
                    fy0 = side == even ? 0.5f : 0.0f;
                    fy1 = side == even ? 1.0f : 0.5f;
                }
                SetFillRect(v, t, fx0, fx1, fy0, fy1);
                // The fill is spread over two halves, each clamped to its share. Clockwise at 0.75
                // from origin 0, the left half gets 1.5, clamped to 1, and the right half 0.5.
                // Their pivots are corner 3 of the left half and corner 0 of the right, both the
                // bottom centre.
                const float value =
                    m_FillClockwise ? m_FillAmount * 2.0f - float(side) : m_FillAmount * 2.0f - float(1 - side);
                if (RadialCut(s_FillPositions, s_FillUVs, Mathf::Clamp01(value), m_FillClockwise,
                              (side + origin + 3) % 4))
                    AddQuadCorners(toFill, s_FillPositions, color, s_FillUVs);
            }
        }
        else if (m_FillMethod == Radial360)
        {
            for (int32_t corner = 0; corner < 4; ++corner)
            {
                const float fx0 = corner < 2 ? 0.0f : 0.5f;
                const float fx1 = corner < 2 ? 0.5f : 1.0f;
                const float fy0 = corner == 0 || corner == 3 ? 0.0f : 0.5f;
                const float fy1 = corner == 0 || corner == 3 ? 0.5f : 1.0f;
                SetFillRect(v, t, fx0, fx1, fy0, fy1);
                // k is the quarter's place in a clockwise sweep, and 3 - k its place the other way
                // round. Clockwise at 0.375 from origin 0, the total is 1.5 quarters: lower-left
                // gets 1, upper-left 0.5 and the other two nothing. The pivot (corner + 2) % 4 is
                // the quarter's corner at the centre of the rectangle.
                const int32_t k = (corner + origin) % 4;
                const float value =
                    m_FillClockwise ? m_FillAmount * 4.0f - float(k) : m_FillAmount * 4.0f - float(3 - k);
                if (RadialCut(s_FillPositions, s_FillUVs, Mathf::Clamp01(value), m_FillClockwise, (corner + 2) % 4))
                    AddQuadCorners(toFill, s_FillPositions, color, s_FillUVs);
            }
        }
        return;
    }
    AddQuadCorners(toFill, s_FillPositions, color, s_FillUVs);
}

// Trims a quad in place to the wedge that a quarter-turn sweep around the given corner has
// covered, and returns false when nothing is left to draw. Positions and UVs are cut with the same
// sine and cosine, so the texture stays in place. As the arrays are modified, callers must refill
// them before the next piece.
bool Image::RadialCut(Vector3* xy, Vector3* uv, float fill, bool invert, int32_t corner)
{
    if (fill < 0.001f)
        return false;
    // Clockwise sweeps start at the vertical side for even corners and at the horizontal side for
    // odd ones. After this flip, invert means that the wedge starts at the vertical side,
    // whichever corner is used.
    if ((corner & 1) == 1)
        invert = !invert;
    if (!invert && fill > 0.999f)
        return true;
    float angle = Mathf::Clamp01(fill);
    // The angle is measured from the horizontal side. A wedge that starts at the vertical side
    // therefore needs the complement: a fill of 0.25 becomes 67.5 degrees, leaving 22.5 degrees
    // next to that side.
    if (invert)
        angle = 1.0f - angle;
    angle *= 1.5707964f;
    const float cos = std::cos(angle);
    const float sin = std::sin(angle);
    RadialCutCorners(xy, cos, sin, invert, corner);
    RadialCutCorners(uv, cos, sin, invert, corner);
    return true;
}

// Finds where the ray from the pivot leaves the rectangle and moves corners there. Dividing by the
// larger of sine and cosine turns the smaller into a fraction along the side that is hit. For
// corner 0, invert set and a fill of 0.25, the fraction is 0.414: corners 2 and 3 both move to
// 0.414 along the top, and the quad collapses to a triangle at the left side.
void Image::RadialCutCorners(Vector3* xy, float cos, float sin, bool invert, int32_t corner)
{
    const int32_t i0 = corner;
    const int32_t i1 = (corner + 1) % 4;
    const int32_t i2 = (corner + 2) % 4;
    const int32_t i3 = (corner + 3) % 4;
    // For odd corners the next index is the horizontal neighbour, for even corners the vertical
    // one. The two branches are therefore mirror images, and a change to one needs its counterpart
    // in the other.
    if ((corner & 1) == 1)
    {
        if (sin > cos)
        {
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                xy[i1].x = Mathf::Lerp(xy[i0].x, xy[i2].x, cos);
                xy[i2].x = xy[i1].x;
            }
        }
        else if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                xy[i2].y = Mathf::Lerp(xy[i0].y, xy[i2].y, sin);
                xy[i3].y = xy[i2].y;
            }
        }
        else
        {
            cos = 1.0f;
            sin = 1.0f;
        }
        if (!invert)
            xy[i3].x = Mathf::Lerp(xy[i0].x, xy[i2].x, cos);
        else
            xy[i1].y = Mathf::Lerp(xy[i0].y, xy[i2].y, sin);
    }
    else
    {
        if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                xy[i1].y = Mathf::Lerp(xy[i0].y, xy[i2].y, sin);
                xy[i2].y = xy[i1].y;
            }
        }
        else if (sin > cos)
        {
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                xy[i2].x = Mathf::Lerp(xy[i0].x, xy[i2].x, cos);
                xy[i3].x = xy[i2].x;
            }
        }
        else
        {
            cos = 1.0f;
            sin = 1.0f;
        }
        if (invert)
            xy[i3].y = Mathf::Lerp(xy[i0].y, xy[i2].y, sin);
        else
            xy[i1].x = Mathf::Lerp(xy[i0].x, xy[i2].x, cos);
    }
}

// RawImage.
void RawImage::set_texture(Texture* value)
{
    // The vertices are marked dirty as well as the material, because OnPopulateMesh scales the UVs
    // by the texture's texel size and dimensions.
    if (OrreryEngine::Object::op_Equality(m_Texture, value))
        return;
    m_Texture = value;
    SetVerticesDirty();
    SetMaterialDirty();
}

void RawImage::set_uvRect(Rect value)
{
    // Only the UVs of the quad depend on this rectangle, so the material is left alone.
    if (Rect::op_Equality(m_UVRect, value))
        return;
    m_UVRect = value;
    SetVerticesDirty();
}

Texture* RawImage::get_mainTexture()
{
    // Falls back from the assigned texture to the material's and then to the shared white one.
    // SetNativeSize and OnPopulateMesh both use this result, so they measure the texture that is
    // really drawn.
    if (ImageLive(m_Texture))
        return m_Texture;
    Material* material = get_material();
    if (ImageLive(material) && ImageLive(material->get_mainTexture()))
        return material->get_mainTexture();
    return s_WhiteTextureCache;
}

void RawImage::SetNativeSize()
{
    Texture* texture = get_mainTexture();
    if (!ImageLive(texture))
        return;
    // The size is that of the visible part: a texture 256 wide shown through a UV width of 0.5
    // becomes 128 wide. Unlike the sprite version, no pixels-per-unit factor is applied.
    const int32_t w = Mathf::RoundToInt(float(texture->get_width()) * m_UVRect.width);
    const int32_t h = Mathf::RoundToInt(float(texture->get_height()) * m_UVRect.height);
    RectTransform* rect = get_rectTransform();
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2(float(w), float(h)));
}

void RawImage::OnPopulateMesh(VertexHelper* vh)
{
    Texture* texture = get_mainTexture();
    // Cleared before the texture test, so a missing texture leaves an empty mesh.
    vh->Clear();
    if (!ImageLive(texture))
        return;
    const Rect r = GetPixelAdjustedRect();
    const Vector4 v(r.x, r.y, r.x + r.width, r.y + r.height);
    const Vector2 texel = texture->get_texelSize();
    // The factor is 1 when the texel size is the reciprocal of the width, and the UV rectangle is
    // then used as it is. Any other texel size stretches or shrinks the UVs to match.
    const float scaleX = texel.x * float(texture->get_width());
    const float scaleY = texel.y * float(texture->get_height());
    const Color32 color = Color32::op_Implicit(get_color());
    const Rect uv = m_UVRect;
    vh->AddSimpleQuad(
        {Vector3(v.x, v.y, 0.0f), Vector3(v.x, v.w, 0.0f), Vector3(v.z, v.w, 0.0f), Vector3(v.z, v.y, 0.0f)}, color,
        {Vector2(uv.get_xMin() * scaleX, uv.get_yMin() * scaleY),
         Vector2(uv.get_xMin() * scaleX, uv.get_yMax() * scaleY),
         Vector2(uv.get_xMax() * scaleX, uv.get_yMax() * scaleY),
         Vector2(uv.get_xMax() * scaleX, uv.get_yMin() * scaleY)});
}

// Describes both graphics to the managed runtime and returns false if either class fails to
// register. Fields without the serialized attribute, such as the override sprite, the alpha
// threshold and the waiting flag, are registered but not marked for saving.
bool RegisterImages(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    const Class* serialized = ClassOf<SerializeField>::Get();
    // Lets data saved under a field's earlier name still load into the present field.
    const Class* former = ClassOf<FormerlySerializedAsAttribute>::Get();
    const Class* receiver = ClassOf<ISerializationCallbackReceiver>::Get();
    bool ok = CORVID_CLASS(image, Image, ns, "Image")
                  .Parent<MaskableGraphic>()
                  .Constructor<&Image::Construct>()
                  .Implements(receiver)
                  .Implements(ClassOf<ILayoutElement>::Get())
                  .Implements(ClassOf<ICanvasRaycastFilter>::Get())
                  .Field("m_Sprite", &Image::m_Sprite, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(former, 0, nullptr, "m_Frame")
                  .Field("m_OverrideSprite", &Image::m_OverrideSprite, kFieldPrivate)
                  .Field("m_Type", &Image::m_Type, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_PreserveAspect", &Image::m_PreserveAspect, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_FillCenter", &Image::m_FillCenter, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_FillMethod", &Image::m_FillMethod, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_FillAmount", &Image::m_FillAmount, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_FillClockwise", &Image::m_FillClockwise, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_FillOrigin", &Image::m_FillOrigin, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_AlphaHitTestMinimumThreshold", &Image::m_AlphaHitTestMinimumThreshold, kFieldPrivate)
                  .Field("m_AwaitingAtlas", &Image::m_AwaitingAtlas, kFieldPrivate)
                  .StaticField("s_AlphaSplitDefaultMaterial", &Image::s_AlphaSplitDefaultMaterial, kFieldPrivate)
                  .StaticField("s_ImagesAwaitingAtlas", &Image::s_ImagesAwaitingAtlas, kFieldPrivate)
                  .StaticField("s_AtlasHookInstalled", &Image::s_AtlasHookInstalled, kFieldPrivate)
                  .Method<&Image::get_sprite>("get_sprite")
                  .Method<&Image::set_sprite>("set_sprite")
                  .Method<&Image::get_overrideSprite>("get_overrideSprite")
                  .Method<&Image::set_overrideSprite>("set_overrideSprite")
                  .Method<&Image::get_type>("get_type")
                  .Method<&Image::set_type>("set_type")
                  .Method<&Image::get_preserveAspect>("get_preserveAspect")
                  .Method<&Image::set_preserveAspect>("set_preserveAspect")
                  .Method<&Image::get_fillCenter>("get_fillCenter")
                  .Method<&Image::set_fillCenter>("set_fillCenter")
                  .Method<&Image::get_fillMethod>("get_fillMethod")
                  .Method<&Image::set_fillMethod>("set_fillMethod")
                  .Method<&Image::get_fillAmount>("get_fillAmount")
                  .Method<&Image::set_fillAmount>("set_fillAmount")
                  .Method<&Image::get_fillClockwise>("get_fillClockwise")
                  .Method<&Image::set_fillClockwise>("set_fillClockwise")
                  .Method<&Image::get_fillOrigin>("get_fillOrigin")
                  .Method<&Image::set_fillOrigin>("set_fillOrigin")
                  .Method<&Image::get_alphaHitTestMinimumThreshold>("get_alphaHitTestMinimumThreshold")
                  .Method<&Image::set_alphaHitTestMinimumThreshold>("set_alphaHitTestMinimumThreshold")
                  .Method<&Image::get_eventAlphaThreshold>("get_eventAlphaThreshold")
                  .Method<&Image::set_eventAlphaThreshold>("set_eventAlphaThreshold")
                  .Method<&Image::get_defaultETC1GraphicMaterial>("get_defaultETC1GraphicMaterial")
                  .Method<&Image::get_mainTexture>("get_mainTexture", kMethodVirtual)
                  .Method<&Image::get_hasBorder>("get_hasBorder")
                  .Method<&Image::get_pixelsPerUnit>("get_pixelsPerUnit")
                  .Method<&Image::get_material>("get_material", kMethodVirtual)
                  .Method<&Image::set_material>("set_material", kMethodVirtual)
                  .Method<&Image::OnBeforeSerialize>("OnBeforeSerialize", kMethodVirtual)
                  .Method<&Image::OnAfterDeserialize>("OnAfterDeserialize", kMethodVirtual)
                  .Method<&Image::UpdateMaterial>("UpdateMaterial", kMethodVirtual)
                  .Method<&Image::SetNativeSize>("SetNativeSize", kMethodVirtual)
                  .Method<static_cast<void (Image::*)(VertexHelper*)>(&Image::OnPopulateMesh)>("OnPopulateMesh",
                                                                                               kMethodVirtual)
                  .Method<&Image::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal", kMethodVirtual)
                  .Method<&Image::CalculateLayoutInputVertical>("CalculateLayoutInputVertical", kMethodVirtual)
                  .Method<&Image::get_minWidth>("get_minWidth", kMethodVirtual)
                  .Method<&Image::get_preferredWidth>("get_preferredWidth", kMethodVirtual)
                  .Method<&Image::get_flexibleWidth>("get_flexibleWidth", kMethodVirtual)
                  .Method<&Image::get_minHeight>("get_minHeight", kMethodVirtual)
                  .Method<&Image::get_preferredHeight>("get_preferredHeight", kMethodVirtual)
                  .Method<&Image::get_flexibleHeight>("get_flexibleHeight", kMethodVirtual)
                  .Method<&Image::get_layoutPriority>("get_layoutPriority", kMethodVirtual)
                  .Method<&Image::IsRaycastLocationValid>("IsRaycastLocationValid", kMethodVirtual)
                  .Method<&Image::GetDrawingDimensions>("GetDrawingDimensions")
                  .Method<&Image::GetAdjustedBorders>("GetAdjustedBorders")
                  .Method<&Image::RebuildImage>("RebuildImage")
                  .Register() != nullptr;
    // Skipped when the first registration failed, since the condition short-circuits.
    ok = ok && CORVID_CLASS(image, RawImage, ns, "RawImage")
                       .Parent<MaskableGraphic>()
                       .Constructor<&RawImage::Construct>()
                       .Field("m_Texture", &RawImage::m_Texture, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(former, 0, nullptr, "m_Tex")
                       .Field("m_UVRect", &RawImage::m_UVRect, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Method<&RawImage::get_texture>("get_texture")
                       .Method<&RawImage::set_texture>("set_texture")
                       .Method<&RawImage::get_uvRect>("get_uvRect")
                       .Method<&RawImage::set_uvRect>("set_uvRect")
                       .Method<&RawImage::get_mainTexture>("get_mainTexture", kMethodVirtual)
                       .Method<&RawImage::SetNativeSize>("SetNativeSize", kMethodVirtual)
                       .Method<static_cast<void (RawImage::*)(VertexHelper*)>(&RawImage::OnPopulateMesh)>(
                           "OnPopulateMesh", kMethodVirtual)
                       .Register() != nullptr;
    // The tables are filled only after both classes are registered. Only the sprite graphic is
    // entered, because it alone declares the layout and raycast-filter interfaces here.
    if (ok)
    {
        LayoutTables::AddElement(ClassOf<Image>::Get(), LayoutElementOperationsOf<Image>());
        RaycastFilterTable::Add(ClassOf<Image>::Get(), RaycastFilterOperationsOf<Image>());
    }
    return ok;
}
} // namespace OrreryEngine::UI
