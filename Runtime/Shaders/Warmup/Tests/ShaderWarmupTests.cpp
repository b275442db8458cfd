// Variant warm-up on a recording device: every listed pass and keyword set is
// drawn once with the dummy triangle, its programs are made before a frame
// needs them, and nothing about a bad entry stops the rest.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Shaders/Warmup/ShaderVariantCollection.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <string>

namespace shader_warmup_tests
{
// Grab passes are supported, so that a sub-shader may hold one.
class WarmupDevice : public shader_test_support::FakeGLESDevice
{
public:
    WarmupDevice() { GetGraphicsCaps().m_HasImageEffects = true; }
    // Renders nothing: it counts the call and keeps the shape of the first range for the tests to
    // compare.
    void DrawBuffers(GfxBuffer*, int, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, ShaderChannelMask) override
    {
        ++m_Draws;
        m_LastStreams = streamCount;
        m_LastVertexCount = rangeCount > 0 ? ranges[0].vertexCount : 0;
        m_LastTopology = rangeCount > 0 ? ranges[0].topology : kPrimitiveTriangles;
        (void)streams;
        // Must be read during the draw, because WarmupShaders has put the caller's projection back
        // by the time it returns.
        m_ProjectionAtDraw = GetProjectionMatrix();
    }
    // The base call keeps the frame state that IsInsideFrame reports and WarmupShaders relies on;
    // the counter is for the tests alone.
    void BeginFrame() override
    {
        ++m_Begun;
        NullGfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        ++m_Ended;
        NullGfxDevice::EndFrame();
    }
    bool IsValidState() override { return m_Valid; }
    // With kGfxRendererNull set, GetDummyVBOChunk gives no buffer, which lets a test take that
    // exit on this device.
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    int m_Draws = 0, m_Begun = 0, m_Ended = 0, m_LastStreams = 0;
    uint32_t m_LastVertexCount = 0;
    GfxPrimitiveType m_LastTopology = kPrimitiveTriangles;
    bool m_Valid = true;
    Matrix4x4f m_ProjectionAtDraw;
};

// Makes source text with one sub-shader: a ForwardBase pass with two variants, one without
// keywords and one with `extraVariant`, then an Always pass and a grab pass. The grab pass is not
// of the normal kind, so warm-up must not draw it.
std::string LitShader(const char* name, int lod = 0, const char* extraVariant = "FOG_LINEAR")
{
    return std::string("Shader \"") + name + "\"\nSubShader\n LOD " + std::to_string(lod) +
           "\n Pass\n  Name BASE\n  Tag LightMode ForwardBase\n  Variant\n  Variant " + extraVariant +
           "\n"
           "  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\n"
           " Pass\n  Name ALWAYS\n  Tag LightMode Always\n  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\n"
           " GrabPass _Grab\nEndSubShader\n";
}

ShaderKeywordSet Keywords(const char* text)
{
    ShaderKeywordSet set;
    keywords::StringToKeywordSet(text, set);
    return set;
}

struct WarmupTest : ::testing::Test
{
    // Destroys what Load handed out. A test that destroys a shader itself has to take it out of
    // m_Shaders first, or it would be destroyed twice.
    void TearDown() override
    {
        for (Shader* s : m_Shaders)
            DestroySingleObject(s);
    }
    Shader* Load(const std::string& text)
    {
        m_Shaders.push_back(shader_test_support::LoadBuiltShader(text));
        return m_Shaders.back();
    }
    // As a member it outlives TearDown, so it is still there while the shaders are destroyed.
    shader_test_support::FreshTables m_Tables;
    std::vector<Shader*> m_Shaders;
};

TEST_F(WarmupTest, EveryListedPassIsDrawnOnceWithTheDummyTriangleAndItsProgramsAreMade)
{
    WarmupDevice device;
    Shader* shader = Load(LitShader("Test/Lit"));
    ShaderVariantCollection collection;
    auto& variants = collection.GetShaders()[PPtr<Shader>(shader)];
    // Three of these six entries draw: two keyword sets on the ForwardBase pass and one on the
    // Always pass. The values 15 and -1 fail the range check, and the shadow caster type matches
    // no pass.
    variants.push_back({Keywords(""), kPassForwardBase});
    variants.push_back({Keywords("FOG_LINEAR"), kPassForwardBase});
    variants.push_back({Keywords(""), kPassAlways});
    variants.push_back({Keywords(""), 15}); // no such pass type
    variants.push_back({Keywords(""), -1});
    variants.push_back({Keywords(""), kPassShadowCaster}); // the shader has none

    Matrix4x4f projection;
    projection.SetIdentity();
    // The 5 sets this matrix apart from both the identity and the orthographic projection, so a
    // missing restore would show in the comparison below.
    projection.Get(0, 3) = 5.0f;
    device.SetProjectionMatrix(projection);
    collection.WarmupShaders();
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_EQ(device.m_Draws, 3);
    // No frame was open, so warm-up had to begin and end one of its own.
    EXPECT_EQ(device.m_Begun, 1);
    EXPECT_EQ(device.m_Ended, 1);
    EXPECT_EQ(device.m_LastVertexCount, 3u);
    EXPECT_EQ(device.m_LastTopology, kPrimitiveTriangleStrip);
    // Drawn with the full-screen orthographic projection; the caller's is back afterwards.
    Matrix4x4f ortho;
    // The same bounds and depth range that WarmupShaders loads.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(device.m_ProjectionAtDraw.m_Data[i], ortho.m_Data[i]) << i;
        EXPECT_FLOAT_EQ(device.GetProjectionMatrix().m_Data[i], projection.m_Data[i]) << i;
    }

