// Forward light selection and the light shader set-up.
#include <gtest/gtest.h>

#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>
#include <functional>

using light_tests::LightWorld;
using namespace builtin_light_params;

namespace
{
// The camera's lights as a test builds them: records over real lights' blocks.
class Scene
{
public:
    // setup runs before the record takes its reference: later changes would copy the block.
    Light& Add(LightType type, LightRenderMode mode, const Vector3f& position = Vector3f(0, 0, 0),
               const std::function<void(Light&)>& setup = nullptr)
    {
        // The mode is set and setup run before the record is filled, so that the range read below
        // already includes what setup changed.
        Light& light = world.MakeLight(type, position);
        light.SetRenderMode(mode);
        if (setup)
            setup(light);
        // The record keeps a pointer to the block, so the block's count is raised by one on its
        // behalf.
        light.GetLightDataPtr()->AddRef();
        ActiveLight& record = active.lights.emplace_back();
        record.lightData = light.GetLightDataPtr();
        record.lightType = type;
        record.renderMode = mode;
        // All 32 bits are set, so the culling mask shuts out no layer.
        record.cullingMask = 0xFFFFFFFFu;
        record.position = position;
        record.range = light.GetLightData().GetRange();
        return light;
    }

    // Lists one culled light per importance and runs the selection on them: importances[i] goes to
    // record firstListed + i, in the order given, without sorting. The result is a view into
    // blocks, which the next call clears and refills, so a reference from an earlier call must not
    // be read after a later one.
    const ForwardLightsBlock& Select(const std::vector<float>& importances, FindForwardLightsParams params = {})
    {
        culled.clear();
        for (size_t i = 0; i < importances.size(); i++)
            culled.push_back(CulledLight{uint32_t(i + firstListed), importances[i]});
        blocks.clear();
        FindForwardLightsForObject(blocks, culled.data(), uint32_t(culled.size()), active, node, false, params, 0.0f);
        return *reinterpret_cast<const ForwardLightsBlock*>(blocks.data());
    }

    // Tests compare the addresses in the selected block with this one. Call it after the last Add,
    // since adding a record may move the earlier ones.
    const ActiveLight* Record(size_t i) const { return &active.lights[i]; }

    Scene()
    {
        // Clears the whole node so that the selection reads no indeterminate field. The box has to
        // be set afterwards, or this would wipe it.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    }

    // Members are destroyed in reverse order, so declaring the world first keeps the lights alive
    // until the records that refer to them are gone.
    LightWorld world;
    ActiveLights active;
    RenderNode node;
    std::vector<CulledLight> culled;
    // Raw bytes: the selection appends a block with its light arrays here, and Select reads the
    // start as a ForwardLightsBlock.
    dynamic_array<uint8_t> blocks{kMemTempAlloc};
    uint32_t firstListed = 0;
};

// Compares exactly, because coefficients that no light has touched are expected to be plain zeros.
// A NaN counts as not zero.
bool AllZero(const SphericalHarmonicsL2& sh)
{
    for (float c : sh.sh)
        if (c != 0.0f)
            return false;
    return true;
}

// Reads a vector back from the global device, where the set-up functions leave their results, so
// the set-up under test must run first.
const Vector4f& DeviceVector(int index)
{
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(index));
}
} // namespace

// Ties the index constants to the names the shaders use. If an entry were added to or removed from
// the tables without the constants following, light values would land in the wrong shader
// variable.
TEST(ForwardLights, BuiltinValueIndicesNameTheShaderValues)
{
    const struct
    {
        int index;
        const char* name;
    } vectors[] = {{kVecWorldSpaceLightPos0, "_WorldSpaceLightPos0"},
                   {kVecLightColor0, "_LightColor0"},
                   {kVec4LightPosX0, "orrery_4LightPosX0"},
                   {kVec4LightAtten0, "orrery_4LightAtten0"},
                   {kVecSHAr, "orrery_SHAr"},
                   {kVecSHAr + 6, "orrery_SHC"},
                   {kVecFogParams, "orrery_FogParams"},
                   {kVecFogStart, "orrery_FogStart"},
                   {kVecAmbientSky, "orrery_AmbientSky"},
                   {kVecShadowColor, "orrery_ShadowColor"},
                   {kVecVertexLightParams, "orrery_VertexLightParams"},
                   {kVecIndirectSpecColor, "orrery_IndirectSpecColor"},
                   {kVecLightModelAmbient, "glstate_lightmodel_ambient"}};
    // A mismatch does not stop the loop, so one run reports every index that has shifted.
    for (const auto& v : vectors)
        EXPECT_STREQ(v.name, GetBuiltinVectorParamName(v.index));
    EXPECT_STREQ("orrery_WorldToLight", GetBuiltinMatrixParamName(kMatWorldToLight));
}

