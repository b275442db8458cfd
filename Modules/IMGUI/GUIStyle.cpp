// Drawing and measuring of the immediate-mode GUI's styles (the record is in Runtime/IMGUI).
#include "Runtime/IMGUI/GUIStyle.h"

#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleResources.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gui_style_drawing_detail
{
PPtr<TextRendering::Font> s_DefaultFont;
PPtr<TextRendering::Font> s_BuiltinFont;
// The rectangle last passed to SetGUIClipRect, kept so that GetGUIClipRect can return it.
Rectf s_GUIClipRect(0, 0, 1, 1);

// These are compared with the plain integer m_ImagePosition of a style, so the numbers must not be
// reordered.
enum ImagePosition
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3
};

Texture2D* BackgroundOf(const GUIStyleState& state)
{
    return PPtr<Texture2D>(state.m_Background.GetInstanceID());
}

// A state counts only if it has a background texture. One that sets just a text colour is
// therefore passed over by GetGUIStyleState, except where m_Normal is the final fallback.
bool IsAvailable(const GUIStyleState* state)
{
    return state != nullptr && BackgroundOf(*state) != nullptr;
}

// The size is not clamped: a width of 10 with offsets of 6 on both sides becomes -2.
Rectf Inset(const Rectf& r, const RectOffset& offset)
{
    return Rectf(r.x + float(offset.left), r.y + float(offset.top), r.width - float(offset.left + offset.right),
                 r.height - float(offset.top + offset.bottom));
}

// Only the alpha is halved, so a disabled control keeps its hue and looks more transparent.
ColorRGBAf HalvedWhenDisabled(ColorRGBAf color, const GUIState& state)
{
    if (!state.m_OnGUI.m_Enabled)
        color.a *= 0.5f;
    return color;
}

// Rectangles that do not touch give a size of 0, not a negative one. For the spans 0 to 10 and 20
// to 30, x is 20, xMax is 10 and the width becomes 0. DrawContent relies on this when it compares
// with 0.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const float xMax = std::min(a.GetXMax(), b.GetXMax()), yMax = std::min(a.GetYMax(), b.GetYMax());
    return Rectf(x, y, std::max(0.0f, xMax - x), std::max(0.0f, yMax - y));
}

TextRenderingPrivate::TextMeshGeneratorImpl* Impl(TextRendering::TextMeshGenerator* generator)
{
    return static_cast<TextRenderingPrivate::TextMeshGeneratorImpl*>(generator);
}

// No generator means no text, so callers can pass null and get a zero size.
Vector2f GeneratedSize(TextRendering::TextMeshGenerator* generator)
{
    if (generator == nullptr)
        return Vector2f(0, 0);
    const Rectf& bounds = Impl(generator)->GetBounds();
    return Vector2f(bounds.width, bounds.height);
}

Vector2f ImageSize(const GUIContent& content)
{
    Texture* image = content.m_Image;
    return image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0, 0);
}

// The text generator for a rectangle (already inside the padding), or null.
TextRendering::TextMeshGenerator* GetGenerator(const Rectf& rect, const GUIContent& content, TextRendering::Font* font,
                                               int alignment, bool wordWrap, bool richText, ColorRGBA32 color,
                                               int fontSize, float pixelsPerPoint, int fontStyle, int imagePosition)
{
    // Without the text rendering module there is no generator, and callers then treat the text as
    // having no size.
    TextRendering::ITextRendering* text = TextRendering::GetITextRendering();
    if (text == nullptr)
        return nullptr;
    // Stays 0 when the style does not wrap.
    float wrapWidth = 0.0f;
    if (wordWrap)
    {
        if (imagePosition == kImageOnly)
            return nullptr;
        wrapWidth = rect.width;
        const Vector2f image = ImageSize(content);
        if (imagePosition == kImageLeft && image.x > 0 && image.y > 0)
        {
            // The image takes its share of the line before the text is wrapped. A 40 by 40 image
            // in a 100 by 20 rectangle is scaled by min(2.5, 0.5) = 0.5 to a width of 20, leaving
            // 80 for the text. The upper limit of 1 keeps small images from being enlarged.
            const float scale = std::clamp(std::min(rect.width / image.x, rect.height / image.y), 0.0f, 1.0f);
            wrapWidth -= std::floor(image.x * scale + 0.5f);
        }
    }
    return text->TMGenGet(content.m_Text, font, alignment, 3, wrapWidth, 16.0f, 1.0f, richText, true, color,
                          pixelsPerPoint, fontSize, fontStyle);
}

