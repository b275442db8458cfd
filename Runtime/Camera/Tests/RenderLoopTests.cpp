// Camera rendering on the null device: the render loop's object lists and
// depths, camera stacks, the clear colour, the render messages and refusals,
// the forward loop's pass choice, order, light selection and shadows, the depth and
// replacement passes and the motion vector loop.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ForwardLoopLights.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/MotionVectorRenderLoop.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/DepthPasses.h"
#include "Runtime/Camera/ForwardLoopShadows.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Camera/ShadowScreenSpace.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Camera/Tests/ShadowTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <random>
#include <set>

namespace render_loop_tests
{
using camera_tests::CameraWorld;
using camera_tests::Listener;

// Runs at each "OnPreRender" a listener receives (other tests' listeners see only their own messages).
std::function<void()> s_OnPreRender;

// Message callback for "OnPreRender". The name is stored before the hook runs, so a listener's
// count includes the message whose hook changes the camera or renders again. The unchecked cast
// holds only while each object that receives this message is a Listener.
void RecordPreRender(Object* receiver, int, MessageData&)
{
    static_cast<Listener*>(receiver)->messages.push_back("OnPreRender");
    // Calling an empty std::function throws, so worlds that set no hook must pass through this
    // test.
    if (s_OnPreRender)
        s_OnPreRender();
}

// The camera world with "OnPreRender" recorded as well.
struct RenderWorld : CameraWorld
{
    // Lets each test build its own world while the message callback, which is global, is
    // registered just once.
    RenderWorld()
    {
        // The flag is static because the callback stays registered after the world is gone. A
        // second world must not add it again, or each message would be recorded twice. Resolving
        // follows the registration so that it takes in the new callback.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            MessageHandler::Get().RegisterMessageCallback(GetRuntimeTypeStorage(kRuntimeTypeDecl_TextMesh), kPreRender,
                                                          &RecordPreRender, nullptr);
            MessageHandler::Get().ResolveCallbacks();
            s_Registered = true;
        }
    }
    // Runs before the CameraWorld base is torn down, so the materials are destroyed while the rest
    // of the world still exists.
    ~RenderWorld()
    {
        // Tests set hooks that capture their own locals by reference. The hook is global and must
        // be emptied here, or a render in a later test would call into a dead stack frame.
        s_OnPreRender = nullptr;
        for (Material* material : materials)
            DestroySingleObject(material);
    }
    // The world owns the result and destroys it in its destructor. A caller that sets another
    // shader afterwards must also set the queue again, as the depth pass test does.
    Material* MakeMaterial(int customQueue)
    {
        Material* material = Object::Produce<Material>();
        material->SetShader(Shader::GetDefault()); // a new shader drops the custom queue
        material->SetCustomRenderQueue(customQueue);
        materials.push_back(material);
        return material;
    }
    // Builds a cube whose material slots follow the list, so the n-th material given has
    // materialIndex n - 1. The same material may be given several times; it then fills several
    // slots.
    GameObject& MakeCubeWith(const Vector3f& position, std::initializer_list<Material*> slots)
    {
        GameObject& go = MakeCube(position);
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        // The count comes first so that each slot written below already exists.
        renderer.SetMaterialCount(int(slots.size()));
        int i = 0;
        for (Material* material : slots)
            renderer.SetMaterial(PPtr<Material>(material), i++);
        return go;
    }
    // Owned by the world. Tests that destroy a shader themselves also walk this list first to take
    // the shader off the materials, which live on until the world goes.
    std::vector<Material*> materials;
};

// The nodes and object lists of one camera's render, built as the camera does.
struct ExpandedFrame
{
    // The steps form a chain in which each one needs the result before it: renderers are brought
    // up to date, culled, turned into nodes, handed to the loop's context and at last expanded
    // into the opaque and transparent lists. The lists are not sorted here. Changes a test makes
    // to a renderer must therefore come before the frame is built.
    ExpandedFrame(Camera& camera) : queue(kMemTempJobAlloc), loop(camera)
    {
        RenderManager::UpdateAllRenderers();
        camera.Cull(results);
        ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
        InitializeRenderLoopContext(&camera, queue, &loop);
        loop.PrepareFrame(false, false);
        ExpandRenderObjects(*loop.GetContext());
    }
    // The loop is cleaned up first because its context was set up over the queue; the nodes must
    // still be there while it lets go.
    ~ExpandedFrame()
    {
        CleanupAfterRenderLoop(loop);
        queue.Cleanup();
    }
    // The reference comes from the loop, so it must not be used after the frame has gone out of
    // scope.
    RenderLoopContext& Context() { return *loop.GetContext(); }
    CullResults results;
    RenderNodeQueue queue;
    RenderLoop loop;
};

// Checks the number objects are sorted by for each sort mode, apart from the view depth, which the
// mode and the fudge leave alone.
TEST(RenderLoop, ObjectDepthByTransparencySortMode)
{
    RenderLoopContext context;
    context.cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    context.worldToCamera = Matrix4x4f::identity;
    context.transparencySortAxis = Vector3f(0.0f, 1.0f, 0.0f);
    // The fudge lengthens the distance before the mode's formula. Perspective squares it and keeps
    // the sign: centre at z 3 gives -(3 * 3) = -9. The orthographic case takes it off the
    // camera-space z, 3 - 1 = 2, and the custom axis case uses the position along that axis, -(2 +
    // 0.5) = -2.5, so z 3 plays no part.
    struct Case
    {
        int mode;
        Vector3f center;
        float fudge;
        float sortDistance;
    } cases[] = {
        {kTransparencySortPerspective, Vector3f(0, 0, 3), 0.0f, -9.0f},
        {kTransparencySortPerspective, Vector3f(0, 0, 4), 0.0f, -16.0f},
        // l = 3 - 5 = -2: -(l * l * sign(l)) = 4
        {kTransparencySortPerspective, Vector3f(0, 0, 3), -5.0f, 4.0f},
        {kTransparencySortOrthographic, Vector3f(0, 0, 3), 1.0f, 2.0f},
        {kTransparencySortCustomAxis, Vector3f(0, 2, 3), 0.5f, -2.5f},
    };
    for (const Case& c : cases)
    {
        context.transparencySortMode = c.mode;
        // No case expects 0 for either value, so an output that was never written would fail.
        float sortDistance = 0.0f, viewDepth = 0.0f;
        EvaluateObjectDepth(context, AABB(c.center, Vector3f(1, 1, 1)), c.fudge, sortDistance, viewDepth);
        EXPECT_FLOAT_EQ(c.sortDistance, sortDistance) << c.mode;
        EXPECT_FLOAT_EQ(c.center.z, viewDepth);
    }
}

TEST(RenderLoop, StoredSortModesOutsideOneToThreeFollowTheDefaultRule)
{
    // A mode read from a settings file may be anything: it must still give a depth rule.
    EXPECT_EQ(kTransparencySortPerspective, ResolveTransparencySortMode(0, false));
    // The second argument decides whenever the stored mode is out of range: true gives
    // orthographic and false gives perspective, for 0, for 7 and for -3 alike.
    EXPECT_EQ(kTransparencySortOrthographic, ResolveTransparencySortMode(0, true));
    EXPECT_EQ(kTransparencySortPerspective, ResolveTransparencySortMode(7, false));
    EXPECT_EQ(kTransparencySortOrthographic, ResolveTransparencySortMode(-3, true));
    // 3 is inside the range, so the stored mode is kept and the flag's choice is not used.
    EXPECT_EQ(kTransparencySortCustomAxis, ResolveTransparencySortMode(3, false));

    RenderLoopContext context;
    // The mode is put straight into the context, past the resolving function, so the depth
    // calculation has to cope with it alone. The start value 123 would show if no branch wrote a
    // result; -(2 * 2) = -4 is the perspective rule.
    context.transparencySortMode = 99;
    float sortDistance = 123.0f, viewDepth = 0.0f;
    EvaluateObjectDepth(context, AABB(Vector3f(0, 0, 2), Vector3f(1, 1, 1)), 0.0f, sortDistance, viewDepth);
    EXPECT_FLOAT_EQ(-4.0f, sortDistance);
}

// Pins the border between the two lists: queue 2500 still counts as opaque and 2501 is the first
// transparent one. One renderer with three slots can therefore feed both lists.
TEST(RenderLoop, MaterialSlotsSplitAtQueue2500)
{
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    Material* opaque = world.MakeMaterial(2500);
    Material* transparent = world.MakeMaterial(2501);
    Material* shaderQueue = world.MakeMaterial(-1);
    world.MakeCubeWith(Vector3f(0.0f, 0.0f, 0.0f), {opaque, transparent, shaderQueue});
    GameObject& none = world.MakeCube(Vector3f(1.0f, 0.0f, 0.0f));
    none.QueryComponent<MeshRenderer>()->SetMaterialCount(0); // no materials: no entries
    ExpandedFrame frame(camera);
    RenderLoopContext& context = frame.Context();
    // Slots are expanded in order, so the opaque list holds slot 0 and then slot 2, with slot 1
    // gone to the other list. Each entry keeps its original slot number in materialIndex.
    ASSERT_EQ(2u, context.opaqueObjects.size());
    ASSERT_EQ(1u, context.transparentObjects.size());
    EXPECT_EQ(2500, context.opaqueObjects[0].queueIndex);
    EXPECT_EQ(0, context.opaqueObjects[0].materialIndex);
    // -1 falls back to the shader's queue (the default shader's geometry queue here).
    EXPECT_EQ(2000, context.opaqueObjects[1].queueIndex);
    EXPECT_EQ(2, context.opaqueObjects[1].materialIndex);
    EXPECT_EQ(2501, context.transparentObjects[0].queueIndex);
    EXPECT_EQ(1, context.transparentObjects[0].materialIndex);
    // The camera stands at z -10 and the cube at the origin, 10 apart. The sort distance is the
    // negated square, -100, while the distance along the view stays a plain 10.
    EXPECT_FLOAT_EQ(-100.0f, context.transparentObjects[0].distance);
    EXPECT_FLOAT_EQ(10.0f, context.transparentObjects[0].distanceAlongView);
}

