// The built-in font as the data builder writes it into the built-in resource
// file, read back through the built-in resource table as the player reads it.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/Tests/PersistentManagerTestsSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/DataBuilder/BuiltinFont.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace builtin_font_tests
{
using namespace TextRenderingPrivate;
using persistent_manager_test_support::PersistentManagerTest;

// Puts a shader record and a font record into a resource file of the test's own, maps the built-in
// resource name to that file and looks the font up through a table the fixture owns. A test calls
// WriteBuiltins before BuiltinFont, because the mapping and the table are set up there. SetUp
// installs the fixture's file manager as the global one, and TearDown puts the previous one back.
class BuiltinFontTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        // The skip returns before the base set-up has run and leaves m_Started false.
        if (!std::ifstream(kBuiltinFontSource).good())
            GTEST_SKIP() << kBuiltinFontSource << " is missing (fonts-dejavu-core)";
        PersistentManagerTest::SetUp();
        m_Started = true;
        m_PreviousFiles = GetGlobalManagerFiles();
        SetGlobalManagerFiles(&manager());
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped, and then there is no base set-up to
        // undo and no saved pointer to restore.
        if (!m_Started)
            return;
        // The layout test leaves a generator entry made from this font's FontImpl, so entries are
        // dropped before the base class tears down.
        TextMeshGeneratorImpl::Flush();
        PersistentManagerTest::TearDown();
        SetGlobalManagerFiles(m_PreviousFiles);
    }

    // The font's records as the builder writes them; with `damagedFont` the
    // font's record is those bytes instead.
    void WriteBuiltins(const std::vector<uint8_t>* damagedFont = nullptr)
    {
        // The ASSERT macros return only from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        SerializedFileWriter writer;
        std::vector<uint8_t> shader;
        ASSERT_TRUE(BuildBuiltinShaderRecord("Font.shader", shader));
        ASSERT_TRUE(writer.AddRawObject(kBuiltinFontShaderFileID, TypeOf<Shader>()->GetPersistentTypeID(),
                                        shader.data(), shader.size()));
        std::vector<Object*> made;
        // Both branches fill the same file ID, so a damaged record is found like a good one and
        // only reading it can fail. On this branch made stays empty.
        if (damagedFont)
            ASSERT_TRUE(writer.AddRawObject(kBuiltinFontFileID, TypeOf<TextRendering::Font>()->GetPersistentTypeID(),
                                            damagedFont->data(), damagedFont->size()));
        else
            EXPECT_TRUE(AddBuiltinFont(writer, made));
        const core::string path = WriteFile(writer, "orrery default resources");
        // The file is already written, so the source objects can go; a font found later has been
        // read from the file.
        for (Object* object : made)
            DestroySingleObject(object);
        manager().SetPathRemap("library/orrery default resources", path);
        m_Builtins.InitializeResources();
    }

    TextRendering::Font* BuiltinFont() { return FindBuiltinFont(&m_Builtins); }

    BuiltinResourceManager m_Builtins;
    IGlobalManagerFiles* m_PreviousFiles = nullptr;
    bool m_Started = false;
};

TEST_F(BuiltinFontTest, ArialIsADynamicFontOverDejaVuWithItsMaterialAndTexture)
{
    ASSERT_NO_FATAL_FAILURE(WriteBuiltins());
    TextRendering::Font* font = BuiltinFont();
    ASSERT_NE(nullptr, font);
    EXPECT_STREQ("Arial", font->GetName());
    FontImpl& impl = font->GetImpl();
    EXPECT_TRUE(impl.IsDynamic());
    ASSERT_FALSE(impl.m_FontNames.empty());
    EXPECT_EQ("DejaVu Sans", impl.m_FontNames[0]);
    EXPECT_GT(impl.m_Ascent, 0.0f);
    // Line spacing also has to hold the part below the baseline, so it exceeds the ascent alone.
    EXPECT_GT(font->GetLineSpacing(), impl.m_Ascent);

    Material* material = font->GetMaterial();
    ASSERT_NE(nullptr, material);
    // Material and texture share the name Arial.ttf; the type passed to the table tells them
    // apart.
    EXPECT_EQ(m_Builtins.GetResourceInstanceID(TypeOf<Material>(), "Arial.ttf"), material->GetInstanceID());
    // The shader record itself (its programs are not built for this device).
    EXPECT_EQ(m_Builtins.GetResourceInstanceID(TypeOf<Shader>(), "Font.shader"), material->GetShaderPPtr());
    EXPECT_NE(nullptr, static_cast<Shader*>(PPtr<Shader>(material->GetShaderPPtr())));
    Texture* texture = font->GetTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(m_Builtins.GetResourceInstanceID(TypeOf<Texture2D>(), "Arial.ttf"), texture->GetInstanceID());
    Tintwork::FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    EXPECT_EQ(texture, material->GetTexture(mainTex));
}