// Built-in matrix 14 of the device's built-in values.
constexpr BuiltinShaderMatrixParam kGUIClipTextureMatrixParam = BuiltinShaderMatrixParam(14);
} // namespace gui_style_drawing_detail

using namespace gui_style_drawing_detail;

// Later choices override earlier ones: hover, then keyboard focus, then active. A candidate
// without a background is ignored, so the previous choice stands. The returned reference points
// into this style and is valid as long as the style is.
const GUIStyleState& GUIStyle::GetGUIStyleState(GUIState& state, bool isHover, bool isActive, bool on,
                                                bool hasKeyboardFocus) const
{
    const GUIStyleState* hover = on ? &m_OnHover : &m_Hover;
    const GUIStyleState* active = on ? &m_OnActive : &m_Active;
    const GUIStyleState* focused = on ? &m_OnFocused : &m_Focused;
    const GUIStyleState* chosen = nullptr;
    if (isHover && IsAvailable(hover))
        chosen = hover;
    if (hasKeyboardFocus)
    {
        // Keyboard focus borrows the hover look when the style has no focused background, even if
        // the mouse is elsewhere.
        if (IsAvailable(focused))
            chosen = focused;
        else if (IsAvailable(hover))
            chosen = hover;
    }
    // Active needs hover as well, so a pressed control loses its pressed look while the mouse is
    // dragged off it.
    if (isHover && isActive && IsAvailable(active))
        chosen = active;
    const bool disabled = !state.m_OnGUI.m_Enabled;
    if (!on)
        return disabled || !IsAvailable(chosen) ? m_Normal : *chosen;
    // A switched-on control has one more fallback: first m_OnNormal, and m_Normal if that has no
    // background either. A disabled one starts directly at m_OnNormal.
    if (disabled || !IsAvailable(chosen))
        chosen = &m_OnNormal;
    return IsAvailable(chosen) ? *chosen : m_Normal;
}

void GUIStyle::Draw(GUIState& state, const Rectf& rect, GUIContent& content, bool isHover, bool isActive, bool on,
                    bool hasKeyboardFocus) const
{
    // A fixed size of 0 means not fixed. Any other value replaces the caller's size, even if it is
    // larger than the rectangle.
    Rectf r(rect.x, rect.y, m_FixedWidth != 0 ? m_FixedWidth : rect.width,
            m_FixedHeight != 0 ? m_FixedHeight : rect.height);
    // Aligned once, before both steps, so that background and content start from the same
    // device-aligned rectangle.
    r = GUITexture::AlignRectToDevice(r);
    // Switching hover off globally also removes the active look, since GetGUIStyleState demands
    // hover for it.
    const bool hover = isHover && state.m_Eternal->m_HoverEnabled;
    const GUIStyleState& styleState = GetGUIStyleState(state, hover, isActive, on, hasKeyboardFocus);
    DrawBackground(state, r, styleState);
    DrawContent(state, r, content, styleState);
}

