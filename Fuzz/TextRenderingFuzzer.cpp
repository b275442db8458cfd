// Bytes -> text rendering. Byte 0 selects the target:
//   even: the rest is font file bytes, embedded in a dynamic font, set up
//         through FreeType, then a fixed text is cached and laid out;
//   odd:  the rest is UTF-16 rich-text markup (two bytes a unit), parsed,
//         validated, replayed through a format stack and laid out with
//         wrapping in the same font (DejaVu Sans).
//
//   TextRenderingFuzzer -write_text_seeds=/tmp/text-seeds   // DejaVu Sans and a few markups, then exits
//   TextRenderingFuzzer -max_total_time=600 /tmp/text-corpus /tmp/text-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextFormat.h"
#include "Runtime/TextRendering/TextGenerator.h"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace text_rendering_fuzzer_detail
{
using namespace TextRenderingPrivate;

// Exercises font loading and text layout with either side fuzzed: arbitrary font bytes with a
// fixed text, or arbitrary markup with a known font. Both routes meet in Layout, which runs the
// text generator over a FuzzFont. A fuzzed font lives for one input, while the known font is made
// once and kept for the whole process. WriteSeeds encodes its files just as the entry point
// decodes them.
const char* const kSeedFlag = "-write_text_seeds=";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> DejaVuBytes()
{
    // A file that cannot be opened gives an empty vector and no error.
    std::ifstream file(kDejaVu, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Owns a dynamic font and the texture it draws its glyphs into, and destroys both.
struct FuzzFont
{
    FuzzFont(const uint8_t* bytes, size_t size)
    {
        font = Object::Produce<TextRendering::Font>();
        font->Reset();
        texture = Object::Produce<Texture2D>();
        font->SetTexture(PPtr<Texture>(texture));
        font->SetFontSize(16);
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kConvertCaseDynamic;
        impl.m_FontNames.push_back("Fuzz");
        impl.m_FontData.resize_initialized(size);
        if (size)
            std::memcpy(impl.m_FontData.data(), bytes, size);
        // The font name, the bytes and the texture must be in place first, because this load hook
        // sets the font up from them.
        font->AwakeFromLoad(AwakeFromLoadMode(1));
    }
    ~FuzzFont()
    {
        // The font goes first, since it still refers to the texture.
        DestroySingleObject(font);
        DestroySingleObject(texture);
    }
    TextRendering::Font* font;
    Texture2D* texture;
};

void Layout(FuzzFont& font, const std::vector<UTF16>& units, bool richText)
{
    UTF16String text;
    // The string borrows the units without copying, so the caller's vector must outlive the
    // generator.
    text.BorrowString(units.data(), int(units.size()));
    dynamic_array<UI::UIVertex> vertices;
    // Room for four vertices a unit and one spare quad: 10 units give 44, and an empty text still
    // gives 4.
    vertices.resize_initialized(units.size() * 4 + 4);
    // A width of 120 with unbounded height makes long lines wrap and never runs out of rows.
    NativeTextGenerator generator(text, font.font->GetImpl(), ColorRGBA32(255, 255, 255, 255), 16, 1.0f,
                                  Vector2f(120.0f, FLT_MAX), richText, 0, 1.0f, 1, 4, true, 1.0f, 1.0f, false, false,
                                  vertices);
    generator.Setup();
    uint32_t errors = 0;
    // The error count is not looked at, as malformed markup is an expected outcome here.
    generator.ProcessString(errors);
    generator.GetBounds();
}

bool WriteSeeds(const std::string& folder)
{
    std::vector<uint8_t> font = DejaVuBytes();
    font.insert(font.begin(), 0);
    bool ok = WriteFuzzSeed(folder, "dejavu-sans", font.data(), font.size());
    const char16_t* const markups[] = {u"<b>bold</b> <i>it</i>", u"<size=20>a</size><color=#FF000080>b</color>",
                                       u"<quad material=1 size=20 x=0.5 y=0 width=0.5 height=1> tail",
                                       u"<b><i>crossed</b></i>\tTab\nline"};
    int index = 0;
    for (const char16_t* markup : markups)
    {
        // One byte of value 1, the odd selector; the units follow low byte first, so '<' becomes
        // 3C 00.
        std::vector<uint8_t> bytes(1, 1);
        for (const char16_t* c = markup; *c; ++c)
        {
            bytes.push_back(uint8_t(*c & 0xFF));
            bytes.push_back(uint8_t(*c >> 8));
        }
        // The write stands before `&& ok`, so a failed seed does not keep the later ones from
        // being written.
        ok = WriteFuzzSeed(folder, ("markup-" + std::to_string(index++)).c_str(), bytes.data(), bytes.size()) && ok;
    }
    return ok;
}
} // namespace text_rendering_fuzzer_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    // Set before the first font is made, so all fonts of the process work under the same limit.
    GetGraphicsCaps().m_MaxTextureSize = 1024;
    std::string folder;
    if (FindSeedFolder(*argc, *argv, text_rendering_fuzzer_detail::kSeedFlag, folder))
        exit(text_rendering_fuzzer_detail::WriteSeeds(folder) ? 0 : 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace text_rendering_fuzzer_detail;
    if (size < 1)
        return 0;
    if ((data[0] & 1) == 0)
    {
        FuzzFont font(data + 1, size - 1);
        static const char16_t kText[] = u"Orrery <b>fish</b>\tAV To";
        // The array is 50 bytes: 50 / 2 - 1 = 24 units, without the terminator.
        Layout(font, std::vector<UTF16>(kText, kText + sizeof(kText) / 2 - 1), true);
        return 0;
    }
    std::vector<UTF16> units;
    // Stops at 2048 units and drops an unpaired last byte: a size of 6 gives two units.
    for (size_t i = 1; i + 1 < size && units.size() < 2048; i += 2)
        units.push_back(UTF16(data[i] | data[i + 1] << 8));
    TextFormatChanges changes;
    GetFormatString(units.data(), int(units.size()), changes);
    // Replays the parsed changes in order on top of a white, size 16 base format.
    FormatStack stack(ColorRGBA32(255, 255, 255, 255), 16, 0);
    for (const TextFormatChange& change : changes)
        stack.PushFormat(change);
    static const std::vector<uint8_t> s_DejaVu = DejaVuBytes();
    // Kept across inputs to avoid setting the font up each time, so what it caches carries over
    // from one run to the next.
    static FuzzFont* s_Font = new FuzzFont(s_DejaVu.data(), s_DejaVu.size());
    Layout(*s_Font, units, true);
    return 0;
}
