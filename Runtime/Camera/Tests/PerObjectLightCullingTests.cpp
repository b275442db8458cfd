// Per-object light culling: each node's lights by weight, the reach tests of
// each light kind, the off-screen mark, the deferred paths' forward-only nodes
// and the combine of many job blocks.
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/PerObjectLightCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Checks the per-object light pass, CullAllPerObjectLights, against scenes built by hand. A
// LightWorld supplies cubes, lights and a camera; Culled then runs the camera's cull, the node
// extraction and the light pass in that order and reads the results back. Those results are one
// flat array of light entries plus an array of offsets, in which a node's lights lie between its
// own offset and the next. An offset also carries a mark bit, so it is masked before it is used as
// an index. Tests may edit the culled data and call Run again, which repeats just the light pass.
ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace per_object_light_culling_tests
{
using light_tests::LightWorld;

// A camera before the world's cubes; its cull, the extracted nodes and their lights.
struct Culled
{
    // The order matters: extraction reads the culled results, and the light pass needs both the
    // nodes and the active lights.
    Culled(LightWorld& world, Camera& camera, int path) : queue(kMemTempJobAlloc)
    {
        world.Cull(camera, results);
        ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
        Run(path);
    }
    // Waits for the light jobs before the queue is cleaned up, since they work from its nodes.
    ~Culled()
    {
        CompleteFenceInternal(output.fence);
        queue.Cleanup();
    }
    // Repeats the light pass on whatever results and queue hold now. The first wait makes the
    // arrays free to clear, the clearing keeps a former run's entries out, and the last wait makes
    // the output ready to read on return.
    void Run(int path)
    {
        CompleteFenceInternal(output.fence);
        output.culledLights.clear();
        output.lightOffsets.clear();
        CullAllPerObjectLights(path, queue, results.activeLights, output);
        CompleteFenceInternal(output.fence);
    }
    // The node of the renderer on `go`; -1 when it was not extracted.
    int NodeOf(GameObject& go) const
    {
        // Matches by renderer pointer, so the tests do not depend on the order in which nodes were
        // extracted. Check for -1 before passing the result on: LightsOf and OffScreenBit cast it
        // to size_t, which would index far outside the offsets.
        for (size_t i = 0; i < queue.GetNodeCount(); i++)
            if (queue.GetNode(i).renderer == go.QueryComponent<MeshRenderer>())
                return int(i);
        return -1;
    }
    // The node's lights as the lights of the camera's records, in list order.
    std::vector<const SharedLightData*> LightsOf(int node) const
    {
        std::vector<const SharedLightData*> out;
        // Both ends are masked because the next node's offset can carry a mark of its own. The
        // entry after the last node closes its range.
        const uint32_t begin = output.lightOffsets[size_t(node)] & kPerObjectLightOffsetMask;
        const uint32_t end = output.lightOffsets[size_t(node) + 1] & kPerObjectLightOffsetMask;
        for (uint32_t i = begin; i < end; i++)
            out.push_back(results.activeLights.lights[output.culledLights[i].lightIndex].lightData);
        return out;
    }
    // The mark sits in the node's own starting offset, not in the one that ends its range.
    bool OffScreenBit(int node) const { return (output.lightOffsets[size_t(node)] & kPerObjectLightOffScreenBit) != 0; }

    CullResults results;
    RenderNodeQueue queue;
    PerObjectLightCullingOutput output;
};

TEST(PerObjectLightCulling, ForwardNodesListTheLightsThatReachThemByWeight)
{
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 2, -10));
    GameObject& near = world.MakeCube(Vector3f(0, 0, 0));
    GameObject& aside = world.MakeCube(Vector3f(4, 0, 0));
    GameObject& excluded = world.MakeCube(Vector3f(-4, 0, 0));
    // Pairs with the suns' culling mask below, which has bit 5 cleared.
    excluded.SetLayer(5);

    Light& shadowed = world.MakeLight(kLightDirectional, Vector3f(0, 5, 0), "Shadowed sun");
    shadowed.SetShadowType(kShadowHard);
    Light& plain = world.MakeLight(kLightDirectional, Vector3f(0, 5, 0), "Plain sun");
    Light& vertexOnly = world.MakeLight(kLightDirectional, Vector3f(0, 5, 0), "Vertex sun");
    vertexOnly.SetRenderMode(kLightRenderModeNotImportant);
    for (Light* sun : {&shadowed, &plain, &vertexOnly})
    {
        // One direction and one mask for all three suns, so neither can decide how they rank.
        LightWorld::Aim(*sun, Vector3f(0, -1, 0.2f));
        sun->SetCullingMask(~(1u << 5));
    }
    // A point light by the near cube only, and a spot light straight down onto it.
    Light& point = world.MakeLight(kLightPoint, Vector3f(0, 1.5f, -1), "Point");
    // The light is sqrt(1.5² + 1²) = 1.8 from the near cube's centre, inside its range of 2.5, but
    // about 4.4 from the centres of the cubes at x = 4 and x = -4.
    point.SetRange(2.5f);
    Light& spot = world.MakeLight(kLightSpot, Vector3f(0, 3, 0), "Spot");
    spot.SetRange(5);
    // With 30 degrees taken across the whole cone, its radius at y = 0 is 3 * tan(15°), about 0.8,
    // so the cubes 4 units to either side stay out of it.
    spot.SetSpotAngle(30);
    LightWorld::Aim(spot, Vector3f(0, -1, 0));

    Culled culled(world, camera, kRenderPathForward);
    const int nearNode = culled.NodeOf(near), asideNode = culled.NodeOf(aside), excludedNode = culled.NodeOf(excluded);
    ASSERT_GE(nearNode, 0);
    ASSERT_GE(asideNode, 0);
    ASSERT_GE(excludedNode, 0);
    // One offset per node and a closing one, so that entry n + 1 exists for the last node too.
    ASSERT_EQ(culled.queue.GetNodeCount() + 1, culled.output.lightOffsets.size());

    // The shadowed sun outranks its unshadowed twin; the force-vertex one ranks last.
    const std::vector<const SharedLightData*> nearLights = culled.LightsOf(nearNode);
    // Three suns, the point light and the spot light.
    ASSERT_EQ(5u, nearLights.size());
    EXPECT_EQ(&shadowed.GetLightData(), nearLights[0]);
    EXPECT_EQ(&plain.GetLightData(), nearLights[1]);
    EXPECT_EQ(&vertexOnly.GetLightData(), nearLights[4]);
    // Slots 0, 1 and 4 are fixed above, so the point and spot lights share slots 2 and 3; which of
    // them comes first is left open.
    EXPECT_NE(nearLights.end(), std::find(nearLights.begin(), nearLights.end(), &point.GetLightData()));
    EXPECT_NE(nearLights.end(), std::find(nearLights.begin(), nearLights.end(), &spot.GetLightData()));
    // Beside the cone and out of the point light's range: the suns only.
    EXPECT_EQ((std::vector<const SharedLightData*>{&shadowed.GetLightData(), &plain.GetLightData(),
                                                   &vertexOnly.GetLightData()}),
              culled.LightsOf(asideNode));
    // No light's mask holds layer 5: an empty range.
    EXPECT_TRUE(culled.LightsOf(excludedNode).empty());
    // Compared without the mask, so the two entries must agree in their mark bits as well as in
    // their offsets.
    EXPECT_EQ(culled.output.lightOffsets[size_t(excludedNode)], culled.output.lightOffsets[size_t(excludedNode) + 1]);
    // The closing offset is the total number of entries and must carry no mark bit, as it is
    // compared unmasked.
    EXPECT_EQ(culled.output.culledLights.size(), culled.output.lightOffsets.back());
    for (int node : {nearNode, asideNode, excludedNode})
        EXPECT_FALSE(culled.OffScreenBit(node)) << node;

    // The point light taken as one without a screen rectangle marks only the node it reaches.
    ActiveLights& active = culled.results.activeLights;
    ASSERT_EQ(1u, active.numPointLights);
    // Only the counts change. The light's record stays where it is in the array and is now taken
    // as belonging to the off-screen point lights.
    active.numPointLights = 0;
    active.numOffScreenPointLights = 1;
    // Runs the light pass alone; a new cull would work the counts out again and undo the edit.
    culled.Run(kRenderPathForward);
    EXPECT_TRUE(culled.OffScreenBit(nearNode));
    EXPECT_FALSE(culled.OffScreenBit(asideNode));
    EXPECT_FALSE(culled.OffScreenBit(excludedNode));
    EXPECT_EQ(5u, culled.LightsOf(nearNode).size()) << "masking the bit off gives the plain range";
}