void GUIStyle::Draw(GUIState& state, const Rectf& rect, GUIContent& content, int controlID, bool on) const
{
    const int hot = state.m_Eternal->m_HotControl;
    const Vector2f mouse = state.m_Event != nullptr ? state.m_Event->mousePosition : Vector2f(0, 0);
    const bool over = rect.Contains(mouse.x, mouse.y);
    bool hover = false, tooltipHovered = false;
    // The mouse must be in the rectangle and in the clip area, or controls scrolled out of view
    // would react to it.
    if (over && state.m_Clip.IsMouseInside())
    {
        state.m_MouseOverGUI = 1;
        // While some control is hot, only that one may show hover. With hot control 7, control 8
        // stays plain under the mouse but still counts as hovered for its tooltip.
        hover = controlID == hot || hot == 0;
        tooltipHovered = true;
    }
    const bool enabled = state.m_OnGUI.m_Enabled != 0;
    // The focus look needs a control that has the keyboard, is enabled, and a display on which the
    // focus is currently shown.
    const bool keyboard =
        controlID == state.m_MultiFrame.m_KeyboardControl && enabled && state.m_OnGUI.m_ShowKeyboardControl;
    Draw(state, rect, content, hover, controlID == hot && over && enabled, on, keyboard);
    if (content.m_Tooltip.length > 0)
    {
        // The hot control keeps its tooltip while it is dragged, even when the mouse has left it.
        if (controlID == hot || tooltipHovered)
            state.m_OnGUI.SetMouseTooltip(content.m_Tooltip);
        if (keyboard)
            state.m_OnGUI.SetKeyTooltip(content.m_Tooltip);
    }
}

void GUIStyle::DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState& styleState) const
{
    // Done before the early return, so the clip matrix is current even for a style without a
    // background.
    SetGUIClipRect(state.m_Clip.GetVisibleRect());
    Texture2D* background = BackgroundOf(styleState);
    if (background == nullptr)
        return;
    const ColorRGBAf color = HalvedWhenDisabled(state.m_OnGUI.m_Color * state.m_OnGUI.m_BackgroundColor, state);
    // The overflow enlarges the drawn area only, not the layout. With x 10, width 100, left 2 and
    // right 3 the background runs from 8 with a width of 105.
    const Rectf area(rect.x - float(m_Overflow.left), rect.y - float(m_Overflow.top),
                     rect.width + float(m_Overflow.left + m_Overflow.right),
                     rect.height + float(m_Overflow.top + m_Overflow.bottom));
    DrawGUITexture(area, background, m_Border.left, m_Border.right, m_Border.top, m_Border.bottom, 1.0f,
                   ColorRGBA32(color), GetGUIBlendMaterial(), -1);
}

void GUIStyle::DrawContent(GUIState& state, const Rectf& rect, GUIContent& content,
                           const GUIStyleState& styleState) const
{
    // The image is tinted by the GUI colours alone; the style's text colour goes into textColor
    // only.
    const ColorRGBAf tint = HalvedWhenDisabled(state.m_OnGUI.m_Color * state.m_OnGUI.m_ContentColor, state);
    ColorRGBAf textColor = styleState.m_TextColor * (state.m_OnGUI.m_Color * state.m_OnGUI.m_ContentColor);
    textColor = HalvedWhenDisabled(textColor, state);

    TextRendering::TextMeshGenerator* generator = nullptr;
    // Takes the rectangle with its padding, because GetGenerator removes the padding itself.
    // Passing contentRect would subtract it twice.
    if (m_ImagePosition != kImageOnly && content.m_Text.length > 0)
        generator = GetGenerator(rect, content, ColorRGBA32(textColor));
    const Vector2f textSize = GeneratedSize(generator);
    const Vector2f imageSize = m_ImagePosition != kTextOnly ? ImageSize(content) : Vector2f(0, 0);

    const Rectf contentRect = Inset(rect, m_Padding);
    Rectf imageRect, textRect;
    float width = 0, height = 0;
    // Receives the unscaled image size and does the shrinking itself; width and height come back
    // as the size of image and text together.
    CalcContentRects(contentRect, imageSize, textSize, imageRect, textRect, width, height, m_ImagePosition, m_Alignment,
                     m_ContentOffset);
    textRect = GUITexture::AlignRectToDevice(textRect);

    const Rectf& visible = state.m_Clip.GetVisibleRect();
    bool narrowed = false;
    // Narrowing is decided by the combined size, so an image that is too large is clipped too. A
    // m_TextClipping of 0 lets the content run over the edge.
    if (m_TextClipping != 0 && (width > contentRect.width || height > contentRect.height))
    {
        // The clip box moves with the content offset, and is cut to the visible area so that it
        // cannot reveal anything outside the enclosing clip.
        const Rectf clip = Intersect(Rectf(contentRect.x + m_ContentOffset.x, contentRect.y + m_ContentOffset.y,
                                           contentRect.width, contentRect.height),
                                     visible);
        // Nothing would be visible. Returning before SetGUIClipRect leaves the previous clip in
        // place, so nothing has to be restored.
        if (clip.width == 0 || clip.height == 0)
            return;
        SetGUIClipRect(clip);
        narrowed = true;
    }
    else
        SetGUIClipRect(visible);

    // A width of 0 is how CalcContentRects marks a part that is not to be drawn.
    if (generator != nullptr && textRect.width != 0)
        RenderText(textRect, *generator, textColor);
    if (imageRect.width != 0)
    {
        if (Texture* image = content.m_Image)
            DrawGUITexture(imageRect, image, 0, 0, 0, 0, 1.0f, ColorRGBA32(tint), GetGUIBlendMaterial(), -1);
    }
    // The clip rectangle is shared by whatever is drawn next, so the narrowed one must not remain.
    if (narrowed)
        SetGUIClipRect(visible);
}

