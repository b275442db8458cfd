// Graphics settings: the stored record, the light flags' recolouring, the reset,
// the define selection, the built-in shader materials and what cameras read.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace graphics_settings_tests
{
using transfer_test_support::ReadObject;
using transfer_test_support::SafeReadObject;
using transfer_test_support::WriteObject;

// Settings of the test's own in slot 6; the seams they point are put back afterwards.
class GraphicsSettingsTest : public ::testing::Test
{
protected:
    // The settings slot, the active tier and the shadow tier settings are global, and the tests
    // below write to all of them, so the old values are saved before anything is replaced.
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        m_PreviousTier = GetGraphicsCaps().m_ActiveTier;
        m_PreviousShadows = GetShadowTierSettings();
        settings = Make();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, settings);
    }
    void TearDown() override
    {
        // The previous manager goes back into the slot before the settings made here are
        // destroyed, so the slot does not end up holding a destroyed object.
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Previous);
        for (GraphicsSettings* made : m_Made)
            DestroySingleObject(made);
        // The built-in material test leaves the deferred record pointing at a shader it has
        // destroyed; this reset keeps that reference from reaching the next test.
        ResetBuiltinShaderSettings();
        // Reading a settings record can switch the light colours to linear intensity, so they are
        // computed again with gamma before the next test.
        UpdateAllLightColors(false);
        GetGraphicsCaps().m_ActiveTier = m_PreviousTier;
        GetShadowTierSettings() = m_PreviousShadows;
    }
    // Makes a settings object at its defaults and keeps it in m_Made. TearDown destroys it, so a
    // test must not destroy it as well.
    GraphicsSettings* Make()
    {
        GraphicsSettings* made = Object::Produce<GraphicsSettings>();
        made->Reset();
        m_Made.push_back(made);
        return made;
    }
    // Runs the object's own transfer through the type tree generator, which gives the layout that
    // WriteObject's bytes follow. SafeReadObject needs this tree next to the bytes, while
    // ReadObject takes the bytes alone.
    static TypeTree TreeOf(GraphicsSettings& object)
    {
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &object, sizeof(object));
        object.VirtualRedirectTransfer(generate);
        return tree;
    }

    GraphicsSettings* settings = nullptr;

private:
    Object* m_Previous = nullptr;
    GraphicsTier m_PreviousTier = kGraphicsTier3;
    ShadowTierSettings m_PreviousShadows;
    std::vector<GraphicsSettings*> m_Made;
};

