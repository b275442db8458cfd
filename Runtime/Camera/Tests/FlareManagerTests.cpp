/*
 * Checks lens flares from the record a source registers to the vertices that reach the device. A
 * fixture holds a FlareManager with its own clock, raycaster slot and current camera; its tests
 * add records, step the manager and read fades from the list kept per camera, where a flare's
 * handle is its index. A camera must be added before its fades are read, and the globals the
 * fixture replaces are put back after each test. Other tests call the layout, job and stereo
 * functions directly, and two more follow a flare through a light and through a whole draw.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Camera/Tests/RecordingDynamicVBO.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cmath>
#include <vector>

namespace flare_tests
{
// Makes fade steps exact: a test writes delta between updates, and the next update reads it
// through the global clock pointer.
class FixedDeltaClock : public ITimeManagerClock
{
public:
    TimeManagerClock ReadClock() const override { return TimeManagerClock{0, 0, 0, 0}; }
    float ReadDeltaTime() const override { return delta; }
    float delta = 0.1f;
};

// Answers every ray with the hit flag and leaves the RaycastHit untouched. The three lists grow
// together, so one index describes one call; they are mutable because Raycast is const.
class RecordingRaycast : public IRaycast
{
public:
    bool Raycast(const Ray& ray, float maxDistance, int layerMask, int, RaycastHit&) const override
    {
        rays.push_back(ray);
        lengths.push_back(maxDistance);
        masks.push_back(layerMask);
        return hit;
    }
    bool hit = false;
    mutable std::vector<Ray> rays;
    mutable std::vector<float> lengths;
    mutable std::vector<int> masks;
};

// A flare manager of the test's own, the camera current, a fixed frame delta.
class FlareTest : public ::testing::Test
{
protected:
    // Saves the global clock and raycaster before replacing them. With the raycaster null, a
    // source inside the view counts as visible without an occlusion test, so a test that wants
    // occlusion has to install its own.
    void SetUp() override
    {
        m_PreviousClock = GetTimeManagerClock();
        SetTimeManagerClock(&clock);
        m_PreviousRaycast = GetRaycastInterface();
        SetRaycastInterface(nullptr);
        m_Camera = &world.MakeCamera(Vector3f(0, 0, 0));
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    // Runs before the fixture's members are destroyed, so the globals stop pointing at the clock
    // and the camera while both still exist. It also drops a raycaster that was local to a test
    // body.
    void TearDown() override
    {
        GetRenderManager().SetCurrentCamera(nullptr);
        SetRaycastInterface(m_PreviousRaycast);
        SetTimeManagerClock(m_PreviousClock);
    }
    // A point flare record at the position, fade speed 3.
    int AddPointFlare(const Vector3f& position)
    {
        // The source gets an object of its own, so a test can move one flare through its record's
        // transform without moving the others.
        Transform& transform = *world.MakeObject("Source", position).QueryTransform();
        const int handle = manager.AddFlare(FlareManager::kOwnerLight);
        // In order after the transform: not directional, brightness 1, white, fade speed 3, layer
        // mask 1, ignored layers 6. Tests that need a directional flare or another Flare change
        // the record afterwards.
        manager.UpdateFlare(handle, &flare, transform, false, 1.0f, ColorRGBAf(1, 1, 1, 1), 3.0f, 1, 6);
        return handle;
    }
    // The manager returns null for a camera it does not hold, so AddCamera has to come before this
    // call.
    float Fade(int handle) { return (*manager.GetFadeValues(*m_Camera))[size_t(handle)]; }

    camera_tests::CameraWorld world;
    FlareManager manager;
    FixedDeltaClock clock;
    Flare flare;
    Camera* m_Camera = nullptr;
    ITimeManagerClock* m_PreviousClock = nullptr;
    IRaycast* m_PreviousRaycast = nullptr;
};

TEST_F(FlareTest, RecordsGetAFadeOfZeroForEveryCameraAndAFreedSlotIsReusedFromZero)
{
    Camera& other = world.MakeCamera(Vector3f(5, 0, 0));
    manager.AddCamera(*m_Camera);
    manager.AddCamera(other);
    const int first = AddPointFlare(Vector3f(0, 0, 10));
    const int second = AddPointFlare(Vector3f(0, 0, 10));
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, second);
    for (const Camera* camera : {static_cast<const Camera*>(m_Camera), static_cast<const Camera*>(&other)})
        EXPECT_EQ((std::vector<float>{0, 0}), *manager.GetFadeValues(*camera));
    // With speed 3 a step of one second adds 3, which is clamped to 1: a single update fades a
    // visible flare in completely. Later tests rely on this too.
    clock.delta = 1.0f;
    manager.Update();
    EXPECT_EQ(1.0f, Fade(first));
    EXPECT_EQ(0.0f, (*manager.GetFadeValues(other))[0]) << "only the current camera fades";

    manager.FreeFlare(first);
    EXPECT_FALSE(manager.FindFlare(first)->used);
    EXPECT_EQ(nullptr, manager.FindFlare(first)->transform);
    // The slot had reached a fade of 1 before it was freed, so the zero checked next proves that
    // reuse resets it.
    EXPECT_EQ(first, manager.AddFlare(FlareManager::kOwnerLight));
    EXPECT_EQ(0.0f, Fade(first));
    // Freeing marks a slot unused instead of erasing it, so the second flare keeps handle 1 and
    // the reused slot adds no third entry.
    EXPECT_EQ(2u, manager.GetFlares().size());
    manager.RemoveCamera(other);
    EXPECT_EQ(nullptr, manager.GetFadeValues(other));
}

TEST_F(FlareTest, FadesRiseBySpeedTimesDeltaAndFallHalfAsFastWhenTheSourceLeavesTheView)
{
    manager.AddCamera(*m_Camera);
    const int handle = AddPointFlare(Vector3f(0, 0, 10));
    // Speed 3 times delta 0.1 adds 0.3 a frame; the fourth step would reach 1.2 and is clamped to
    // 1.
    for (float expected : {0.3f, 0.6f, 0.9f, 1.0f})
    {
        manager.Update();
        EXPECT_NEAR(expected, Fade(handle), 1e-5f);
    }
    // Far to the side: the viewport point is outside, the fade falls by 0.15 a frame.
    manager.FindFlare(handle)->transform->SetPosition(Vector3f(100, 0, 10));
    for (float expected : {0.85f, 0.7f, 0.55f})
    {
        manager.Update();
        EXPECT_NEAR(expected, Fade(handle), 1e-5f);
    }
    // While the world is not playing every step takes a whole second.
    manager.FindFlare(handle)->transform->SetPosition(Vector3f(0, 0, 10));
    // The fade stands at 0.55 here. The clock's delta of 0.1 would bring it to 0.85, while a whole
    // second adds 3 and clamps to 1. The flag is global, so it is set back before the check.
    SetWorldPlayingThisFrame(false);
    manager.Update();
    SetWorldPlayingThisFrame(true);
    EXPECT_EQ(1.0f, Fade(handle));
}

TEST_F(FlareTest, PointSourcesBeyondTheFarPlaneFadeOutWhileDirectionalOnesIgnoreIt)
{
    manager.AddCamera(*m_Camera);
    clock.delta = 1.0f;
    // The far distance is read from the camera, so the two point sources lie one unit either side
    // of it whatever its default is.
    const float far = m_Camera->GetFar();
    const int beyond = AddPointFlare(Vector3f(0, 0, far + 1.0f));
    const int inside = AddPointFlare(Vector3f(0, 0, far - 1.0f));
    // A directional source at the camera's forward axis; its record's position is the direction.
    const int sun = AddPointFlare(Vector3f(0, 0, 0));
    FlareManager::FlareEntry& entry = *manager.FindFlare(sun);
    // Set on the record directly because the helper registers point flares. Update then takes the
    // direction from the transform's forward axis and writes it to the record's position, so the
    // object's place at the origin does not matter.
    entry.directional = true;
    manager.Update();
    EXPECT_EQ(0.0f, Fade(beyond));
    EXPECT_EQ(1.0f, Fade(inside));
    EXPECT_EQ(1.0f, Fade(sun));
    EXPECT_FLOAT_EQ(1.0f, entry.position.z) << "a directional record keeps its forward direction";
}

TEST_F(FlareTest, TheOcclusionRayPassesTheIgnoredLayersAndADirectionalRayIsTenThousandLong)
{
    manager.AddCamera(*m_Camera);
    clock.delta = 1.0f;
    RecordingRaycast raycast;
    SetRaycastInterface(&raycast);
    const int point = AddPointFlare(Vector3f(0, 0, 8));
    const int sun = AddPointFlare(Vector3f(0, 0, 0));
    manager.FindFlare(sun)->directional = true;
    manager.Update();
    // Fatal, because the lines below index the lists. One ray is cast per flare, in handle order:
    // the point source first, then the sun.
    ASSERT_EQ(2u, raycast.rays.size());
    // The camera is at the origin and the source at z = 8, so the ray stops at the source and
    // cannot hit anything behind it.
    EXPECT_FLOAT_EQ(8.0f, raycast.lengths[0]);
    EXPECT_FLOAT_EQ(1.0f, raycast.rays[0].m_Direction.z);
    EXPECT_FLOAT_EQ(10000.0f, raycast.lengths[1]);
    // The directional ray runs against the source's forward axis, from the camera back to where
    // the light comes from.
    EXPECT_FLOAT_EQ(-1.0f, raycast.rays[1].m_Direction.z);
    // Ignored layers 6 is binary 110, so the ray tests every layer but 1 and 2.
    EXPECT_EQ(~6, raycast.masks[0]);
    EXPECT_EQ(1.0f, Fade(point));

    // A hit hides both: they fade out at half speed from 1.
    raycast.hit = true;
    clock.delta = 0.1f;
    manager.Update();
    EXPECT_NEAR(0.85f, Fade(point), 1e-5f);
    EXPECT_NEAR(0.85f, Fade(sun), 1e-5f);
}

TEST(FlareLayout, CellsFollowTheLayoutTables)
{
    // Expected cells as low and high corners. Layout 4 is a 3 x 3 grid: image 5 is column 5 % 3 =
    // 2, row 5 / 3 = 1, which gives u from 2/3 to 1 and v from 1/3 to 2/3. Layouts 0 and 1 mix
    // cell sizes, so their cells do not follow from such a division.
    struct Case
    {
        int layout, image;
        float u0, v0, u1, v1;
    } cases[] = {
        {0, 0, 0, 0, 1, 0.5f},
        {0, 1, 0, 0.5f, 0.5f, 0.75f},
        {0, 4, 0.5f, 0.75f, 1, 1},
        {1, 2, 0, 0.75f, 0.5f, 1},
        {1, 4, 0.75f, 0.5f, 1, 0.625f},
        {3, 3, 0.5f, 0.5f, 1, 1},
        {4, 5, 2 / 3.f, 1 / 3.f, 1, 2 / 3.f},
    };
    for (const Case& c : cases)
    {
        Vector2f lo, hi;
        GetFlareLayoutCell(c.layout, c.image, lo, hi);
        EXPECT_FLOAT_EQ(c.u0, lo.x) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(c.v0, lo.y) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(c.u1, hi.x) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(c.v1, hi.y) << c.layout << " " << c.image;
    }
}

// One element's four vertices from a geometry job of a source straight ahead of the identity view.
std::vector<FlareVertex> RunElement(FlareManager::GeometryJobData job, const FlareElement& element)
{
    // The job writes four vertices per element through a raw pointer, so the buffer must be sized
    // before it runs. The job is taken by value, which leaves the caller's copy free for the next
    // element.
    std::vector<FlareVertex> vertices(4);
    job.elements = {element};
    job.output = vertices.data();
    FlareManager::RenderGeometryJob(job);
    return vertices;
}

TEST(FlareGeometry, ElementsLieOnTheLineThroughTheCentreSizedByDepthAndInsetByHalfATexel)
{
    FlareManager::GeometryJobData job;
    job.view = Matrix4x4f::identity;
    job.inverseView = Matrix4x4f::identity;
    job.brightness = 1.0f;
    job.color = ColorRGBAf(1, 1, 1, 1);
    job.textureLayout = 3;
    job.halfTexel = Vector2f(0.125f, 0.0625f);
    // View space looks down negative z, so depth 10 is -10 and the signed size S is negative too.
    // That is why vertex 0, at the centre minus S, lies on the positive side.
    job.position = Vector3f(2, 1, -10);
    FlareElement element;
    element.imageIndex = 3;
    element.size = 10.0f;
    element.useLightColor = false;

    // Position 0 at the source, S = -10 x 10 x 0.01 = -1; 1 at the centre; 2 mirrored through it.
    for (float position : {0.0f, 1.0f, 2.0f})
    {
        element.position = position;
        const std::vector<FlareVertex> v = RunElement(job, element);
        // Position scales the source's offset from the view axis: with the source at x = 2 the
        // centre is at 2, 0 and -2 for positions 0, 1 and 2.
        const float cx = (1 - position) * 2, cy = (1 - position) * 1;
        EXPECT_FLOAT_EQ(cx + 1, v[0].position.x) << position;
        EXPECT_FLOAT_EQ(cy + 1, v[0].position.y) << position;
        EXPECT_FLOAT_EQ(cx - 1, v[1].position.x) << position;
        EXPECT_FLOAT_EQ(-10.0f, v[2].position.z) << position;
    }
    // Layout 3 image 3: A = (0.5 + h, 0.5 - h'), B = (1 - h, h'), vertex 1 carries A, 3 carries B.
    const std::vector<FlareVertex> v = RunElement(job, element);
    EXPECT_FLOAT_EQ(0.625f, v[1].u);
    // The cell's v range of 0.5 to 1 is flipped to 1 - v, giving 0.5 down to 0, and then drawn in
    // by half a texel of 0.0625 at both ends: 0.4375 and 0.0625.
    EXPECT_FLOAT_EQ(0.4375f, v[1].v);
    EXPECT_FLOAT_EQ(0.875f, v[3].u);
    EXPECT_FLOAT_EQ(0.0625f, v[3].v);
    EXPECT_EQ(255, v[0].color.r) << "brightness 1 keeps the element colour";

    // The source at the screen centre: a rotating element turns along (1, 0), 1.4 times larger.
    job.position = Vector3f(0, 0, -10);
    element.position = 0.0f;
    // A source on the view axis gives no direction to turn along, so a fixed axis is used. The
    // corners then lie on the x and y axes at 1.4 times the half size of 1, close to the 1.414 at
    // which the unturned corners lie from the centre.
    element.rotate = true;
    const std::vector<FlareVertex> turned = RunElement(job, element);
    EXPECT_FLOAT_EQ(1.4f, turned[0].position.x);
    EXPECT_FLOAT_EQ(0.0f, turned[0].position.y);
    EXPECT_FLOAT_EQ(-1.4f, turned[3].position.y);
}

TEST(FlareGeometry, FogDimsAFogUsingFlareByTheSquaredExponentOfItsDepth)
{
    FlareManager::GeometryJobData job;
    job.view = Matrix4x4f::identity;
    job.brightness = 1.0f;
    // On the view axis the quad is centred at x = 0 for any element position, so the x of vertex 0
    // is the half size alone.
    job.position = Vector3f(0, 0, -20);
    job.fogDensity = 0.1f;
    FlareElement element;
    element.zoom = true; // the size follows the brightness: S = -20 x 100 x 0.01 x b
    element.size = 100.0f;
    for (bool useFog : {false, true})
    {
        job.useFog = useFog;
        const std::vector<FlareVertex> v = RunElement(job, element);
        // Density 0.1 times depth 20 is 2, squared 4, so the brightness is exp(-4), about 0.018,
        // and the half size shrinks from 20 to about 0.37.
        const float b = useFog ? std::exp(-4.0f) : 1.0f;
        EXPECT_NEAR(20.0f * b, v[0].position.x, 1e-4f) << useFog;
    }
}

TEST(FlareGeometry, StereoElementsFaceTheCameraInWorldSpace)
{
    Matrix4x4f cameraToWorld;
    // The camera stands at z = -5 and the flare at z = 5. In view space its depth would be 10, so
    // vertices at z = 5 show that the positions stay in world space.
    cameraToWorld.SetTranslate(Vector3f(0, 0, -5));
    FlareVertex out[4];
    SetupStereoFlareElement(out, 1.0f, 1.0f, Vector2f(0, 1), Vector2f(1, 0), ColorRGBA32(255, 255, 255, 255),
                            cameraToWorld, Vector3f(0, 0, 5), false);
    // The quad lies in the plane z = 5 across the camera's view, centred on w.
    Vector3f sum(0, 0, 0);
    for (const FlareVertex& v : out)
    {
        EXPECT_NEAR(5.0f, v.position.z, 1e-5f);
        // The four corners add up to four times the centre, so a sum of zero in x and y means the
        // quad is centred on the flare.
        sum += v.position;
    }
    EXPECT_NEAR(0.0f, sum.x, 1e-5f);
    EXPECT_NEAR(0.0f, sum.y, 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, out[0].u);
    EXPECT_FLOAT_EQ(1.0f, out[2].u);
}

TEST(LightFlare, ALightWithAFlareKeepsItsRecordInStepAndFreesItWhenDisabled)
{
    light_tests::LightWorld world;
    // Read before InitializeFlareManager, which would hide whether a manager was already there.
    // The test cleans up at its end only a manager that it brought into being.
    const bool ownsManager = GetFlareManager() == nullptr;
    InitializeFlareManager();
    FlareManager& flares = *GetFlareManager();
    Flare flare;
    Light& light = world.MakeLight(kLightDirectional, Vector3f(0, 3, 0));
    light.GetGameObject().SetLayer(4);
    EXPECT_EQ(-1, light.GetFlareHandle());
    light.SetFlare(&flare);
    // Fatal, because the handle is used for the lookups that follow; -1 means the light holds no
    // record.
    ASSERT_NE(-1, light.GetFlareHandle());
    const int handle = light.GetFlareHandle();
    const FlareManager::FlareEntry* entry = flares.FindFlare(handle);
    ASSERT_NE(nullptr, entry);
    const RenderSettings* settings = GetRenderSettingsPtr();
    EXPECT_EQ(&flare, entry->flare);
    EXPECT_TRUE(entry->directional);
    // The brightness follows the flare strength of the render settings, or is 1 when there are
    // none.
    EXPECT_EQ(settings != nullptr ? settings->m_FlareStrength : 1.0f, entry->brightness);
    // The record holds a mask and not the layer number: layer 4 becomes bit 4, the value 16.
    EXPECT_EQ(1u << 4, entry->layerMask);
    EXPECT_EQ(6u, entry->ignoreLayers);
    EXPECT_EQ(light.GetGameObject().QueryTransform(), entry->transform);

    light.SetEnabled(false);
    EXPECT_EQ(-1, light.GetFlareHandle());
    EXPECT_FALSE(flares.FindFlare(handle)->used);
    EXPECT_EQ(nullptr, flares.FindFlare(handle)->transform);
    light.SetEnabled(true);
    EXPECT_EQ(handle, light.GetFlareHandle()) << "the freed slot is taken again";
    // Taking the flare away releases the record just as disabling does, although the light stays
    // enabled.
    light.SetFlare(nullptr);
    EXPECT_EQ(-1, light.GetFlareHandle());
    if (ownsManager)
        CleanupFlareManager();
}

TEST_F(FlareTest, VisibleFlaresDrawOnceATextureChangesAndTheMatricesComeBack)
{
    shader_test_support::FreshTables tables;
    camera_tests::RecordingDevice<FlareVertex> device;
    std::vector<uint8_t> record;
    ASSERT_TRUE(BuildBuiltinShaderRecord("Internal-Flare.shader", record));
    Shader* shader = Object::Produce<Shader>();
    transfer_test_support::ReadObject(*shader, record);
    // The shader is awakened in two steps after its record has been read, the threaded one first,
    // and only then handed to the built-in settings from which the flare material gets it.
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    GetBuiltinShaderSetting(kBuiltinShaderLensFlare).shader = shader;
    Texture2D* first = Object::Produce<Texture2D>();
    Texture2D* second = Object::Produce<Texture2D>();
    ASSERT_TRUE(first->InitTexture(8, 8, kTexFormatRGBA32, 1));
    ASSERT_TRUE(second->InitTexture(8, 8, kTexFormatRGBA32, 1));
    flare.texture = first;
    flare.elements.resize(2);
    Flare other;
    other.texture = second;
    other.elements.resize(1);
    Flare untextured;
    // Three elements make a mistake visible: if this flare were drawn, 12 more vertices would be
    // counted.
    untextured.elements.resize(3);

    manager.AddCamera(*m_Camera);
    clock.delta = 1.0f;
    AddPointFlare(Vector3f(0, 0, 10));
    AddPointFlare(Vector3f(1, 0, 10));
    const int third = AddPointFlare(Vector3f(0, 1, 10));
    const int fourth = AddPointFlare(Vector3f(0, 1, 10));
    const int hidden = AddPointFlare(Vector3f(0, -100, 10)); // below the view: never faded in
    manager.FindFlare(third)->flare = &other;
    manager.FindFlare(fourth)->flare = &untextured; // fades but is not drawn
    Matrix4x4f view;
    view.SetTranslate(Vector3f(3, 0, 0));
    // A view matrix unlike the camera's, so that finding the translation of 3 again after the draw
    // proves it was put back.
    device.SetViewMatrix(view);
    // No update is called before this, yet the fades below have moved: RenderFlares advances them
    // itself, and the one-second delta makes the flares in view fully visible in this same call.
    manager.RenderFlares(m_Camera->GetWorldToCameraMatrix());
    ASSERT_NE(nullptr, device.vbo);
    EXPECT_EQ(2, device.vbo->draws) << "the first two flares share their texture's draw";
    // Two flares with two elements and one with a single element make 5 quads of 4 vertices.
    EXPECT_EQ(20u, device.vbo->vertices.size());
    EXPECT_EQ(1.0f, Fade(fourth));
    EXPECT_EQ(0.0f, Fade(hidden));
    EXPECT_FLOAT_EQ(3.0f, device.GetViewMatrix().GetPosition().x);
    // View space: in front of the camera at depth 10.
    EXPECT_FLOAT_EQ(-10.0f, device.vbo->vertices[0].position.z);

    // The built-in setting and the flare material refer to the shader, so both are released before
    // it is destroyed.
    GetBuiltinShaderSetting(kBuiltinShaderLensFlare).shader = nullptr;
    FlareManager::CleanupFlareMaterial();
    DestroySingleObject(first);
    DestroySingleObject(second);
    DestroySingleObject(shader);
}
} // namespace flare_tests
