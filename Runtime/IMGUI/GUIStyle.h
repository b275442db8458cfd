#pragma once
// The immediate-mode GUI's style record in its serialized form: a name, eight
// state records (background texture and text colour), four offsets, a font
// and the text settings. Script fields of the GUI module's managed GUIStyle
// are stored and loaded as this record:
//
//   GUIStyle style;                           // empty name, black text, rich text and stretch width on
//   style.m_Normal.m_TextColor = ColorRGBAf(1, 1, 1, 1);
//   transfer.Transfer(style, "m_Style");      // "GUIStyle"
//
// Texture and font references are kept as instance ids only; the record itself
// dereferences nothing. Drawing and measuring (declared here, built by the
// IMGUI module) resolve them and run on the main thread only:
//
//   style.Draw(GetGUIState(), rect, content, controlID, false);
//   Vector2f size = style.CalcSizeWithConstraints(content, Vector2f(0, 0));
//
// As a plain value: any thread.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/SerializeValueTypes.h"

struct GUIState;
struct GUIContent;
struct UTF16String;
namespace TextRendering
{
class Font;
class TextMeshGenerator;
} // namespace TextRendering

namespace gui_style_detail
{
// Names of the referenced classes, so that the references serialize as
// "PPtr<Texture2D>" and "PPtr<Font>".
struct Texture2DName
{
    static const char* GetTypeString() { return "Texture2D"; }
};
struct FontName
{
    static const char* GetTypeString() { return "Font"; }
};
} // namespace gui_style_detail

struct GUIStyleState
{
    PPtr<gui_style_detail::Texture2DName> m_Background;
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    static const char* GetTypeString() { return "GUIStyleState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Background, "m_Background");
        transfer.Transfer(m_TextColor, "m_TextColor");
    }
};

struct GUIStyle
{
    core::string m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    PPtr<gui_style_detail::FontName> m_Font;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    // In memory after the fixed size (the script side reads them there); serialized after the font.
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    // Drawing: background then content, in the state the flags select.
    void Draw(GUIState& state, const Rectf& rect, GUIContent& content, bool isHover, bool isActive, bool on,
              bool hasKeyboardFocus) const;
    // The same for a control: hover, active and focus follow the hot and keyboard controls.
    void Draw(GUIState& state, const Rectf& rect, GUIContent& content, int controlID, bool on) const;
    const GUIStyleState& GetGUIStyleState(GUIState& state, bool isHover, bool isActive, bool on,
                                          bool hasKeyboardFocus) const;
    void DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState& styleState) const;
    void DrawContent(GUIState& state, const Rectf& rect, GUIContent& content, const GUIStyleState& styleState) const;
    static void CalcContentRects(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, Rectf& imageRect,
                                 Rectf& textRect, float& width, float& height, int imagePosition, int alignment,
                                 Vector2f contentOffset);
    TextRendering::TextMeshGenerator* GetGenerator(const Rectf& rect, GUIContent& content) const;
    TextRendering::TextMeshGenerator* GetGenerator(const Rectf& rect, GUIContent& content, ColorRGBA32 color) const;
    void RenderText(const Rectf& rect, TextRendering::TextMeshGenerator& generator, ColorRGBAf color) const;
    static void SetGUIClipRect(const Rectf& rect);
    static const Rectf& GetGUIClipRect();

    // Measuring for the automatic layout.
    Vector2f CalcSizeWithConstraints(GUIContent& content, const Vector2f& constraints) const;
    float CalcHeight(GUIContent& content, float width) const;
    void CalcMinMaxWidth(GUIContent& content, float* minWidth, float* maxWidth) const;
    float GetLineHeight() const;

    // The style's font, else the default font, else the built-in "Arial.ttf".
    TextRendering::Font* GetCurrentFont() const;
    static TextRendering::Font* GetBuiltinFont();
    static void SetDefaultFont(TextRendering::Font* font);
    static void SetMouseTooltip(GUIState& state, const UTF16String& tooltip, const Rectf& rect);

    static const char* GetTypeString() { return "GUIStyle"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Normal, "m_Normal");
        transfer.Transfer(m_Hover, "m_Hover");
        transfer.Transfer(m_Active, "m_Active");
        transfer.Transfer(m_Focused, "m_Focused");
        transfer.Transfer(m_OnNormal, "m_OnNormal");
        transfer.Transfer(m_OnHover, "m_OnHover");
        transfer.Transfer(m_OnActive, "m_OnActive");
        transfer.Transfer(m_OnFocused, "m_OnFocused");
        transfer.Transfer(m_Border, "m_Border");
        transfer.Transfer(m_Margin, "m_Margin");
        transfer.Transfer(m_Padding, "m_Padding");
        transfer.Transfer(m_Overflow, "m_Overflow");
        transfer.Transfer(m_Font, "m_Font");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_WordWrap, "m_WordWrap");
        transfer.Transfer(m_RichText, "m_RichText");
        transfer.Align();
        transfer.Transfer(m_TextClipping, "m_TextClipping");
        transfer.Transfer(m_ImagePosition, "m_ImagePosition");
        transfer.Transfer(m_ContentOffset, "m_ContentOffset");
        transfer.Transfer(m_FixedWidth, "m_FixedWidth");
        transfer.Transfer(m_FixedHeight, "m_FixedHeight");
        transfer.Transfer(m_StretchWidth, "m_StretchWidth");
        transfer.Transfer(m_StretchHeight, "m_StretchHeight");
        transfer.Align();
    }
};
