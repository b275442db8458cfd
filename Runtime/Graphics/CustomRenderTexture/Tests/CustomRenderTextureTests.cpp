// Custom render textures: zones into draws of at most 16, boundary wrapping,
// periodic updates, the update order by dependencies, double buffers,
// initialisation per layer and the PostLateUpdate step, on a recording null device.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTexture.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <algorithm>
#include <vector>

namespace custom_render_texture_tests
{
using Zone = CustomRenderTexture::UpdateZoneInfo;

// A material's runtime values of the named property (empty when it has none).
std::vector<float> Values(Material& material, const char* name, ShaderPropertyType type)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    const ShaderPropertySheet& sheet = material.GetProperties();
    const int index = sheet.FindPropertyIndex(id, type);
    // A negative index means the sheet has no property of that name and type, which the caller
    // sees as an empty vector.
    if (index < 0)
        return {};
    // The result is counted in floats. An array size below one still counts as one element, and a
    // vector element holds four floats, so a single vector gives 4 and a float array of 16 gives
    // 16.
    const int count = std::max(1, sheet.GetArraySize(index)) * (type == kShaderPropVector ? 4 : 1);
    return std::vector<float>(sheet.GetValuePtr(index), sheet.GetValuePtr(index) + count);
}

// The null device, installed for the scope, recording each draw without
// vertices (with the active target) and each colour clear.
class DrawDevice : public NullGfxDevice
{
public:
    struct Draw
    {
        RenderTexture* target;
        int vertices;
    };
    // The capabilities are copied in the initialiser list, before the body overwrites them, so the
    // destructor can put the whole struct back.
    DrawDevice() : m_SavedCaps(GetGraphicsCaps())
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // With each format marked as supported, texture creation in the tests does not depend on
        // the capabilities found at start-up.
        for (bool& supported : caps.m_SupportsRenderTextureFormat)
            supported = true;
        caps.m_MaxRenderTextureSize = 4096;
        caps.m_NPOTRenderTextureSupport = 2;
        caps.m_Has3DTextures = caps.m_Has3DRenderTextures = true;
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    // Both device pointers go back to null, not to an earlier device, so the textures must be
    // destroyed before this runs. The fixture does that in TearDown.
    ~DrawDevice() override
    {
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    void DrawNullGeometry(GfxPrimitiveType, int vertexCount, int) override
    {
        // The target is read at the moment of the call, which is what lets the tests check the
        // order of updates and the buffer that was drawn into.
        m_Draws.push_back(Draw{RenderTexture::GetActive(), vertexCount});
    }
    void Clear(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        // A clear of depth or stencil alone is not recorded; the base class still receives each
        // call.
        if ((flags & kGfxClearColor) != 0)
            m_Clears.push_back(RenderTexture::GetActive());
        NullGfxDevice::Clear(flags, color, depth, stencil);
    }
    std::vector<Draw> m_Draws;
    std::vector<RenderTexture*> m_Clears;

private:
    GraphicsCaps m_SavedCaps;
};

// The global manager (started here when the start-up registry did not), and
// textures destroyed at the end of the test.
class CustomRenderTextureTest : public testing::Test
{
protected:
    // The device is a member of the fixture, so it is already installed when the manager is
    // started here.
    void SetUp() override
    {
        if (GetCustomRenderTextureManager() == nullptr)
        {
            CustomRenderTextureManager::InitializeClass();
            // Remembers that the fixture started the manager, so TearDown cleans up only what it
            // started and leaves a manager from the registry running.
            m_Started = true;
        }
        manager = GetCustomRenderTextureManager();
    }
    void TearDown() override
    {
        // Objects go first, while the manager and the null device both still exist. The list has
        // textures at the front and materials at the back.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        if (m_Started)
            CustomRenderTextureManager::CleanupClass();
    }
    // Only the description is set here. The tests call Tick or run a manager update to get the
    // texture created and its zone data computed.
    CustomRenderTexture* MakeTexture(int width, int height, TextureDimension dimension = kTexDim2D, int depth = 1)
    {
        CustomRenderTexture* texture = CustomRenderTexture::Make();
        RenderTextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.dimension = dimension;
        desc.volumeDepth = depth;
        desc.depthFormat = kDepthFormatNone;
        texture->SetRenderTextureDesc(desc);
        m_Objects.insert(m_Objects.begin(), texture); // destroyed before the materials they name
        return texture;
    }
    Material* MakeMaterial()
    {
        Material* material = Object::Produce<Material>();
        // Appended at the back, whereas textures are inserted at the front, so a material outlives
        // the textures that refer to it.
        m_Objects.push_back(material);
        return material;
    }
    int Draws(const RenderTexture* target) const
    {
        // Counts draws by target address; for a double-buffered texture the second buffer has to
        // be asked for separately.
        int n = 0;
        for (const DrawDevice::Draw& draw : device.m_Draws)
            n += draw.target == target;
        return n;
    }