TEST_F(BuiltinFontTest, ItLaysOutAStringWithGlyphsInItsTexture)
{
    ASSERT_NO_FATAL_FAILURE(WriteBuiltins());
    TextRendering::Font* font = BuiltinFont();
    ASSERT_NE(nullptr, font);
    TextMeshGeneratorImpl& entry =
        TextMeshGeneratorImpl::Get(UTF16String("Orrery"), &font->GetImpl(), 0, 0, 0.0f, 4.0f, 1.0f, true, false,
                                   ColorRGBA32(255, 255, 255, 255), 1.0f, 0, 0);
    ASSERT_NE(nullptr, entry.GetMesh());
    // Orrery has six letters, which take 24 vertices; the expected 28 hold one quad more.
    EXPECT_EQ(4u * 7u, entry.GetMesh()->GetVertexCount());
    // Six glyphs side by side at 16 pixels: wider than tall, about a line high.
    EXPECT_GT(entry.GetBounds().width, 40.0f);
    EXPECT_LT(entry.GetBounds().width, 120.0f);
    EXPECT_GT(entry.GetBounds().height, 10.0f);
    // The r occurs three times in the word, so four characters cover all its glyphs.
    for (unsigned character : {'O', 'r', 'e', 'y'})
    {
        Rectf vert, uv;
        bool flipped = false;
        font->GetImpl().GetCharacterRenderInfo(character, 0, 0, 1.0f, vert, uv, flipped, nullptr);
        EXPECT_GT(vert.width, 0.0f) << char(character);
        EXPECT_GT(font->GetImpl().GetCharacterAdvance(character, 0, 0, nullptr, 1.0f), 0.0f) << char(character);
    }
    auto* texture = static_cast<Texture2D*>(static_cast<Texture*>(font->GetTexture()));
    ASSERT_NE(nullptr, texture->GetImageData());
    // A blank texture would count 0, so passing 50 non-zero bytes shows that glyph pixels were
    // really drawn into it.
    size_t covered = 0;
    for (size_t i = 0; i < texture->GetImageDataSize(); i++)
        covered += texture->GetImageData()[i] != 0;
    EXPECT_GT(covered, 50u);
}
TEST_F(BuiltinFontTest, ADamagedFontRecordIsRefusedWithAnError)
{
    // An empty record (as placeholders were once written) and one whose name
    // length runs past the record.
    const std::vector<uint8_t> kRecords[] = {{}, {0xFF, 0xFF, 0xFF, 0x7F, 'A', 'r', 'i', 'a', 'l', 0, 0, 0}};
    for (const std::vector<uint8_t>& record : kRecords)
    {
        // Failure messages then carry the record's size, 0 or 12, which tells the two rounds
        // apart.
        SCOPED_TRACE(record.size());
        ASSERT_NO_FATAL_FAILURE(WriteBuiltins(&record));
        LogCapture log;
        EXPECT_EQ(nullptr, BuiltinFont());
        EXPECT_EQ(1u, log.CountContaining("The built-in font 'Arial.ttf' is damaged"));
        // Asked again (each missing glyph asks), it stays refused without another line.
        EXPECT_EQ(nullptr, BuiltinFont());
        // The capture still covers the first lookup, so a total of 1 means the second one added
        // nothing.
        EXPECT_EQ(1u, log.CountContaining("The built-in font 'Arial.ttf' is damaged"));
        // Both rounds use the same resource name and file IDs; unloading makes the next round read
        // its own record.
        file_folder_test_support::UnloadObjectsLoadedFromFiles();
    }
}
} // namespace builtin_font_tests
