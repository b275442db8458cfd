// Grab passes: prepared grabs of a render loop (one copy per named grab, one per
// object for the unnamed grab), the immediate path, the grab texture's
// descriptor, and the run's clean-up, seen through the device's grab calls.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Shaders/Asset/GrabPasses.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tintwork;

namespace grab_pass_tests
{
// Runs grab passes against a fake device that records each grab instead of copying pixels, so a
// test can count the copies and read their surfaces and sizes. The fixture starts from cleared
// grab state, pool and global properties and supplies the camera through CurrentCamera. A test
// loads a shader whose pass 0 is the grab, may prepare it with GrabPasses::Add, and then applies
// it. With a prepared set the pass works from its entries; without one it grabs at once from the
// active render texture or the camera. The results are read from the recorded calls, the pool's
// counts and the globally bound texture.
struct GrabCall
{
    // Only the object pointers of the two handles are kept, so surfaces are compared by identity.
    // The depth pointer is null when a grab copies colour alone.
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
    int x, y, width, height;
};

// The fake OpenGL ES device with image effects, recording every grab.
class GrabDevice : public shader_test_support::FakeGLESDevice
{
public:
    // The flag sits in the global caps record, not in the device. The base class is constructed
    // first, so this write comes after anything its constructor does there.
    GrabDevice() { GetGraphicsCaps().m_HasImageEffects = true; }
    // Nothing is copied. Calls are appended in the order they arrive, so m_Grabs[0] is the first
    // grab a test caused.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override
    {
        m_Grabs.push_back(GrabCall{color.object, depth.object, x, y, width, height});
    }
    std::vector<GrabCall> m_Grabs;
};

// CurrentCamera is a free function without access to the fixture, so the camera has to be
// reachable from namespace scope. SetUp points this to the fixture's member and TearDown clears it
// before that member is gone.
const GrabCamera* s_Camera = nullptr;
const GrabCamera* CurrentCamera()
{
    return s_Camera;
}

// A fresh grab state, pool and shared pass context for each test; the camera
// renders 320 x 200 pixels of a 320 x 200 target.
class GrabPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The grab state goes before the pool, here and in TearDown: clearing the state hands its
        // textures back to the pool, which must still hold them at that moment.
        ClearGrabPassFrameState();
        GetRenderBufferManager().Cleanup();
        // Tests dereference g_SharedPassContext directly, so it has to exist before their bodies
        // run.
        ShaderPassContextInitialize();
        GetGlobalShaderProperties().Clear();
        m_Camera.pixelRect = Rectf(0, 0, 320, 200);
        m_Camera.renderRect = Rectf(0, 0, 320, 200);
        s_Camera = &m_Camera;
        // The source returns the address of m_Camera, so a test can change the camera's fields
        // later without registering it again.
        SetCurrentGrabCameraSource(CurrentCamera);
    }
    void TearDown() override
    {
        SetCurrentGrabCameraSource(nullptr);
        s_Camera = nullptr;
        // Has to precede the loop below: a test may leave a texture from m_Objects active, and it
        // must be deactivated before it is destroyed.
        RenderTexture::SetActive(nullptr);
        ClearGrabPassFrameState();
        GetRenderBufferManager().Cleanup();
        GetGlobalShaderProperties().Clear();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    // A shader whose sub-shader grabs (named or not) before its drawing pass.
    Shader* LoadGrabShader(const char* name, const char* grabName)
    {
        // With a null grabName the line is a bare "GrabPass"; with "_Refraction" it becomes
        // "GrabPass _Refraction". The grab is written ahead of the drawing pass, so it is pass 0
        // of sub-shader 0, which is where GrabPassOf looks.
        std::string text = std::string("Shader \"") + name + "\"\nSubShader\n GrabPass" +
                           (grabName != nullptr ? std::string(" ") + grabName : std::string()) +
                           "\n Pass\n  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\nEndSubShader\n";
        Shader* shader = shader_test_support::LoadBuiltShader(text);
        m_Objects.push_back(shader);
        return shader;
    }
    // Expects a shader laid out as LoadGrabShader writes it. The kind is checked with EXPECT
    // because ASSERT needs a function returning void, so a pass of the wrong kind fails the test
    // but is still returned.
    static Pass& GrabPassOf(Shader* shader)
    {
        Pass& pass = *shader->GetTintworkShader()->GetSubShader(0).GetPass(0);
        EXPECT_EQ(kPassKindGrab, pass.GetKind());
        return pass;
    }
    static TextureID GlobalTexture(const char* name)
    {
        FastPropertyName key;
        key.Init(name);
        // A negative offset means that the global sheet has no texture property of this name. The
        // default TextureID returned then is the value the tests use for "nothing bound".
        const int offset = GetGlobalShaderProperties().FindTextureOffset(key);
        return offset >= 0 ? GetGlobalShaderProperties().GetTexEnv(offset).m_TextureID : TextureID();
    }

    // Members are constructed in this order and destroyed in reverse, so the tables outlive the
    // device. TearDown runs before any of them is destroyed, which keeps the device available
    // while textures and objects are released.
    shader_test_support::FreshTables m_Tables;
    GrabDevice m_Device;
    GrabCamera m_Camera;
    // Objects that TearDown has to destroy. Textures lent by the render buffer manager are not
    // added, since its Cleanup deals with them.
    std::vector<Object*> m_Objects;
};

