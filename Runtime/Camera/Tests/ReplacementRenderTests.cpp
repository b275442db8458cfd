// A camera rendered on demand with a replacement shader: which objects draw,
// with which of the replacement's sub-shaders, and which of the camera's
// messages and events still run.
#include "Runtime/Camera/CameraScriptCallbacks.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace replacement_render_tests
{
// Knows each program by the marker word its code carries and records the marker of the
// vertex program bound at every draw.
class MarkerDevice : public shader_test_support::FakeGLESDevice
{
public:
    GpuProgram* CreateGpuProgram(ShaderGpuProgramType type, const GfxProgramBlob& blob,
                                 CreateGpuProgramOutput& output) override
    {
        GpuProgram* program = FakeGLESDevice::CreateGpuProgram(type, blob, output);
        const std::string code(blob.begin(), blob.end());
        const size_t at = code.find("MARK_");
        markers[program] = at == std::string::npos ? "?" : code.substr(at + 5, code.find(' ', at) - at - 5);
        return program;
    }
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* data) override
    {
        FakeGLESDevice::SetShadersThreadable(programs, params, data);
        bound = programs[kShaderVertex];
    }
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* decl,
                     ShaderChannelMask channels) override
    {
        draws.push_back(markers.count(bound) != 0 ? markers[bound] : "none");
        FakeGLESDevice::DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, decl, channels);
    }
    std::map<const GpuProgram*, std::string> markers;
    const GpuProgram* bound = nullptr;
    std::vector<std::string> draws;
};

std::vector<std::string> g_Events;

void RecordScriptEvent(Camera&, CameraScriptEvent event)
{
    static const char* const names[] = {"pre-cull", "pre-render", "post-render"};
    g_Events.push_back(names[event]);
}

void RecordRenderEvent(Camera&, int event, Tintwork::ShaderPassContext&, RenderNodeQueue&)
{
    if (event == kCameraEventAfterEverything)
        g_Events.push_back("event 20");
}

// Objects' own passes are forward-lit; the replacement's carry no light mode, as such shaders
// usually do, and must draw all the same.
std::string SubShader(const char* tags, const char* marker, bool forwardLit = true)
{
    return std::string("SubShader\n") + tags + "  Pass\n" + (forwardLit ? "    Tag LightMode ForwardBase\n" : "") +
           "    GLSL\n#version 300 es\n" + "#ifdef VERTEX\n// MARK_" + marker + " \nin highp vec4 in_POSITION0;\n" +
           "void main() { gl_Position = in_POSITION0; }\n#endif\n#ifdef FRAGMENT\n" +
           "out lowp vec4 color;\nvoid main() { color = vec4(1.0); }\n#endif\n    ENDGLSL\n  EndPass\nEndSubShader\n";
}

struct ReplacementScene
{
    ReplacementScene()
        : camera(world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f))),
          replacement(shader_test_support::LoadBuiltShader(
              "Shader \"Replacement\"\n" + SubShader("  Tag RenderType Opaque\n", "ReplacedOpaque", false) +
              SubShader("  Tag RenderType Cutout\n  Tag Queue Transparent\n", "ReplacedCutout", false))),
          opaque(shader_test_support::LoadBuiltShader("Shader \"Opaque\"\n" +
                                                      SubShader("  Tag RenderType Opaque\n", "OwnOpaque"))),
          sky(shader_test_support::LoadBuiltShader("Shader \"Sky\"\n" + SubShader("  Tag RenderType Sky\n", "OwnSky"))),
          untagged(shader_test_support::LoadBuiltShader("Shader \"Untagged\"\n" + SubShader("", "OwnUntagged")))
    {
        // Left to right: an opaque object, one whose value has no sub-shader in the replacement,
        // one without a value, and one whose material sets the value "Cutout".
        AddCube(-3.0f, opaque, nullptr);
        AddCube(-1.0f, sky, nullptr);
        AddCube(1.0f, untagged, nullptr);
        AddCube(3.0f, untagged, "Cutout");
        SetCameraScriptCallback(&RecordScriptEvent);
        Camera::SetRenderEventHook(&RecordRenderEvent);
        g_Events.clear();
    }
    ~ReplacementScene()
    {
        SetCameraScriptCallback(nullptr);
        Camera::SetRenderEventHook(nullptr);
        for (Material* material : materials)
            DestroySingleObject(material);
        for (Shader* shader : {replacement, opaque, sky, untagged})
            DestroySingleObject(shader);
        GetRenderBufferManager().Cleanup();
    }
    void AddCube(float x, Shader* shader, const char* renderType)
    {
        Material* material = Object::Produce<Material>();
        material->SetShader(shader);
        if (renderType != nullptr)
            material->SetOverrideTag(shadertag::GetShaderTagID("RenderType"), shadertag::GetShaderTagID(renderType));
        materials.push_back(material);
        GameObject& cube = world.MakeCube(Vector3f(x, 0.0f, 0.0f));
        cube.QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Material>(material), 0);
    }
    std::multiset<std::string> Draws() const { return {device.draws.begin(), device.draws.end()}; }

    MarkerDevice device;
    camera_tests::CameraWorld world;
    Camera& camera;
    Shader* replacement;
    Shader* opaque;
    Shader* sky;
    Shader* untagged;
    std::vector<Material*> materials;
};