// Checks how slots map to sub-meshes in a static batch, and that a renderer that only casts
// shadows adds no entry to the lists.
TEST(RenderLoop, StaticBatchSubMeshesAndShadowsOnlyRenderers)
{
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    Material* material = world.MakeMaterial(-1);
    GameObject& batched = world.MakeCubeWith(Vector3f(0.0f, 0.0f, 0.0f), {material, material, material});
    // The batch starts at sub-mesh 4 and has 2 sub-meshes for 3 slots. Slots 0 and 1 take 4 and 5;
    // slot 2 would reach 6, past the batch's end, and takes the last one, 5, instead.
    batched.QueryComponent<MeshRenderer>()->SetStaticBatchInfo(4, 2);
    GameObject& shadowsOnly = world.MakeCubeWith(Vector3f(2.0f, 0.0f, 0.0f), {material});
    // The second argument is the field's two-bit mask and the third its new value, 3 for shadows
    // only. This cube's one slot must be absent below, which leaves 3 entries and not 4.
    shadowsOnly.QueryComponent<MeshRenderer>()->SetFlagField(kShadowCastingShift, 3, 3);
    ExpandedFrame frame(camera);
    RenderLoopContext& context = frame.Context();
    ASSERT_EQ(3u, context.opaqueObjects.size());
    EXPECT_EQ(4, context.opaqueObjects[0].subsetIndex);
    EXPECT_EQ(5, context.opaqueObjects[1].subsetIndex);
    EXPECT_EQ(5, context.opaqueObjects[2].subsetIndex);
}

// A stack is a run of neighbouring cameras in the list with the same target and the same viewport.
// The test changes one property of the middle camera at a time and looks at how the run breaks up.
TEST(CameraStacks, NeighboursWithOneTargetShareAStack)
{
    RenderWorld world;
    Camera& a = world.MakeCamera(Vector3f(0, 0, 0), 0.0f);
    Camera& b = world.MakeCamera(Vector3f(0, 0, 0), 1.0f);
    Camera& c = world.MakeCamera(Vector3f(0, 0, 0), 2.0f);
    RenderManager::CameraList list(kMemRenderer);
    for (Camera* camera : {&a, &b, &c})
        list.push_back(PPtr<Camera>(camera));
    std::vector<CameraStack> stacks;
    // The same vector is used for each search and the test never empties it, so the function has
    // to replace the old stacks and not add to them.
    FindCameraStacks(list, stacks);
    ASSERT_EQ(1u, stacks.size());
    EXPECT_EQ(3u, stacks[0].cameras.size());

    // A (screen), B (texture), C (screen): three stacks, not two.
    RenderTexture* texture = Object::Produce<RenderTexture>();
    // The first and third cameras still share the screen, but the texture camera lies between
    // them. Joining them would change the order in which the cameras draw.
    b.SetTargetTexture(texture);
    FindCameraStacks(list, stacks);
    EXPECT_EQ(3u, stacks.size());
    b.SetTargetTexture(nullptr);
    // The target is the screen again, so only the narrower viewport now keeps the middle camera
    // apart, which splits the run into three just as the texture did.
    b.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    FindCameraStacks(list, stacks);
    EXPECT_EQ(3u, stacks.size());
    b.SetEnabled(false);
    FindCameraStacks(list, stacks);
    EXPECT_EQ(1u, stacks.size()) << "a disabled camera is left out and its neighbours join";
    // The middle camera dropped this texture as its target above, so no camera points at it when
    // it goes.
    DestroySingleObject(texture);

    // A forward stack without filters draws straight into the back buffer; forcing a texture changes that.
    CameraStackRenderingState state;
    // The last search left a single stack, made of the first and third cameras, both of which draw
    // to the screen.
    state.BeginRenderingStack(stacks[0], true);
    EXPECT_EQ(kCameraTargetBackBuffer, state.GetTargetType());
    EXPECT_EQ(nullptr, state.GetTargetTexture());
}

// Covers both parts of the sRGB curve. 0.02 lies below the bend at 0.04045 and is divided by
// 12.92, while 0.5 follows the power part, ((0.5 + 0.055) / 1.055) ^ 2.4, or about 0.214.
TEST(CameraRendering, ClearColourIsLinearisedPerComponent)
{
    EXPECT_NEAR(0.214f, Tintwork::GammaToLinearSpace(0.5f), 0.0005f);
    EXPECT_FLOAT_EQ(1.0f, Tintwork::GammaToLinearSpace(1.0f));
    EXPECT_FLOAT_EQ(0.02f / 12.92f, Tintwork::GammaToLinearSpace(0.02f));
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, 0));
    camera.SetBackgroundColor(ColorRGBAf(0.5f, 1.0f, 0.0f, 0.25f));
    const ColorRGBAf clear = camera.GetClearColor();
    // Gamma space here: the colour stays; alpha never changes.
    EXPECT_FLOAT_EQ(0.5f, clear.r);
    EXPECT_FLOAT_EQ(0.25f, clear.a);
}

// The frame's render sends "OnPreRender", and the hook then tries to render the same camera again.
// The inner call must log its refusal and return without sending the message, after which the
// outer render goes on to its end.
TEST(CameraRendering, ARenderInsideItsOwnRenderIsRefused)
{
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    Listener& listener = world.Listen(camera.GetGameObject());
    LogCapture log;
    bool nested = false;
    s_OnPreRender = [&]
    {
        // Stops endless recursion: if the inner render were let through, it would send the message
        // and enter this hook again.
        if (nested)
            return;
        nested = true;
        // The inner attempt culls into results of its own, so those the outer render is working
        // from are left as they were.
        CullResults inner;
        camera.Cull(inner);
        camera.Render(inner);
    };
    world.RenderFrame();
    EXPECT_TRUE(nested);
    EXPECT_EQ(1u, log.CountContaining("Attempting to render from a camera that is currently rendering. Create a copy "
                                      "of the camera (Camera.CopyFrom) if you wish to do this."));
    // Only the outer render got as far as the message. A count of 2 would mean that the inner one
    // had started as well.
    EXPECT_EQ(1u, listener.Count("OnPreRender"));
    // The refusal must not leave the mark set, and the outer render has to clear it when it ends.
    EXPECT_FALSE(camera.IsCurrentlyRendering());
}

// A camera that was valid when its render began is checked again after the message, since a
// handler may have changed it. The early way out must also clear the mark that the camera is
// rendering.
TEST(CameraRendering, APreRenderHandlerThatEmptiesTheViewportEndsTheRender)
{
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    Listener& listener = world.Listen(camera.GetGameObject());
    LogCapture log;
    // The hook is called at each "OnPreRender", so it is taken off below before the viewport is
    // restored. Otherwise the second frame would be emptied as well.
    s_OnPreRender = [&] { camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f)); };
    world.RenderFrame();
    EXPECT_EQ(1u, log.CountContaining("After executing OnPreRender callback Camera is no longer valid to render."));
    EXPECT_FALSE(camera.IsCurrentlyRendering());

    // The next render of the camera is not taken for a nested one.
    s_OnPreRender = nullptr;
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    world.RenderFrame();
    // The capture covers both frames, so a wrong refusal in either one would be counted here.
    EXPECT_EQ(0u, log.CountContaining("currently rendering"));
    // One message for each frame: the first render was cut short after its message, and the second
    // ran normally.
    EXPECT_EQ(2u, listener.Count("OnPreRender"));
}

// A camera without a usable viewport is skipped before any message is sent, so the listener's
// count stands for the number of renders begun.
TEST(CameraRendering, ViewportsTooSmallOrOutsideAreNotRendered)
{
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    Listener& listener = world.Listen(camera.GetGameObject());
    // The first viewport is almost zero wide. The second spans x from -1 to 0 and the third y from
    // -1 to 0, so they touch the screen's edge but cover none of it.
    const Rectf rects[] = {Rectf(0, 0, 0.00001f, 1), Rectf(-1.0f, 0, 1.0f, 1), Rectf(0, -1.0f, 1, 1.0f)};
    for (const Rectf& rect : rects)
    {
        camera.SetNormalizedViewportRect(rect);
        world.RenderFrame();
    }
    EXPECT_EQ(0u, listener.Count("OnPreRender"));
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    // A near plane at 0 cannot give a perspective projection, as depth would be divided by zero.
    // An orthographic projection has no such division, so the same value becomes valid below.
    camera.SetNear(0.0f);
    EXPECT_FALSE(camera.IsValidToRender());
    camera.SetOrthographic(true);
    EXPECT_TRUE(camera.IsValidToRender());
}