    DrawDevice device;
    CustomRenderTextureManager* manager = nullptr;
    std::vector<Object*> m_Objects;
    bool m_Started = false;
};

TEST_F(CustomRenderTextureTest, WithoutZonesOneDrawOfSixVerticesCoversTheTexture)
{
    CustomRenderTexture* texture = MakeTexture(64, 32);
    texture->SetUpdateMaterial(MakeMaterial());
    // A tick of zero seconds is enough to create the texture and fill the zone arrays without
    // advancing any period.
    texture->Tick(0.0f);
    ASSERT_TRUE(texture->IsCreated());
    ASSERT_EQ(1u, texture->GetZoneCenters().size());
    // With no zones set, a single default zone stands in: centre 0.5 and size 1 on each axis, with
    // a rotation of 0 in the last component of the size vector.
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.0f), texture->GetZoneCenters()[0]);
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 1.0f, 0.0f), texture->GetZoneSizesAndRotations()[0]);

    std::vector<CustomRenderTexture*> list{texture};
    manager->UpdateTextures(list, false);
    ASSERT_EQ(1u, device.m_Draws.size());
    // Each zone is drawn as two triangles, hence six vertices.
    EXPECT_EQ(6, device.m_Draws[0].vertices);
    EXPECT_EQ(texture, device.m_Draws[0].target);
    EXPECT_EQ(RectT<int>(0, 0, 64, 32), device.GetViewport());
    EXPECT_EQ(nullptr, RenderTexture::GetActive()) << "the earlier target comes back";

    // In pixel space the whole-texture zone is measured in pixels.
    texture->SetUpdateZoneSpace(CustomRenderTexture::kUpdateZoneSpacePixel);
    // Recomputes the zone arrays after the change of space, without needing another Tick.
    texture->CheckUpdateDataConsistency();
    // Half of 64 by 32 is 32 by 16. The depth is one slice, so the third component stays 0.5 and
    // its size 1.
    EXPECT_EQ(Vector4f(32.0f, 16.0f, 0.5f, 0.0f), texture->GetZoneCenters()[0]);
    EXPECT_EQ(Vector4f(64.0f, 32.0f, 1.0f, 0.0f), texture->GetZoneSizesAndRotations()[0]);
}