// With a tag each object draws with the replacement's sub-shader of its own value, the
// material's first; an object whose value the replacement lacks, or that has none, is not
// drawn. Without a tag everything draws with the first sub-shader.
TEST(ReplacementRender, TheTagChoosesEachObjectsSubShaderOrLeavesItOut)
{
    ReplacementScene scene;
    struct Case
    {
        const char* tag;
        std::multiset<std::string> draws;
    } const cases[] = {{"RenderType", {"ReplacedOpaque", "ReplacedCutout"}},
                       {"", {"ReplacedOpaque", "ReplacedOpaque", "ReplacedOpaque", "ReplacedOpaque"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("tag \"") + c.tag + "\"");
        scene.device.draws.clear();
        scene.camera.StandaloneRender(Camera::kRenderFlagSetRenderTarget, scene.replacement, c.tag);
        EXPECT_EQ(c.draws, scene.Draws());
    }
}

// A replacement render culls (pre-cull runs) but sends neither pre- nor post-render, and the
// after-everything event still runs; without a shader the same call renders as usual, each
// object with its own shader.
TEST(ReplacementRender, NoPreOrPostRenderMessagesButTheLastCameraEvent)
{
    ReplacementScene scene;
    scene.camera.StandaloneRender(Camera::kRenderFlagSetRenderTarget, scene.replacement, "RenderType");
    EXPECT_EQ((std::vector<std::string>{"pre-cull", "event 20"}), g_Events);
    EXPECT_FALSE(scene.camera.IsCurrentlyRendering());

    g_Events.clear();
    scene.device.draws.clear();
    scene.camera.StandaloneRender(Camera::kRenderFlagSetRenderTarget, nullptr, "RenderType");
    EXPECT_EQ((std::vector<std::string>{"pre-cull", "pre-render", "post-render", "event 20"}), g_Events);
    EXPECT_EQ((std::multiset<std::string>{"OwnOpaque", "OwnSky", "OwnUntagged", "OwnUntagged"}), scene.Draws());
}

// The render loop's lists under a replacement: the replacement shader and sub-shader per
// slot, its queue for the split, and nothing for slots it does not match.
TEST(ReplacementRender, TheLoopsListsCarryTheReplacementAndItsQueue)
{
    ReplacementScene scene;
    RenderNodeQueue queue(kMemTempJobAlloc);
    CullResults results;
    RenderManager::UpdateAllRenderers();
    scene.camera.StandaloneCull(scene.replacement, "RenderType", results);
    ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
    RenderLoop loop(scene.camera);
    InitializeRenderLoopContext(&scene.camera, queue, &loop);
    RenderLoopContext& context = *loop.GetContext();
    context.shaderReplaceData = results.shaderReplaceData;
    EXPECT_EQ(scene.replacement, results.shaderReplaceData.replacementShader);
    EXPECT_EQ(shadertag::GetShaderTagID("RenderType"), results.shaderReplaceData.replacementTagID);
    loop.PrepareFrame(false, true);
    ExpandRenderObjects(context);
    // The cutout sub-shader's queue puts its object among the transparent ones.
    ASSERT_EQ(1u, context.opaqueObjects.size());
    ASSERT_EQ(1u, context.transparentObjects.size());
    EXPECT_EQ(scene.replacement, context.opaqueObjects[0].shader);
    EXPECT_EQ(0, context.opaqueObjects[0].subShaderIndex);
    EXPECT_EQ(scene.replacement, context.transparentObjects[0].shader);
    EXPECT_EQ(1, context.transparentObjects[0].subShaderIndex);
    EXPECT_EQ(3000, context.transparentObjects[0].queueIndex);

    // Culling without a shader records none, whatever the tag.
    CullResults plain;
    scene.camera.StandaloneCull(nullptr, "RenderType", plain);
    EXPECT_EQ(nullptr, plain.shaderReplaceData.replacementShader);
    EXPECT_FALSE(plain.shaderReplaceData.replacementTagID.IsValid());
    CleanupAfterRenderLoop(loop);
    queue.Cleanup();
}
} // namespace replacement_render_tests