// Preparing and copying are checked apart: Add takes one texture and binds it globally, and only
// ApplyPass reaches the device. An unnamed grab copies again for each object because the picture
// may have changed since the last one was drawn.
TEST_F(GrabPassTest, UnnamedGrabIsPreparedOnceAndCopiedAtEveryApplication)
{
    Shader* shader = LoadGrabShader("Test/Unnamed", nullptr);
    Pass& grab = GrabPassOf(shader);
    // Without a name the pass has no property of its own, so its entry is looked up below under
    // GetDefaultGrabTextureName.
    EXPECT_FALSE(grab.GetGrabTextureProperty().IsValid());
    GrabPasses grabs;
    ASSERT_TRUE(grabs.Add(grab, m_Camera));
    ASSERT_TRUE(grabs.Add(grab, m_Camera)) << "an entry already held is prepared";
    EXPECT_EQ(1u, grabs.GetEntryCount());
    EXPECT_EQ(1u, GetRenderBufferManager().GetTakenCount()) << "the second Add takes no texture";

    const GrabPasses::Entry* entry = grabs.Find(GetDefaultGrabTextureName());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(GrabPasses::kIsDefaultName, entry->flags);
    EXPECT_EQ(RectInt(0, 0, 320, 200), entry->grabRect);
    EXPECT_TRUE(m_Device.m_Grabs.empty()) << "preparing copies nothing";
    EXPECT_NE(TextureID(), GlobalTexture("_GrabTexture")) << "passes drawn later see the texture";

    // Two objects drawn with the pass: two copies into the one texture.
    ShaderPassContext& context = *g_SharedPassContext;
    SubPrograms programs;
    // A grab pass returns 0xFFFFFFFF even when it has copied, so the result says nothing about
    // success. The recorded calls have to be counted instead.
    EXPECT_EQ(0xFFFFFFFFu, grab.ApplyPass(0, nullptr, context, shader, &programs, &grabs));
    EXPECT_EQ(0xFFFFFFFFu, grab.ApplyPass(0, nullptr, context, shader, &programs, &grabs));
    ASSERT_EQ(2u, m_Device.m_Grabs.size());
    EXPECT_EQ(entry->surface.object, m_Device.m_Grabs[0].color);
    EXPECT_EQ(entry->surface.object, m_Device.m_Grabs[1].color);
    EXPECT_EQ(nullptr, m_Device.m_Grabs[0].depth);
    EXPECT_EQ(320, m_Device.m_Grabs[1].width);
    EXPECT_EQ(200, m_Device.m_Grabs[1].height);
}

