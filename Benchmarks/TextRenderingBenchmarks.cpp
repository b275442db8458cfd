// Text rendering: the glyphs of a 2,000-character text taken from a dynamic
// font's glyph cache against rendering each with FreeType (FT_Load_Char and
// FT_Render_Glyph), and the layout of that text with every glyph cached against
// a memcpy of the 304 output bytes per character it writes (four 76-byte vertices).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/TextRendering/DynamicFont.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextGenerator.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cfloat>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
using namespace TextRenderingPrivate;

// Character count and font size are shared by all the text benchmarks, so their per-character
// rates can be compared. The cached lookup and the layout both go through a DejaVu fixture, which
// builds a dynamic font from the font file's bytes, while the FreeType baseline opens the same
// bytes itself. The lookup benchmark fills the glyph cache before its timed loop.
constexpr int kCharacters = 2000;
constexpr int kFontSize = 16;
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<char> FontBytes()
{
    // Binary mode keeps the bytes unchanged. If the file cannot be opened, the result is an empty
    // vector.
    std::ifstream file(kFontFile, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Printable ASCII over and over, with spaces between words.
std::vector<UTF16> SampleText()
{
    // Every seventh character is a space; the others step through the 94 printable characters from
    // '!' to '~'. Index 1 gives '!' + 13, which is '.', and index 6 gives a space.
    std::vector<UTF16> text;
    for (int i = 0; i < kCharacters; i++)
        text.push_back(i % 7 == 6 ? UTF16(' ') : UTF16('!' + (i * 13) % 94));
    return text;
}

// Owns a font and its texture, which are engine objects and have to be destroyed by hand.
struct DejaVu
{
    DejaVu()
    {
        GetGraphicsCaps().m_MaxTextureSize = 4096;
        font = Object::Produce<TextRendering::Font>();
        font->Reset();
        texture = Object::Produce<Texture2D>();
        font->SetTexture(PPtr<Texture>(texture));
        font->SetFontSize(kFontSize);
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kConvertCaseDynamic;
        impl.m_FontNames.push_back("DejaVu Sans");
        const std::vector<char> bytes = FontBytes();
        // The font gets its own copy of the file, so the local vector can go when the constructor
        // ends. The array is sized first because memcpy writes straight into it.
        impl.m_FontData.resize_initialized(bytes.size());
        std::memcpy(impl.m_FontData.data(), bytes.data(), bytes.size());
        // Comes last, once the texture, size, name and font data are all in place.
        font->AwakeFromLoad(AwakeFromLoadMode(1));
    }
    ~DejaVu()
    {
        // The font goes first, as it refers to the texture.
        DestroySingleObject(font);
        DestroySingleObject(texture);
    }
    TextRendering::Font* font;
    Texture2D* texture;
};

void BM_GlyphsFromTheCache(benchmark::State& state)
{
    DejaVu dejavu;
    const std::vector<UTF16> text = SampleText();
    FontImpl& impl = dejavu.font->GetImpl();
    // This untimed call puts the glyphs in the cache, so the same call inside the loop measures
    // finding them there and not rendering them.
    impl.CacheFontForText(text.data(), int(text.size()), kFontSize, 1.0f, 0, nullptr);
    for (auto _ : state)
    {
        impl.CacheFontForText(text.data(), int(text.size()), kFontSize, 1.0f, 0, nullptr);
        float sum = 0.0f;
        for (UTF16 c : text)
        {
            Rectf vert, uv;
            bool flipped = false;
            impl.GetCharacterRenderInfo(c, kFontSize, 0, 1.0f, vert, uv, flipped, nullptr);
            // Using a value from both rectangles, and passing the sum to DoNotOptimize, keeps the
            // lookups from being optimised away.
            sum += uv.x + vert.width;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_GlyphsFromTheCache)->Unit(benchmark::kMicrosecond);

void BM_BaselineFreeTypeRenderEveryGlyph(benchmark::State& state)
{
    const std::vector<char> bytes = FontBytes();
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    // FreeType does not copy the buffer, so bytes has to stay alive until FT_Done_Face.
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face);
    FT_Set_Pixel_Sizes(face, kFontSize, kFontSize);
    const std::vector<UTF16> text = SampleText();
    for (auto _ : state)
    {
        int sum = 0;
        for (UTF16 c : text)
        {
            // Both calls return 0 on success, and a character that fails adds nothing. The face
            // has a single glyph slot, so the width must be read before the next load overwrites
            // it.
            if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING) == 0 &&
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
                sum += int(face->glyph->bitmap.width);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
    // The face is released before the library it was created from.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_BaselineFreeTypeRenderEveryGlyph)->Unit(benchmark::kMicrosecond);

void BM_CachedLayout(benchmark::State& state)
{
    DejaVu dejavu;
    std::vector<UTF16> units = SampleText();
    UTF16String text;
    // Handed over by pointer; units is declared first and therefore outlives text.
    text.BorrowString(units.data(), int(units.size()));
    dynamic_array<UI::UIVertex> vertices;
    // Four vertices per character and four spare, 8004 in all, allocated before the timed loop.
    vertices.resize_initialized(units.size() * 4 + 4);
    for (auto _ : state)
    {
        // A new generator per iteration, so no layout state carries over; its construction and
        // Setup are timed too. The extents limit the width to 400 and leave the height practically
        // unbounded.
        NativeTextGenerator generator(text, dejavu.font->GetImpl(), ColorRGBA32(255, 255, 255, 255), kFontSize, 1.0f,
                                      Vector2f(400.0f, FLT_MAX), false, 0, 1.0f, 0, 4, true, 1.0f, 1.0f, false, false,
                                      vertices);
        generator.Setup();
        uint32_t errors = 0;
        benchmark::DoNotOptimize(generator.ProcessString(errors));
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_CachedLayout)->Unit(benchmark::kMicrosecond);

void BM_BaselineMemcpyOfTheLayoutOutput(benchmark::State& state)
{
    // 2000 * 304 = 608,000 bytes per iteration.
    const size_t bytes = size_t(kCharacters) * 304;
    std::vector<uint8_t> source(bytes, 1), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_BaselineMemcpyOfTheLayoutOutput)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