TEST_F(CustomRenderTextureTest, ZonesOfOnePassDrawInSixteensAndASwapOrAnotherPassStartsADraw)
{
    CustomRenderTexture* texture = MakeTexture(32, 32);
    texture->SetUpdateMaterial(MakeMaterial());
    texture->SetShaderPass(0);
    // Twenty default zones share one pass and ask for no swap, so only the limit of 16 splits
    // them: 16 + 4.
    texture->SetUpdateZones(std::vector<Zone>(20));
    // Done before the first draw, so that a short batch cannot fix the material's arrays at a
    // smaller size.
    manager->PreAllocateMaterial(*texture);
    texture->Tick(0.0f);
    ASSERT_EQ(2u, texture->GetUpdatePasses().size());
    EXPECT_EQ(16, texture->GetUpdatePasses()[0].zoneCount);
    EXPECT_EQ(4, texture->GetUpdatePasses()[1].zoneCount);
    EXPECT_EQ(19.0f, texture->GetZonePrimitiveIDs()[19]);
    std::vector<CustomRenderTexture*> list{texture};
    manager->UpdateTextures(list, false);
    ASSERT_EQ(2u, device.m_Draws.size());
    // Six vertices per zone: 16 * 6 = 96, then 4 * 6 = 24.
    EXPECT_EQ(96, device.m_Draws[0].vertices);
    EXPECT_EQ(24, device.m_Draws[1].vertices);
    // The last draw's slice of the arrays: zones 16 to 19, in the arrays the
    // material was given at their full size up front.
    std::vector<float> ids = Values(*texture->GetUpdateMaterial(), "CustomRenderTexturePrimitiveIDs", kShaderPropFloat);
    // The array keeps all 16 elements although the last draw used four, so only the first four
    // values are compared.
    ASSERT_EQ(16u, ids.size());
    EXPECT_EQ((std::vector<float>{16, 17, 18, 19}), std::vector<float>(ids.begin(), ids.begin() + 4));

    // Pass 0 is the shader pass, so it joins the default draw; pass 2 and a swap do not.
    std::vector<Zone> zones(6);
    // The six zones group as 0 and 1 (default and pass 0), 2 and 3 (pass 2), 4 (default again) and
    // 5 (swap). Zone 4 cannot join the first group because zones are drawn in order.
    zones[1].pass = 0;
    zones[2].pass = 2;
    zones[3].pass = 2;
    zones[5].needSwap = true;
    texture->SetUpdateZones(zones);
    texture->CheckUpdateDataConsistency();
    const std::vector<CustomRenderTexture::UpdatePassData>& passes = texture->GetUpdatePasses();
    ASSERT_EQ(4u, passes.size());
    EXPECT_EQ(2, passes[0].zoneCount);
    EXPECT_EQ(2, passes[1].pass);
    EXPECT_EQ(2, passes[1].zoneCount);
    // A default zone keeps -1 in the pass data; it is not replaced by the shader pass number.
    EXPECT_EQ(-1, passes[2].pass);
    EXPECT_EQ(1, passes[2].zoneCount);
    EXPECT_TRUE(passes[3].needSwap);
    EXPECT_EQ(1, passes[3].zoneCount);
}

TEST_F(CustomRenderTextureTest, WrappingCopiesZonesThatCrossAnEdgeToTheOtherSide)
{
    CustomRenderTexture* texture = MakeTexture(100, 50);
    Zone right;
    // This zone spans 0.85 to 1.05 in x, so it crosses the right edge only and gets one copy at
    // 0.95 - 1 = -0.05.
    right.center = Vector3f(0.95f, 0.5f, 0.5f);
    right.size = Vector3f(0.2f, 0.2f, 1.0f);
    Zone corner;
    // This zone spans -0.05 to 0.15 on both axes, so it crosses two edges and needs three copies.
    corner.center = Vector3f(0.05f, 0.05f, 0.5f);
    corner.size = Vector3f(0.2f, 0.2f, 1.0f);
    texture->SetUpdateZones({right, corner});
    texture->SetWrapUpdateZones(true);
    texture->CheckUpdateDataConsistency();
    const std::vector<Vector4f>& centers = texture->GetZoneCenters();
    // Two zones for the right one and four for the corner one; each original is followed directly
    // by its copies.
    ASSERT_EQ(6u, centers.size());
    EXPECT_NEAR(-0.05f, centers[1].x, 1e-6f);
    EXPECT_NEAR(0.5f, centers[1].y, 1e-6f);
    // The corner zone: right, up, then the diagonal.
    EXPECT_NEAR(1.05f, centers[3].x, 1e-6f);
    EXPECT_NEAR(0.05f, centers[3].y, 1e-6f);
    EXPECT_NEAR(0.05f, centers[4].x, 1e-6f);
    EXPECT_NEAR(1.05f, centers[4].y, 1e-6f);
    EXPECT_NEAR(1.05f, centers[5].x, 1e-6f);
    EXPECT_NEAR(1.05f, centers[5].y, 1e-6f);
    // A copy carries the id of the zone it came from, so a shader sees one primitive on both sides
    // of the edge.
    EXPECT_EQ((std::vector<float>{0, 0, 1, 1, 1, 1}), texture->GetZonePrimitiveIDs());

    // In pixel space the centre is divided by the size and copies move by whole widths.
    Zone pixels;
    pixels.center = Vector3f(99.0f, 25.0f, 0.5f);
    pixels.size = Vector3f(0.2f, 0.2f, 1.0f);
    texture->SetUpdateZones({pixels});
    texture->SetUpdateZoneSpace(CustomRenderTexture::kUpdateZoneSpacePixel);
    texture->CheckUpdateDataConsistency();
    ASSERT_EQ(2u, texture->GetZoneCenters().size());
    // The copy moves left by the width of 100 pixels: 99 - 100 = -1. The tolerance is wider than
    // above because the values are in pixels.
    EXPECT_NEAR(-1.0f, texture->GetZoneCenters()[1].x, 1e-4f);
}