TEST_F(GrabPassTest, NamedGrabIsCopiedOncePerRunAndSharedByItsUsers)
{
    Shader* first = LoadGrabShader("Test/NamedA", "_Refraction");
    Shader* second = LoadGrabShader("Test/NamedB", "_Refraction");
    GrabPasses grabs;
    ASSERT_TRUE(grabs.Add(GrabPassOf(first), m_Camera));
    // This pass belongs to another shader, but entries are found by texture name, so the count
    // stays at 1.
    ASSERT_TRUE(grabs.Add(GrabPassOf(second), m_Camera));
    EXPECT_EQ(1u, grabs.GetEntryCount());
    const TextureID bound = GlobalTexture("_Refraction");
    EXPECT_NE(TextureID(), bound);

    // Two materials drawing with the grab: one copy, both see the same texture.
    Material* a = Object::Produce<Material>();
    Material* b = Object::Produce<Material>();
    m_Objects.push_back(a);
    m_Objects.push_back(b);
    a->SetShader(first);
    b->SetShader(second);
    // Each acquired snapshot is matched by one Release below, after its last use by the apply
    // calls.
    SharedMaterialData* snapA = a->AcquireSharedMaterialData();
    SharedMaterialData* snapB = b->AcquireSharedMaterialData();
    // Only the first of these two applications may copy. The second must find the grab already
    // taken and leave the same texture bound.
    Material::ApplyMaterialPassAndKeywordsWithCache(*snapA, *g_SharedPassContext, first, &GrabPassOf(first), 0, nullptr,
                                                    &grabs);
    Material::ApplyMaterialPassAndKeywordsWithCache(*snapB, *g_SharedPassContext, second, &GrabPassOf(second), 0,
                                                    nullptr, &grabs);
    snapA->Release();
    snapB->Release();
    EXPECT_EQ(1u, m_Device.m_Grabs.size());
    EXPECT_EQ(bound, GlobalTexture("_Refraction"));

    // The next run takes the grab again.
    ClearGrabPassFrameState();
    EXPECT_EQ(1u, GetRenderBufferManager().GetFreeCount()) << "the texture went back to the pool";
    // A new set is needed, because the entries of the old one refer to a texture that has gone
    // back to the pool. The expected total of 2 is one copy for each run.
    GrabPasses nextRun;
    ASSERT_TRUE(nextRun.Add(GrabPassOf(first), m_Camera));
    GrabPassOf(first).ApplyPass(0, nullptr, *g_SharedPassContext, first, nullptr, &nextRun);
    EXPECT_EQ(2u, m_Device.m_Grabs.size());
}

TEST_F(GrabPassTest, NamedGrabTakenImmediatelyIsNotCopiedAgainWhenPrepared)
{
    Shader* shader = LoadGrabShader("Test/Immediate", "_Scene");
    Pass& grab = GrabPassOf(shader);
    // No prepared set: the immediate path copies the camera's pixels at once.
    grab.ApplyPass(0, nullptr, *g_SharedPassContext, shader, nullptr);
    ASSERT_EQ(1u, m_Device.m_Grabs.size());
    const TextureID immediate = GlobalTexture("_Scene");
    EXPECT_NE(TextureID(), immediate);

    GrabPasses grabs;
    // Add should pick up the texture that the immediate grab stored under the name and mark the
    // entry as grabbed from the start. The ApplyPass below then has nothing to copy, and the count
    // stays at 1.
    ASSERT_TRUE(grabs.Add(grab, m_Camera));
    const GrabPasses::Entry* entry = grabs.Find(grab.GetGrabTextureProperty());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(GrabPasses::kGrabbed, entry->flags) << "the run already holds the name's texture";
    grab.ApplyPass(0, nullptr, *g_SharedPassContext, shader, nullptr, &grabs);
    EXPECT_EQ(1u, m_Device.m_Grabs.size());
    EXPECT_EQ(immediate, GlobalTexture("_Scene")) << "the same texture as the immediate grab";
}

TEST_F(GrabPassTest, ImmediateUnnamedGrabsReturnThePreviousTextureToThePool)
{
    Shader* shader = LoadGrabShader("Test/Twice", nullptr);
    Pass& grab = GrabPassOf(shader);
    grab.ApplyPass(0, nullptr, *g_SharedPassContext, shader, nullptr);
    RenderTexture* firstTexture = GetGrabPassState().defaultGrabTexture;
    ASSERT_NE(nullptr, firstTexture);
    EXPECT_STREQ("GrabPass Temp", firstTexture->GetName());
    EXPECT_EQ(0u, GetRenderBufferManager().GetFreeCount());
    grab.ApplyPass(0, nullptr, *g_SharedPassContext, shader, nullptr);
    EXPECT_EQ(2u, m_Device.m_Grabs.size());
    // The first went back before the second was asked for, so the pool lent it again.
    EXPECT_EQ(firstTexture, GetGrabPassState().defaultGrabTexture);
    // If the first texture had not been returned, two would be taken here.
    EXPECT_EQ(1u, GetRenderBufferManager().GetTakenCount());
}