// Writes one changed record and reads it back with both readers. The exact read must also use up
// every byte, because a field skipped or read twice at the end would otherwise go unnoticed.
TEST_F(GraphicsSettingsTest, TheRecordRoundTripsExactlyAndTolerantly)
{
    settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).mode = 0;
    settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).mode = 7;
    settings->GetAlwaysIncludedShaders().push_back(PPtr<Shader>());
    settings->SetTransparencySort(3, Vector3f(1, 2, 3));
    // Tier indices start at 0, so index 1 is the second tier, which is read back as tier2 below.
    settings->GetTierSettings(1).renderingPath = 3;
    settings->GetTierSettings(1).hdrMode = 2;
    settings->GetTierSettings(1).realtimeGICPUUsage = 50;
    settings->GetTierSettings(1).useHDR = true;
    settings->GetTierSettings(2).prefer32BitShadowMaps = true;
    PlatformShaderDefines defines;
    defines.shaderPlatform = 9;
    defines.definesTier2.bits = 0x5A5A5A5u;
    settings->GetShaderDefinesPerCompiler().push_back(defines);
    settings->SetLightsUseColorTemperature(true);

    const std::vector<uint8_t> bytes = WriteObject(*settings);
    // The tree is taken from the same object after all changes, so it matches the bytes even
    // though the arrays now have elements.
    const TypeTree tree = TreeOf(*settings);
    for (bool tolerant : {false, true})
    {
        // Each reader gets a fresh object at its defaults, so a value left over from the first
        // read cannot make the second one pass.
        GraphicsSettings* copy = Make();
        if (tolerant)
            SafeReadObject(*copy, tree, bytes);
        else
            EXPECT_EQ(bytes.size(), ReadObject(*copy, bytes));
        EXPECT_EQ(0, copy->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).mode) << tolerant;
        EXPECT_EQ(7, copy->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).mode) << tolerant;
        // The deferred mode was never changed. Its default of 1 shows that the changed modes 0 and
        // 7 landed in their own records and not in a neighbour's.
        EXPECT_EQ(1, copy->GetBuiltinShaderSettings(kBuiltinShaderDeferred).mode) << tolerant;
        EXPECT_EQ(1u, copy->GetAlwaysIncludedShaders().size()) << tolerant;
        EXPECT_EQ(3, copy->GetTransparencySortMode()) << tolerant;
        EXPECT_EQ(Vector3f(1, 2, 3), copy->GetTransparencySortAxis()) << tolerant;
        const TierGraphicsSettings& tier2 = copy->GetTierSettings(1);
        EXPECT_EQ(3, tier2.renderingPath) << tolerant;
        EXPECT_EQ(2, tier2.hdrMode) << tolerant;
        EXPECT_EQ(50, tier2.realtimeGICPUUsage) << tolerant;
        // Only useHDR was turned on, so checking that the cascade flag is still off catches two
        // flags read in the wrong order.
        EXPECT_TRUE(tier2.useHDR && !tier2.useCascadedShadowMaps) << tolerant;
        EXPECT_TRUE(copy->GetTierSettings(2).prefer32BitShadowMaps) << tolerant;
        ASSERT_EQ(1u, copy->GetShaderDefinesPerCompiler().size()) << tolerant;
        EXPECT_EQ(9, copy->GetShaderDefinesPerCompiler()[0].shaderPlatform) << tolerant;
        EXPECT_EQ(0x5A5A5A5u, copy->GetShaderDefinesPerCompiler()[0].definesTier2.bits) << tolerant;
        // The two light flags are stored with different values, off and on, so a swap between them
        // fails here.
        EXPECT_FALSE(copy->GetLightsUseLinearIntensity()) << tolerant;
        EXPECT_TRUE(copy->GetLightsUseColorTemperature()) << tolerant;
    }
    // A type outside the table reads the deferred record.
    EXPECT_EQ(&settings->GetBuiltinShaderSettings(kBuiltinShaderDeferred), &settings->GetBuiltinShaderSettings(8));
    // Tried above the table with 8 and below it with -1. The addresses are compared, so it must be
    // the very same record and not one with equal content.
    EXPECT_EQ(&settings->GetBuiltinShaderSettings(kBuiltinShaderDeferred), &settings->GetBuiltinShaderSettings(-1));
}

// The define words as stored, with a chosen element count.
struct StoredBits
{
    DECLARE_SERIALIZE(fixed_bitset)
public:
    std::vector<unsigned int> words;
};
// Writes the words as an array with its count and then aligns. This gives the same kind of data as
// a define word but with any number of elements, including none.
template <class TransferFunction> void StoredBits::Transfer(TransferFunction& transfer)
{
    transfer.TransferSTLStyleArray(words);
    transfer.Align();
}

// A stored array with one element replaces the bits; an empty or longer one leaves them as they
// were. In each case the whole array must still be consumed.
TEST_F(GraphicsSettingsTest, DefineBitsTakeOnlyAOneElementArray)
{
    struct Case
    {
        std::vector<unsigned int> stored;
        uint32_t expected;
    };
    // The bits start at 0x7. One stored word 0x123 replaces them, while an empty array and the
    // pair 0x1, 0x2 both leave 0x7, so the first of two words is not taken either.
    const Case cases[] = {{{0x123u}, 0x123u}, {{}, 0x7u}, {{0x1u, 0x2u}, 0x7u}};
    for (const Case& c : cases)
    {
        StoredBits stored{c.stored};
        ShaderDefineBits bits;
        bits.bits = 0x7u;
        const std::vector<uint8_t> bytes = transfer_test_support::WriteValue(stored);
        // The byte count is checked for refused arrays too: if their elements were left unread,
        // whatever follows in a record would be read from the wrong place.
        EXPECT_EQ(bytes.size(), transfer_test_support::ReadValue(bytes, bits)) << c.stored.size();
        EXPECT_EQ(c.expected, bits.bits) << c.stored.size();
    }
}

