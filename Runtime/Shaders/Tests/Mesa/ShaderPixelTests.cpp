// Shaders drawn on Mesa's OpenGL ES: a shader built by the shader builder is
// read, its pass applied with a material colour, and a triangle drawn through
// the device reads back in that colour; a keyword switches the variant; a
// shader whose GLSL does not compile draws with the error shader; the built-in lit,
// shadow and motion shaders compile in every variant; textures loaded through the
// persistent manager, inline or streamed, draw texel by texel with the unlit
// texture shader.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/Tests/PersistentManagerTestsSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Graphics/Texture/AsyncTextureUpload.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/GrabPasses.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace shader_pixel_tests
{
constexpr int kWidth = 32;
constexpr int kHeight = 16;

// Shader sources whose positions are already in clip space, so that the pixels
// depend only on the shader path (the transform matrices belong to the renderer).
std::string ClipSpaceShader(const char* name, const char* fragment, const char* extra = "",
                            const char* vertexBody = "gl_Position = vec4(in_POSITION0.xyz, 1.0);",
                            const char* variants = "  Variant\n  Variant FOG_LINEAR\n")
{
    return std::string("Shader \"") + name + "\"\n" + extra + "SubShader\n Pass\n  Cull Off\n" + variants +
           "  GLSL\n#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\n" + "void main() { " + vertexBody +
           " }\n#endif\n#ifdef FRAGMENT\nuniform mediump vec4 _Color;\n" +
           "out mediump vec4 fragColor;\nvoid main()\n{\n" + fragment + "\n}\n#endif\n  ENDGLSL\n EndPass\n" +
           "EndSubShader\n";
}

Shader* g_ErrorShader = nullptr;

// Shaders are also loaded from files through a fresh persistent manager, as the player loads them.
class ShaderPixelTest : public persistent_manager_test_support::PersistentManagerTest
{
protected:
    void SetUp() override
    {
        persistent_manager_test_support::PersistentManagerTest::SetUp();
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kWidth, kHeight));
        SetMainGfxDevice(m_Device.get());
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        const float triangle[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0}; // the lower left half
        GfxBufferDesc desc;
        desc.size = sizeof(triangle);
        desc.target = kGfxBufferTargetVertex;
        m_Vertices = m_Device->CreateBuffer(desc, triangle, 0);
        g_ErrorShader = Load(ClipSpaceShader("Hidden/InternalErrorShader", "fragColor = vec4(1.0, 0.0, 1.0, 1.0);"));
        Shader::SetBuiltinShaderLookup([](const char*) { return g_ErrorShader; });
        ASSERT_EQ(g_ErrorShader, Shader::GetDefault());
    }
    void TearDown() override
    {
        for (Shader* s : m_Shaders)
            if (s != g_ErrorShader)
                DestroySingleObject(s);
        // Shaders read from files go before the device that holds their programs.
        persistent_manager_test_support::PersistentManagerTest::TearDown();
        DestroySingleObject(g_ErrorShader);
        Shader::SetBuiltinShaderLookup(nullptr);
        m_Device->DeleteBuffer(m_Vertices);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
    }

    // Writes the built record into a serialized file, as the data builder writes
    // player data, and loads it by its id through the persistent manager.
    Shader* LoadFromFile(const std::string& text, const char* fileName)
    {
        std::vector<uint8_t> record;
        core::string error;
        EXPECT_TRUE(BuildShaderRecord(text.c_str(), record, error)) << error.c_str();
        SerializedFileWriter writer;
        writer.SetEnableTypeTrees(false); // as player data is written
        writer.AddRawObject(1, TypeOf<Shader>()->GetPersistentTypeID(), record.data(), record.size());
        const core::string path = WriteFile(writer, fileName);
        const int id = manager().GetInstanceIDFromPathAndFileID(path, 1);
        Shader* shader = PPtr<Shader>(id);
        return shader;
    }

    Shader* Load(const std::string& text)
    {
        Shader* shader = shader_test_support::LoadBuiltShader(text);
        m_Shaders.push_back(shader);
        return shader;
    }

    // Applies the shader's first pass with the sheet and keywords, then draws the
    // triangle, or `vertexCount` vertices of `vertices` (positions, then uvs with `withUV`).
    void DrawWith(Shader* shader, const ShaderPropertySheet* sheet, const ShaderKeywordSet& keywordSet,
                  GfxBuffer* vertices = nullptr, int vertexCount = 3, bool withUV = false)
    {
        Tintwork::ShaderPassContext context;
        context.keywords = keywordSet;
        Tintwork::Pass* pass = shader->GetTintworkShader()->GetActiveSubShader().GetPass(0);
        const uint32_t channels = pass->ApplyPass(0, sheet, context, shader, nullptr);
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        if (withUV)
            info.channels[kShaderChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
        VertexStreamSource stream;
        stream.buffer = vertices != nullptr ? vertices : m_Vertices;
        stream.stride = withUV ? 20 : 12;
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = vertexCount;
        m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(info),
                              ShaderChannelMask(channels));
    }

    std::array<uint8_t, 4> Pixel(int x, int y)
    {
        std::array<uint8_t, 4> rgba{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, rgba.data()));
        return rgba;
    }

    std::unique_ptr<GfxDeviceGLES> m_Device;
    GfxBuffer* m_Vertices = nullptr;
    std::vector<Shader*> m_Shaders;
};