    // The FOG_LINEAR programs now exist: a frame that draws with them compiles nothing.
    const int created = device.m_Created;
    Tintwork::ShaderPassContext context;
    context.keywords = Keywords("FOG_LINEAR");
    // Pass 0 is the ForwardBase pass, whose FOG_LINEAR variant was the second entry of the
    // collection.
    Tintwork::Pass* base = shader->GetTintworkShader()->GetActiveSubShader().GetPass(0);
    EXPECT_NE(base->ApplyPass(0, &shader->GetTintworkShader()->GetDefaultProperties(), context, shader, nullptr),
              0xFFFFFFFFu);
    EXPECT_EQ(device.m_Created, created);

    // A collection is warmed up once in its life.
    collection.WarmupShaders();
    EXPECT_EQ(device.m_Draws, 3);
    EXPECT_EQ(device.m_Begun, 1);
    EXPECT_EQ(device.m_Created, created);
}

TEST_F(WarmupTest, NothingIsDrawnForAnEmptyCollectionTheNullDeviceOrAnInvalidState)
{
    {
        WarmupDevice device;
        ShaderVariantCollection empty;
        empty.WarmupShaders();
        EXPECT_TRUE(empty.IsWarmedUp());
        // An empty collection returns before the device is touched, yet it counts as warmed up.
        EXPECT_EQ(device.m_Begun, 0);
    }
    struct Case
    {
        const char* what;
        bool nullRenderer, valid;
    };
    // The two cases leave at different points: the null renderer when the chunk is requested, the
    // invalid state just before that. Both come after BeginFrame, so one begin and one end are
    // expected along with zero draws.
    const Case cases[] = {{"the null renderer", true, true}, {"an invalid device state", false, false}};
    for (const Case& c : cases)
    {
        WarmupDevice device;
        Shader* shader = Load(LitShader("Test/Lit"));
        if (c.nullRenderer)
            device.SetRenderer(kGfxRendererNull);
        device.m_Valid = c.valid;
        ShaderVariantCollection collection;
        collection.GetShaders()[PPtr<Shader>(shader)].push_back({Keywords(""), kPassForwardBase});
        collection.WarmupShaders();
        EXPECT_TRUE(collection.IsWarmedUp()) << c.what;
        EXPECT_EQ(device.m_Draws, 0) << c.what;
        EXPECT_EQ(device.m_Begun, 1) << c.what;
        EXPECT_EQ(device.m_Ended, 1) << c.what;
    }
}