// Reading a record recomputes the light colours when either flag differs from the one held before
// the read, and leaves them alone when both are equal. The recomputation uses the linear flag that
// was just read.
TEST_F(GraphicsSettingsTest, LoadedLightFlagsRecolourEveryLightOnlyWhenTheyChange)
{
    light_tests::LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    light.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    // With colour 0.5 and intensity 2, gamma converts 0.5 x 2 = 1, while linear converts 0.5 and
    // then doubles it. The results differ because the conversion is a curve, and the cases below
    // need them to differ.
    light.SetIntensity(2.0f); // gamma: the scaled colour converted; linear: the converted colour scaled
    const float gamma = light.GetLightData().m_FinalColor.r;
    UpdateAllLightColors(true);
    const float linear = light.GetLightData().m_FinalColor.r;
    ASSERT_NE(gamma, linear);
    UpdateAllLightColors(false);

    // The held flags are those the object has before the read; the stored flags are those in the
    // bytes.
    struct Case
    {
        const char* name;
        bool heldLinear, heldTemperature, storedLinear, storedTemperature;
        bool recoloured;
        float expected; // when recoloured
    };
    // In the third case the linear flag is on both before and after, and only the temperature flag
    // flips, yet the colours must come out linear. The fourth does the same with gamma, so a
    // recolouring that assumed one fixed mode would fail one of them.
    const Case cases[] = {
        {"nothing changes", false, false, false, false, false, 0},
        {"linear turned on", false, false, true, false, true, linear},
        {"only the temperature flag flips, with linear held", true, false, true, true, true, linear},
        {"only the temperature flag flips, gamma held", false, true, false, false, true, gamma},
    };
    for (const Case& c : cases)
    {
        GraphicsSettings* stored = Make();
        stored->SetLightsUseLinearIntensity(c.storedLinear);
        stored->SetLightsUseColorTemperature(c.storedTemperature);
        const std::vector<uint8_t> bytes = WriteObject(*stored);
        for (bool tolerant : {false, true})
        {
            GraphicsSettings* loaded = Make();
            // The held flags are set before the marker colour is written, so nothing the setters
            // do to the lights can overwrite the marker.
            loaded->SetLightsUseLinearIntensity(c.heldLinear);
            loaded->SetLightsUseColorTemperature(c.heldTemperature);
            // A marker colour shows whether the read recomputed it.
            light.GetWritableLightData().m_FinalColor.r = -1.0f;
            if (tolerant)
                SafeReadObject(*loaded, TreeOf(*stored), bytes);
            else
                ReadObject(*loaded, bytes);
            EXPECT_EQ(c.storedLinear, loaded->GetLightsUseLinearIntensity()) << c.name;
            EXPECT_EQ(c.storedTemperature, loaded->GetLightsUseColorTemperature()) << c.name;
            // No recomputation gives a red of -1 here, so finding -1 means that the read left the
            // light alone.
            EXPECT_FLOAT_EQ(c.recoloured ? c.expected : -1.0f, light.GetLightData().m_FinalColor.r)
                << c.name << (tolerant ? " (tolerant)" : " (exact)");
        }
    }
}

// The same bytes with both flags on are read under two versions. At 10 both flags end up off; at
// 11 they are taken as stored.
TEST_F(GraphicsSettingsTest, RecordsOfVersionTenOrOlderTurnBothLightFlagsOff)
{
    GraphicsSettings* stored = Make();
    stored->SetLightsUseLinearIntensity(true);
    stored->SetLightsUseColorTemperature(true);
    const std::vector<uint8_t> bytes = WriteObject(*stored);
    for (int version : {10, 11})
    {
        TypeTree tree = TreeOf(*stored);
        // Only the version of the root node is changed. Bytes and layout stay the same, so the
        // version alone decides the outcome.
        tree.GetNodes()[0].m_Version = uint16_t(version);
        GraphicsSettings* loaded = Make();
        SafeReadObject(*loaded, tree, bytes);
        EXPECT_EQ(version > 10, loaded->GetLightsUseLinearIntensity()) << version;
        EXPECT_EQ(version > 10, loaded->GetLightsUseColorTemperature()) << version;
    }
}