// With a limit of 2 and four automatic lights, records 0 and 1 take the pixel slots. Record 1, the
// last of them, is listed again as a vertex light ahead of records 2 and 3, which gives 2 pixel
// and 3 vertex entries.
TEST(ForwardLights, TheLastAutomaticPixelLightFadesIntoTheVertexLights)
{
    Scene scene;
    for (int i = 0; i < 4; i++)
        scene.Add(kLightPoint, kLightRenderModeAuto);
    FindForwardLightsParams params;
    params.pixelLightLimit = 2;
    const ForwardLightsBlock& block = scene.Select({5, 4, 3, 1}, params);
    EXPECT_EQ(nullptr, block.mainLight);
    EXPECT_EQ(2, block.numPixelLights);
    EXPECT_EQ(3, block.numVertexLights);
    EXPECT_NEAR(0.49975f, block.lastPixelLightFade, 1e-5f);
    EXPECT_EQ(1.0f, block.lastVertexLightFade);
    // Pixel lights come first and vertex lights follow directly, so entries 0 and 1 are the pixel
    // lights and entries 2 to 4 the vertex lights.
    const ActiveLight* const* lights = block.GetLights();
    EXPECT_EQ(scene.Record(0), lights[0]);
    EXPECT_EQ(scene.Record(1), lights[1]);
    EXPECT_EQ(scene.Record(1), lights[2]);
    EXPECT_EQ(scene.Record(2), lights[3]);
    EXPECT_EQ(scene.Record(3), lights[4]);
    for (int i = 0; i < block.GetLightCount(); i++)
        EXPECT_EQ(1.0f, block.GetLightAttenuations()[i]);
    // The block and its trailing arrays fill the buffer exactly, with no bytes left over.
    EXPECT_EQ(block.GetSize(), scene.blocks.size());
}

TEST(ForwardLights, RenderModesDecidePixelSlots)
{
    Scene scene;
    scene.Add(kLightPoint, kLightRenderModeImportant);
    scene.Add(kLightPoint, kLightRenderModeNotImportant);
    scene.Add(kLightPoint, kLightRenderModeAuto);
    FindForwardLightsParams params;
    // A limit of 0 leaves no slots for automatic lights, yet the important light still gets one.
    params.pixelLightLimit = 0;
    // Select passes importances on as they are, so the sort bias is already in them: 3 + 1000 for
    // the important light and 10 - 1000 for the unimportant one.
    const ForwardLightsBlock& block = scene.Select({1003, -990, 2}, params);
    EXPECT_EQ(1, block.numPixelLights);
    EXPECT_EQ(scene.Record(0), block.GetLights()[0]);
    EXPECT_EQ(2, block.numVertexLights);

    // This flag overrides even the important mode, so all three lights become vertex lights. The
    // first block is not read again, because the next Select reuses its memory.
    params.flags = kForwardLightsNoPixelLights;
    const ForwardLightsBlock& none = scene.Select({1003, -990, 2}, params);
    EXPECT_EQ(0, none.numPixelLights);
    EXPECT_EQ(3, none.numVertexLights);
}

// Only the first of the three lights finds a pixel slot. The other two must vanish altogether,
// adding neither vertex lights nor anything to the SH.
TEST(ForwardLights, LightmappedObjectsDropLightsWithoutAPixelSlot)
{
    Scene scene;
    for (int i = 0; i < 3; i++)
        scene.Add(kLightPoint, kLightRenderModeAuto, Vector3f(1, 0, 0));
    FindForwardLightsParams params;
    params.pixelLightLimit = 1;
    params.flags = kForwardLightsLightmapped;
    const ForwardLightsBlock& block = scene.Select({3, 2, 1}, params);
    EXPECT_EQ(1, block.numPixelLights);
    EXPECT_EQ(0, block.numVertexLights);
    EXPECT_TRUE(AllZero(block.sh));
}