// Checks which pass types may be drawn for an object, given its lighting path and whether it has
// additional lights.
TEST(ForwardLoop, PassSuitabilityByPathAndLights)
{
    struct Case
    {
        int passType;
        // What the table pins down: a forward base pass needs an object that is not vertex lit,
        // and a forward add pass needs additional lights. A vertex pass needs vertex lighting
        // without a lightmap, while the lightmapped vertex pass needs both. Shadow casters are
        // refused here.
        bool lightmapped, vertexLit, additional;
        bool suitable;
    } cases[] = {
        {kPassAlways, false, false, false, true},      {kPassForwardBase, false, false, false, true},
        {kPassForwardAdd, false, false, false, false}, {kPassForwardAdd, false, false, true, true},
        {kPassVertex, false, false, false, false},     {kPassVertex, false, true, false, true},
        {kPassVertex, true, true, false, false},       {kPassVertexLM, true, true, false, true},
        {kPassForwardBase, false, true, false, false}, {kPassShadowCaster, false, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.suitable,
                  IsPassSuitable(0, 0, c.passType, c.lightmapped, c.vertexLit, c.additional, nullptr, ShaderTagID()))
            << c.passType << " lightmapped " << c.lightmapped << " vertex " << c.vertexLit;
    // Soft-vegetation passes need the option.
    EXPECT_FALSE(IsPassSuitable(0, 1, kPassAlways, false, false, false, nullptr, ShaderTagID()));
    // The first argument holds the options in force and the second those the pass requires. The
    // same pass is refused above with no options and accepted here, where its bit is set.
    EXPECT_TRUE(IsPassSuitable(1, 1, kPassAlways, false, false, false, nullptr, ShaderTagID()));
}

// Three cubes carry an opaque and a transparent slot each, so the same depths pass through both
// sort orders.
TEST(ForwardLoop, OpaqueFrontToBackTransparentBackToFront)
{
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    Material* opaque = world.MakeMaterial(2000);
    Material* glass = world.MakeMaterial(3000);
    // From a camera at z -10 these lie 16, 10 and 50 away. That is neither rising nor falling, so
    // a sort that did nothing would fail in both directions.
    for (float z : {6.0f, 0.0f, 40.0f})
        world.MakeCubeWith(Vector3f(0.0f, 0.0f, z), {opaque, glass});
    ExpandedFrame frame(camera);
    RenderLoopContext& context = frame.Context();
    for (bool isOpaque : {true, false})
    {
        dynamic_array<RenderObjectData>& objects = isOpaque ? context.opaqueObjects : context.transparentObjects;
        ASSERT_EQ(3u, objects.size());
        dynamic_array<ForwardRenderPassData> passes(kMemTempAlloc);
        // One pass for each object. The middle value is the index into the object list, the only
        // link from a pass back to its depth and keys.
        for (uint32_t i = 0; i < 3; i++)
            passes.push_back(ForwardRenderPassData{nullptr, i, kForwardPassFirst});
        dynamic_array<ForwardSortNodeData> nodes(kMemTempAlloc);
        // The sort data runs parallel to the objects, entry i belonging to object i, so it has to
        // be gathered from the same list that the passes index.
        GatherForwardSortNodeData(objects.data(), objects.size(), frame.queue, nodes);
        SortForwardPasses(passes, objects.data(), nodes.data(), isOpaque, true);
        std::vector<float> depths;
        // Only the passes are moved by the sort; the objects stay where they were. The depths must
        // therefore be read through objectIndex.
        for (const ForwardRenderPassData& pass : passes)
            depths.push_back(objects[pass.objectIndex].distanceAlongView);
        if (isOpaque)
            EXPECT_EQ((std::vector<float>{10.0f, 16.0f, 50.0f}), depths);
        else
            EXPECT_EQ((std::vector<float>{50.0f, 16.0f, 10.0f}), depths);
    }
}

// Entries drawn from few values, so every rule of both orders decides some pairs and many
// entries tie on the leading ones: the sorted list must be a permutation in which no entry
// belongs before its predecessor.
TEST(ForwardLoop, SortedPassesFollowTheFullOrderOnCrowdedKeys)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated. The modulo
    // below is used in place of the library's distributions, whose results may differ between
    // implementations.
    std::mt19937 random(11);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    const size_t kObjects = 600;
    dynamic_array<RenderObjectData> objects(kMemTempAlloc);
    dynamic_array<ForwardSortNodeData> nodes(kMemTempAlloc);
    // -4 is listed twice to make ties more frequent. -0 and 0 compare equal as floats but differ
    // in their bits, so an order built on raw bits would part them and disagree with the
    // comparison.
    const float distances[] = {-4.0f, -4.0f, -0.0f, 0.0f, -1.5f, -300.0f, 2.0f};
    for (size_t i = 0; i < kObjects; i++)
    {
        RenderObjectData o = {};
        o.materialKey = pick(3) << 20;
        // Objects 0 and 1 share node 0, objects 2 and 3 share node 1 and so on, like two slots of
        // one renderer. Many pairs thus agree in everything read from the node's index.
        o.nodeIndex = uint32_t(i / 2);
        o.queueIndex = int16_t(pick(2) != 0 ? 2000 : -5);
        o.materialIndex = uint16_t(pick(2));
        o.distance = distances[pick(7)];
        o.meshIDSubMeshIndex = (pick(2) << 16) | pick(2);
        // The two values are neighbours, yet their low 16 bits all differ. Reading that half as a
        // signed number would turn their order round.
        o.sortingKey = pick(2) != 0 ? 0x80008000u : 0x80007FFFu;
        o.sortingGroupWord = pick(3) == 0 ? (0x00010000u | pick(2)) : (0xFFFFF000u | pick(4));
        objects.push_back(o);
        const uint16_t statics = uint16_t(pick(4) == 0 ? 2 : 0);
        // One entry is added for each object, so index i means the same object in both arrays, as
        // the comparisons expect.
        nodes.push_back(ForwardSortNodeData{pick(2) != 0 ? 0xFFFFFFFFu : 3u, int32_t(pick(3)) - 1, uint16_t(pick(2)),
                                            statics, uint16_t(pick(2))});
    }
    for (bool opaque : {true, false})
        for (bool distanceSort : {true, false})
        {
            // Four combinations are sorted. The transparent comparison takes no distance flag, so
            // both transparent runs are held to the same order.
            SCOPED_TRACE(testing::Message() << "opaque " << opaque << " distance " << distanceSort);
            dynamic_array<ForwardRenderPassData> passes(kMemTempAlloc);
            // Each object gets two passes and only the first carries the first-pass flag, which
            // makes 1200 passes for 600 objects. The random low part keeps the data from following
            // the object's index.
            for (uint32_t i = 0; i < kObjects; i++)
                for (uint32_t pass = 0; pass < 2; pass++)
                    passes.push_back(ForwardRenderPassData{nullptr, i, pick(3) | (pass == 0 ? kForwardPassFirst : 0u)});
            // Multisets keep duplicates, so a pass that was lost, doubled or overwritten while
            // sorting shows up as a difference. Checking the order alone would not notice it.
            std::multiset<std::pair<uint32_t, uint32_t>> before, after;
            for (const ForwardRenderPassData& p : passes)
                before.insert({p.objectIndex, p.data});
            SortForwardPasses(passes, objects.data(), nodes.data(), opaque, distanceSort);
            for (const ForwardRenderPassData& p : passes)
                after.insert({p.objectIndex, p.data});
            EXPECT_EQ(before, after);
            int misplaced = 0;
            for (size_t i = 1; i < passes.size(); i++)
            {
                // Asks whether a pass should have come before its predecessor. Ties answer false
                // both ways and may stand in either order. Neighbouring pairs are enough, because
                // a list in a consistent order without a misplaced neighbour is sorted throughout.
                const bool wrong =
                    opaque ? ForwardOpaqueLess(passes[i], passes[i - 1], objects.data(), nodes.data(), distanceSort)
                           : ForwardTransparentLess(passes[i], passes[i - 1], objects.data(), nodes.data());
                misplaced += wrong ? 1 : 0;
            }
            EXPECT_EQ(0, misplaced);
        }
}

// Active-light records as the light manager makes them for a camera.
ActiveLight MakeLight(LightType type, const Vector3f& position, float range, float luminance,
                      LightRenderMode mode = kLightRenderModeAuto)
{
    ActiveLight light;
    light.lightType = type;
    light.position = position;
    light.range = range;
    light.luminance = luminance;
    light.renderMode = mode;
    // All layer bits are set, so a light made here reaches every layer until a test clears a bit.
    light.cullingMask = 0xFFFFFFFFu;
    return light;
}