// SmartReset puts values back to their defaults but keeps what refers to shaders in the built-in
// records and in the always included list. The preloaded collections are not kept.
TEST_F(GraphicsSettingsTest, SmartResetKeepsShaderReferencesAndTheAlwaysIncludedList)
{
    Shader* shader = Object::Produce<Shader>();
    settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).shader = shader;
    // Mode and shader are changed in the same record, to show that the reset treats them
    // separately: the mode returns to 1 while the shader stays.
    settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).mode = 0;
    settings->GetAlwaysIncludedShaders().push_back(PPtr<Shader>(shader));
    settings->GetPreloadedShaders().push_back(ShaderVariantCollectionRef{42});
    settings->GetTierSettings(0).renderingPath = 3;
    settings->SetTransparencySort(2, Vector3f(1, 0, 0));
    settings->SetLightsUseLinearIntensity(true);
    settings->SmartReset();
    EXPECT_EQ(shader, static_cast<Shader*>(settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).shader));
    EXPECT_EQ(1, settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).mode);
    EXPECT_EQ(1u, settings->GetAlwaysIncludedShaders().size());
    EXPECT_TRUE(settings->GetPreloadedShaders().empty());
    EXPECT_EQ(0, settings->GetTierSettings(0).renderingPath);
    EXPECT_EQ(0, settings->GetTransparencySortMode());
    EXPECT_EQ(Vector3f(0, 0, 1), settings->GetTransparencySortAxis());
    EXPECT_FALSE(settings->GetLightsUseLinearIntensity());
    // The fixture keeps track of settings objects only, so the shader has to be destroyed here.
    DestroySingleObject(shader);
}

// InitShaderDefines searches the list for the platform and takes the first match. When there is
// none, the current choice is left as it is.
TEST_F(GraphicsSettingsTest, TheFirstDefinesEntryOfThePlatformIsChosen)
{
    PlatformShaderDefines first, second, other;
    first.shaderPlatform = second.shaderPlatform = 9;
    other.shaderPlatform = 5;
    first.definesTier1.bits = 1;
    second.definesTier1.bits = 2;
    other.definesTier1.bits = 3;
    // The entry for platform 5 comes first, so simply taking the head of the list would give 3. Of
    // the two entries for platform 9 the earlier one wins, which gives 1 and not 2.
    settings->GetShaderDefinesPerCompiler() = {other, first, second};
    settings->InitShaderDefines(9);
    EXPECT_EQ(1u, settings->GetCurrentPlatformDefines().definesTier1.bits);
    // No entry for the platform: the previous choice stays.
    settings->InitShaderDefines(14);
    EXPECT_EQ(9, settings->GetCurrentPlatformDefines().shaderPlatform);
    EXPECT_EQ(1u, settings->GetCurrentPlatformDefines().definesTier1.bits);
}

// The warm-up is installed as a plain function, so it reports through these globals: every id it
// was asked for, and those it accepted.
std::vector<int> g_Asked, g_Warmed;
// Accepts only the ids 1 and 2. Returning false stands for a collection that does not resolve.
bool WarmTestCollection(int id)
{
    g_Asked.push_back(id);
    if (id != 1 && id != 2)
        return false;
    g_Warmed.push_back(id);
    return true;
}

TEST_F(GraphicsSettingsTest, WarmupGoesThroughThePreloadedListInOrderSkippingWhatDoesNotResolve)
{
    g_Asked.clear();
    g_Warmed.clear();
    SetShaderVariantCollectionWarmup(WarmTestCollection);
    // The 77 sits between two good ids to show that a failure does not end the walk, and 2 comes
    // before 1 to show that the list order is used and not the order of the ids.
    settings->GetPreloadedShaders() = {ShaderVariantCollectionRef{2}, ShaderVariantCollectionRef{77},
                                       ShaderVariantCollectionRef{1}};
    settings->WarmupPreloadedShaders();
    // The installed function is global, so it is removed here; the next call then covers the case
    // without one.
    SetShaderVariantCollectionWarmup(nullptr);
    EXPECT_EQ((std::vector<int>{2, 77, 1}), g_Asked);
    EXPECT_EQ((std::vector<int>{2, 1}), g_Warmed);
    // Without a warm-up installed nothing resolves and nothing fails.
    settings->WarmupPreloadedShaders();
    // The count is still 3 from the first walk, so the second one did not reach the removed
    // function.
    EXPECT_EQ(3u, g_Asked.size());
}

// Builds a shader with the given number of trivial passes. The count is part of the name, so the
// shaders of one test have different names. The caller destroys the result.
Shader* ShaderWithPasses(int passes)
{
    std::string text = "Shader \"Test/Passes" + std::to_string(passes) + "\"\nSubShader\n";
    for (int i = 0; i < passes; i++)
        text += "  Pass\n    GLSL\n#version 300 es\nvoid main() {}\n    ENDGLSL\n  EndPass\n";
    text += "EndSubShader\n";
    return shader_test_support::LoadBuiltShader(text);
}

