// Skinned mesh renderers deformed on the GPU on Mesa's OpenGL ES (transform feedback, or
// the built-in compute shader), held to the same renderers deformed on the CPU. The player's
// caps leave GPU skinning off: the tests switch it on while they run.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Mesh/Skinning/Tests/Mesa/SkinningMesaSupport.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Shaders/Compute/ComputeSkinningShader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace gpu_skinned_renderer_tests
{
// Matches the four weights per vertex, so (v + k) % kBones reaches each bone once for each vertex
// and no palette entry goes untested.
constexpr int kBones = 4;
constexpr int kVertices = 70; // two compute groups, the second partly empty

// Positions, normals and tangents spread over the four bones with four weights, and one
// blend-shape channel that moves every vertex.
Mesh* MakeMesh()
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<BoneWeights4> weights;
    for (int v = 0; v < kVertices; v++)
    {
        const float a = float(v) * 0.7f;
        // The height cycles through 0 to 3 with the index of the vertex's heaviest bone: vertex 5
        // has height 1 and its largest weight on bone 1.
        positions.emplace_back(std::cos(a), float(v % kBones), std::sin(a));
        normals.emplace_back(std::cos(a), 0.0f, std::sin(a));
        // At right angles to the normal, since (cos, 0, sin) and (-sin, 0, cos) have a zero dot
        // product. The sign in w alternates, so a path that loses or overwrites w shows up as a
        // mismatch.
        tangents.emplace_back(-std::sin(a), 0.0f, std::cos(a), v % 2 ? 1.0f : -1.0f);
        BoneWeights4 w = {};
        // The weights sum to 1 and all differ, so exchanging two influences changes the result.
        // Vertex 5 gets bones 1, 2, 3, 0 with weights 0.4, 0.3, 0.2, 0.1.
        const float split[4] = {0.4f, 0.3f, 0.2f, 0.1f};
        for (int k = 0; k < 4; k++)
        {
            w.weight[k] = split[k];
            w.boneIndex[k] = (v + k) % kBones;
        }
        weights.push_back(w);
    }
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetTangents(tangents.data(), tangents.size());
    mesh->SetBoneWeights(weights.data(), kVertices);
    // Bone b rests at height b, so its bind pose moves a vertex down by b into the bone's own
    // space. This agrees with the unit steps up the chain that MakeRenderer builds.
    std::vector<Matrix4x4f> bind(kBones, Matrix4x4f::identity);
    for (int b = 0; b < kBones; b++)
        bind[size_t(b)].SetTranslate(Vector3f(0.0f, -float(b), 0.0f));
    mesh->SetBindposes(bind.data(), kBones);
    // One shape with one delta per vertex, raised by 0.5. The frame reaches its full effect at
    // weight 100, so a renderer set to 40 is partly deformed and one set to 0 depends on its bones
    // alone.
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    BlendShape shape;
    shape.firstVertex = 0;
    shape.vertexCount = kVertices;
    for (int v = 0; v < kVertices; v++)
    {
        BlendShapeVertex delta;
        delta.index = uint32_t(v);
        delta.vertex = Vector3f(0.0f, 0.5f, 0.0f);
        shapes.vertices.push_back(delta);
    }
    shapes.shapes.push_back(shape);
    shapes.fullWeights.push_back(100.0f);
    // A channel names its frames by a range in the shapes array. This one covers the single shape
    // pushed above, and is channel 0 for SetBlendShapeWeight.
    BlendShapeChannel channel;
    channel.name = "Lift";
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    mesh->RecalculateBounds();
    return mesh;
}

// The player setting through the tolerant reader: a stored record of that one field.
struct GPUSkinningSetting
{
    // The record passes itself off as PlayerSettings, and the field name below has to match the
    // one the settings use, because the reader pairs stored fields with live ones by name.
    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gpuSkinning, "gpuSkinning");
    }
    bool gpuSkinning;
};