// Five lights are offered and three must come back, with the most important first. One is dropped
// for its distance and one for its layer mask.
TEST(ForwardLoop, AnObjectsLightsByImportanceInRangeAndLayer)
{
    RenderNode node;
    // Every field not set below is zero, so the result cannot depend on what the stack held
    // before. The cast to void* avoids compiler warnings about clearing a class type this way.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    // Centre and half size: the box reaches from -0.5 to 0.5 on each axis.
    node.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    node.layer = 3;
    ActiveLights lights;
    lights.lights.push_back(MakeLight(kLightDirectional, Vector3f(0, 0, 0), 0.0f, 0.5f));
    lights.lights.push_back(MakeLight(kLightPoint, Vector3f(1, 0, 0), 10.0f, 5.0f));
    lights.lights.push_back(MakeLight(kLightPoint, Vector3f(50, 0, 0), 10.0f, 9.0f)); // out of range
    lights.lights.push_back(MakeLight(kLightPoint, Vector3f(2, 0, 0), 10.0f, 0.1f, kLightRenderModeImportant));
    // At 1 unit away and with luminance 8 this light would come ahead of the one with 5, so its
    // absence can only be due to the mask.
    ActiveLight hidden = MakeLight(kLightPoint, Vector3f(1, 0, 0), 10.0f, 8.0f);
    hidden.cullingMask = ~(1u << 3); // not the node's layer
    lights.lights.push_back(hidden);
    dynamic_array<CulledLight> culled(kMemTempAlloc);
    CollectNodeLights(lights, node, culled);
    ASSERT_EQ(3u, culled.size());
    // The important light's own share is tiny, 0.1 / (25 * 4 / 100 + 1) = 0.05 at distance 2.
    // Without the bonus it would come last. The returned index points into the active lights, so
    // it stays valid whatever the order here.
    EXPECT_EQ(3u, culled[0].lightIndex) << "important lights carry +1000";
    EXPECT_EQ(1u, culled[1].lightIndex);
    EXPECT_EQ(0u, culled[2].lightIndex);
    // A point light at distance 1 of range 10: 5 / (25 / 100 + 1) = 4.
    EXPECT_FLOAT_EQ(4.0f, culled[1].importance);
    // A directional light has no falloff: its luminance, 0.5, is its importance.
    EXPECT_FLOAT_EQ(0.5f, culled[2].importance);
}

// A renderer inside baked probes takes their interpolated SH in its base pass, and
// its renderer keeps the cell for the next frame.
TEST(ForwardLoop, RenderersBetweenProbesTakeTheirInterpolatedHarmonics)
{
    // Follows baked data from the probes to the shader constants: one cell is put around the
    // origin, a cube there is rendered and the device's built-in values are read back.
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    // The manager is global. It is kept so that it can be put back before the one made here is
    // destroyed.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    LightmapSettings* lightmaps = Object::Produce<LightmapSettings>();
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, lightmaps);
    LightProbes* probes = Object::Produce<LightProbes>();
    LightProbes::LightProbeData data;
    const Vector3f corners[4] = {Vector3f(60, -20, -20), Vector3f(-20, 60, -20), Vector3f(-20, -20, 60),
                                 Vector3f(-20, -20, -20)};
    for (const Vector3f& corner : corners)
        data.positions.push_back(corner);
    // One cell made of corners 0 to 3. The matrix turns a position relative to corner 3 into the
    // weights of the first three corners. For the origin that is 20 / 80 = 0.25 each, which leaves
    // 1 - 0.75 = 0.25 for corner 3.
    Tetrahedron cell = {{0, 1, 2, 3}, {0, 0, 0, 0}, {1.0f / 80, 0, 0, 0, 1.0f / 80, 0, 0, 0, 1.0f / 80, 0, 0, 0}};
    data.tetrahedra.push_back(cell);
    dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
    baked.resize_initialized(4);
    for (int i = 0; i < 4; i++)
    {
        baked[i].SetZero();
        // Only one coefficient is set, so the other terms are zero and the constant read back at
        // the end comes from the interpolation alone.
        baked[i].sh[0] = i < 2 ? 0.25f : 0.75f;
    }
    ASSERT_TRUE(probes->SetData(data, baked, dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc)));
    lightmaps->SetLightProbes(probes);
    // A base pass alone, so the pass's SH values stay after the loop.
    const char* const source = "Shader \"ProbeLit\"\nSubShader\n  Pass\n    Tag LightMode ForwardBase\n"
                               "    GLSL\n#version 300 es\nvoid main() {}\n    ENDGLSL\n  EndPass\nEndSubShader\n";
    std::vector<uint8_t> record;
    core::string error;
    // Takes the shader through the steps of a load: the text is built into a record, the record is
    // read into a fresh object, and then the threaded awake step runs before the main one.
    ASSERT_TRUE(BuildShaderRecord(source, record, error)) << error.c_str();
    Shader* standard = Object::Produce<Shader>();
    transfer_test_support::ReadObject(*standard, record);
    standard->AwakeFromLoadThreaded();
    standard->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    Material* lit = world.MakeMaterial(2000);
    lit->SetShader(standard);
    Renderer& renderer = *world.MakeCubeWith(Vector3f(0.0f, 0.0f, 0.0f), {lit}).QueryComponent<MeshRenderer>();
    {
        // The frame has a scope of its own so that the loop is cleaned up before the shader and
        // the probes it used are destroyed. The built-in values belong to the device and can still
        // be read afterwards.
        ExpandedFrame frame(camera);
        RenderLoopContext& context = frame.Context();
        ASSERT_EQ(1u, context.opaqueObjects.size());
        DoForwardShaderRenderLoop(context, context.opaqueObjects, frame.results, true, false, false, 0);
    }
    // The origin weighs every corner 0.25: constant terms 0.25, 0.25, 0.75, 0.75 give 0.5.
    const Vector4f& shar =
        GetGfxDevice().GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(builtin_light_params::kVecSHAr));
    EXPECT_NEAR(0.5f, shar.w, 1e-5f);
    // 0 is the index of the data's only cell, which was found during the render and left on the
    // renderer.
    EXPECT_EQ(0, renderer.GetRendererData().lightProbeHint);
    // The old manager goes back first, so the context never points at a destroyed object.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, previous);
    DestroySingleObject(lightmaps);
    DestroySingleObject(probes);
    // The world destroys this material only after the test body ends, so it has to let go of the
    // shader before the shader is destroyed.
    lit->SetShader(nullptr);
    DestroySingleObject(standard);
}