// CreateBuiltinMaterialIfNeeded finds its material again through the id the caller keeps. It
// checks the record's shader against the required pass count before making one.
TEST_F(GraphicsSettingsTest, BuiltinMaterialsFollowTheRecordsShaderAndRefuseShortShaders)
{
    Shader* onePass = ShaderWithPasses(1);
    Shader* twoPasses = ShaderWithPasses(2);
    Shader* threePasses = ShaderWithPasses(3);
    // Zero means that no material has been made yet. A refused shader must leave it at zero, so
    // that a later call can still make one.
    int32_t materialID = 0;
    GetBuiltinShaderSetting(kBuiltinShaderDeferred).shader = onePass;
    // The refusal is repeated to show that it is logged again on each call and that no failed
    // state is kept.
    for (int frame = 0; frame < 2; frame++)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, CreateBuiltinMaterialIfNeeded(kBuiltinShaderDeferred, materialID, 2));
        EXPECT_EQ(1u, log.CountContaining("This custom render path shader needs to have at least 2 passes."));
        EXPECT_EQ(0, materialID);
    }
    GetBuiltinShaderSetting(kBuiltinShaderDeferred).shader = twoPasses;
    Material* material = CreateBuiltinMaterialIfNeeded(kBuiltinShaderDeferred, materialID, 2);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(twoPasses, material->GetShader());
    EXPECT_EQ(Object::kHideAndDontSave, material->GetHideFlags());
    // A changed setting re-targets the same material on its next use.
    GetBuiltinShaderSetting(kBuiltinShaderDeferred).shader = threePasses;
    // The same pointer comes back for the same id; only its shader has changed from the two-pass
    // to the three-pass one.
    EXPECT_EQ(material, CreateBuiltinMaterialIfNeeded(kBuiltinShaderDeferred, materialID, 2));
    EXPECT_EQ(threePasses, material->GetShader());
    // The test holds the id, so it destroys the material itself, and does so before the shaders it
    // may refer to.
    DestroySingleObject(material);
    for (Shader* shader : {onePass, twoPasses, threePasses})
        DestroySingleObject(shader);
}

// Switches the active tier under a living camera and checks that both the rendering path and the
// shadow settings follow, then takes the settings away altogether.
TEST_F(GraphicsSettingsTest, CamerasAndShadowsReadTheActiveTierAndTheSortDefaults)
{
    light_tests::LightWorld world;
    // Index 0 belongs to kGraphicsTier1 and index 2 to kGraphicsTier3. The two get different
    // paths, so the answer shows which tier was read.
    settings->GetTierSettings(0).renderingPath = kRenderPathVertex;
    settings->GetTierSettings(2).renderingPath = kRenderPathForward;
    settings->GetTierSettings(2).useCascadedShadowMaps = true;
    settings->SetTransparencySort(2, Vector3f(0, 1, 0));
    GetGraphicsCaps().m_ActiveTier = kGraphicsTier1;
    settings->AwakeFromLoad(kDidLoadFromDisk);
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    EXPECT_EQ(kRenderPathVertex, camera.CalculateRenderingPath());
    EXPECT_FALSE(GetShadowTierSettings().useCascadedShadowMaps);
    int mode = 0;
    Vector3f axis;
    camera.GetTransparencySort(mode, axis);
    EXPECT_EQ(2, mode);
    EXPECT_EQ(Vector3f(0, 1, 0), axis);

    GetGraphicsCaps().m_ActiveTier = kGraphicsTier3;
    // The awake is repeated after the tier change because the shadow settings live outside this
    // object and are checked right after it.
    settings->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(kRenderPathForward, camera.CalculateRenderingPath());
    EXPECT_TRUE(GetShadowTierSettings().useCascadedShadowMaps);
    // Without settings a camera on -1 draws forward with the default sort.
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, nullptr);
    EXPECT_EQ(kRenderPathForward, camera.CalculateRenderingPath());
    // The variables still hold 2 and (0, 1, 0) from the first call, so the checks show that the
    // defaults are really written and not just left alone.
    camera.GetTransparencySort(mode, axis);
    EXPECT_EQ(0, mode);
    EXPECT_EQ(Vector3f(0, 0, 1), axis);
}
} // namespace graphics_settings_tests