TEST_F(CustomRenderTextureTest, APeriodicTextureUpdatesOnlyOnceItsPeriodHasPassed)
{
    CustomRenderTexture* periodic = MakeTexture(16, 16);
    periodic->SetUpdateMaterial(MakeMaterial());
    periodic->SetUpdateMode(CustomRenderTexture::kUpdateModePeriodic);
    periodic->SetUpdatePeriod(0.5f);
    manager->AddToUpdateEveryFrame(*periodic);
    std::vector<int> drawnAt;
    // Numbering continues from the manager's last frame, so none of the loop's frame numbers can
    // be mistaken for one already handled.
    const int first = manager->GetLastUpdateFrame() + 1;
    for (int frame = 1; frame <= 10; ++frame)
    {
        const size_t before = device.m_Draws.size();
        manager->UpdateFrame(first + frame, 0.2f, false);
        // The same frame again does nothing.
        manager->UpdateFrame(first + frame, 0.2f, false);
        if (device.m_Draws.size() != before)
            drawnAt.push_back(frame);
    }
    // The timer reads 0.2, 0.4, 0.6 and passes 0.5 in frame 3, then starts again from zero.
    // Carrying the extra 0.1 over would bring the third draw forward to frame 8.
    EXPECT_EQ((std::vector<int>{3, 6, 9}), drawnAt);
}

TEST_F(CustomRenderTextureTest, ATextureIsUpdatedAfterTheCustomTexturesItsMaterialReads)
{
    CustomRenderTexture* a = MakeTexture(16, 16);
    CustomRenderTexture* b = MakeTexture(16, 16);
    CustomRenderTexture* c = MakeTexture(16, 16);
    Tintwork::FastPropertyName input;
    input.Init("_Input");
    for (CustomRenderTexture* texture : {a, b, c})
    {
        texture->SetUpdateMaterial(MakeMaterial());
        texture->Tick(0.0f); // created, so its id resolves
    }
    // a reads b, b reads c: b stored in a saved slot (as a material's record
    // holds it), c bound by SetTexture into b's material's slot.
    a->GetUpdateMaterial()->m_SavedProperties.m_TexEnvs[input].m_Texture = PPtr<Texture>(b);
    // The bare subscript adds an empty slot under this name, which gives the SetTexture call on
    // the next line something to bind to.
    b->GetUpdateMaterial()->m_SavedProperties.m_TexEnvs[input];
    b->GetUpdateMaterial()->SetTexture(input, c);
    // Each texture's direct dependencies must be computed before the recursive query, since a
    // reaches c only through what b has recorded.
    a->ComputeTextureDependencies();
    b->ComputeTextureDependencies();
    EXPECT_EQ((std::vector<CustomRenderTexture*>{b, c}), a->GetDependenciesRecursive());
    EXPECT_TRUE(c->GetDependenciesRecursive().empty());

    // The list runs from reader to source, the reverse of the order needed, so drawing in list
    // order would fail the checks below.
    std::vector<CustomRenderTexture*> list{a, b, c};
    manager->UpdateTextures(list, true);
    ASSERT_EQ(3u, device.m_Draws.size());
    EXPECT_EQ(c, device.m_Draws[0].target);
    EXPECT_EQ(b, device.m_Draws[1].target);
    EXPECT_EQ(a, device.m_Draws[2].target);
}