// A renderer inside a box-projected probe gets it in slot 0 with the default reflection
// in slot 1; anchored at another probe's object it takes that probe alone.
TEST(ForwardLoop, RenderersTakeTheirReflectionProbesFromBoundsOrAnchor)
{
    // Renders the same cube three times, changing how its probe is chosen each time: by its
    // bounds, by an anchor and with reflections off. The device's values are read after each
    // render.
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    Cubemap* near = Object::Produce<Cubemap>();
    Cubemap* far = Object::Produce<Cubemap>();
    ASSERT_TRUE(near->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 6));
    ASSERT_TRUE(far->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 6));
    // The probe's fields are written directly, so they take effect only with the sample data
    // update that follows both calls. A box size of 4 reaches 2 to each side, so the probe at x 20
    // covers 18 to 22.
    auto makeProbe = [&](const Vector3f& at, Cubemap* texture, int16_t importance, bool boxProjection)
    {
        ReflectionProbe* probe =
            static_cast<ReflectionProbe*>(AddComponent(world.MakeObject("Probe", at), TypeOf<ReflectionProbe>()));
        probe->m_BoxSize = Vector3f(4, 4, 4);
        probe->m_BakedTexture = PPtr<Texture>(texture);
        probe->m_Importance = importance;
        probe->m_BoxProjection = boxProjection;
        return probe;
    };
    makeProbe(Vector3f(0, 0, 0), near, 1, true);
    ReflectionProbe* anchored = makeProbe(Vector3f(20, 0, 0), far, 3, false);
    // Must run after both probes are set up and before the first render, which reads the data made
    // here.
    GetReflectionProbes()->UpdateSampleData();
    const char* const source = "Shader \"Reflective\"\nSubShader\n  Pass\n    Tag LightMode ForwardBase\n"
                               "    GLSL\n#version 300 es\nvoid main() {}\n    ENDGLSL\n  EndPass\nEndSubShader\n";
    std::vector<uint8_t> record;
    core::string error;
    ASSERT_TRUE(BuildShaderRecord(source, record, error)) << error.c_str();
    Shader* shader = Object::Produce<Shader>();
    transfer_test_support::ReadObject(*shader, record);
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    Material* material = world.MakeMaterial(2000);
    material->SetShader(shader);
    // The cube's box (1.5 < x < 2.5) reaches past the near probe's (x < 2).
    Renderer& renderer = *world.MakeCubeWith(Vector3f(2.0f, 0.0f, 0.0f), {material}).QueryComponent<MeshRenderer>();

    const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    auto vector = [&](const char* name)
    { return values.GetVectorParam(BuiltinShaderVectorParam(BuiltinVectorIndex(name))); };
    // Gives the ID of the texture bound under a built-in name. Comparing IDs shows which probe was
    // chosen without having to sample anything.
    auto cube = [&](const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsTexEnvBuiltinParam(name, &index));
        return values.GetTexEnvParam(index).m_TextureID;
    };
    // Builds a whole new frame each time, so that changes to the anchor or the flags are picked
    // up. Only the device's values carry over from one call to the next.
    auto render = [&]
    {
        ExpandedFrame frame(camera);
        RenderLoopContext& context = frame.Context();
        ASSERT_EQ(1u, context.opaqueObjects.size());
        DoForwardShaderRenderLoop(context, context.opaqueObjects, frame.results, true, false, false, 0);
    };
    render();
    EXPECT_EQ(near->GetTextureID(), cube("orrery_SpecCube0"));
    EXPECT_EQ(GetReflectionProbes()->GetContext().defaultSample.probes[1].textureID, cube("orrery_SpecCube1"));
    // Usage 1 with one probe: all of slot 0. Box projection grows its box over the renderer.
    EXPECT_EQ(Vector4f(-2, -2, -2, 1), vector("orrery_SpecCube0_BoxMin"));
    // The probe's box ends at x 2 and the cube's at 2.5, so the maximum grows to 2.5. The minimum
    // stays at -2, since the cube begins at 1.5, inside the box.
    EXPECT_EQ(Vector4f(2.5f, 2, 2, 1), vector("orrery_SpecCube0_BoxMax"));
    // The last component is 1 for this probe, which uses box projection, and 0 for the anchored
    // one below, which does not.
    EXPECT_EQ(Vector4f(0, 0, 0, 1), vector("orrery_SpecCube0_ProbePosition"));
    // The default reflection in slot 1 has no limits, so its box is infinite.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), vector("orrery_SpecCube1_BoxMax").x);

    // The cube at x 2 lies far outside the anchored probe's box, so only the anchor can bring this
    // probe in.
    renderer.SetProbeAnchor(PPtr<Transform>(anchored->GetGameObject().QueryTransform()));
    render();
    EXPECT_EQ(far->GetTextureID(), cube("orrery_SpecCube0"));
    // 20 - 2 = 18. Without box projection the box is not widened to the cube, which would have
    // moved the minimum to 1.5.
    EXPECT_EQ(Vector4f(18, -2, -2, 1), vector("orrery_SpecCube0_BoxMin"));
    EXPECT_EQ(Vector4f(20, 0, 0, 0), vector("orrery_SpecCube0_ProbePosition"));

    // Reflections off: the default sample, whatever the anchor.
    renderer.SetFlagField(kReflectionProbeUsageShift, 3, kReflectionProbesOff);
    render();
    EXPECT_EQ(GetReflectionProbes()->GetContext().defaultSample.probes[0].textureID, cube("orrery_SpecCube0"));
    // A last component of 1 above meant that slot 0 was used in full. With reflections off it is
    // 0.
    EXPECT_EQ(0.0f, vector("orrery_SpecCube0_BoxMin").w);

    // The material outlives this test body, so the shader is taken off it before being destroyed.
    material->SetShader(nullptr);
    DestroySingleObject(shader);
    DestroySingleObject(near);
    DestroySingleObject(far);
}
} // namespace render_loop_tests

// Root folder of the shader sources. ReadShaderSource puts it in front of the file name, and
// LoadBuiltShader receives it as well.
ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace forward_shadow_tests
{
using render_loop_tests::ExpandedFrame;
using render_loop_tests::RenderWorld;

// A device with native shadow comparison (as one listing "GL_EXT_shadow_samplers" sets it up)
// that records the programs made, the colour surfaces' formats and the depth surfaces.
class ShadowSamplerDevice : public shader_test_support::FakeGLESDevice
{
public:
    // The base constructor has already run, so these capabilities override what it set. Tests
    // declare the device ahead of the world and the scene so that shaders are loaded with these
    // capabilities in force and the device is destroyed last.
    ShadowSamplerDevice()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_HasShadows = caps.m_HasNativeShadowMap = caps.m_HasShadowSamplers = caps.m_HasNativeDepthTexture = true;
    }
    GpuProgram* CreateGpuProgram(ShaderGpuProgramType type, const GfxProgramBlob& blob,
                                 CreateGpuProgramOutput& output) override
    {
        // The text is copied, so it can be searched after the caller's blob is gone. The list only
        // grows, and counts cover all programs made since the device was created.
        programs.emplace_back(blob.begin(), blob.end());
        return FakeGLESDevice::CreateGpuProgram(type, blob, output);
    }
    RenderSurfaceHandle CreateRenderColorSurface(TextureID id, int width, int height, int samples, int depth,
                                                 TextureDimension dim, RenderTextureFormat format,
                                                 SurfaceCreateFlags flags) override
    {
        colorFormats.push_back(int(format));
        return FakeGLESDevice::CreateRenderColorSurface(id, width, height, samples, depth, dim, format, flags);
    }
    // Programs whose text defines every one of the given keywords.
    int CountPrograms(std::initializer_list<const char*> defines) const
    {
        // A plain text search for "#define NAME 1". With two names, a program that has only one of
        // them is not counted; with an empty list every program is.
        int count = 0;
        for (const std::string& code : programs)
        {
            bool all = true;
            for (const char* define : defines)
                all &= code.find(std::string("#define ") + define + " 1") != std::string::npos;
            count += all ? 1 : 0;
        }
        return count;
    }
    std::vector<std::string> programs;
    std::vector<int> colorFormats;
};

// A file that cannot be opened gives an empty string here, so the failure only shows where the
// shader is built. Binary mode keeps the line ends as they are in the file.
std::string ReadShaderSource(const char* file)
{
    std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A camera looking at a cube over a wide flat box, lit by a shadowed sun, all in "Standard".
struct ShadowScene
{
    explicit ShadowScene(RenderWorld& world)
        : camera(world.MakeCamera(Vector3f(0.0f, 4.0f, -10.0f))),
          standard(
              shader_test_support::LoadBuiltShader(ReadShaderSource("Standard.shader"), ORRERY_BUILTIN_SHADER_SOURCES)),
          collect(shader_test_support::LoadBuiltShader(ReadShaderSource("Internal-ScreenSpaceShadows.shader"),
                                                       ORRERY_BUILTIN_SHADER_SOURCES))
    {
        camera.GetGameObject().QueryTransform()->SetRotation(
            EulerToQuaternion(Vector3f(0.4f, 0.0f, 0.0f), math::kOrderZXY));
        Material* lit = world.MakeMaterial(2000);
        lit->SetShader(standard);
        world.MakeCubeWith(Vector3f(0.0f, 1.5f, 0.0f), {lit});
        GameObject& ground = world.MakeCubeWith(Vector3f(0.0f, 0.0f, 0.0f), {lit});
        // Flattens the second cube into a thin plate 10 wide, which receives the shadow of the
        // cube above it.
        ground.QueryTransform()->SetLocalScale(Vector3f(10.0f, 0.1f, 10.0f));
        GameObject& sunObject = world.MakeObject("Sun", Vector3f(0.0f, 10.0f, 0.0f));
        sun = static_cast<Light*>(AddComponent(sunObject, TypeOf<Light>()));
        sun->SetType(kLightDirectional);
        // The rotation is set on the transform, and the light's own data is then updated from it.
        // Without the second call the data would not yet hold the new direction.
        sunObject.QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(1.2f, 0.3f, 0.0f), math::kOrderZXY));
        sun->UpdateLightDataTransforms();
        sun->SetShadowType(kShadowHard);
        // A global setting that points at a shader owned by this scene, which is why the
        // destructor resets it.
        GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows).shader = collect;
    }
    // The settings and the mask's material refer to the collecting shader, so they are cleared
    // before the shaders are destroyed. The tier settings go back to their defaults so that the
    // next test does not inherit them.
    ~ShadowScene()
    {
        ResetBuiltinShaderSettings();
        GetShadowTierSettings() = ShadowTierSettings();
        CleanupScreenSpaceShadows();
        for (Shader* shader : {standard, collect})
            DestroySingleObject(shader);
    }
    Camera& camera;
    Shader* standard;
    Shader* collect;
    Light* sun = nullptr;
};
} // namespace forward_shadow_tests