TEST(ForwardLights, LightsBeyondFourVertexLightsAndDirectionalOnesGoToTheSH)
{
    Scene scene;
    for (int i = 0; i < 6; i++)
        scene.Add(kLightPoint, kLightRenderModeAuto, Vector3f(1, 0, 0));
    // The default parameters grant automatic lights no pixel slots, so the six lights compete for
    // the four vertex slots and the SH takes the overflow.
    FindForwardLightsParams params;
    const ForwardLightsBlock& points = scene.Select({6, 5, 4, 3, 2, 1}, params);
    EXPECT_EQ(0, points.numPixelLights);
    EXPECT_EQ(4, points.numVertexLights);
    EXPECT_GT(points.sh.sh[0], 0.0f);
    EXPECT_GT(points.sh.sh[3], 0.0f); // from +x

    // A directional light that is not the main one and gets no pixel slot always goes to the SH.
    Scene sun;
    sun.Add(kLightDirectional, kLightRenderModeAuto);
    sun.Add(kLightDirectional, kLightRenderModeAuto);
    // With this flag, record 0 is taken as the main light, so only the second directional light is
    // left for the SH.
    sun.active.hasMainLight = true;
    const ForwardLightsBlock& block = sun.Select({16, 8}, params);
    EXPECT_EQ(sun.Record(0), block.mainLight);
    EXPECT_EQ(0, block.numVertexLights);
    EXPECT_FALSE(AllZero(block.sh));
}

TEST(ForwardLights, MainLightWithACookieGivesWayToTheFirstSuitableDirectionalLight)
{
    Scene scene;
    scene.Add(kLightDirectional, kLightRenderModeAuto);
    scene.Add(kLightDirectional, kLightRenderModeAuto);
    scene.active.hasMainLight = true;
    // The cookie makes record 0 unsuitable as the main light, so the choice falls on record 1.
    scene.active.lights[0].hasCookie = true;
    FindForwardLightsParams params;
    params.pixelLightLimit = 4;
    // Record 0 listed after the chosen light is skipped.
    const ForwardLightsBlock& block = scene.Select({10, 9}, params);
    EXPECT_EQ(scene.Record(1), block.mainLight);
    ASSERT_EQ(1, block.numPixelLights); // the cookie light listed before it takes a pixel slot
    EXPECT_EQ(scene.Record(0), block.GetLights()[0]);
    // Select lists records in index order, so the reversed list is built by hand. Emptying blocks
    // ends the use of the earlier reference.
    scene.culled = {CulledLight{1, 10}, CulledLight{0, 9}};
    scene.blocks.clear();
    FindForwardLightsForObject(scene.blocks, scene.culled.data(), 2, scene.active, scene.node, false, params, 0.0f);
    const ForwardLightsBlock& swapped = *reinterpret_cast<const ForwardLightsBlock*>(scene.blocks.data());
    EXPECT_EQ(scene.Record(1), swapped.mainLight);
    EXPECT_EQ(0, swapped.numPixelLights);
}

// The cookie spans its size around the light: with size 10, x = 5 maps to 5 / 10 + 0.5 = 1 and the
// centre maps to 0.5. Without a cookie the function returns false and the matrix is not looked at.
TEST(ForwardLights, DirectionalCookieMatrixSpansTheCookieSize)
{
    LightWorld world;
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    SharedLightData& data = sun.GetWritableLightData();
    data.m_CookieSize = 10.0f;
    Matrix4x4f matrix;
    data.m_HasCookie = false;
    EXPECT_FALSE(CalculateLightMatrix(data, &matrix));
    data.m_HasCookie = true;
    ASSERT_TRUE(CalculateLightMatrix(data, &matrix));
    EXPECT_NEAR(1.0f, matrix.MultiplyPoint3(Vector3f(5, 0, 0)).x, 1e-6f);
    EXPECT_NEAR(0.5f, matrix.MultiplyPoint3(Vector3f(0, 0, 0)).y, 1e-6f);
}