TEST_F(WarmupTest, AnOpenFrameIsUsedAndLeftOpen)
{
    WarmupDevice device;
    Shader* shader = Load(LitShader("Test/Lit"));
    device.BeginFrame();
    ShaderVariantCollection collection;
    collection.GetShaders()[PPtr<Shader>(shader)].push_back({Keywords(""), kPassAlways});
    collection.WarmupShaders();
    EXPECT_EQ(device.m_Draws, 1);
    // The one begin is the test's own call above; warm-up saw the open frame and added neither a
    // begin nor an end.
    EXPECT_EQ(device.m_Begun, 1);
    EXPECT_EQ(device.m_Ended, 0);
    EXPECT_TRUE(device.IsInsideFrame());
}

TEST_F(WarmupTest, BadEntriesAreSkippedOrReportedAndTheRestIsStillDrawn)
{
    WarmupDevice device;
    // The device cannot run the FAIL_KEYWORD variant's programs (their code names "FAIL").
    Shader* failing = Load(LitShader("Test/Failing", 0, "FAIL_KEYWORD"));
    Shader* deep = Load(LitShader("Test/Deep", 500)); // above the maximum LOD
    Shader* gone = Load(LitShader("Test/Gone"));
    Shader* fine = Load(LitShader("Test/Fine"));
    // Only one variant is refused. The shader as a whole has to stay supported, or the draw
    // expected from the fallback would prove nothing.
    ASSERT_TRUE(failing->IsSupported());
    ShaderVariantCollection collection;
    collection.GetShaders()[PPtr<Shader>(failing)].push_back({Keywords("FAIL_KEYWORD"), kPassForwardBase});
    for (Shader* s : {deep, gone, fine})
        collection.GetShaders()[PPtr<Shader>(s)].push_back({Keywords(""), kPassAlways});
    const int savedLOD = Tintwork::g_GlobalMaximumShaderLOD;
    // Between the LOD of 500 of the deep shader and the 0 of the others, so only the deep one is
    // cut. The limit is global and is put back right after the warm-up, so that later tests do not
    // inherit it.
    Tintwork::g_GlobalMaximumShaderLOD = 200;
    // Leaves the list before it is destroyed, so TearDown does not meet it again.
    m_Shaders.erase(std::find(m_Shaders.begin(), m_Shaders.end(), gone));
    DestroySingleObject(gone); // no longer resolves
    // Taken after all loading, so any growth comes from the warm-up alone.
    const int created = device.m_Created;
    LogCapture log;
    collection.WarmupShaders();
    Tintwork::g_GlobalMaximumShaderLOD = savedLOD;
    // The failing variant was compiled (and refused by the device) and drew with what the
    // selection fell back to; the fine shader's pass was drawn after it.
    EXPECT_GT(device.m_Created, created);
    // One draw for the failing shader with its fallback and one for the fine shader. The deep one
    // is dropped by its LOD and the destroyed one by its null pointer.
    EXPECT_EQ(device.m_Draws, 2);
    EXPECT_EQ(device.m_Ended, 1);
}

TEST(WarmupFormat, SixtyBytesForTheChannelsOfMask159)
{
    const MeshVertexFormat& format = GetWarmupShaderVertexFormat();
    // The mask 159 has six bits set, one for each channel the format fills.
    EXPECT_EQ(format.GetAvailableChannels(), kWarmupShaderChannelMask);
    // Finds the furthest byte a channel reaches, whatever their order. The colour ends at 24 + 4 *
    // 1 = 28 and the tangent at 44 + 4 * 4 = 60, which gives the vertex size. A dimension of zero
    // marks an absent channel.
    uint32_t end = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& ch = format.GetChannelsInfo().channels[c];
        if (ch.dimension != 0)
            end = std::max<uint32_t>(end, ch.offset + ch.dimension * GetVertexFormatSize(VertexFormat(ch.format)));
    }
    EXPECT_EQ(end, kWarmupShaderVertexSize);
}
} // namespace shader_warmup_tests