// With native comparison and cascaded maps the forward loop renders the sun's map in the
// shadow-map format, collects it into a screen-space mask that the cache keeps, binds the
// world-to-shadow matrix and draws the receivers' "SHADOWS_SCREEN" variant. Without cascaded
// maps, or with the mask turned off (warned about once), the receivers draw no shadows.
TEST(ForwardShadows, TheLoopRendersCollectsAndBindsTheSunsMap)
{
    using namespace forward_shadow_tests;
    // Three set-ups: all on, no cascaded maps, and cascaded maps with the mask off. The third
    // still binds the sun's matrix, though its receivers draw without shadows, so the matrix and
    // the receivers are checked apart.
    struct Case
    {
        bool cascaded;
        int maskMode;
        bool receiversShadowed;
        int warnings;
    } const cases[] = {{true, 1, true, 0}, {false, 1, false, 0}, {true, 0, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "cascaded " << c.cascaded << " mask mode " << c.maskMode);
        // A new device for each case starts the recorded programs and formats from nothing, so the
        // exact counts below belong to this case alone.
        ShadowSamplerDevice device;
        shadow_tests::ScopedShadowQuality quality(
            [](QualitySettings::QualitySetting& level)
            {
                level.shadows = 1;
                level.shadowDistance = 40.0f;
                level.shadowCascades = 1;
            });
        RenderWorld world;
        ShadowScene scene(world);
        GetShadowTierSettings().useCascadedShadowMaps = c.cascaded;
        GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows).mode = c.maskMode;
        // Made by the test in place of the engine so that its size can be read and it can be
        // emptied between the two renders.
        ShadowMapCache* cache = CreateShadowMapCache();
        GfxDevice& gfx = GetGfxDevice();
        // A known start value: if the loop binds the sun's matrix, the value read back afterwards
        // is no longer the identity.
        gfx.GetBuiltinParamValues().SetMatrixParam(BuiltinShaderMatrixParam(kShaderMatWorldToShadow),
                                                   Matrix4x4f::identity);
        // The one-time warning remembers that it was given. Clearing that memory keeps an earlier
        // case or test from swallowing the one expected here.
        ClearRepeatingLogMessageState();
        LogCapture log;
        // The second render is there for the warning: the last case reaches it twice and must
        // still log it only once.
        for (int render = 0; render < 2; render++)
        {
            ExpandedFrame frame(scene.camera);
            RenderLoopContext& context = frame.Context();
            // Has to be set before the loop runs, since that is when the finished mask is stored
            // in the cache.
            context.shadowMapCache = cache;
            ASSERT_EQ(2u, context.opaqueObjects.size());
            DoForwardShaderRenderLoop(context, context.opaqueObjects, frame.results, true, false, false, 0);
            // Programs pile up on the device over both renders, so the exact counts are only
            // checked after the first.
            if (render == 0)
            {
                // Expected in all three cases: the sun's map itself is rendered even when no mask
                // is made from it.
                EXPECT_NE(std::find(device.colorFormats.begin(), device.colorFormats.end(), 3),
                          device.colorFormats.end())
                    << "the map takes the shadow-map format";
                EXPECT_GT(device.CountPrograms({"ORRERY_PASS_SHADOWCASTER", "SHADOWS_DEPTH"}), 0);
                const bool masked = c.receiversShadowed;
                EXPECT_EQ(masked, GetShadowMapCacheSize(cache) == 1);
                EXPECT_EQ(masked ? 1 : 0, device.CountPrograms({"ORRERY_PASS_FORWARDBASE", "SHADOWS_SCREEN"}));
                const Matrix4x4f& bound =
                    gfx.GetBuiltinParamValues().GetMatrixParam(BuiltinShaderMatrixParam(kShaderMatWorldToShadow));
                EXPECT_EQ(c.cascaded, !CompareApproximately(bound, Matrix4x4f::identity, 1e-6f))
                    << "orrery_WorldToShadow0 bound for the collection and the receivers";
            }
            // Empties the cache while the frame still exists, so the second render cannot reuse
            // the first one's mask and goes the whole way again.
            ClearShadowMapCache(cache);
        }
        EXPECT_EQ(size_t(c.warnings),
                  log.CountContaining("Screenspace cascaded shadow map support is disabled in graphics settings"));
        DestroyShadowMapCache(cache);
        // Also releases the pooled buffers while this case's device is still alive.
        GetRenderBufferManager().Cleanup(); // the next case's maps are made afresh
    }
}

// A map is kept per light: receivers grow it; a local light whose sphere lies wholly beyond
// the shadow distance gets none; a directional light never stands beyond it.
TEST(ForwardShadows, AdditionalLightsGetOneMapWithinTheShadowDistance)
{
    light_tests::LightWorld world;
    // With a shadow distance of 40, what counts is the near side of the light's sphere. A point
    // light 45 away with range 10 begins at 35 and gets a map; at 50.5 it begins at 40.5 and gets
    // none. The spot light at 49 begins at 39 and is still inside.
    struct Case
    {
        LightType type;
        float z; // the light's distance in front of the camera (world-to-camera: identity)
        float range;
        bool mapped;
    } const cases[] = {{kLightPoint, -45.0f, 10.0f, true},
                       {kLightPoint, -50.5f, 10.0f, false},
                       {kLightSpot, -49.0f, 10.0f, true},
                       {kLightSpot, -60.0f, 5.0f, false},
                       {kLightDirectional, -500.0f, 1.0f, true}};
    for (const Case& c : cases)
    {
        Light& light = world.MakeLight(c.type, Vector3f(0.0f, 0.0f, c.z));
        light.SetRange(c.range);
        ActiveLight active;
        // The record only points at the light's data, so the light has to live as long as the
        // record is used.
        active.lightData = &light.GetLightData();
        dynamic_array<ForwardShadowMap> maps(kMemTempAlloc);
        // The first of two receivers for the same light. The second call has to find this map and
        // widen it, not add another; for a light that is too far away, both calls must leave the
        // list empty.
        PutAdditionalShadowLight(AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)), active, Matrix4x4f::identity, 40.0f,
                                 maps);
        PutAdditionalShadowLight(AABB(Vector3f(3, 0, -5), Vector3f(1, 1, 1)), active, Matrix4x4f::identity, 40.0f,
                                 maps);
        ASSERT_EQ(c.mapped ? 1u : 0u, maps.size()) << "type " << int(c.type) << " at " << c.z;
        if (c.mapped)
        {
            // The union of the two boxes: the first spans x from -1 to 1 and the second from 2 to
            // 4, so the map covers -1 to 4, gap included.
            EXPECT_EQ(Vector3f(-1, -1, -6), maps[0].receiverBounds.GetMin());
            EXPECT_EQ(Vector3f(4, 1, -4), maps[0].receiverBounds.GetMax());
        }
    }
}

// A main light whose map is neither cached nor prepared (no shadowed-light record) is dropped.
TEST(ForwardShadows, AMainLightWithoutAMapIsDropped)
{
    light_tests::LightWorld world;
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0.0f, 10.0f, 0.0f));
    ActiveLight active;
    active.lightData = &sun.GetLightData();
    // The results below are never filled, so index 3 has no record there. The cache passed is null
    // too, which leaves no source for a map.
    active.shadowedLightIndex = 3;
    CullResults results;
    ForwardShadows shadows;
    // Gives the map a receiver, so the light is not dropped for having nothing to shade.
    shadows.mainMap.receiverBounds.Encapsulate(Vector3f(0, 0, 0));
    EXPECT_EQ(nullptr, shadows.Prepare(&active, results, nullptr));
    // The light must be gone from later lookups as well, so receivers are not drawn with a map
    // that was never made.
    EXPECT_EQ(nullptr, shadows.FindMap(&active));
    shadows.Cleanup();
}

// The engine's shut-down destroys every object before the camera module cleans up: the
// mask's material may be gone by then, and a later mask makes a new one.
TEST(ForwardShadows, TheMaskMaterialMayBeDestroyedBeforeTheCleanUp)
{
    using namespace forward_shadow_tests;
    ShadowSamplerDevice device;
    RenderWorld world;
    ShadowScene scene(world);
    // Finds the mask's material, which is internal, by searching all materials for the collecting
    // shader. The scene's own material uses the standard shader and is not picked up.
    const auto collectMaterials = [&scene]()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Material>(), found);
        std::vector<Material*> materials;
        for (Object* object : found)
            if (static_cast<Material*>(object)->GetShader() == scene.collect)
                materials.push_back(static_cast<Material*>(object));
        return materials;
    };
    Tintwork::ShaderPassContext context;
    // The first round destroys the material from outside. The second shows that the next mask
    // makes a new one and does not use the stale pointer.
    for (int round = 0; round < 2; round++)
    {
        RenderTexture* mask = ComputeScreenSpaceShadowMap(scene.camera, scene.sun->GetLightData(), nullptr, kShadowHard,
                                                          kShadowProjCloseFit, context, 0);
        ASSERT_NE(nullptr, mask) << "round " << round;
        // The mask is a pooled temporary buffer, so the caller has to give it back.
        GetRenderBufferManager().ReleaseTempBuffer(mask);
        const std::vector<Material*> materials = collectMaterials();
        // Exactly one: a second would mean that the material from the round before had been left
        // behind.
        ASSERT_EQ(1u, materials.size()) << "round " << round;
        // Stands for the engine destroying all objects first; the clean-up that follows has to
        // notice that its material no longer exists.
        DestroySingleObject(materials[0]);
        CleanupScreenSpaceShadows(); // nothing left to destroy
    }
    GetRenderBufferManager().Cleanup();
}

