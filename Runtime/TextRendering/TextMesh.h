#pragma once
// The 3D text component: its text laid out through the text mesh cache, scaled
// by the font's pixel scale and the character size, flipped to y up and placed
// by its anchor, into a mesh of its own that the game object's MeshRenderer draws.
//
//   TextRenderingPrivate::TextMesh* text = gameObject.QueryComponent<TextRenderingPrivate::TextMesh>();
//   text->SetText("Orrery");                       // re-applies the mesh when it changed
//   text->SetColor(ColorRGBA32(255, 0, 0, 255));
//
// Main thread only; the mesh is deleted under the object-creation lock.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"

class Mesh;
namespace TextRendering
{
class Font;
}

namespace TextRenderingPrivate
{
class TextMesh : public Orrery::Component
{
    DECLARE_RUNTIME_CLASS(TextMesh, Orrery::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextMesh(MemLabelId label, ObjectCreationMode mode);
    ~TextMesh() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    TextRendering::Font* GetFont() const;
    void SetFont(PPtr<TextRendering::Font> font) { m_Font = font; }
    Mesh* GetMesh();
    const core::string& GetText() const { return m_Text; }
    void SetText(const core::string& text);
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color);
    void SetAnchor(int anchor) { m_Anchor = int16_t(anchor); }
    void SetAlignment(int alignment) { m_Alignment = int16_t(alignment); }
    void SetCharacterSize(float size) { m_CharacterSize = size; }
    void SetFontSize(int size) { m_FontSize = size; }
    void SetFontStyle(int style) { m_FontStyle = style; }
    void SetRichText(bool richText) { m_RichText = richText; }

    void ApplyToMesh();
    void SetupMeshRenderer();
    // Every loaded text mesh, after a glyph cache rebuilt its texture.
    static void ApplyToAllMeshes();

private:
    core::string m_Text;
    float m_OffsetZ = 0.0f;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    int16_t m_Anchor = 0;
    int16_t m_Alignment = 0;
    float m_TabSize = 4.0f;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    bool m_RichText = true;
    PPtr<TextRendering::Font> m_Font;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    Mesh* m_Mesh = nullptr;
};
} // namespace TextRenderingPrivate