TEST(ForwardLights, VertexLitPassesKeywordOnlyLocalLights)
{
    Tintwork::ShaderPassContext context;
    GfxVertexLight lights[2];
    lights[0].type = lights[1].type = kLightDirectional;
    lights[0].position = lights[1].position = Vector4f(0, -1, 0, 0);
    // Set beforehand so that the check below proves the set-up switches the keyword off, not just
    // that it leaves it alone.
    context.keywords.set(kKeywordPoint);
    SetupVertexLightShaderParams(2, lights, context);
    EXPECT_FALSE(context.keywords.test(kKeywordSpot));
    EXPECT_FALSE(context.keywords.test(kKeywordPoint));
    EXPECT_EQ(Vector4f(2, 0, 1, 0), DeviceVector(kVecVertexLightParams));
    // Slot 2 lies past the two lights given and must hold this default instead of values from an
    // earlier set-up.
    EXPECT_EQ(Vector4f(0, 0, 1, 0), DeviceVector(kShaderVecLightPosition0 + 2));

    lights[1].type = kLightSpot;
    lights[1].spotAngle = 60.0f;
    SetupVertexLightShaderParams(2, lights, context);
    EXPECT_TRUE(context.keywords.test(kKeywordSpot));
    // The shader value is the cosine of half the spot angle: 60 degrees gives cos(30 degrees),
    // about 0.866.
    EXPECT_NEAR(std::cos(3.14159265f / 6.0f), DeviceVector(kShaderVecLightAtten0 + 1).x, 1e-5f);
}

TEST(ForwardLights, BasePassWritesTheMainAndFourVertexLights)
{
    Scene scene;
    scene.Add(kLightDirectional, kLightRenderModeAuto, Vector3f(0, 0, 0),
              [](Light& sun) { LightWorld::Aim(sun, Vector3f(0, -1, 0)); });
    scene.Add(kLightPoint, kLightRenderModeAuto, Vector3f(1, 2, 3), [](Light& point) { point.SetRange(5.0f); });
    scene.active.hasMainLight = true;
    FindForwardLightsParams params;
    const ForwardLightsBlock& block = scene.Select({16, 1}, params);
    ASSERT_EQ(1, block.numVertexLights);
    Tintwork::ShaderPassContext context;
    SetupForwardBaseLights(block, context, TextureRef(), TextureRef());
    EXPECT_TRUE(context.keywords.test(kKeywordVertexLightOn));
    EXPECT_TRUE(context.keywords.test(kKeywordDirectional));
    // Each vector component belongs to one of the four vertex lights, so the light at (1, 2, 3)
    // supplies only the first x here.
    EXPECT_EQ(Vector4f(1, 0, 0, 0), DeviceVector(kVec4LightPosX0));
    EXPECT_FLOAT_EQ(1.0f, DeviceVector(kVec4LightAtten0).x); // 25 / range 5 squared
    EXPECT_FLOAT_EQ(1.0f, DeviceVector(kVec4LightAtten0).w); // an empty slot
    EXPECT_NEAR(0.0f, DeviceVector(kVecWorldSpaceLightPos0).x, 1e-5f);
    EXPECT_NEAR(1.0f, DeviceVector(kVecWorldSpaceLightPos0).y, 1e-5f); // towards the light
    EXPECT_EQ(Vector4f(1, 1, 1, 1), DeviceVector(kVecLightColor0));

    // The same context and device are used again without lights, so the keyword and the colour
    // left by the first set-up must be cleared.
    FindForwardLightsParams none;
    none.flags = kForwardLightsNoPerObjectLights;
    scene.active.hasMainLight = false;
    const ForwardLightsBlock& empty = scene.Select({}, none);
    SetupForwardBaseLights(empty, context, TextureRef(), TextureRef());
    EXPECT_FALSE(context.keywords.test(kKeywordVertexLightOn));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), DeviceVector(kVecLightColor0));
}

TEST(ForwardLights, ApproximateAttenuationAndSortBias)
{
    // Matches 1 / (1 + 25 * 4 / 4), with the same factor 25 that the base pass divides by the
    // squared range.
    EXPECT_FLOAT_EQ(1.0f / 26.0f, LightAttenuateApprox(4.0f, 4.0f));
    EXPECT_EQ(1000.0f, GetRenderModeSortBias(kLightRenderModeImportant));
    EXPECT_EQ(-1000.0f, GetRenderModeSortBias(kLightRenderModeNotImportant));
    EXPECT_EQ(0.0f, GetRenderModeSortBias(kLightRenderModeAuto));
    // The normalized rectangle is scaled by the viewport and moved by its origin: x = 10 + 0.25 *
    // 800 = 210, y = 20 + 0.5 * 600 = 320, width 0.5 * 800 = 400 and height 0.25 * 600 = 150.
    const RectInt r = CalcLightScissorRect(Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(10, 20, 800, 600), true);
    EXPECT_EQ(RectInt(210, 320, 400, 150), r);
}