TEST_F(ShaderPixelTest, MaterialColourAndKeywordVariantReachThePixels)
{
    Shader* shader = Load(ClipSpaceShader("Test/Unlit",
                                          "#ifdef FOG_LINEAR\n fragColor = vec4(_Color.rgb * 0.5, "
                                          "_Color.a);\n#else\n fragColor = _Color;\n#endif\n",
                                          "Property _Color Color \"c\" 1 1 1 1\n"));
    ASSERT_TRUE(shader->IsSupported());
    ShaderPropertySheet material;
    Tintwork::FastPropertyName color;
    color.Init("_Color");
    material.SetVector(color, Vector4f(1.0f, 0.5f, 0.0f, 1.0f));
    DrawWith(shader, &material, ShaderKeywordSet());
    EXPECT_EQ((std::array<uint8_t, 4>{255, 128, 0, 255}), Pixel(2, 2));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(kWidth - 2, kHeight - 2));

    // FOG_LINEAR selects the variant that halves the colour.
    ShaderKeywordSet fog;
    fog.set(size_t(keywords::Create("FOG_LINEAR")));
    DrawWith(shader, &material, fog);
    EXPECT_EQ((std::array<uint8_t, 4>{128, 64, 0, 255}), Pixel(2, 2));
}

TEST_F(ShaderPixelTest, AShaderWhoseGLSLDoesNotCompileDrawsWithTheErrorShader)
{
    LogCapture log;
    Shader* shader = Load(ClipSpaceShader("Test/Broken", "fragColor = vec4(1.0);", "", "gl_Position = nonsense;", ""));
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(g_ErrorShader->GetTintworkShader(), shader->GetTintworkShader());
    DrawWith(shader, nullptr, ShaderKeywordSet());
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 255, 255}), Pixel(2, 2));
}
TEST_F(ShaderPixelTest, ShadersLoadedThroughThePersistentManagerDraw)
{
    Shader* shader = LoadFromFile(ClipSpaceShader("Test/FromFile",
                                                  "#ifdef FOG_LINEAR\n fragColor = vec4(_Color.rgb * 0.5, "
                                                  "_Color.a);\n#else\n fragColor = _Color;\n#endif\n",
                                                  "Property _Color Color \"c\" 1 1 1 1\n"),
                                  "shaders");
    ASSERT_NE(nullptr, shader);
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_EQ(nullptr, shader->GetParsedForm()) << "built at load, the parsed form released";
    EXPECT_STREQ("Test/FromFile", shader->GetShaderName());
    ShaderPropertySheet material;
    Tintwork::FastPropertyName color;
    color.Init("_Color");
    material.SetVector(color, Vector4f(0.0f, 1.0f, 0.0f, 1.0f));
    DrawWith(shader, &material, ShaderKeywordSet());
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(2, 2));
    ShaderKeywordSet fog;
    fog.set(size_t(keywords::Create("FOG_LINEAR")));
    DrawWith(shader, &material, fog);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 128, 0, 255}), Pixel(2, 2));

    // Without a material value the shader's declared default is used.
    DrawWith(shader, &shader->GetTintworkShader()->GetDefaultProperties(), ShaderKeywordSet());
    EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 255, 255}), Pixel(2, 2));

    LogCapture log;
    Shader* broken = LoadFromFile(
        ClipSpaceShader("Test/BrokenFromFile", "fragColor = vec4(1.0);", "", "gl_Position = nonsense;", ""), "broken");
    ASSERT_NE(nullptr, broken);
    EXPECT_FALSE(broken->IsSupported());
    DrawWith(broken, nullptr, ShaderKeywordSet());
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 255, 255}), Pixel(2, 2));
}
const Tintwork::GrabCamera* s_GrabCamera = nullptr;