// Works in three steps: shrink the image to the room the text leaves, align the combined block in
// contentRect, then place image and text within the block. The image is never enlarged and the
// text never scaled.
void GUIStyle::CalcContentRects(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, Rectf& imageRect,
                                Rectf& textRect, float& width, float& height, int imagePosition, int alignment,
                                Vector2f contentOffset)
{
    width = height = 0;
    imageRect = textRect = Rectf(0, 0, 0, 0);
    // Taken before the scaling, so an image shrunk to nothing still counts as present when the
    // text is placed.
    const bool hasImage = imageSize.x > 0;
    // Rounds half up to whole units: a width of 33 at scale 0.5 is 16.5 and becomes 17.
    auto scaleImage = [&imageSize](float scale)
    { imageSize = Vector2f(std::floor(imageSize.x * scale + 0.5f), std::floor(imageSize.y * scale + 0.5f)); };
    switch (imagePosition)
    {
    case kImageLeft:
        // With a 100 by 20 area, text 60 by 16 and an image 80 by 40, both ratios are 0.5, so the
        // image becomes 40 by 20 and the block 100 by 20. Text wider than the area makes the first
        // ratio negative, and the clamp then reduces the image to 0.
        if (hasImage)
            scaleImage(
                std::clamp(std::min((contentRect.width - textSize.x) / imageSize.x, contentRect.height / imageSize.y),
                           0.0f, 1.0f));
        width = imageSize.x + textSize.x;
        height = std::max(imageSize.y, textSize.y);
        break;
    case kImageAbove:
        // The same as above with the axes swapped: here the text takes its share of the height.
        if (hasImage)
            scaleImage(
                std::clamp(std::min(contentRect.width / imageSize.x, (contentRect.height - textSize.y) / imageSize.y),
                           0.0f, 1.0f));
        width = std::max(imageSize.x, textSize.x);
        height = imageSize.y + textSize.y;
        break;
    case kImageOnly:
        if (hasImage)
            scaleImage(std::min({contentRect.width / imageSize.x, contentRect.height / imageSize.y, 1.0f}));
        width = imageSize.x;
        height = imageSize.y;
        break;
    case kTextOnly:
        width = textSize.x;
        height = textSize.y;
        break;
    // An unknown position leaves both rectangles at zero, so DrawContent draws nothing.
    default:
        return;
    }
    float horizontal = 0, vertical = 0;
    // The nine alignments form a grid, column by remainder and row by quotient. Alignment 5 gives
    // 5 % 3 = 2 and 5 / 3 = 1, that is 1.0 across and 0.5 down: right edge, middle. Values outside
    // 0 to 8 fall back to the upper left.
    if (alignment >= 0 && alignment <= 8)
    {
        horizontal = float(alignment % 3) * 0.5f;
        vertical = float(alignment / 3) * 0.5f;
    }
    // If the block is larger than the area the difference is negative, so centred content sticks
    // out equally on both sides.
    const float x0 = contentRect.x + horizontal * (contentRect.width - width) + contentOffset.x;
    const float y0 = contentRect.y + vertical * (contentRect.height - height) + contentOffset.y;
    const bool hasText = textSize.x > 0;
    switch (imagePosition)
    {
    case kImageLeft:
        if (hasImage)
            imageRect = Rectf(x0, y0 + (height - imageSize.y) * 0.5f, imageSize.x, imageSize.y);
        if (hasText)
            // One unit between the image and the text.
            textRect =
                Rectf(hasImage ? x0 + imageSize.x + 1 : x0, y0 + (height - textSize.y) * 0.5f, textSize.x, textSize.y);
        break;
    case kImageAbove:
        // Centring can land on half a unit, so x is rounded: a block of 41 and an image of 20 give
        // 10.5, which becomes 11 when x0 is 0.
        if (hasImage)
            imageRect = Rectf(std::floor(x0 + (width - imageSize.x) * 0.5f + 0.5f), y0, imageSize.x, imageSize.y);
        if (hasText)
            textRect = Rectf(x0 + (width - textSize.x) * 0.5f, y0 + imageSize.y, textSize.x, textSize.y);
        break;
    case kImageOnly:
        if (hasImage)
            imageRect = Rectf(std::floor(x0 + (width - imageSize.x) * 0.5f + 0.5f), y0, imageSize.x, imageSize.y);
        break;
    case kTextOnly:
        if (hasText)
            textRect = Rectf(x0, y0, textSize.x, textSize.y);
        break;
    }
}

