/*
 * Gives text tests a font whose glyph sizes are computed, so expected layouts can be worked out by
 * hand. FakeFont creates the font and its texture, sets fixed metrics and plugs in
 * FixedGlyphSource, which then answers glyph requests from its table or its defaults. The font
 * gets a pointer to that member, so the two must live together.
 */
#pragma once
// Test fonts: a dynamic font over a fixed glyph source (FreeType's output
// varies between versions), with its cache texture.
//
//   text_rendering_tests::FakeFont font;        // size 16, ascent 12, descent -4, spacing 18
//   font.impl().CacheFontForText(...);
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/TextRendering/Font.h"

#include <map>

namespace text_rendering_tests
{
// Every glyph is a block of one grey level; sizes per character, else 6 x 10.
class FixedGlyphSource : public TextRenderingPrivate::GlyphSource
{
public:
    struct Glyph
    {
        int width, rows;
        float advance;
    };
    std::map<unsigned, Glyph> glyphs;
    int calls = 0;

    bool GetCharacterBitmap(TextRenderingPrivate::FontImpl&, TextRenderingPrivate::GlyphBitmap& out, unsigned character,
                            int size, float scale, unsigned) override
    {
        calls++;
        Glyph glyph{6, 10, 10.0f};
        if (character == ' ')
            glyph = Glyph{0, 0, 5.0f};
        auto found = glyphs.find(character);
        if (found != glyphs.end())
            glyph = found->second;
        // Table sizes hold for size 16 at scale 1: a default glyph at size 32 is 12 x 20 with an
        // advance of 20. Size 0 counts as 16.
        const float factor = size > 0 ? float(size) / 16.0f * scale : scale;
        out.width = int(float(glyph.width) * factor);
        out.rows = int(float(glyph.rows) * factor);
        out.pitch = out.width;
        // A top edge with a negative height stands the glyph on the baseline; dividing by scale
        // leads from bitmap pixels back to text units.
        out.vert = Rectf(0.0f, float(out.rows) / scale, float(out.width) / scale, -float(out.rows) / scale);
        out.advance = glyph.advance * factor / scale;
        // The buffer is reused, so out.pixels lasts until the next call. A glyph without area
        // hands out null and still succeeds.
        m_Pixels.assign(size_t(out.width) * size_t(out.rows), uint8_t(0x80 + (character & 0x7F)));
        out.pixels = m_Pixels.empty() ? nullptr : m_Pixels.data();
        return true;
    }

private:
    std::vector<uint8_t> m_Pixels;
};

struct FakeFont
{
    FakeFont()
    {
        font = Object::Produce<TextRendering::Font>();
        font->Reset();
        texture = Object::Produce<Texture2D>();
        font->SetTexture(PPtr<Texture>(texture));
        font->SetFontSize(16);
        font->SetLineSpacing(18.0f);
        TextRenderingPrivate::FontImpl& fontImpl = font->GetImpl();
        fontImpl.m_ConvertCase = TextRenderingPrivate::kConvertCaseDynamic;
        fontImpl.m_Ascent = 12.0f;
        fontImpl.m_Descent = -4.0f;
        fontImpl.SetGlyphSource(&source);
        fontImpl.ResetCachedTexture();
    }
    ~FakeFont()
    {
        // This body runs before members are destroyed, so source still exists here.
        DestroySingleObject(font);
        DestroySingleObject(texture);
    }
    TextRenderingPrivate::FontImpl& impl() { return font->GetImpl(); }

    FixedGlyphSource source;
    TextRendering::Font* font;
    Texture2D* texture;
};
} // namespace text_rendering_tests