// Writes the one-field record to bytes, describes it by a generated type tree, and reads both into
// the live settings object. The setting is thereby changed through serialization, without a
// setter.
void SetGPUSkinning(PlayerSettings& settings, bool on)
{
    GPUSkinningSetting stored = {on};
    TypeTree tree;
    transfer_test_support::GenerateTree(stored, tree);
    transfer_test_support::SafeReadObject(settings, tree, transfer_test_support::WriteValue(stored));
}

// Puts the test's own device, player settings and caps in the global slots the renderers read, and
// restores them afterwards. A test builds its renderers, takes their CPU results, then picks a GPU
// path with one of the Use methods, which edit the global caps in place.
class GPUSkinnedRendererTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before m_Device is used.
        if (HasFatalFailure())
            return;
        SetMainGfxDevice(m_Device.get());
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(8, 8));
        ASSERT_NE(nullptr, SkinnedMeshRendererManager::s_Instance);
        // Copied whole, because the Use methods change several fields of the global caps and
        // TearDown puts them all back in one assignment.
        m_SavedCaps = GetGraphicsCaps();
        m_PreviousSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_Settings = Object::Produce<PlayerSettings>();
        SetGPUSkinning(*m_Settings, true);
        // Shows that the stored record reached the field. If the names stopped matching, the
        // setting would stay off and the GPU paths would not be taken.
        ASSERT_TRUE(m_Settings->GetGPUSkinning());
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
        m_Mesh = MakeMesh();
    }
    // Undoes SetUp from the users down to what they use: renderers before the mesh, global
    // pointers before the objects they point to, the device last. googletest also calls this after
    // a failed SetUp, hence the null tests.
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        if (m_Mesh != nullptr)
            DestroySingleObject(m_Mesh);
        if (m_Settings != nullptr)
        {
            // The context gets its former pointer back before the settings are destroyed, so at no
            // time does it point to a dead object.
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_PreviousSettings);
            DestroySingleObject(m_Settings);
        }
        // The global skinning shader is cleared first for the same reason: it refers to the object
        // destroyed on the next line.
        SetComputeSkinningShader(nullptr);
        DestroySingleObject(m_Shader);
        m_Shader = nullptr;
        GetGraphicsCaps() = m_SavedCaps;
        SetMainGfxDevice(nullptr);
        GLESDeviceFixture::TearDown();
    }

    // The two caps flags are kept exclusive here and in UseCompute, so a passing test shows which
    // of the GPU paths did the work.
    void UseTransformFeedback()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_HasGPUSkinning = true;
        caps.m_HasComputeSkinning = false;
    }
    void UseCompute()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_HasGPUSkinning = false;
        caps.m_HasComputeSkinning = true;
        caps.m_ShaderCaps |= kShaderCapsCompute;
        // Built on first use and kept for the rest of the test, so calling UseCompute again
        // registers the same shader. The fixture owns it until TearDown.
        if (m_Shader == nullptr)
            m_Shader = skinning_mesa_support::BuildInternalSkinningShader();
        ASSERT_NE(nullptr, m_Shader);
        SetComputeSkinningShader(m_Shader);
    }
    void UseCPU()
    {
        // Clears both GPU flags but leaves the compute bit that UseCompute adds to m_ShaderCaps;
        // that one lasts until TearDown.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_HasGPUSkinning = caps.m_HasComputeSkinning = false;
    }

    // A renderer at x on a chain of bones, each turned a little more about z.
    SkinnedMeshRenderer& MakeRenderer(float x, float blendShapeWeight)
    {
        GameObject* root = CreateGameObject("Root", "Transform", nullptr);
        root->QueryTransform()->SetPosition(Vector3f(x, 0, 0));
        m_Objects.push_back(root);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        // The first bone hangs from the root and each later one from the bone before it, so the
        // turns, offsets and scales accumulate along the chain.
        Transform* parent = root->QueryTransform();
        for (int b = 0; b < kBones; b++)
        {
            GameObject* bone = CreateGameObject("Bone", "Transform", nullptr);
            bone->QueryTransform()->SetParent(parent, Transform::kKeepLocalPlacement);
            bone->QueryTransform()->SetLocalPosition(Vector3f(0.1f * float(b), b == 0 ? 0.0f : 1.0f, 0.0f));
            // The root's x is added to the angle, so renderers at different places also have
            // different poses and a mix-up of their results is noticed. Bone 2 of the renderer at
            // x = 5 turns 15 * 2 + 5 = 35 degrees about z.
            bone->QueryTransform()->SetLocalEulerAngles(Vector3f(0.0f, 10.0f * float(b), 15.0f * float(b) + x));
            bone->QueryTransform()->SetLocalScale(Vector3f(1.0f, 1.0f + 0.1f * float(b), 1.0f));
            bones.push_back(PPtr<Transform>(bone->QueryTransform()));
            parent = bone->QueryTransform();
        }
        SkinnedMeshRenderer& renderer =
            *static_cast<SkinnedMeshRenderer*>(AddComponent(*root, TypeOf<SkinnedMeshRenderer>()));
        renderer.SetBones(bones);
        renderer.SetMesh(PPtr<Mesh>(m_Mesh));
        // Quality 4 goes with the four weights MakeMesh gives each vertex.
        renderer.SetQuality(4);
        renderer.SetBlendShapeWeight(0, blendShapeWeight);
        return renderer;
    }

    std::vector<float> ReadBack(GfxBuffer* buffer) { return skinning_mesa_support::ReadBackFloats(*m_Device, buffer); }

    // Gives the reference values for one renderer. It leaves the caps on the CPU path, so a test
    // must call UseTransformFeedback or UseCompute after its last call to this.
    std::vector<float> CPUResult(SkinnedMeshRenderer& renderer)
    {
        UseCPU();
        EXPECT_TRUE(renderer.SkinMeshImmediate());
        const dynamic_array<uint8_t>& bytes = renderer.GetSkinnedVertices();
        // The vertex bytes are taken as a plain run of 4-byte floats, which lets the comparison
        // ignore the channel layout. They are copied out because the renderer's array belongs to
        // the renderer, which skins again later.
        std::vector<float> floats(bytes.size() / 4);
        std::memcpy(floats.data(), bytes.data(), bytes.size());
        return floats;
    }

    // Compares the two streams float by float with an absolute tolerance. The sizes must agree
    // first, since the loop indexes both by the CPU size.
    static void ExpectNear(const std::vector<float>& cpu, const std::vector<float>& gpu)
    {
        ASSERT_EQ(cpu.size(), gpu.size());
        int mismatches = 0;
        // Stops after five reports, so a wholly wrong buffer does not flood the log. The negated
        // <= also counts a NaN on either side as a mismatch, which a plain > would let through.
        for (size_t i = 0; i < cpu.size() && mismatches < 5; ++i)
            if (!(std::fabs(cpu[i] - gpu[i]) <= 1e-5f))
            {
                ++mismatches;
                ADD_FAILURE() << "float " << i << ": CPU " << cpu[i] << ", GPU " << gpu[i];
            }
    }

    GraphicsCaps m_SavedCaps;
    Object* m_PreviousSettings = nullptr;
    PlayerSettings* m_Settings = nullptr;
    Mesh* m_Mesh = nullptr;
    // The root objects; their bones are children and go with them.
    std::vector<GameObject*> m_Objects;
    ComputeShader* m_Shader = nullptr;
};