TEST_F(ShaderPixelTest, GrabPassesCopyTheTargetIntoTheirTextures)
{
    Tintwork::GrabCamera camera;
    camera.pixelRect = camera.renderRect = Rectf(0, 0, kWidth, kHeight);
    s_GrabCamera = &camera;
    Tintwork::SetCurrentGrabCameraSource([] { return s_GrabCamera; });
    // Image effects derive from the device's render-texture sizes, as at player start-up;
    // without them every sub-shader with a grab pass would fall back to the error shader.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadImageEffects = caps.m_HasImageEffects;
    const bool hadInstancing = caps.m_HasInstancing;
    caps.m_HasImageEffects = false;
    caps.SharedCapsPostInitialize();
    ASSERT_EQ(2, caps.m_NPOTRenderTextureSupport);
    ASSERT_TRUE(caps.m_HasImageEffects);
    Shader* unlit =
        Load(ClipSpaceShader("Test/UnlitForGrab", "fragColor = _Color;", "Property _Color Color \"c\" 1 1 1 1\n"));
    ShaderPropertySheet material;
    Tintwork::FastPropertyName color;
    color.Init("_Color");
    material.SetVector(color, Vector4f(1.0f, 0.5f, 0.0f, 1.0f));
    DrawWith(unlit, &material, ShaderKeywordSet()); // orange lower-left half over black

    // A grab pass before the drawing pass, named and then unnamed.
    auto grabbing = [this](const char* name, const char* grab)
    {
        std::string text = ClipSpaceShader(name, "fragColor = vec4(1.0);");
        text.insert(text.find("SubShader\n") + 10, std::string(" ") + grab + "\n");
        Shader* shader = Load(text);
        EXPECT_TRUE(shader->IsSupported());
        return shader;
    };
    Shader* named = grabbing("Test/GrabNamed", "GrabPass _Scene");
    Tintwork::Pass* grab = named->GetTintworkShader()->GetActiveSubShader().GetPass(0);
    ASSERT_EQ(Tintwork::kPassKindGrab, grab->GetKind());
    ShaderPropertySheet globals;
    Tintwork::ShaderPassContext context;
    context.globals = &globals;
    grab->ApplyPass(0, nullptr, context, named, nullptr); // the immediate path: copied now
    ASSERT_EQ(1u, Tintwork::GetGrabPassState().namedGrabTextures.size());
    RenderTexture* texture = Tintwork::GetGrabPassState().namedGrabTextures[0].second;
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture->GetTextureID(),
              globals.GetTexEnv(globals.FindTextureOffset(grab->GetGrabTextureProperty())).m_TextureID);
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0); // the target changes afterwards
    RenderTexture::SetActive(texture);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 128, 0, 255}), Pixel(2, 2));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(kWidth - 2, kHeight - 2));

    // The prepared path of a render loop: an unnamed grab copies when its pass is applied.
    RenderTexture::SetActive(nullptr);
    material.SetVector(color, Vector4f(0.0f, 1.0f, 0.0f, 1.0f));
    DrawWith(unlit, &material, ShaderKeywordSet()); // green lower-left half
    const std::array<uint8_t, 4> corner = Pixel(kWidth - 2, kHeight - 2);
    Shader* unnamed = grabbing("Test/GrabUnnamed", "GrabPass");
    Tintwork::Pass* unnamedGrab = unnamed->GetTintworkShader()->GetActiveSubShader().GetPass(0);
    {
        Tintwork::GrabPasses grabs;
        ASSERT_TRUE(grabs.Add(*unnamedGrab, camera));
        unnamedGrab->ApplyPass(0, nullptr, context, unnamed, nullptr, &grabs);
    }
    RenderTexture* unnamedTexture = Tintwork::GetGrabPassState().defaultGrabTexture;
    ASSERT_NE(nullptr, unnamedTexture);
    RenderTexture::SetActive(unnamedTexture);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(2, 2));
    EXPECT_EQ(corner, Pixel(kWidth - 2, kHeight - 2));

    RenderTexture::SetActive(nullptr);
    Tintwork::ClearGrabPassFrameState();
    GetRenderBufferManager().Cleanup();
    Tintwork::SetCurrentGrabCameraSource(nullptr);
    s_GrabCamera = nullptr;
    caps.m_HasImageEffects = hadImageEffects;
    caps.m_HasInstancing = hadInstancing;
}