TEST_F(GrabPassTest, ImmediateGrabWithoutACameraDoesNothing)
{
    Shader* shader = LoadGrabShader("Test/NoCamera", nullptr);
    SetCurrentGrabCameraSource(nullptr);
    SubPrograms programs;
    // The pointer must not be dereferenced. It only has to differ from null, so that the null
    // found afterwards proves ApplyPass wrote to the output.
    programs.programs[1] = reinterpret_cast<SubProgram*>(&programs); // any non-null entry
    EXPECT_EQ(0xFFFFFFFFu, GrabPassOf(shader).ApplyPass(0, nullptr, *g_SharedPassContext, shader, &programs));
    EXPECT_EQ(nullptr, programs.programs[1]) << "the output is cleared";
    EXPECT_TRUE(m_Device.m_Grabs.empty());
    EXPECT_EQ(0u, GetRenderBufferManager().GetTakenCount());
}

TEST_F(GrabPassTest, GrabTextureFollowsTheActiveRenderTexture)
{
    RenderTextureDesc targetDesc;
    // The size, slice count and dimension differ from the 320 x 200 camera, so a descriptor built
    // from the camera by mistake would show at once.
    targetDesc.width = 96;
    targetDesc.height = 48;
    targetDesc.volumeDepth = 3;
    targetDesc.dimension = kTexDim2DArray;
    targetDesc.colorFormat = RenderTextureFormat(11);
    RenderTexture* target = Object::Produce<RenderTexture>();
    m_Objects.push_back(target);
    target->SetRenderTextureDesc(targetDesc);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    ASSERT_EQ(target, RenderTexture::GetActive(0));

    const RenderTextureDesc desc = GetDesiredRenderTextureDesc(m_Camera);
    EXPECT_EQ(96, desc.width);
    EXPECT_EQ(48, desc.height);
    EXPECT_EQ(3, desc.volumeDepth);
    EXPECT_EQ(kTexDim2DArray, desc.dimension);
    EXPECT_EQ(RenderTextureFormat(11), desc.colorFormat);
    // The grab texture asks for no depth buffer and a single sample; size, slices, dimension and
    // colour format come from the active target.
    EXPECT_EQ(kDepthFormatNone, desc.depthFormat);
    EXPECT_EQ(1, desc.antiAliasing);
    EXPECT_EQ(0x86u, desc.flags);

    // The immediate grab copies the whole target.
    Shader* shader = LoadGrabShader("Test/ToTexture", nullptr);
    GrabPassOf(shader).ApplyPass(0, nullptr, *g_SharedPassContext, shader, nullptr);
    ASSERT_EQ(1u, m_Device.m_Grabs.size());
    EXPECT_EQ(96, m_Device.m_Grabs[0].width);
    EXPECT_EQ(48, m_Device.m_Grabs[0].height);
}

TEST_F(GrabPassTest, DescriptorFromTheCamera)
{
    struct Case
    {
        bool hdr, dynamicResolution, scalableBuffers;
        uint32_t flags;
    };
    // Bit 0x400 needs both dynamic resolution on the camera and scalable buffers on the device:
    // 0x86 + 0x400 = 0x486 in the last row. The first and third rows have just one of the two and
    // stay at 0x86, and HDR alone changes only the colour format.
    const Case cases[] = {{false, false, true, 0x86u},
                          {true, false, false, 0x86u},
                          {false, true, false, 0x86u},
                          {true, true, true, 0x486u}};
    for (const Case& c : cases)
    {
        // A width of 199.6 becomes 200, and a height of 100.5, halfway between two integers,
        // becomes 101. Truncation would give 199 and 100.
        m_Camera.pixelRect = Rectf(10.4f, 0, 199.6f, 100.5f);
        m_Camera.hdr = c.hdr;
        m_Camera.allowDynamicResolution = c.dynamicResolution;
        GetGraphicsCaps().m_SupportsScalableBuffers = c.scalableBuffers;
        const RenderTextureDesc desc = GetDesiredRenderTextureDesc(m_Camera);
        EXPECT_EQ(200, desc.width);
        EXPECT_EQ(101, desc.height) << "rounded";
        EXPECT_EQ(c.hdr ? m_Device.GetDefaultHDRRTFormat() : m_Device.GetDefaultRTFormat(), desc.colorFormat);
        EXPECT_EQ(kDepthFormatNone, desc.depthFormat);
        EXPECT_EQ(c.flags, desc.flags) << c.hdr << c.dynamicResolution << c.scalableBuffers;
    }
}