// The depth pass draws opaque-range slots (queue 2500, not 2501) whose shader has a
// shadow-caster pass, and never a shadows-only renderer.
TEST(DepthPass, OpaqueSlotsWithAShadowCasterPassAreDrawn)
{
    using namespace forward_shadow_tests;
    shader_test_support::FakeGLESDevice device;
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    Shader* standard =
        shader_test_support::LoadBuiltShader(ReadShaderSource("Standard.shader"), ORRERY_BUILTIN_SHADER_SOURCES);
    Shader* noCaster = shader_test_support::LoadBuiltShader(
        "Shader \"NoCaster\"\nSubShader\n  Pass\n    Tag LightMode ForwardBase\n    GLSL\n#version 300 es\n"
        "void main() {}\n    ENDGLSL\n  EndPass\nEndSubShader\n");
    struct Case
    {
        Shader* shader;
        int queue;
        // The first case is the one that is drawn. Each of the others changes the one thing that
        // should stop it: the queue, the shader's passes or the casting mode.
        uint32_t castingMode; // 3: shadows only
        size_t drawn;
    } const cases[] = {{standard, 2500, 1, 1}, {standard, 2501, 1, 0}, {noCaster, 2000, 1, 0}, {standard, 2000, 3, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "queue " << c.queue << " casting " << c.castingMode);
        Material* material = world.MakeMaterial(-1);
        material->SetShader(c.shader);
        // Set after the shader, because changing the shader drops the custom queue.
        material->SetCustomRenderQueue(c.queue);
        GameObject& cube = world.MakeCubeWith(Vector3f(0.0f, 0.0f, 0.0f), {material});
        SharedRendererData& data = cube.QueryComponent<MeshRenderer>()->GetRendererData();
        // Replaces only the two casting bits and keeps the renderer's other flags.
        data.SetFlags((data.GetFlags() & ~(3u << kShadowCastingShift)) | (c.castingMode << kShadowCastingShift));
        {
            // The queue is used and cleaned up inside this scope, before the cube its nodes came
            // from is destroyed.
            RenderNodeQueue queue(kMemTempJobAlloc);
            CullResults results;
            RenderManager::UpdateAllRenderers();
            camera.Cull(results);
            ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
            EXPECT_EQ(c.drawn, RenderSceneDepthPass(queue, camera.GetWorldToCameraMatrix(), false,
                                                    *Tintwork::g_SharedPassContext));
            queue.Cleanup();
        }
        // The removal from the renderer scene is only pending after this call and has to be
        // applied, or the old cube could still be culled and counted in the next case.
        DestroyObjectHighLevel(&cube);
        GetRendererScene().ApplyPendingAddRemoveNodes();
    }
    // The world destroys these materials after the test body, later than the two shaders below, so
    // they let go of them here.
    for (Material* material : world.materials)
        material->SetShader(nullptr);
    DestroySingleObject(standard);
    DestroySingleObject(noCaster);
}

// The key orders by sub-shader first, then static batches, then the coarse depth (nearer,
// more negative view z, first), the material and the mesh; equal keys go by material slot.
TEST(DepthPass, RecordsSortBySubShaderBatchDepthMaterialAndMesh)
{
    // Checks the key's bit fields as well as the resulting order, since the fields decide which
    // property outranks which.
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.meshID = 0x12345;
    RenderNode batched = node;
    batched.staticBatchSubMeshCount = 2;
    batched.staticBatchFirstSubMesh = 3;
    // The same node and material at view z -2 and -200. The nearer one gets the lower key and is
    // drawn first.
    const uint64_t near = DepthPassSortKey(0, node, -2.0f, 10), far = DepthPassSortKey(0, node, -200.0f, 10);
    EXPECT_LT(near, far);
    // Even a near object of sub-shader 1 comes after the farthest of sub-shader 0, so draws are
    // grouped by sub-shader before depth counts.
    EXPECT_LT(far, DepthPassSortKey(1, node, -2.0f, 10)) << "the sub-shader is the top byte";
    EXPECT_LT(DepthPassSortKey(0, batched, -200.0f, 10), near) << "static batches before the rest";
    // The mesh ID 0x12345 is cut to its low 16 bits, 0x2345. Bits 16 to 23 stay zero for a
    // renderer outside a static batch.
    EXPECT_EQ(uint64_t(0x2345), DepthPassSortKey(0, node, 0.0f, 0) & 0xFFFFFF);
    // Material 10 appears as 5: the lowest bit is dropped before the number goes into bits 24 to
    // 31.
    EXPECT_EQ(uint64_t(5), (DepthPassSortKey(0, node, 0.0f, 10) >> 24) & 0xFF);
    // A batched node also puts its mesh ID at bit 42, right below the sub-shader byte, so the
    // records of one mesh stay together. Its first sub-mesh, 3, fills the field at bit 16.
    EXPECT_EQ(uint64_t(0x2345) << 42 | uint64_t(3) << 16 | 0x2345, DepthPassSortKey(0, batched, 0.0f, 0));
    // Both records have the same key and differ only in the last field, the material slot: 1 for
    // the first and 0 for the second. Checking both directions shows that the order is strict.
    const DepthPassRecord a{near, 0, 0, nullptr, 1}, b{near, 0, 0, nullptr, 0};
    EXPECT_TRUE(DepthPassLess(b, a));
    EXPECT_FALSE(DepthPassLess(a, b));
}

// A forward camera whose sun casts shadows gets a depth texture for the screen-space mask,
// bound as "_CameraDepthTexture" for its render and given back after it; depth and normals
// are drawn with the built-in depth-normals shader.
TEST(DepthPass, TheCameraDepthTextureFollowsTheModeAndTheSunsShadows)
{
    using namespace forward_shadow_tests;
    ShadowSamplerDevice device;
    shadow_tests::ScopedShadowQuality quality(
        [](QualitySettings::QualitySetting& level)
        {
            level.shadows = 1;
            level.shadowDistance = 40.0f;
        });
    RenderWorld world;
    ShadowScene scene(world);
    // The first two cases differ only in cascaded maps: the sun asks for a depth texture only when
    // they are on. The last one shows that the motion vector bit is not part of the result, which
    // holds only the textures made by this step.
    struct Case
    {
        uint32_t cameraMode;
        int path;
        bool cascaded;
        uint32_t mode;
    } const cases[] = {{0, kRenderPathForward, true, kDepthTexDepthBit},
                       {0, kRenderPathForward, false, 0},
                       {kDepthTexDepthNormalsBit, kRenderPathForward, false, kDepthTexDepthNormalsBit},
                       {kDepthTexDepthBit | kDepthTexMotionVectorsBit, kRenderPathForward, false, kDepthTexDepthBit}};
    for (const Case& c : cases)
    {
        scene.camera.SetDepthTextureMode(c.cameraMode);
        scene.camera.SetRenderingPath(c.path);
        GetShadowTierSettings().useCascadedShadowMaps = c.cascaded;
        CullResults results;
        RenderManager::UpdateAllRenderers();
        scene.camera.Cull(results);
        // The mode depends on the lights' shadows, so the active lights have to be in step with
        // the results before it is worked out.
        SyncActiveLights(results);
        EXPECT_EQ(c.mode, CalculateCameraDepthTextureMode(scene.camera, results)) << "case mode " << c.cameraMode;
    }
    scene.camera.SetRenderingPath(kRenderPathForward);
    // The camera asks for nothing itself, so the depth texture made below can only come from the
    // sun's shadows.
    scene.camera.SetDepthTextureMode(0);
    GetShadowTierSettings().useCascadedShadowMaps = true;
    CullResults results;
    RenderManager::UpdateAllRenderers();
    scene.camera.Cull(results);
    RenderNodeQueue queue(kMemTempJobAlloc);
    ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
    UpdateCameraDepthTextures(scene.camera, queue, results, *Tintwork::g_SharedPassContext);
    RenderTexture* depth = scene.camera.GetDepthTexture();
    ASSERT_NE(nullptr, depth);
    EXPECT_STREQ("Camera DepthTexture", depth->GetName());
    EXPECT_EQ(kRTFormatDepth, depth->GetDescriptor().colorFormat);
    EXPECT_EQ(nullptr, scene.camera.GetDepthNormalsTexture()) << "not asked for";
    // The texture lasts for one render. Clearing the camera's pointer matters because the buffer
    // goes back to the pool and may be handed to someone else.
    scene.camera.CleanupAfterRendering();
    EXPECT_EQ(nullptr, scene.camera.GetDepthTexture());
    // Asked for depth and normals, with the built-in depth-normals shader.
    Shader* depthNormals = shader_test_support::LoadBuiltShader(ReadShaderSource("Internal-DepthNormalsTexture.shader"),
                                                                ORRERY_BUILTIN_SHADER_SOURCES);
    GetBuiltinShaderSetting(kBuiltinShaderDepthNormals).shader = depthNormals;
    scene.camera.SetDepthTextureMode(kDepthTexDepthNormalsBit);
    // The queue and the results from above are still valid, since nothing in the scene has moved;
    // only the camera's mode and the built-in shader have changed.
    UpdateCameraDepthTextures(scene.camera, queue, results, *Tintwork::g_SharedPassContext);
    ASSERT_NE(nullptr, scene.camera.GetDepthNormalsTexture());
    EXPECT_STREQ("Camera DepthNormalsTexture", scene.camera.GetDepthNormalsTexture()->GetName());
    EXPECT_EQ(kRTFormatDefault, scene.camera.GetDepthNormalsTexture()->GetDescriptor().colorFormat);
    scene.camera.CleanupAfterRendering();
    EXPECT_EQ(nullptr, scene.camera.GetDepthNormalsTexture());
    DestroySingleObject(depthNormals);
    queue.Cleanup();
    GetRenderBufferManager().Cleanup();
}