// Every listed variant of every pass of the shadow, depth-normals, motion, deferred, reflection
// and prepass shaders, and "Standard"'s shadowed ones and its deferred, prepass and motion passes, compile and
// link on Mesa (the devices compile a variant when a pass first asks for it).
TEST_F(ShaderPixelTest, TheBuiltinLitShadowAndMotionShadersCompileInEveryVariant)
{
    // "Standard"'s forward variants without shadows are drawn by every lit scene; the rest are checked here.
    struct Source
    {
        const char* file;
        bool shadowedOnly;
    } const sources[] = {{"Standard.shader", true},
                         {"Internal-ScreenSpaceShadows.shader", false},
                         {"Internal-DepthNormalsTexture.shader", false},
                         {"Internal-MotionVectors.shader", false},
                         {"Internal-DeferredShading.shader", false},
                         {"Internal-PrePassLighting.shader", false},
                         {"Internal-DeferredReflections.shader", false},
                         {"Internal-CombineDepthNormals.shader", false}};
    const std::set<std::string> wholePasses = {"DEFERRED", "PREPASS", "PREPASS_FINAL", "MOTIONVECTORS"};
    for (const Source& source : sources)
    {
        const char* file = source.file;
        SCOPED_TRACE(file);
        std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Each pass's keyword sets, in the order of the source, and whether all of them are checked.
        std::vector<std::vector<ShaderKeywordSet>> variants;
        std::vector<bool> whole;
        std::istringstream lines(text.str());
        for (std::string line; std::getline(lines, line);)
        {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "Pass")
            {
                variants.emplace_back();
                whole.push_back(!source.shadowedOnly);
            }
            else if (word == "Name" && !whole.empty() && words >> word)
                whole.back() = whole.back() || wholePasses.count(word) != 0;
            else if (word == "Variant" && !variants.empty())
            {
                ShaderKeywordSet set;
                bool shadowed = false;
                while (words >> word)
                {
                    set.set(size_t(keywords::Create(word.c_str())));
                    shadowed |= word.compare(0, 8, "SHADOWS_") == 0;
                }
                if (shadowed || whole.back())
                    variants.back().push_back(set);
            }
        }
        LogCapture log;
        Shader* shader = shader_test_support::LoadBuiltShader(text.str(), ORRERY_BUILTIN_SHADER_SOURCES);
        m_Shaders.push_back(shader);
        ASSERT_TRUE(shader->IsSupported()) << (log.Get().empty() ? "" : log.Get()[0].text);
        Tintwork::IntShader* tree = shader->GetTintworkShader();
        size_t pass = 0;
        for (size_t s = 0; s < tree->GetSubShaderCount(); s++)
            for (size_t p = 0; p < tree->GetSubShader(s).GetPassCount(); p++, pass++)
            {
                ASSERT_LT(pass, variants.size());
                std::vector<ShaderKeywordSet> sets = variants[pass];
                if (sets.empty() && whole[pass])
                    sets.emplace_back();
                for (const ShaderKeywordSet& set : sets)
                {
                    Tintwork::ShaderPassContext context;
                    context.keywords = set;
                    EXPECT_NE(0xFFFFFFFFu,
                              tree->GetSubShader(s).GetPass(p)->ApplyPass(0, nullptr, context, shader, nullptr));
                }
            }
        for (const LogCapture::Line& line : log.Get())
            EXPECT_NE(kLogTypeError, line.type) << line.text;
    }
}

// The 4 x 4 checker of Content/Textures/Checker.texture (white at the top left),
// bottom row first as images hold it.
ColorRGBA32 CheckerTexel(int x, int y)
{
    return (x + 3 - y) % 2 == 0 ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(0, 0, 0, 255);
}