TEST_F(CustomRenderTextureTest, ADoubleBufferedTextureDrawsIntoItsSecondBufferWhichFollowsItsDescription)
{
    CustomRenderTexture* texture = MakeTexture(32, 16);
    texture->SetName("Ripples");
    texture->SetUpdateMaterial(MakeMaterial());
    texture->SetDoubleBuffered(true);
    texture->Tick(0.0f);
    RenderTexture* second = texture->GetSecondBuffer();
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("Ripples_2", second->GetName());
    EXPECT_EQ(Object::HideFlags(61), second->GetHideFlags());
    EXPECT_EQ(32, second->GetWidth());
    EXPECT_TRUE(second->IsCreated());
    texture->Tick(0.0f);
    // The address is compared, so a new buffer of the same size would fail here.
    EXPECT_EQ(second, texture->GetSecondBuffer()) << "a matching buffer is kept";

    std::vector<CustomRenderTexture*> list{texture};
    manager->UpdateTextures(list, false);
    // The update goes to the second buffer only; the texture itself receives no draw.
    EXPECT_EQ(1, Draws(second));
    EXPECT_EQ(0, Draws(texture));

    // A new size makes a new second buffer; without double buffering it goes.
    texture->Release();
    texture->SetWidth(64);
    texture->Tick(0.0f);
    ASSERT_NE(nullptr, texture->GetSecondBuffer());
    EXPECT_EQ(64, texture->GetSecondBuffer()->GetWidth());
    texture->SetDoubleBuffered(false);
    texture->Tick(0.0f);
    EXPECT_EQ(nullptr, texture->GetSecondBuffer());
}