// The "RenderType" replacement draws a slot with the replacement's sub-shader of the same
// value (the material's override first); no value or no such sub-shader draws nothing, and
// shadows-only renderers are drawn too.
TEST(ReplacementPass, TheRenderTypeTagChoosesTheSubShader)
{
    using namespace forward_shadow_tests;
    shader_test_support::FakeGLESDevice device;
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    // Shared end of each source. It closes the sub-shader, so what goes in front has to open one
    // and may add a tag.
    const char* const pass =
        "  Pass\n    GLSL\n#version 300 es\nvoid main() {}\n    ENDGLSL\n  EndPass\nEndSubShader\n";
    Shader* replacement = shader_test_support::LoadBuiltShader(
        std::string("Shader \"Replacement\"\nSubShader\n  Tag RenderType Opaque\n") + pass +
        "SubShader\n  Tag RenderType Cutout\n" + pass);
    Shader* opaque = shader_test_support::LoadBuiltShader(
        std::string("Shader \"Opaque\"\nSubShader\n  Tag RenderType Opaque\n") + pass);
    Shader* untagged = shader_test_support::LoadBuiltShader(std::string("Shader \"Untagged\"\nSubShader\n") + pass);
    Shader* other =
        shader_test_support::LoadBuiltShader(std::string("Shader \"Other\"\nSubShader\n  Tag RenderType Sky\n") + pass);
    const ShaderTagID renderType = shadertag::GetShaderTagID("RenderType");
    struct Case
    {
        Shader* shader;
        const char* overrideValue;
        uint32_t castingMode;
        // Index in the replacement shader: 0 is Opaque and 1 is Cutout. -1 means that none matches
        // and the slot is left out.
        int subShader;
    } const cases[] = {{opaque, nullptr, 1, 0},
                       {untagged, nullptr, 1, -1},
                       {other, nullptr, 1, -1},
                       {untagged, "Cutout", 1, 1},
                       {opaque, nullptr, 3, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.shader->GetName() << " override "
                                        << (c.overrideValue != nullptr ? c.overrideValue : "none"));
        Material* material = world.MakeMaterial(-1);
        material->SetShader(c.shader);
        // The shader in this case has no tag of its own, so the material's value alone has to lead
        // to sub-shader 1.
        if (c.overrideValue != nullptr)
            material->SetOverrideTag(renderType, shadertag::GetShaderTagID(c.overrideValue));
        // Takes a reference that has to be released once the two checks are done.
        SharedMaterialData* data = material->AcquireSharedMaterialData();
        EXPECT_EQ(c.subShader, CalculateSubShaderIndexToUse(c.shader, replacement, renderType, data));
        // With an empty tag there is nothing to match, and the first sub-shader is taken for each
        // of the shaders, tagged or not.
        EXPECT_EQ(0, CalculateSubShaderIndexToUse(c.shader, replacement, ShaderTagID(), data));
        data->Release();
        GameObject& cube = world.MakeCubeWith(Vector3f(0.0f, 0.0f, 0.0f), {material});
        SharedRendererData& flags = cube.QueryComponent<MeshRenderer>()->GetRendererData();
        flags.SetFlags((flags.GetFlags() & ~(3u << kShadowCastingShift)) | (c.castingMode << kShadowCastingShift));
        {
            RenderNodeQueue queue(kMemTempJobAlloc);
            CullResults results;
            RenderManager::UpdateAllRenderers();
            camera.Cull(results);
            ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
            // The drawn count has to agree with the index worked out above: one slot if a
            // sub-shader was found, none for -1.
            EXPECT_EQ(c.subShader >= 0 ? 1u : 0u,
                      RenderSceneShaderReplacement(queue, camera.GetWorldToCameraMatrix(), replacement, "RenderType",
                                                   *Tintwork::g_SharedPassContext));
            queue.Cleanup();
        }
        DestroyObjectHighLevel(&cube);
        // Applies the cube's removal, so that the next case culls only its own cube.
        GetRendererScene().ApplyPendingAddRemoveNodes();
    }
    // Taken off first, because the materials are destroyed with the world, after the shaders
    // below.
    for (Material* material : world.materials)
        material->SetShader(nullptr);
    for (Shader* shader : {replacement, opaque, untagged, other})
        DestroySingleObject(shader);
}

// Cameras asking for depth and motion vectors get "_CameraMotionVectorsTexture": objects drawn
// over the camera motion are those that moved or force no motion, never those whose mode is
// 0 or that stood still; with dynamic batching the objects' depth bias is -0.001.
TEST(MotionVectors, MovedObjectsAreDrawnOverTheCameraMotion)
{
    using namespace forward_shadow_tests;
    shader_test_support::FakeGLESDevice device;
    RenderWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    Shader* motion = shader_test_support::LoadBuiltShader(ReadShaderSource("Internal-MotionVectors.shader"),
                                                          ORRERY_BUILTIN_SHADER_SOURCES);
    GetBuiltinShaderSetting(kBuiltinShaderMotionVectors).shader = motion;
    Object* previousBuild = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
    // Made before the local struct below, which hides the engine's class of the same name for the
    // rest of this function.
    BuildSettings* build = Object::Produce<BuildSettings>(); // dynamic batching on
    SetManagerPtrInContext(ManagerContext::kBuildSettings, build);
    // Two of the four are to be drawn: the first, because it moved, and the third, because mode 2
    // forces no motion although it stood still. The second did neither, and the fourth moved but
    // has mode 0.
    struct Object
    {
        uint32_t motionMode;
        bool moved;
    } const objects[] = {{1, true}, {1, false}, {2, false}, {0, true}};
    std::vector<GameObject*> cubes;
    for (const Object& o : objects)
    {
        // Places the cubes at x -1.5, -0.5, 0.5 and 1.5. All four have to be in view, as the
        // object count is checked in each case.
        GameObject& cube =
            world.MakeCubeWith(Vector3f(float(cubes.size()) - 1.5f, 0.0f, 0.0f), {world.MakeMaterial(-1)});
        SharedRendererData& data = cube.QueryComponent<MeshRenderer>()->GetRendererData();
        data.SetFlags((data.GetFlags() & ~(3u << kMotionVectorShift)) | (o.motionMode << kMotionVectorShift));
        cubes.push_back(&cube);
    }
    struct Case
    {
        uint32_t depthTextureMode;
        int settingMode;
        // -1 means that the loop did not run at all, which differs from running and finding no
        // object to draw. That happens when the camera does not ask for motion vectors or the
        // built-in shader is turned off.
        int drawn;
    } const cases[] = {{kDepthTexDepthBit | kDepthTexMotionVectorsBit, 1, 2},
                       {kDepthTexDepthBit, 1, -1},
                       {kDepthTexDepthBit | kDepthTexMotionVectorsBit, 0, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.depthTextureMode << " setting " << c.settingMode);
        camera.SetDepthTextureMode(c.depthTextureMode);
        GetBuiltinShaderSetting(kBuiltinShaderMotionVectors).mode = c.settingMode;
        ExpandedFrame frame(camera);
        RenderLoopContext& context = frame.Context();
        ASSERT_EQ(4u, context.opaqueObjects.size());
        for (const RenderObjectData& object : context.opaqueObjects)
        {
            RenderNode& node = frame.queue.GetNode(object.nodeIndex);
            // Each frame has new nodes, so the motion is set up again for each case. Equal
            // matrices mean that the object stood still; only the moved ones are changed below.
            node.prevWorldMatrix = node.worldMatrix;
            // The list order need not be the order of creation, so a node is matched to its cube
            // through the renderer. The cast gives the base class pointer that the node holds, so
            // that like is compared with like.
            for (size_t i = 0; i < cubes.size(); i++)
                if (objects[i].moved &&
                    node.renderer == static_cast<BaseRenderer*>(cubes[i]->QueryComponent<MeshRenderer>()))
                    node.prevWorldMatrix.SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
        }
        EXPECT_EQ(c.drawn, DoMotionVectorRenderLoop(context));
        // The target exists exactly when the loop ran, so later code can test the pointer.
        EXPECT_EQ(c.drawn >= 0, context.motionVectorsTarget != nullptr);
        if (c.drawn >= 0)
        {
            EXPECT_EQ(13, int(context.motionVectorsTarget->GetDescriptor().colorFormat));
            const ShaderPropertySheet& globals = Tintwork::GetGlobalShaderProperties();
            Tintwork::FastPropertyName bias;
            bias.Init("_MotionVectorDepthBias");
            const int index = globals.FindFloatPropertyIndex(bias);
            // Stops here if the property was never set, since the index is used to read the value
            // below.
            ASSERT_GE(index, 0);
            EXPECT_FLOAT_EQ(-0.001f, *globals.GetValuePtr(index));
        }
    }
    // The old settings go back before the new ones are destroyed, so the context never holds a
    // dead pointer.
    SetManagerPtrInContext(ManagerContext::kBuildSettings, previousBuild);
    DestroySingleObject(build);
    // The built-in setting and the loop's own state may still refer to the shader, so both are
    // cleared before it is destroyed.
    ResetBuiltinShaderSettings();
    CleanupMotionVectorRenderLoop();
    DestroySingleObject(motion);
    GetRenderBufferManager().Cleanup();
}