// Textures loaded through the persistent manager and drawn over the whole
// target with "Orrery/Unlit Texture" and point filtering.
class TexturedQuadPixelTest : public ShaderPixelTest
{
protected:
    // The checker written into a serialized file (its pixels inline, or in a
    // resource file that the record names) and loaded back by its id.
    Texture2D* LoadChecker(const char* fileName, bool streamed)
    {
        Texture2D& source = MakeObject<Texture2D>();
        EXPECT_TRUE(source.InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
        std::vector<ColorRGBA32> texels;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texels.push_back(CheckerTexel(x, y));
        EXPECT_TRUE(source.SetPixels32(0, texels.data(), 16));
        source.GetSettings().m_FilterMode = 0;
        source.SetName("Checker");
        if (streamed)
        {
            const std::string resource = std::string(fileName) + ".resS";
            WriteBytes(resource.c_str(), source.GetImageData(), size_t(source.GetImageDataSize()));
            StreamingInfo stream;
            stream.size = uint32_t(source.GetImageDataSize());
            stream.path = FilePath(resource.c_str());
            source.SetStreamData(stream);
            source.SetIsReadable(false);
        }
        SerializedFileWriter writer;
        writer.SetEnableTypeTrees(false);
        writer.AddObject(1, source);
        const core::string path = WriteFile(writer, fileName);
        return PPtr<Texture2D>(manager().GetInstanceIDFromPathAndFileID(path, 1));
    }

    // Draws the texture over the target; each texel's centre must read back in its colour.
    void ExpectCheckerDrawn(const Texture2D& texture)
    {
        std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/Unlit-Texture.shader", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        Shader* shader = Load(text.str());
        ASSERT_TRUE(shader->IsSupported());
        ShaderPropertySheet material;
        Tintwork::FastPropertyName mainTex, color;
        mainTex.Init("_MainTex");
        color.Init("_Color");
        FastTexturePropertyName names(mainTex);
        material.SetTextureWithExplicitSize(names, texture.GetTextureID(), 4, 4, 0.25f, 0.25f);
        material.SetVector(color, Vector4f(1, 1, 1, 1));
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Device->SetWorldMatrix(identity);
        // Two triangles over the target: position xyz, then uv.
        const float quad[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1,
                              -1, -1, 0, 0, 0, 1, 1,  0, 1, 1, -1, 1, 0, 0, 1};
        GfxBufferDesc desc;
        desc.size = sizeof(quad);
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* vertices = m_Device->CreateBuffer(desc, quad, 0);
        DrawWith(shader, &material, ShaderKeywordSet(), vertices, 6, true);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const ColorRGBA32 c = CheckerTexel(x, y);
                EXPECT_EQ((std::array<uint8_t, 4>{c.r, c.g, c.b, c.a}),
                          Pixel(x * kWidth / 4 + kWidth / 8, y * kHeight / 4 + kHeight / 8))
                    << "texel " << x << "," << y;
            }
        m_Device->DeleteBuffer(vertices);
    }
};

TEST_F(TexturedQuadPixelTest, ATextureLoadedThroughThePersistentManagerDrawsEachTexel)
{
    Texture2D* texture = LoadChecker("textures", false);
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(texture->IsUploaded()) << "awoken on load";
    ExpectCheckerDrawn(*texture);
}

// The pixels come from the resource file through the upload manager: the
// texture is awoken once its fence has completed, and draws the same texels.
TEST_F(TexturedQuadPixelTest, ATextureStreamedFromItsResourceFileIsAwokenAfterItsFenceAndDrawsTheSameTexels)
{
    ASSERT_NE(nullptr, GetTextureUploadManager());
    InitializeAsyncReadManager();
    Texture2D* texture = LoadChecker("streamed", true);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(nullptr, texture->GetImageData()) << "no CPU copy of streamed pixels";
    EXPECT_NE(0u, texture->GetUploadFence().sequenceNumber) << "its upload went through the manager";
    EXPECT_TRUE(GetTextureUploadManager()->HasCompleted(texture->GetUploadFence()));
    ExpectCheckerDrawn(*texture);
    CleanupAsyncReadManager();
}
} // namespace shader_pixel_tests