// Reads the whole file in binary mode, so line endings come through unchanged. A file that can't
// be opened gives an empty string, not an error here.
std::string ReadSource(const char* file)
{
    std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PerObjectLightCulling, OnTheDeferredPathsOnlyNodesDrawnForwardGetLights)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole process, so a copy is kept to put back after the cases have
    // run.
    const GraphicsCaps saved = caps;
    caps.m_HasDeferredRenderLoop = caps.m_HasPrePassRenderLoop = true;
    caps.m_MaxMRTs = 8;
    LightWorld world;
    Shader* standard =
        shader_test_support::LoadBuiltShader(ReadSource("Standard.shader"), ORRERY_BUILTIN_SHADER_SOURCES);
    Material* material = Material::CreateMaterial(standard, Object::kHideAndDontSave);
    Camera& camera = world.MakeCamera(Vector3f(0, 2, -10));
    GameObject& cube = world.MakeCube(Vector3f(0, 0, 0));
    MeshRenderer& renderer = *cube.QueryComponent<MeshRenderer>();
    renderer.SetMaterial(PPtr<Material>(material), 0);
    // A single directional light, which reaches the cube at any distance. Each case therefore
    // lists one light or none, and the count shows how the node was treated.
    LightWorld::Aim(world.MakeLight(kLightDirectional, Vector3f(0, 5, 0)), Vector3f(0, -1, 0));

    struct Case
    {
        const char* name;
        int path;
        int queue;      // -1: the shader's
        int probeUsage; // the renderer's light-probe usage
        int maxMRTs;
        // 3 in the two rows called lightmapped, 0xFFFF in the others.
        uint16_t lightmap;
        bool lights;
    };
    // Most rows have a neighbour that differs in one field, which shows what tips the choice:
    // queue 2500 stays deferred while 2501 is drawn forward, and a lightmapped node needs forward
    // lights with four targets but not with eight.
    const Case cases[] = {
        {"deferred, opaque with a deferred pass", kRenderPathDeferred, -1, 0, 8, 0xFFFF, false},
        {"deferred, queue 2501", kRenderPathDeferred, 2501, 0, 8, 0xFFFF, true},
        {"deferred, queue 2500", kRenderPathDeferred, 2500, 0, 8, 0xFFFF, false},
        {"deferred, light probes", kRenderPathDeferred, -1, 1, 8, 0xFFFF, true},
        {"deferred, lightmapped with four targets", kRenderPathDeferred, -1, 0, 4, 3, true},
        {"deferred, lightmapped with eight targets", kRenderPathDeferred, -1, 0, 8, 3, false},
        {"forward", kRenderPathForward, -1, 0, 8, 0xFFFF, true},
        {"vertex lit", kRenderPathVertex, -1, 0, 8, 0xFFFF, true},
        {"a stored path outside 0 to 3", 7, -1, 0, 8, 0xFFFF, true},
    };
    for (const Case& c : cases)
    {
        material->SetCustomRenderQueue(c.queue);
        SharedRendererData& data = renderer.GetRendererData();
        // Clears the two-bit usage field before writing the new value, so the former case's usage
        // can't linger and the renderer's other flags are kept.
        data.SetFlags((data.GetFlags() & ~(3u << kLightProbeUsageShift)) |
                      (uint32_t(c.probeUsage) << kLightProbeUsageShift));
        caps.m_MaxMRTs = c.maxMRTs;
        Culled culled(world, camera, c.path);
        const int node = culled.NodeOf(cube);
        ASSERT_GE(node, 0) << c.name;
        // The index is written into the extracted node, after the constructor has already run the
        // light pass once. The second Run is what makes it count.
        culled.queue.GetNode(size_t(node)).lightmapIndex = c.lightmap;
        culled.Run(c.path);
        EXPECT_EQ(c.lights ? 1u : 0u, culled.LightsOf(node).size()) << c.name;
    }
    // These two were not made through the world, so the test destroys them itself, the material
    // before the shader it uses.
    DestroySingleObject(material);
    DestroySingleObject(standard);
    caps = saved;
}