// Serves the measuring methods, which read only the size of the result; the normal text colour is
// good enough for that.
TextRendering::TextMeshGenerator* GUIStyle::GetGenerator(const Rectf& rect, GUIContent& content) const
{
    GUIState& state = GetGUIState();
    const ColorRGBAf color =
        HalvedWhenDisabled(state.m_OnGUI.m_Color * state.m_OnGUI.m_ContentColor * m_Normal.m_TextColor, state);
    return GetGenerator(rect, content, ColorRGBA32(color));
}

TextRendering::TextMeshGenerator* GUIStyle::GetGenerator(const Rectf& rect, GUIContent& content,
                                                         ColorRGBA32 color) const
{
    // The scale comes from the display on top of the index stack, not from a parameter. A caller
    // drawing with another display's state must have pushed that display's index first.
    GUIState& state = GetGUIState();
    const Rectf inner = GUITexture::AlignRectToDevice(Inset(rect, m_Padding));
    // Text under a scaled clip matrix is generated for its final scale: 2 pixels per point with a
    // clip scale of 1.5 give 3.
    const float pixelsPerPoint = state.m_PixelsPerPoint * state.m_Clip.EstimatedPixelPerPointScale();
    return gui_style_drawing_detail::GetGenerator(inner, content, GetCurrentFont(), m_Alignment, m_WordWrap, m_RichText,
                                                  color, m_FontSize, pixelsPerPoint, m_FontStyle, m_ImagePosition);
}

