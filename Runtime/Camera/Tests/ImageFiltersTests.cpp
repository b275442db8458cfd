/*
 * Checks the image filters from registration to the final copy on the screen. Filters are kept in
 * sorted lists, and DoRender passes each one's output to the next through temporary textures,
 * copying with a cached material where a filter cannot write its target directly. Inside a camera
 * stack the filters read the stack texture, and only the last camera writes the screen. The filter
 * callbacks record their arguments without drawing, so the draws counted by the device are the
 * copies made by the system itself. The cached materials and temporary textures are shared by all
 * tests, so the fixture clears them and the copy shaders are loaded only where needed.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/CameraRenderToCubemap.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <vector>

namespace image_filters_tests
{
using camera_tests::CameraWorld;
using camera_tests::Listener;

// A device that builds programs and counts the blit draws (one property hand-over each).
class BlitDevice : public shader_test_support::FakeGLESDevice
{
public:
    // DoRender does nothing while this capability is off, so it is turned on for every test that
    // uses the device.
    BlitDevice() { GetGraphicsCaps().m_HasImageEffects = true; }
    // Reached once for each drawn pass. The viewport is noted at this moment because the caller's
    // viewport is put back after the copy.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override
    {
        draws++;
        drawViewports.push_back(GetViewport());
        Tintwork::FastPropertyName mainTex;
        mainTex.Init("_MainTex");
        // A negative offset means that the draw has no _MainTex.
        const int offset = properties.FindTextureOffset(mainTex);
        sourceBound.push_back(offset >= 0);
    }
    // The width of the texture each read-back reads.
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override
    {
        // Reads no pixels and reports success. The width of the active texture is enough to tell
        // whether a face was shrunk first; 0 stands for no active texture.
        RenderTexture* active = RenderTexture::GetActive();
        readWidths.push_back(active != nullptr ? active->GetWidth() : 0);
        return true;
    }
    int draws = 0;
    std::vector<bool> sourceBound;
    std::vector<int> readWidths;
    std::vector<RectInt> drawViewports;
};

struct Call
{
    Orrery::Component* component;
    RenderTexture* source;
    RenderTexture* target;
    // Noted during the call, because the temporary target may have gone back to the buffer manager
    // by the time the test looks at it.
    bool targetHDR;
};
// Filter callbacks are plain functions, so the calls are collected in a global that SetUp empties.
std::vector<Call> g_Calls;

// Draws nothing, so a filter adds nothing to the device's count. A null target is the screen and
// counts as not HDR.
void RecordFilter(Orrery::Component* component, RenderTexture* source, RenderTexture* target)
{
    const bool hdr = target != nullptr && target->GetDescriptor().colorFormat == kRTFormatDefaultHDR;
    g_Calls.push_back(Call{component, source, target, hdr});
}
// Does nothing. It exists as a second callback, because a filter is identified by its component
// together with its callback.
void OtherFilter(Orrery::Component*, RenderTexture*, RenderTexture*) {}

class ImageFiltersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        // A copy material cached earlier could still use a shader that its test has destroyed, so
        // the cache starts empty.
        ImageFilters::CleanupBlitCopyMaterials();
    }
    void TearDown() override
    {
        // The materials go before the shaders they use, and the active texture is released before
        // the buffer manager frees its textures.
        ImageFilters::CleanupBlitCopyMaterials();
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().Cleanup();
    }
    // Loads a built-in shader through its record and both awake steps, after which the copy
    // materials can find it. The fixture owns it until TearDown.
    Shader* LoadBuiltin(const char* file)
    {
        std::vector<uint8_t> record;
        EXPECT_TRUE(BuildBuiltinShaderRecord(file, record));
        Shader* shader = Object::Produce<Shader>();
        transfer_test_support::ReadObject(*shader, record);
        shader->AwakeFromLoadThreaded();
        shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
        m_Shaders.push_back(shader);
        return shader;
    }
    // The texture stays lent out until TearDown cleans up the buffer manager. Tests that look for
    // unreturned temporaries therefore compare with the taken count noted after their own calls to
    // this.
    RenderTexture* Temp(RenderTextureFormat format)
    {
        RenderTextureDesc desc;
        desc.width = 64;
        desc.height = 32;
        desc.colorFormat = format;
        return GetRenderBufferManager().GetTempBuffer(desc);
    }
    Listener& AddComponent(GameObject& go) { return world.Listen(go); }

    // Members are destroyed in reverse order, so the world with its cameras goes first, while the
    // device and the shader tables are still there.
    shader_test_support::FreshTables tables;
    BlitDevice device;
    CameraWorld world;
    std::vector<Shader*> m_Shaders;
};

// Filters are ordered by type and then by their component's place on the game object. Adding a
// known pair of component and callback moves it instead of registering it twice.
TEST_F(ImageFiltersTest, FiltersRunByTypeThenByTheirComponentsPositionOnTheGameObject)
{
    GameObject& go = world.MakeObject("Effects", Vector3f());
    Listener& a = AddComponent(go);
    Listener& b = AddComponent(go);
    Listener& c = AddComponent(go);
    ASSERT_LT(GetImageFilterSortIndex(&a), GetImageFilterSortIndex(&b));
    EXPECT_EQ(-1, GetImageFilterSortIndex(nullptr));

    ImageFilters filters;
    // The filter of b is added before that of a, so the order found below comes from sorting and
    // not from adding.
    filters.AddImageFilter(ImageFilter{&b, RecordFilter, false, kImageFilterAfterEverything});
    filters.AddImageFilter(ImageFilter{&a, RecordFilter, false, kImageFilterAfterEverything});
    filters.AddImageFilter(ImageFilter{&a, OtherFilter, false, kImageFilterAfterScale});
    filters.AddImageFilter(ImageFilter{&c, RecordFilter, false, kImageFilterAfterOpaque});
    // Equal keys keep the order they were added in.
    filters.AddImageFilter(ImageFilter{&b, OtherFilter, false, kImageFilterAfterEverything});

    // This is a reference to the live list, so the later checks on it see each addition and
    // removal.
    const ImageFilters::FilterList& late = filters.GetAfterEverythingFilters();
    // The order is a, then b with its two callbacks as they were added, then the after-scale
    // filter. That one comes last although it belongs to a, because the type is compared first.
    ASSERT_EQ(4u, late.size());
    EXPECT_EQ(&a, late[0].component);
    EXPECT_EQ(&b, late[1].component);
    EXPECT_EQ(RecordFilter, late[1].callback);
    EXPECT_EQ(OtherFilter, late[2].callback);
    EXPECT_EQ(kImageFilterAfterScale, late[3].type);
    ASSERT_EQ(1u, filters.GetAfterOpaqueFilters().size());
    EXPECT_EQ(&c, filters.GetAfterOpaqueFilters()[0].component);

    // The same component and callback again replaces the entry, in its new list.
    filters.AddImageFilter(ImageFilter{&c, RecordFilter, false, kImageFilterAfterEverything});
    EXPECT_TRUE(filters.GetAfterOpaqueFilters().empty());
    // The filter of c has left the opaque list and joined this one: 4 + 1 = 5.
    EXPECT_EQ(5u, late.size());
    // The component c is registered, but with the other callback, so nothing matches and nothing
    // is removed.
    filters.RemoveImageFilter(ImageFilter{&c, OtherFilter, false, 1}); // not registered
    EXPECT_EQ(5u, late.size());
    filters.RemoveImageFilter(ImageFilter{&a, RecordFilter, false, 1});
    // Only the entry of a with RecordFilter is gone. Its after-scale entry has a different
    // callback and stays, which leaves 4.
    ASSERT_EQ(4u, late.size());
    EXPECT_EQ(&b, late[0].component);
}

// With three filters the first two write temporaries and the third writes the destination itself,
// so no copy is drawn at the end.
TEST_F(ImageFiltersTest, TheChainPassesEachOutputOnAndTheLastFilterWritesTheDestination)
{
    LoadBuiltin("BlitCopy.shader");
    GameObject& go = world.MakeObject("Effects", Vector3f());
    Listener& a = AddComponent(go);
    Listener& b = AddComponent(go);
    Listener& c = AddComponent(go);
    ImageFilters filters;
    filters.AddImageFilter(ImageFilter{&a, RecordFilter, false, kImageFilterAfterEverything});
    // The third value is true only for b: from its output on the chain leaves HDR. The source is
    // HDR, so a still gets an HDR target.
    filters.AddImageFilter(ImageFilter{&b, RecordFilter, true, kImageFilterAfterEverything});
    filters.AddImageFilter(ImageFilter{&c, RecordFilter, false, kImageFilterAfterEverything});
    RenderTexture* source = Temp(kRTFormatDefaultHDR);
    RenderTexture* destination = Temp(kRTFormatDefault);
    // Taken after the source and the destination were lent out, so that only the temporaries of
    // the chain can change the count.
    const size_t lent = GetRenderBufferManager().GetTakenCount();

    ImageFilters::DoRender(*Tintwork::g_SharedPassContext, source, destination, filters.GetAfterEverythingFilters());
    ASSERT_EQ(3u, g_Calls.size());
    EXPECT_EQ(source, g_Calls[0].source);
    EXPECT_TRUE(g_Calls[0].targetHDR) << "the first filter keeps the source's range";
    EXPECT_EQ(g_Calls[0].target, g_Calls[1].source);
    EXPECT_FALSE(g_Calls[1].targetHDR) << "the second transforms to LDR";
    EXPECT_EQ(g_Calls[1].target, g_Calls[2].source);
    EXPECT_EQ(destination, g_Calls[2].target);
    EXPECT_STREQ("ImageEffects Temp", g_Calls[0].target->GetName());
    EXPECT_EQ(lent, GetRenderBufferManager().GetTakenCount()) << "every temporary went back";
    EXPECT_EQ(0, device.draws) << "no copy was needed";
}

// A texture cannot be read and written in the same pass, so when source and destination are the
// same the filter gets a temporary, and one copy brings the result back.
TEST_F(ImageFiltersTest, AFilterReadingItsOwnTargetWritesATemporaryThatIsCopiedBack)
{
    LoadBuiltin("BlitCopy.shader");
    GameObject& go = world.MakeObject("Effects", Vector3f());
    Listener& a = AddComponent(go);
    ImageFilters::FilterList one = {ImageFilter{&a, RecordFilter, false, kImageFilterAfterOpaque}};
    RenderTexture* source = Temp(kRTFormatDefault);
    const size_t lent = GetRenderBufferManager().GetTakenCount();

    ImageFilters::DoRender(*Tintwork::g_SharedPassContext, source, source, one);
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_EQ(source, g_Calls[0].source);
    ASSERT_NE(nullptr, g_Calls[0].target);
    EXPECT_NE(source, g_Calls[0].target);
    EXPECT_EQ(1, device.draws) << "the temporary is copied into the source";
    EXPECT_EQ(lent, GetRenderBufferManager().GetTakenCount());
}

// An after-scale filter at the head of the chain does not get the source itself. The source is
// copied to a temporary first, which is the single draw counted here.
TEST_F(ImageFiltersTest, AnAfterScaleFirstFilterReadsACopyOfTheSource)
{
    LoadBuiltin("BlitCopy.shader");
    GameObject& go = world.MakeObject("Effects", Vector3f());
    Listener& a = AddComponent(go);
    ImageFilters::FilterList one = {ImageFilter{&a, RecordFilter, false, kImageFilterAfterScale}};
    RenderTexture* source = Temp(kRTFormatDefault);
    RenderTexture* destination = Temp(kRTFormatDefault);

    ImageFilters::DoRender(*Tintwork::g_SharedPassContext, source, destination, one);
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_NE(source, g_Calls[0].source);
    EXPECT_EQ(destination, g_Calls[0].target);
    EXPECT_EQ(1, device.draws);

    // Without filters the source is only copied over.
    g_Calls.clear();
    ImageFilters::DoRender(*Tintwork::g_SharedPassContext, source, destination, ImageFilters::FilterList());
    EXPECT_TRUE(g_Calls.empty());
    // The count goes on from the first part: one copy before the after-scale filter and one for
    // the empty list.
    EXPECT_EQ(2, device.draws);
    ASSERT_EQ(2u, device.sourceBound.size());
    EXPECT_TRUE(device.sourceBound[1]) << "the source is bound as _MainTex";
}

// A missing copy shader is logged and nothing is drawn. The failure is not remembered, so the same
// lookup succeeds once the shader has been loaded.
TEST_F(ImageFiltersTest, ACopyWithoutItsShaderLogsAndCachesNothing)
{
    RenderTexture* source = Temp(kRTFormatDefault);
    RenderTexture* destination = Temp(kRTFormatDefault);
    {
        LogCapture log;
        ImageFilters::Blit(*Tintwork::g_SharedPassContext, source, destination, 0, Vector2f(1, 1), Vector2f(0, 0),
                           false);
        EXPECT_EQ(1u, log.CountContaining("Unable to blit. Shader is not yet initialized!"));
        // Modes whose shaders this system does not ship log the same.
        EXPECT_EQ(nullptr, ImageFilters::GetBlitCopyMaterial(ImageFilters::kBlitToDepth));
        // The capture has been open since the blit, so 2 is the blit's message plus the one from
        // this lookup.
        EXPECT_EQ(2u, log.CountContaining("Unable to blit. Shader is not yet initialized!"));
    }
    EXPECT_EQ(0, device.draws);
    LoadBuiltin("BlitCopy.shader");
    LoadBuiltin("BlitCopyDepth.shader");
    Material* copy = ImageFilters::GetBlitCopyMaterial(ImageFilters::kBlitCopy);
    ASSERT_NE(nullptr, copy);
    // The second lookup returns the cached material and does not make another.
    EXPECT_EQ(copy, ImageFilters::GetBlitCopyMaterial(ImageFilters::kBlitCopy));
    EXPECT_EQ(Object::kHideAndDontSave, copy->GetHideFlags());
    Material* depth = ImageFilters::GetBlitCopyMaterial(ImageFilters::kBlitCopyDepth);
    ASSERT_NE(nullptr, depth);
    EXPECT_STREQ("Hidden/BlitCopyDepth", depth->GetShader()->GetShaderName());
    ImageFilters::Blit(*Tintwork::g_SharedPassContext, source, destination, 0, Vector2f(1, 1), Vector2f(0, 0), false);
    EXPECT_EQ(1, device.draws);
    // With source and destination equal the blit returns without drawing, so the count stays at 1.
    ImageFilters::Blit(*Tintwork::g_SharedPassContext, source, source, 0, Vector2f(1, 1), Vector2f(0, 0), false);
    EXPECT_EQ(1, device.draws) << "a texture is not copied onto itself";
}

// The engine's shut-down may destroy the cached copy material before the clean-up runs: the
// clean-up and the next lookup then find no material rather than a freed one.
TEST_F(ImageFiltersTest, TheCopyMaterialMayBeDestroyedBeforeTheCleanUp)
{
    LoadBuiltin("BlitCopy.shader");
    Material* copy = ImageFilters::GetBlitCopyMaterial(ImageFilters::kBlitCopy);
    ASSERT_NE(nullptr, copy);
    // The id is read while the material still exists. Ids are compared because a new object may be
    // given the address of the destroyed one, so comparing pointers would prove nothing.
    const int32_t firstID = copy->GetInstanceID();
    DestroySingleObject(copy);
    Material* again = ImageFilters::GetBlitCopyMaterial(ImageFilters::kBlitCopy);
    ASSERT_NE(nullptr, again);
    EXPECT_NE(firstID, again->GetInstanceID()) << "a new material, not the destroyed one";
    // Destroyed here as well, so that the clean-up after it meets a cache entry whose material is
    // already gone.
    DestroySingleObject(again);
    ImageFilters::CleanupBlitCopyMaterials();
}

// Pass -1 draws every pass, and an index from 0 up to the pass count draws that one. Any other
// number is refused with one message and no draw.
TEST_F(ImageFiltersTest, AMaterialBlitDrawsTheChosenPassOrEveryPass)
{
    Shader* shader = shader_test_support::LoadBuiltShader(R"(Shader "Test/TwoPasses"
SubShader
  Pass
    Name FIRST
    GLSL
#version 300 es
void main() {}
    ENDGLSL
  EndPass
  Pass
    Name SECOND
    GLSL
#version 300 es
void main() {}
    ENDGLSL
  EndPass
EndSubShader
)");
    m_Shaders.push_back(shader);
    Material* material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
    // The name appears in the message that is checked at the end.
    material->SetName("Twice");
    RenderTexture* source = Temp(kRTFormatDefault);
    RenderTexture* destination = Temp(kRTFormatDefault);
    // The shader has two passes, so -1 gives 2 draws, 0 and 1 give one each, and 3 is past the
    // end. The -2 shows that only -1 means all passes, not every negative number.
    struct Case
    {
        int pass;
        int draws;
    } cases[] = {{-1, 2}, {0, 1}, {1, 1}, {3, 0}, {-2, 0}};
    for (const Case& c : cases)
    {
        device.draws = 0;
        LogCapture log;
        ImageFilters::Blit(*Tintwork::g_SharedPassContext, source, destination, 0, material, c.pass,
                           ImageFilters::kBlitSetRT, ImageFilters::kCubeFaceUnknown, Vector2f(1, 1), Vector2f(0, 0));
        EXPECT_EQ(c.draws, device.draws) << c.pass;
        EXPECT_EQ(c.draws == 0 ? 1u : 0u, log.CountContaining("Invalid pass number")) << c.pass;
    }
    LogCapture log;
    ImageFilters::Blit(*Tintwork::g_SharedPassContext, source, destination, 0, material, 3, ImageFilters::kBlitSetRT,
                       ImageFilters::kCubeFaceUnknown, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_TRUE(log.Contains("Invalid pass number (3) for Graphics.Blit (Material \"Twice\" with 2 passes)"));
    // The material belongs to the test; its shader is destroyed later, in TearDown.
    DestroySingleObject(material);
}

// The host hands a filter to the camera on the same game object and returns false when there is
// none, as for the plain object.
TEST_F(ImageFiltersTest, BehavioursReachTheCameraOnTheirGameObjectThroughTheHost)
{
    InstallCameraImageFilterHost();
    Camera& camera = world.MakeCamera(Vector3f());
    GameObject& plain = world.MakeObject("Plain", Vector3f());
    Listener& effect = AddComponent(camera.GetGameObject());
    const ImageFilter filter{&effect, RecordFilter, false, kImageFilterAfterOpaque};
    EXPECT_TRUE(GetImageFilterHost().AddImageFilter(camera.GetGameObject(), filter));
    EXPECT_FALSE(GetImageFilterHost().AddImageFilter(plain, filter));
    ASSERT_EQ(1u, camera.GetImageFilters().GetAfterOpaqueFilters().size());
    GetImageFilterHost().RemoveImageFilter(camera.GetGameObject(), filter);
    EXPECT_FALSE(camera.GetImageFilters().HasAfterOpaqueFilters());
}
// Takes two cameras through one stack by hand, in the order in which rendering would reach the
// filters: opaque, then transparent for the first camera, then transparent for the last.
TEST_F(ImageFiltersTest, AStacksFiltersReadTheStackTextureAndOnlyItsLastCameraWritesTheScreen)
{
    LoadBuiltin("BlitCopy.shader");
    ASSERT_NE(nullptr, GetRenderManagerPtr());
    // The two depths, 0 and 1, fix the order of the cameras, so the second one is the last of the
    // stack.
    Camera& first = world.MakeCamera(Vector3f(), 0.0f);
    Camera& last = world.MakeCamera(Vector3f(), 1.0f);
    Listener& early = AddComponent(first.GetGameObject());
    Listener& late = AddComponent(last.GetGameObject());
    first.AddImageFilter(ImageFilter{&early, RecordFilter, false, kImageFilterAfterOpaque});
    last.AddImageFilter(ImageFilter{&late, RecordFilter, false, kImageFilterAfterEverything});

    // Nothing runs outside a camera stack.
    EXPECT_EQ(nullptr, first.GetImageFilters().ApplyAfterOpaqueFilters());
    EXPECT_TRUE(g_Calls.empty());

    RenderManager::CameraList list(kMemRenderer);
    list.push_back(PPtr<Camera>(&first));
    list.push_back(PPtr<Camera>(&last));
    std::vector<CameraStack> stacks;
    FindCameraStacks(list, stacks);
    ASSERT_EQ(1u, stacks.size());
    CameraStackRenderingState state;
    state.BeginRenderingStack(stacks[0], true);
    ASSERT_EQ(kCameraTargetStackTexture, state.GetTargetType()) << "filters force the stack into a texture";
    // The filters find their stack through the render manager, while the state itself decides
    // which camera is the last. Both are therefore told about each change of camera.
    GetRenderManager().SetCurrentCameraAndStackState(&first, &state);
    state.SetCurrentCamera(&first);
    RenderTexture* stackTexture = state.GetTargetTexture();
    ASSERT_NE(nullptr, stackTexture);

    // After the opaque objects: read the stack texture, written back into it.
    EXPECT_EQ(stackTexture, first.GetImageFilters().ApplyAfterOpaqueFilters());
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_EQ(stackTexture, g_Calls[0].source);
    // The source is also where the result belongs, so the filter writes a temporary, as for any
    // filter reading its own target.
    EXPECT_NE(stackTexture, g_Calls[0].target);
    EXPECT_EQ(1, device.draws) << "the filter's temporary is copied back";

    // A camera before the last one leaves the stack texture as it is.
    device.draws = 0;
    EXPECT_EQ(stackTexture, first.GetImageFilters().ApplyAfterTransparentFilters());
    EXPECT_EQ(0, device.draws);

    // The last camera's filter writes the screen, which it draws on afterwards.
    state.SetCurrentCamera(&last);
    GetRenderManager().SetCurrentCameraAndStackState(&last, &state);
    g_Calls.clear();
    EXPECT_EQ(nullptr, last.GetImageFilters().ApplyAfterTransparentFilters());
    // A null result and a null target both stand for the screen. The filter writes there directly,
    // without a copy.
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_EQ(stackTexture, g_Calls[0].source);
    EXPECT_EQ(nullptr, g_Calls[0].target);

    // Without a filter the last camera copies the stack texture to the screen.
    last.RemoveImageFilter(ImageFilter{&late, RecordFilter, false, kImageFilterAfterEverything});
    device.draws = 0;
    EXPECT_EQ(nullptr, last.GetImageFilters().ApplyAfterTransparentFilters());
    EXPECT_EQ(1, device.draws);

    // The render manager holds a pointer to the local state, so it is cleared before the state
    // goes out of scope.
    GetRenderManager().SetCurrentCameraAndStackState(nullptr, nullptr);
    state.ReleaseResources();
}

// The counter numbers the requests for a shrink texture from 0. The request whose number equals
// g_RefusedFaceRead gets none, and -1 refuses nothing.
int g_FaceReadRequests = 0;
int g_RefusedFaceRead = -1;
RenderTexture* CountedFaceReadTexture(int size, RenderTextureFormat format)
{
    // The number is compared before it is raised, so a value of 1 refuses the second request. All
    // others go on to the real function.
    return g_FaceReadRequests++ == g_RefusedFaceRead ? nullptr
                                                     : camera_cubemap_detail::GetFaceReadTexture(size, format);
}

// With a multiplier above 1 a face is rendered larger than the cubemap and copied down to its size
// before it is read. A face whose shrink texture is refused makes the result false, but the other
// faces are still done.
TEST_F(ImageFiltersTest, ALargerCubeFaceRenderIsShrunkBeforeItIsReadAndARefusedShrinkFailsTheRender)
{
    LoadBuiltin("BlitCopy.shader");
    Camera& camera = world.MakeCamera(Vector3f(1, 2, 3));
    // The field of view is set to 40 so that each case can check that the camera gets its own
    // value back after rendering the faces.
    camera.SetFov(40.0f);
    Cubemap* cubemap = Object::Produce<Cubemap>();
    ASSERT_TRUE(cubemap->InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kNoMipmap, 6));
    cubemap->SetIsReadable(true);
    g_FaceReadRequests = 0;
    camera_cubemap_detail::g_FaceReadTextureSource = &CountedFaceReadTexture;
    // 0x3F names six faces, but at multiplier 1 none needs shrinking. 0x05 names two and asks for
    // two textures. 0x07 names three and loses its second, yet still makes the third request. An
    // empty mask succeeds without doing anything.
    struct Case
    {
        int faceMask;
        int multiplier;
        int refused; // which shrink request gets no texture
        bool result;
        int shrinks;
    } cases[] = {{0x3F, 1, -1, true, 0}, {0x05, 2, -1, true, 2}, {0x07, 4, 1, false, 3}, {0, 2, -1, true, 0}};
    for (const Case& c : cases)
    {
        device.draws = 0;
        device.readWidths.clear();
        g_FaceReadRequests = 0;
        g_RefusedFaceRead = c.refused;
        LogCapture log;
        EXPECT_EQ(c.result, camera.StandaloneRenderToCubemap(cubemap, c.faceMask, c.multiplier)) << c.faceMask;
        EXPECT_EQ(c.shrinks, g_FaceReadRequests) << c.faceMask;
        // Each set bit is one face. For 0x07 with one refusal 3 - 1 = 2 faces are read, each 16
        // wide, and those two are also the only copies drawn.
        const int faces = __builtin_popcount(unsigned(c.faceMask));
        // Every face is read at the cubemap's size; a refused shrink reads nothing for its face.
        EXPECT_EQ(std::vector<int>(size_t(faces - (c.refused >= 0 ? 1 : 0)), 16), device.readWidths) << c.faceMask;
        EXPECT_EQ(c.multiplier > 1 ? int(device.readWidths.size()) : 0, device.draws) << "one copy per shrunk face";
        EXPECT_EQ(c.refused >= 0 ? 1u : 0u,
                  log.CountContaining("Error while rendering to cubemap - failed to get temporary render texture"))
            << c.faceMask;
        // Checked after the refused case as well, so the textures of a failed render must also
        // have been returned.
        EXPECT_EQ(0u, GetRenderBufferManager().GetTakenCount()) << "every temporary goes back";
        EXPECT_FLOAT_EQ(40.0f, camera.GetFov());
        EXPECT_EQ(nullptr, camera.GetTargetTexture());
    }
    // The texture source is a global function pointer, so the real function is put back for later
    // renders.
    camera_cubemap_detail::g_FaceReadTextureSource = &camera_cubemap_detail::GetFaceReadTexture;
    DestroySingleObject(cubemap);
}

// The copy made for the last camera covers only that camera's part of the screen, and the viewport
// set before the call is put back afterwards.
TEST_F(ImageFiltersTest, TheLastCameraCopiesIntoItsOwnViewportAndNothingRunsWithoutRenderTextures)
{
    LoadBuiltin("BlitCopy.shader");
    Camera& camera = world.MakeCamera(Vector3f());
    // The right half of the screen, so the camera's viewport differs both from the full screen and
    // from the one set by the caller.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    RenderManager::CameraList list(kMemRenderer);
    list.push_back(PPtr<Camera>(&camera));
    std::vector<CameraStack> stacks;
    FindCameraStacks(list, stacks);
    ASSERT_EQ(1u, stacks.size());
    CameraStackRenderingState state;
    state.BeginRenderingStack(stacks[0], true);
    GetRenderManager().SetCurrentCameraAndStackState(&camera, &state);
    state.SetCurrentCamera(&camera);
    ASSERT_TRUE(state.IsRenderingLastCamera());

    RenderTexture* source = Temp(kRTFormatDefault);
    RenderTexture* destination = Temp(kRTFormatDefault);
    // Four different small numbers, so that a viewport restored wrongly or not at all cannot match
    // by accident.
    const RectInt before(1, 2, 3, 4);
    device.SetViewport(before);
    ImageFilters::DoRender(*Tintwork::g_SharedPassContext, source, destination, ImageFilters::FilterList());
    ASSERT_EQ(1, device.draws);
    const RectInt own = camera.GetScreenViewportRectInt();
    EXPECT_EQ(own.width * 2, GetScreenManager().GetWidth()) << "half the screen";
    // This is the viewport in force during the draw; after DoRender has returned, the device shows
    // the caller's again.
    EXPECT_EQ(own, device.drawViewports[0]);
    EXPECT_EQ(before, device.GetViewport()) << "the caller's viewport comes back";

    // A device without render textures runs no filter and copies nothing.
    GetGraphicsCaps().m_HasImageEffects = false;
    Listener& effect = AddComponent(camera.GetGameObject());
    ImageFilters::FilterList filters{ImageFilter{&effect, RecordFilter, false, kImageFilterAfterEverything}};
    // The source and the destination are the same as before, so the missing capability alone stops
    // both the filter and the plain copy, and the count stays at 1.
    ImageFilters::DoRender(*Tintwork::g_SharedPassContext, source, destination, filters);
    ImageFilters::DoRender(*Tintwork::g_SharedPassContext, source, destination, ImageFilters::FilterList());
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(1, device.draws);

    GetRenderManager().SetCurrentCameraAndStackState(nullptr, nullptr);
    state.ReleaseResources();
}
} // namespace image_filters_tests