TEST_F(CustomRenderTextureTest, InitialisationClearsEveryLayerOnceTriggeredAndUpdatesCoverTheMaskedFaces)
{
    CustomRenderTexture* cube = MakeTexture(16, 16, kTexDimCUBE);
    cube->SetInitializationColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    CustomRenderTexture* onDemand = MakeTexture(16, 16);
    onDemand->SetInitializationMode(CustomRenderTexture::kInitializationModeOnDemand);
    // Triggered twice before one update: a queue that kept duplicates would give 12 clears for the
    // six faces.
    manager->TriggerInitialization(*cube);
    manager->TriggerInitialization(*cube);
    manager->TriggerInitialization(*onDemand);
    // The frame number must differ from the last one handled, otherwise UpdateFrame returns
    // without doing anything.
    manager->UpdateFrame(manager->GetLastUpdateFrame() + 1, 0.0f, false);
    ASSERT_EQ(6u, device.m_Clears.size()) << "one clear per face, the texture initialised once";
    // All six clears belong to the cube, so the trigger on the texture in on-demand mode led to
    // none.
    for (RenderTexture* target : device.m_Clears)
        EXPECT_EQ(cube, target);
    device.m_Clears.clear();
    manager->UpdateFrame(manager->GetLastUpdateFrame() + 1, 0.0f, false);
    EXPECT_TRUE(device.m_Clears.empty()) << "the list is cleared after the update";

    // Double-buffered: each layer is initialised in the second buffer, then in the texture.
    CustomRenderTexture* doubled = MakeTexture(16, 16);
    doubled->SetDoubleBuffered(true);
    doubled->Tick(0.0f);
    ASSERT_NE(nullptr, doubled->GetSecondBuffer());
    std::vector<CustomRenderTexture*> initialise{doubled};
    manager->InitializeTextures(initialise);
    // The record was empty beforehand, so this compares the full sequence for a texture with one
    // layer: second buffer first, texture last.
    EXPECT_EQ((std::vector<RenderTexture*>{doubled->GetSecondBuffer(), doubled}), device.m_Clears);

    // An initialisation material gets each layer's parameters instead of a clear.
    CustomRenderTexture* layered = MakeTexture(8, 8, kTexDim3D, 4);
    Material* initMaterial = MakeMaterial();
    layered->SetInitializationSource(CustomRenderTexture::kInitializationSourceMaterial);
    layered->SetInitializationMaterial(initMaterial);
    layered->Tick(0.0f);
    device.m_Clears.clear();
    initialise = {layered};
    manager->InitializeTextures(initialise);
    EXPECT_TRUE(device.m_Clears.empty());
    // The material keeps the values of the last layer drawn: slice 3 of 4 gives 3 / 4, and the 1
    // marks a volume.
    EXPECT_EQ((std::vector<float>{0.0f, 3.0f / 4.0f, 1.0f, 0.0f}),
              Values(*initMaterial, "CustomRenderTextureParameters", kShaderPropVector));
    EXPECT_EQ((std::vector<float>{8.0f, 8.0f, 4.0f, 3.0f}),
              Values(*initMaterial, "_CustomRenderTextureInfo", kShaderPropVector));

    cube->SetUpdateMaterial(MakeMaterial());
    // Mask 0x5 has bits 0 and 2 set, so two of the six faces are drawn.
    cube->SetCubemapFaceMask(0x5);
    std::vector<CustomRenderTexture*> list{cube};
    manager->UpdateTextures(list, false);
    EXPECT_EQ(2, Draws(cube));

    // A volume updates the slices its zones cover.
    CustomRenderTexture* volume = MakeTexture(8, 8, kTexDim3D, 8);
    volume->SetUpdateMaterial(MakeMaterial());
    Zone middle;
    // Centre 0.5 and depth 0.5 cover 0.25 to 0.75 of the volume. Times 8 slices, that is 2 up to
    // but not including 6, so four slices are drawn.
    middle.center = Vector3f(0.5f, 0.5f, 0.5f);
    middle.size = Vector3f(1.0f, 1.0f, 0.5f);
    volume->SetUpdateZones({middle});
    volume->Tick(0.0f);
    int firstSlice = 0, endSlice = 0;
    volume->GetSliceRange(firstSlice, endSlice);
    EXPECT_EQ(2, firstSlice);
    EXPECT_EQ(6, endSlice);
    list = {volume};
    manager->UpdateTextures(list, false);
    EXPECT_EQ(4, Draws(volume));
    // The last slice drawn: (zone space, slice / depth, volume, 0) and (width, height, depth, slice).
    EXPECT_EQ((std::vector<float>{0.0f, 5.0f / 8.0f, 1.0f, 0.0f}),
              Values(*volume->GetUpdateMaterial(), "CustomRenderTextureParameters", kShaderPropVector));
    EXPECT_EQ((std::vector<float>{8.0f, 8.0f, 8.0f, 5.0f}),
              Values(*volume->GetUpdateMaterial(), "_CustomRenderTextureInfo", kShaderPropVector));
}

TEST_F(CustomRenderTextureTest, TheFrameStepRunsOnlyInFramesThatRender)
{
    void (*step)() = gPlayerLoopCallbacks.PostLateUpdate.UpdateCustomRenderTextures;
    if (step == nullptr)
        GTEST_SKIP() << "the module's start-up registration did not run in this program";
    CustomRenderTexture* texture = MakeTexture(16, 16);
    texture->SetUpdateMaterial(MakeMaterial());
    manager->AddToUpdateEveryFrame(*texture);
    // The flag is global, so its value is kept here and put back at the end; the checks in between
    // are EXPECTs, which do not leave the test early.
    const bool rendering = NeedToPerformRendering();
    // Away from the time manager's frame, so that only the rendering flag decides.
    manager->UpdateFrame(-2, 0.0f, true);
    // Cleared after the UpdateFrame call above, which may itself have drawn the texture.
    device.m_Draws.clear();
    SetNeedToPerformRendering(false);
    step();
    EXPECT_EQ(0, Draws(texture));
    SetNeedToPerformRendering(true);
    step();
    EXPECT_EQ(1, Draws(texture));
    SetNeedToPerformRendering(rendering);
}
} // namespace custom_render_texture_tests