void GUIStyle::RenderText(const Rectf& rect, TextRendering::TextMeshGenerator& generator, ColorRGBAf) const
{
    Material* material = GetGUITextMaterial();
    if (material == nullptr)
        return;
    static Tintwork::FastPropertyName s_Color, s_MainTex;
    // An index of -1 means the names are not looked up yet, so this runs on the first call only.
    if (s_Color.index == -1)
    {
        s_Color.Init("_Color");
        s_MainTex.Init("_MainTex");
    }
    // The text colour is in the generator's vertex colours.
    material->SetColor(s_Color, ColorRGBAf(1, 1, 1, 1));
    // Set on each call, as the font can differ from one style to the next.
    if (TextRendering::Font* font = GetCurrentFont())
        material->SetTexture(s_MainTex, font->GetTexture());

    TextRenderingPrivate::TextMeshGeneratorImpl& impl = *Impl(&generator);
    Mesh* mesh = impl.GetMesh();
    // Leaves before the device matrices are touched, so there is nothing to restore.
    if (mesh == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The mesh is not rebuilt for its position; the view matrix moves it to the rectangle. The
    // offset is aligned to the device first so that the glyphs do not fall between pixels.
    const Vector2f offset = GUITexture::AlignPointToDevice(impl.GetRawTextOffset(rect));
    Matrix4x4f view;
    view.SetTranslate(Vector3f(offset.x, offset.y, 0));
    // This replaces the current view instead of combining with it, hence the saved copies that are
    // put back after the loop.
    device.SetViewMatrix(view);
    device.SetWorldMatrix(Matrix4x4f::identity);
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // The pass reports which vertex channels it needs, and the mesh is drawn with just those.
        const uint32_t channels = material->SetPassFast(pass, *Tintwork::g_SharedPassContext);
        DrawUtil::DrawMeshRaw(ShaderChannelMask(channels), *mesh, 0);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// Builds the matrix that maps GUI positions to coordinates in the clip texture and hands it to the
// device. It affects all later draws that use the matrix until the next call.
void GUIStyle::SetGUIClipRect(const Rectf& rect)
{
    s_GUIClipRect = rect;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    const bool empty = rect.width <= 0 || rect.height <= 0;
    if (empty)
    {
        // An empty clip maps every point onto the clip texture's corner texel, which is 0:
        // an infinite scale would give 0 * inf = NaN at the rectangle's edge.
        matrix.Get(0, 0) = 0;
        matrix.Get(1, 1) = 0;
        matrix.Get(0, 3) = 0;
        matrix.Get(1, 3) = 0;
    }
    else
    {
        // The rectangle's edges map to 0.0625 and 0.9375. For x 100 and width 200 the scale is
        // 0.004375 and the offset 0.0625 - 0.4375 = -0.375, so 100 gives 0.0625 and 300 gives
        // 0.9375.
        matrix.Get(0, 0) = 0.875f / rect.width;
        matrix.Get(1, 1) = 0.875f / rect.height;
        matrix.Get(0, 3) = 0.0625f - rect.x * matrix.Get(0, 0);
        matrix.Get(1, 3) = 0.0625f - rect.y * matrix.Get(1, 1);
    }
    // With scale 0 and offset 1 the third coordinate is 1 whatever the depth of the point.
    matrix.Get(2, 2) = 0;
    matrix.Get(2, 3) = 1;
    matrix.Get(3, 3) = 1;
    GfxDevice& device = GetGfxDevice();
    device.GetBuiltinParamValues().SetMatrixParam(kGUIClipTextureMatrixParam, matrix);
    // The value was written straight into the built-in parameters, so the device has to be told
    // that they changed.
    device.GetBuiltinParamValues().SetDirty(true);
}

const Rectf& GUIStyle::GetGUIClipRect()
{
    return s_GUIClipRect;
}

// Measures the text first and then shrinks only the image to meet the constraints; text that is
// too large by itself still exceeds them. A constraint of 0 or less means no limit on that axis.
Vector2f GUIStyle::CalcSizeWithConstraints(GUIContent& content, const Vector2f& constraints) const
{
    // With both sides fixed the content does not matter, which saves generating the text.
    if (m_FixedWidth != 0 && m_FixedHeight != 0)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0, 0);
    if (content.m_Text.length > 0 && m_ImagePosition != kImageOnly)
        text = GeneratedSize(GetGenerator(Rectf(0, 0, 0, 0), content));
    Vector2f image = m_ImagePosition != kTextOnly ? ImageSize(content) : Vector2f(0, 0);
    const float cx = constraints.x, cy = constraints.y;
    float width = 0, height = 0;
    switch (m_ImagePosition)
    {
    case kImageLeft:
        if (image.x > 0)
        {
            const bool tooHigh = cy > 0 && image.y > cy;
            // The text width is deducted from the limit. With text 20 wide, an image of 100 by 50
            // and cx 80, the image becomes 60 by 30 and the total width 80.
            const bool tooWide = cx > 0 && text.x + image.x > cx;
            if (tooHigh && tooWide)
            {
                // Both limits are broken, so the axis with the smaller ratio decides. A 100 by 100
                // image with cy 20 and cx 80 compares 0.2 with 0.8 and becomes 20 by 20.
                if (cy / image.y < cx / image.x)
                    image = Vector2f(image.x * cy / image.y, cy);
                else
                    image = Vector2f(cx - text.x, image.y * (cx - text.x) / image.x);
            }
            else if (tooHigh)
                image = Vector2f(image.x * cy / image.y, cy);
            else if (tooWide)
                image = Vector2f(cx - text.x, image.y * (cx - text.x) / image.x);
        }
        width = text.x + image.x;
        height = std::max(text.y, image.y);
        break;
    case kImageAbove:
        if (image.y > 0)
        {
            // Here the text lies below the image, so its height counts against cy, while the image
            // alone is compared with cx.
            const bool tooHigh = cy > 0 && text.y + image.y > cy;
            const bool tooWide = cx > 0 && image.x > cx;
            if (tooHigh && tooWide)
            {
                if (cy / image.y < cx / image.x)
                    image = Vector2f(image.x * (cy - text.y) / image.y, cy - text.y);
                else
                    image = Vector2f(cx, image.y * cx / image.x);
            }
            else if (tooHigh)
                image = Vector2f(image.x * (cy - text.y) / image.y, cy - text.y);
            else if (cx > 0 && text.x > cx)
                image = Vector2f(cx, image.y * cx / image.x);
        }
        width = std::max(text.x, image.x);
        height = text.y + image.y;
        break;
    case kImageOnly:
        width = image.x;
        height = image.y;
        break;
    case kTextOnly:
        width = text.x;
        height = text.y;
        break;
    default:
        break;
    }
    // Empty content still gets the height of one line, so that an empty text field does not
    // collapse to its padding.
    if (m_ImagePosition != kImageOnly && content.m_Image.IsNull() && content.m_Text.length == 0)
        height = GetLineHeight();
    // Padding is added to measured sides only; a fixed side already includes it.
    return Vector2f(m_FixedWidth != 0 ? m_FixedWidth : width + float(m_Padding.left + m_Padding.right),
                    m_FixedHeight != 0 ? m_FixedHeight : height + float(m_Padding.top + m_Padding.bottom));
}

float GUIStyle::CalcHeight(GUIContent& content, float width) const
{
    if (m_FixedHeight != 0)
        return m_FixedHeight;
    const float imageHeight = ImageSize(content).y;
    // The given width, less the padding, sets the line breaks. The height of 1000 matters only for
    // an image on the left: as long as the image is no higher than that less the padding, the
    // height does not limit its scale.
    const float textHeight =
        content.m_Text.length > 0 ? GeneratedSize(GetGenerator(Rectf(0, 0, width, 1000), content)).y : 0.0f;
    float height = 0;
    switch (m_ImagePosition)
    {
    case kImageLeft:
        height = std::max(imageHeight, textHeight);
        break;
    case kImageAbove:
        height = imageHeight + textHeight;
        break;
    case kImageOnly:
        height = imageHeight;
        break;
    case kTextOnly:
        height = textHeight;
        break;
    default:
        break;
    }
    return height + float(m_Padding.top + m_Padding.bottom);
}

void GUIStyle::CalcMinMaxWidth(GUIContent& content, float* minWidth, float* maxWidth) const
{
    if (m_FixedWidth != 0)
    {
        *minWidth = *maxWidth = m_FixedWidth;
        return;
    }
    TextRendering::ITextRendering* text = TextRendering::GetITextRendering();
    // Both outputs stay unwritten here, so the caller has to give them a value beforehand.
    if (text == nullptr)
        return;
    float textWidth = 0;
    // A wrap width of 0 measures the text unwrapped, and the colour has no influence on the size.
    if (content.m_Text.length > 0)
        textWidth = GeneratedSize(text->TMGenGet(content.m_Text, GetCurrentFont(), m_Alignment, 3, 0.0f, 16.0f, 1.0f,
                                                 m_RichText, true, ColorRGBA32(255, 255, 255, 255),
                                                 GetGUIState().m_PixelsPerPoint, m_FontSize, m_FontStyle))
                        .x;
    float maxW = textWidth;
    // Wrapping text may be squeezed to 32 units but not below its own width if that is smaller:
    // 200 gives 32, 20 gives 20. The maximum remains the unwrapped width.
    float minW = m_WordWrap ? std::min(textWidth, 32.0f) : textWidth;
    const float imageWidth = ImageSize(content).x;
    if (!content.m_Image.IsNull() && imageWidth > 0)
    {
        // Side by side the widths add up, stacked the wider one counts, and an image alone
        // replaces the text width.
        switch (m_ImagePosition)
        {
        case kImageOnly:
            minW = maxW = imageWidth;
            break;
        case kImageAbove:
            minW = std::max(minW, imageWidth);
            maxW = std::max(maxW, imageWidth);
            break;
        case kImageLeft:
            minW += imageWidth;
            maxW += imageWidth;
            break;
        default:
            break;
        }
    }
    *minWidth = minW + float(m_Padding.left + m_Padding.right);
    *maxWidth = maxW + float(m_Padding.left + m_Padding.right);
}

float GUIStyle::GetLineHeight() const
{
    TextRendering::Font* font = GetCurrentFont();
    if (font == nullptr)
        return 0;
    // Scales the spacing from the font's own size to the style's, capped at 500: style size 26 on
    // a font of size 13 with spacing 15 gives 30. The second test avoids a division by zero; a
    // style size of 0 means the font's own size.
    if (m_FontSize != 0 && font->GetFontSize() != 0)
        return float(std::min(m_FontSize, 500)) * font->GetLineSpacing() / float(font->GetFontSize());
    return font->GetLineSpacing();
}

// Tries the style's own font, then the one from SetDefaultFont, then the built-in one. The result
// can still be null if the built-in font cannot be loaded.
TextRendering::Font* GUIStyle::GetCurrentFont() const
{
    if (TextRendering::Font* font = PPtr<TextRendering::Font>(m_Font.GetInstanceID()))
        return font;
    if (TextRendering::Font* font = s_DefaultFont)
        return font;
    return GetBuiltinFont();
}

TextRendering::Font* GUIStyle::GetBuiltinFont()
{
    // Found once, the font is reused. After a failure nothing is stored, so the next call tries
    // again and logs again.
    if (TextRendering::Font* font = s_BuiltinFont)
        return font;
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
    {
        if (builtins->GetResourceInstanceID(TypeOf<TextRendering::Font>(), "Arial.ttf") != 0)
            s_BuiltinFont =
                static_cast<TextRendering::Font*>(builtins->GetResource(TypeOf<TextRendering::Font>(), "Arial.ttf"));
    }
    TextRendering::Font* font = s_BuiltinFont;
    if (font == nullptr)
        LogString("Couldn't load default font or font material!");
    return font;
}

void GUIStyle::SetDefaultFont(TextRendering::Font* font)
{
    // Passing null clears the default, and styles without a font then use the built-in one.
    s_DefaultFont = font;
}

void GUIStyle::SetMouseTooltip(GUIState& state, const UTF16String& tooltip, const Rectf&)
{
    // The rectangle is ignored; the tooltip replaces any earlier one of the same pass.
    state.m_OnGUI.SetMouseTooltip(tooltip);
}