// Two renderers skinned together take the GPU path (the second flushes the device's queue);
// one with an active blend shape stays on the CPU. Each matches its own CPU result.
TEST_F(GPUSkinnedRendererTest, TransformFeedbackSkinsBoneOnlyRenderersAsTheCPUDoes)
{
    SkinnedMeshRenderer* renderers[3] = {&MakeRenderer(0.0f, 0.0f), &MakeRenderer(5.0f, 0.0f),
                                         &MakeRenderer(9.0f, 40.0f)};
    std::vector<float> cpu[3];
    for (int i = 0; i < 3; i++)
        cpu[i] = CPUResult(*renderers[i]);

    UseTransformFeedback();
    for (int frame = 0; frame < 2; frame++)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        // On frame 1 this is the buffer that frame 0 wrote on the GPU, which the reuse check below
        // needs. On frame 0 it is not compared.
        GfxBuffer* before = renderers[0]->GetSkinnedBuffer();
        SkinnedMeshRenderer::UpdateSkinnedMeshes(SkinnedMeshRenderer::kUpdateRendering, renderers, 3);
        // Nothing may be left queued after the update, or the buffers would be read back before
        // their skinning had been issued.
        EXPECT_EQ(0u, TransformFeedbackSkinning::GetQueuedOperationCount());
        for (int i = 0; i < 2; i++)
        {
            // The pose buffer tells the paths apart: matching vertices alone would also come from
            // a silent fallback to the CPU.
            ASSERT_NE(nullptr, renderers[i]->GetGPUSkinPoseBuffer());
            EXPECT_EQ(kGfxBufferModeGPUWritten, renderers[i]->GetSkinnedBuffer()->GetDesc().mode);
            ExpectNear(cpu[i], ReadBack(renderers[i]->GetSkinnedBuffer()));
        }
        // The GPU buffer is made once, then reused.
        if (frame == 1)
        {
            EXPECT_EQ(before, renderers[0]->GetSkinnedBuffer());
        }
        EXPECT_EQ(nullptr, renderers[2]->GetGPUSkinPoseBuffer());
        EXPECT_EQ(kGfxBufferModeDynamic, renderers[2]->GetSkinnedBuffer()->GetDesc().mode);
        ExpectNear(cpu[2], ReadBack(renderers[2]->GetSkinnedBuffer()));
    }
    // Without the player setting the device is not asked.
    SetGPUSkinning(*m_Settings, false);
    // The caps still offer transform feedback at this point, so the player setting alone turns the
    // renderer away.
    EXPECT_FALSE(renderers[0]->DoesQualifyForGPUSkinning());
    ASSERT_TRUE(renderers[0]->SkinMeshImmediate());
    EXPECT_EQ(kGfxBufferModeDynamic, renderers[0]->GetSkinnedBuffer()->GetDesc().mode);
    ExpectNear(cpu[0], ReadBack(renderers[0]->GetSkinnedBuffer()));
}