TEST_F(GrabPassTest, StereoAndClippedGrabRectangles)
{
    Shader* shader = LoadGrabShader("Test/Rects", "_Eye");
    RenderTextureDesc eyeDesc;
    eyeDesc.width = 64;
    eyeDesc.height = 32;
    RenderTexture* eye = Object::Produce<RenderTexture>();
    m_Objects.push_back(eye);
    eye->SetRenderTextureDesc(eyeDesc);

    struct Case
    {
        bool stereo;
        RenderTexture* stereoTexture;
        Rectf renderRect;
        RectInt expected;
    };
    // In the stereo rows renderRect is ignored: the rectangle is the whole eye texture, 64 x 32,
    // or empty without one. In the last row x runs from -10 to 490 and is clipped to 0..320, while
    // y from 4 to 104 fits into the height of 200 and is kept.
    const Case cases[] = {
        {true, eye, Rectf(5, 5, 10, 10), RectInt(0, 0, 64, 32)},
        {true, nullptr, Rectf(5, 5, 10, 10), RectInt(0, 0, 0, 0)},
        {false, nullptr, Rectf(-10, 4, 500, 100), RectInt(0, 4, 320, 100)},
    };
    for (const Case& c : cases)
    {
        m_Camera.stereoTarget = c.stereo;
        m_Camera.stereoTargetTexture = c.stereoTexture;
        m_Camera.renderRect = c.renderRect;
        GrabPasses grabs;
        ASSERT_TRUE(grabs.Add(GrabPassOf(shader), m_Camera));
        EXPECT_EQ(c.expected, grabs.Find(GrabPassOf(shader).GetGrabTextureProperty())->grabRect);
        // Ends the run after each case, so the next one prepares the same name from scratch with
        // its own camera settings.
        ClearGrabPassFrameState();
    }
}

TEST_F(GrabPassTest, NoTextureMeansTheGrabIsNotPrepared)
{
    Shader* shader = LoadGrabShader("Test/Empty", nullptr);
    m_Camera.pixelRect = Rectf(0, 0, 0, 200); // the pool refuses an empty texture
    GrabPasses grabs;
    EXPECT_FALSE(grabs.Add(GrabPassOf(shader), m_Camera));
    EXPECT_EQ(0u, grabs.GetEntryCount());
    // The set is passed although it is empty. A pass missing from a given set must not fall back
    // to the immediate path, which is used only when no set is passed.
    GrabPassOf(shader).ApplyPass(0, nullptr, *g_SharedPassContext, shader, nullptr, &grabs);
    EXPECT_TRUE(m_Device.m_Grabs.empty()) << "an unprepared grab does nothing";
}

TEST_F(GrabPassTest, ClearingThePoolMakesTheStateForgetItsTextures)
{
    Shader* shader = LoadGrabShader("Test/Forget", "_Forgotten");
    GrabPassOf(shader).ApplyPass(0, nullptr, *g_SharedPassContext, shader, nullptr);
    ASSERT_EQ(1u, GetGrabPassState().namedGrabTextures.size());
    ASSERT_NE(TextureID(), GlobalTexture("_Forgotten"));
    // Destroys the texture while the grab state still points to it. DidClearAllTempRenderTextures
    // therefore has to run before ClearGrabPassFrameState, which would otherwise try to release a
    // texture that no longer exists.
    GetRenderBufferManager().Cleanup();
    EXPECT_EQ(TextureID(), GlobalTexture("_Forgotten")) << "a destroyed texture is no longer bound globally";
    GrabPasses::DidClearAllTempRenderTextures();
    EXPECT_TRUE(GetGrabPassState().namedGrabTextures.empty());
    ClearGrabPassFrameState(); // nothing left to release, and no stale texture touched
    EXPECT_EQ(0u, GetRenderBufferManager().GetFreeCount());
}
} // namespace grab_pass_tests