// Every node's list holds exactly the point lights whose spheres touch its box, by weight,
// however the nodes fall into job blocks.
TEST(PerObjectLightCulling, ManyBlocksCombineIntoOneListPerNode)
{
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 30, -40));
    camera.GetGameObject().QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(0.6f, 0, 0), math::kOrderZXY));
    std::vector<GameObject*> cubes;
    // A grid of 20 by 10 cubes, 2 apart, with x from -19 to 19 and z from -9 to 9. Cube 37, for
    // example, is in column 17 of row 1, at x = 15 and z = -7.
    for (int i = 0; i < 200; i++)
        cubes.push_back(&world.MakeCube(Vector3f(float(i % 20) * 2.0f - 19.0f, 0.0f, float(i / 20) * 2.0f - 9.0f)));
    std::vector<Light*> lights;
    for (int i = 0; i < 8; i++)
    {
        // The lights step along x by 5 and cycle through three z values and four ranges. Light 5
        // is at x = 7.5 and z = 6 with a range of 4.
        Light& light =
            world.MakeLight(kLightPoint, Vector3f(float(i) * 5.0f - 17.5f, 1.0f, float(i % 3) * 6.0f - 6.0f));
        light.SetRange(3.0f + float(i % 4));
        lights.push_back(&light);
    }
    Culled culled(world, camera, kRenderPathForward);
    // All cubes and lights must have survived the cull, or the loop below would compare fewer
    // nodes, or expect lights that the pass never saw.
    ASSERT_EQ(200u, culled.queue.GetNodeCount());
    ASSERT_EQ(8u, culled.results.activeLights.numPointLights);
    size_t listed = 0;
    for (size_t n = 0; n < culled.queue.GetNodeCount(); n++)
    {
        const RenderNode& node = culled.queue.GetNode(n);
        const uint32_t begin = culled.output.lightOffsets[n] & kPerObjectLightOffsetMask;
        const uint32_t end = culled.output.lightOffsets[n + 1] & kPerObjectLightOffsetMask;
        ASSERT_LE(begin, end) << n;
        std::vector<const SharedLightData*> expected;
        for (Light* light : lights)
        {
            // Distance from the light to the nearest point of the box.
            const Vector3f position = light->GetLightData().GetPosition();
            // Clamping the position to the box gives the nearest point; for a light inside the box
            // that is the light itself, at distance 0.
            const Vector3f nearest = Min(Max(position, node.worldAABB.GetMin()), node.worldAABB.GetMax());
            // Strictly less: a sphere that meets the box in just one point does not count as
            // reaching it.
            if (SqrMagnitude(nearest - position) < light->GetRange() * light->GetRange())
                expected.push_back(&light->GetLightData());
        }
        std::vector<const SharedLightData*> got;
        for (uint32_t i = begin; i < end; i++)
        {
            got.push_back(culled.results.activeLights.lights[culled.output.culledLights[i].lightIndex].lightData);
            if (i > begin)
            {
                // The order by weight has to be checked here, on the list as it was written,
                // because the sort below destroys it.
                EXPECT_GE(culled.output.culledLights[i - 1].importance, culled.output.culledLights[i].importance);
            }
        }
        // Sorting both lists by address leaves a comparison of contents alone, and a light listed
        // twice would still show up.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(expected, got) << "node " << n;
        listed += got.size();
    }
    // Keeps the test from passing on lists that are nearly all empty.
    EXPECT_GT(listed, 20u);
    // The ranges together account for the whole array, so combining the blocks left no stray
    // entries outside them.
    EXPECT_EQ(listed, culled.output.culledLights.size());
}
} // namespace per_object_light_culling_tests