TEST_F(GPUSkinnedRendererTest, ComputeSkinningSkinsARendererAsTheCPUDoes)
{
    ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute);
    SkinnedMeshRenderer& renderer = MakeRenderer(3.0f, 0.0f);
    const std::vector<float> cpu = CPUResult(renderer);
    // Uploaded while CPUResult's caps are in force, before compute is switched on. The first half
    // of the test depends on this order.
    m_Mesh->CreateMesh();

    UseCompute();
    // The mesh was uploaded before compute skinning could run: its first stream has no
    // compute id, so the CPU deforms it.
    ASSERT_TRUE(renderer.SkinMeshImmediate());
    EXPECT_EQ(nullptr, renderer.GetComputeSkinPoseBuffer());
    EXPECT_EQ(kGfxBufferModeDynamic, renderer.GetSkinnedBuffer()->GetDesc().mode);
    ExpectNear(cpu, ReadBack(renderer.GetSkinnedBuffer()));
    // Uploaded again, the first stream is a raw buffer and the compute shader skins it.
    m_Mesh->SetChannelsDirty(m_Mesh->GetAvailableChannels(), false);
    // The dirty channels make this call upload the mesh again, now under the compute caps, so the
    // same renderer changes path without being rebuilt.
    ASSERT_TRUE(renderer.SkinMeshImmediate());
    ASSERT_NE(nullptr, renderer.GetComputeSkinPoseBuffer());
    EXPECT_EQ(uint32_t(kBones), renderer.GetComputeSkinPoseBuffer()->GetBoneCount());
    const GfxBufferDesc& desc = renderer.GetSkinnedBuffer()->GetDesc();
    // The output needs both targets: raw for the compute shader to write it, vertex for the draw
    // to read it.
    EXPECT_EQ(kGfxBufferTargetVertex | kGfxBufferTargetRaw, desc.target);
    EXPECT_TRUE(desc.computeBufferID.IsValid());
    ExpectNear(cpu, ReadBack(renderer.GetSkinnedBuffer()));
}
} // namespace gpu_skinned_renderer_tests
