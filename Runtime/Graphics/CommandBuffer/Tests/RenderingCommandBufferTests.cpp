/*
 * Tests how a command buffer decodes its byte stream and what its commands do to the graphics
 * device, the global shader properties and the pool of temporary textures. A test appends commands
 * straight to a buffer's stream with StreamWriter, fills the side lists that the commands index
 * (materials, property sheets, node infos), runs the buffer, then compares what a recording device
 * collected, the global values and the captured log. Temporaries taken by a run stay with the
 * buffer until its cleanup, so a test looks them up between the two. The same buffers are also run
 * through camera events, light events and shadow map rendering, and one fixture drives a compute
 * shader instead.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/ImmediateDrawing/GPUFencePool.h"
#include "Runtime/Graphics/CommandBuffer/CameraCommandBuffers.h"
#include "Runtime/Graphics/CommandBuffer/LightCommandBuffers.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Compute/Tests/ComputeTestSupport.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/InstancingBatcher.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/PluginInterface/RenderingExtensionParams.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstring>
#include <string>
#include <vector>

namespace command_buffer_tests
{
// Appends commands in the stream's layout: kind at a 4-byte boundary, pointer payloads at 8.
class StreamWriter
{
public:
    // Keeps a reference, so the stream has to outlive the writer. Alignment is counted from the
    // start of the stream, not from its address in memory.
    explicit StreamWriter(std::vector<uint8_t>& stream) : m_Stream(stream) {}
    // Writes the kind and leaves the stream where its payload must begin. With 8 bytes already
    // written, the kind fills 8 to 11 and a pointer payload gets four zero bytes, so that it
    // starts at 16; with 12 written, the kind ends at 16 and needs no padding.
    StreamWriter& Kind(uint32_t kind)
    {
        Pad(4);
        Put(kind);
        // Starts as false so that a kind without an entry in the size table, such as 43, gets no
        // pointer padding.
        bool pointerAligned = false;
        GetRenderCommandPayloadSize(kind, 0, &pointerAligned);
        if (pointerAligned)
            Pad(8);
        return *this;
    }
    // Appends the raw bytes with no padding, so T must be trivially copyable and its exact type
    // sets the width. That is why callers cast each argument: an int where the layout has an
    // int16_t would shift every field after it.
    template <class T> StreamWriter& Put(const T& value)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_Stream.insert(m_Stream.end(), bytes, bytes + sizeof(T));
        return *this;
    }
    // Stores the property's index, not its text. A later lookup with the same name has to arrive
    // at the same index, so stream and lookup must use the same property tables.
    StreamWriter& Name(const char* name)
    {
        Tintwork::FastPropertyName id;
        id.Init(name);
        return Put(id.index);
    }

private:
    // Adds zero bytes up to the next multiple and none if the size already is one: 10 bytes at
    // alignment 4 become 12, and 12 stay 12.
    void Pad(size_t alignment)
    {
        while (m_Stream.size() % alignment != 0)
            m_Stream.push_back(0);
    }
    std::vector<uint8_t>& m_Stream;
};

// Records device calls in vectors for the tests to compare. The vectors grow as long as the device
// lives, so a test that runs several buffers clears the ones it checks between runs.
class ProceduralDevice : public shader_test_support::FakeGLESDevice
{
public:
    void DrawNullGeometry(GfxPrimitiveType, int vertexCount, int instanceCount) override
    {
        // Folds both counts into one number, so 6 vertices in 1 instance are recorded as 6. The
        // tests look only at how many entries there are.
        draws.push_back(vertexCount * instanceCount);
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID buffer, uint32_t offset) override
    {
        indirectDraws.push_back({buffer.m_ID, offset});
    }
    void DrawBuffers(GfxBuffer*, int, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, ShaderChannelMask) override
    {
        // Adds one entry per range, not per call, so a call with several ranges counts as several
        // draws. Entry i of both lists belongs to the same range as long as neither list is
        // cleared alone.
        for (int i = 0; i < rangeCount; i++)
        {
            meshDraws.push_back(ranges[i].indexCount);
            instanceCounts.push_back(ranges[i].instanceCount);
        }
    }
    std::vector<uint32_t> instanceCounts;
    // The three overloads share one list, and the kind of number pushed tells which of them was
    // reached.
    void CopyTexture(TextureID, TextureID) override { copies.push_back(-1); }
    void CopyTexture(TextureID, int, int srcMip, int, TextureID, int, int, int) override { copies.push_back(srcMip); }
    void CopyTexture(TextureID, int, int, int, int, int, int width, int, TextureID, int, int, int, int, int) override
    {
        copies.push_back(100 + width);
    }
    // Keeps the address only and takes no reference. Tests check which sheet was set and how
    // often, never its contents through this list.
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override { sharedSheets.push_back(&sheet); }
    std::vector<const ShaderPropertySheet*> sharedSheets;
    std::vector<int> draws;
    std::vector<std::pair<uint32_t, uint32_t>> indirectDraws;
    std::vector<uint32_t> meshDraws;
    // -1 a whole copy, a mip for element copies, 100 + width for regions.
    std::vector<int> copies;
    // A texture id of 0 is what the unbinding of a slot looks like in this list.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override
    {
        randomWriteTargets.push_back({index, texture.m_ID});
    }
    std::vector<std::pair<int, uint32_t>> randomWriteTargets;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override
    {
        randomWriteBuffers.push_back({index, buffer.m_ID});
    }
    // The buffers are not recorded: what counts is how often the counter was set and to what
    // value, and for copies the destination offset.
    void SetComputeBufferCounterValue(GfxBuffer*, uint32_t value) override { counterValues.push_back(value); }
    void CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t offset) override { counterCopies.push_back(offset); }
    // Counts up before returning, so the first id is 1 and 0 stays free to mean no buffer.
    ComputeBufferID CreateComputeBufferID() override { return ComputeBufferID(++lastComputeBufferID); }
    void FreeComputeBufferID(ComputeBufferID) override {}
    uint32_t lastComputeBufferID = 0;
    std::vector<std::pair<int, uint32_t>> randomWriteBuffers;
    std::vector<uint32_t> counterValues;
    std::vector<uint32_t> counterCopies;
    // 'c' a created fence, 'w' a wait, with the fence and its stage.
    void CreateGPUFence(GPUFenceInternals* fence, SynchronisationStage stage) override
    {
        fences.push_back({'c', fence, int(stage)});
    }
    void WaitOnGPUFence(GPUFenceInternals* fence, SynchronisationStage stage) override
    {
        fences.push_back({'w', fence, int(stage)});
    }
    // Comparing all three fields lets one expectation on the whole vector check the kind, the
    // fence, the stage and the order of the calls.
    struct FenceCall
    {
        char what;
        GPUFenceInternals* fence;
        int stage;
        bool operator==(const FenceCall& o) const { return what == o.what && fence == o.fence && stage == o.stage; }
    };
    // Creations and waits go into one list so that their order relative to each other is kept.
    std::vector<FenceCall> fences;
    // Plug-in callbacks run as the device reaches them.
    void InsertCustomMarkerCallback(OrreryRenderingEvent callback, int eventId) override { callback(eventId); }
    void InsertCustomMarkerCallbackAndData(OrreryRenderingEventAndData callback, int eventId, void* data,
                                           int dataSize) override
    {
        markerDataSizes.push_back(dataSize);
        callback(eventId, data);
    }
    std::vector<int> markerDataSizes;
    void InsertCustomBlitCallbackAndData(OrreryRenderingEventAndData callback,
                                         OrreryRenderingExtCustomBlitParams& params) override
    {
        // Copied before the callback runs, so the list shows the record as the command filled it,
        // whatever the callback writes into it.
        blits.push_back(params);
        // The 6 is the event id the callback receives, which is why the plug-in test expects "blit
        // or update 6".
        callback(6, &params);
    }
    std::vector<OrreryRenderingExtCustomBlitParams> blits;
    void InsertPluginTextureUpdateCallback(OrreryRenderingEventAndData callback,
                                           OrreryRenderingExtTextureUpdateParams& params) override
    {
        // Copied before the callback gets the record, so the fields that the command leaves empty
        // can still be checked as empty.
        textureUpdates.push_back(params);
        callback(kOrreryRenderingExtEventUpdateTextureBegin, &params);
    }
    std::vector<OrreryRenderingExtTextureUpdateParams> textureUpdates;
    // Programs whose code names the instanced matrices declare an instancing buffer of two instances.
    GpuProgram* CreateGpuProgram(ShaderGpuProgramType type, const GfxProgramBlob& blob,
                                 CreateGpuProgramOutput& output) override
    {
        const std::string code(blob.begin(), blob.end());
        if (code.find("orrery_ObjectToWorldArray") != std::string::npos)
        {
            GpuProgramParameters* params = output.CreateParams();
            // 128 bytes hold two 4x4 float matrices of 64 bytes each. This capacity is what makes
            // the instancing test split three instances into draws of two and one.
            const int cb = params->AddConstantBuffer("OrreryInstancing_Test", 128, 0, 1);
            params->AddMatrixParam("orrery_ObjectToWorldArray", 0, 2, kShaderParamFloat, 4, 4, cb, -1, nullptr);
        }
        // The base class creates the program in both cases; the parameters above are declared on
        // the output before that.
        return FakeGLESDevice::CreateGpuProgram(type, blob, output);
    }
    // Hands out plain heap memory that lasts until the next call replaces it. Sizes are in bytes,
    // so a buffer of 128 gives 32 floats, zeroed so that a value nobody wrote reads as 0.
    void MapConstantBuffers(void** data, const CbKey*, const size_t* sizes, size_t count) override
    {
        instanceMemory.assign(count, std::vector<float>());
        for (size_t i = 0; i < count; i++)
        {
            instanceMemory[i].assign(sizes[i] / 4, 0.0f);
            data[i] = instanceMemory[i].data();
        }
    }
    // Takes a snapshot of the first mapped buffer once it has been filled, which gives one entry
    // per batch of instances. A call with no buffers is skipped because there may be no first
    // element to copy.
    void UnmapConstantBuffers(JobFence&, void**, const CbKey*, const size_t*, size_t count) override
    {
        if (count != 0)
            instanceFills.push_back(instanceMemory[0]);
    }
    std::vector<std::vector<float>> instanceMemory, instanceFills;
    // Each indirect mesh draw: its arguments buffer and offset, and whether the
    // procedural-instancing keyword was on while it drew.
    void DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int, VertexDeclaration*, ShaderChannelMask,
                             GfxPrimitiveType, ComputeBufferID buffer, uint32_t offset) override
    {
        // The buffer id and the byte offset are kept as a pair, so a draw that mixes the arguments
        // of two commands would show.
        indirectMeshDraws.push_back({buffer.m_ID, offset});
        // Read during the draw because the keyword is off again once the command has ended, as the
        // instancing test checks on the same context.
        proceduralKeywordOn.push_back(
            Tintwork::g_SharedPassContext->keywords.test(size_t(keywords::Create("PROCEDURAL_INSTANCING_ON"))));
    }
    std::vector<std::pair<uint32_t, uint32_t>> indirectMeshDraws;
    std::vector<bool> proceduralKeywordOn;
};

// The instanced form's vertex programs read the instance matrices.
std::string ThreePassShader(bool instanced = false)
{
    // The two forms carry different shader names so that one test can load both.
    std::string text =
        instanced ? "Shader \"Test/ThreePassesInstanced\"\nSubShader\n" : "Shader \"Test/ThreePasses\"\nSubShader\n";
    // The name orrery_ObjectToWorldArray in the source is what ProceduralDevice::CreateGpuProgram
    // searches for when it decides whether to declare an instancing buffer. Renaming it here alone
    // would leave the instanced form without instances.
    const std::string vertex = instanced ? "uniform mat4 orrery_ObjectToWorldArray[2];\nvoid main() { gl_Position = "
                                           "orrery_ObjectToWorldArray[0][0]; }\n"
                                         : "void main() { gl_Position = vec4(0.0); }\n";
    // Three equal passes make 0 to 2 the valid pass indices and 3 the first one past the end.
    // Tests that expect three draws for pass -1, or an error for pass 3, rely on this count.
    for (int i = 0; i < 3; i++)
        text += "  Pass\n    GLSL\n#version 300 es\n#ifdef VERTEX\n" + vertex +
                "#endif\n#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n"
                "    ENDGLSL\n  EndPass\n";
    return text + "EndSubShader\n";
}

// Gives each test fresh tables and a recording device, and owns the shaders and materials made
// through ThreePassMaterial.
class CommandBufferTest : public ::testing::Test
{
protected:
    // Property ids start afresh with each test's tables: so do the global values.
    void SetUp() override { Tintwork::GetGlobalShaderProperties().Clear(); }
    // Materials go before the shaders they were created from. The active target is reset before
    // the pool is cleaned up, because a test that keeps the device state can leave one of the
    // pool's textures active.
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroySingleObject(material);
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().Cleanup();
    }
    // Loads a new shader on each call, even for the same form. Both objects are registered for
    // TearDown, so a test must not destroy them itself.
    Material* ThreePassMaterial(bool instanced = false)
    {
        Shader* shader = shader_test_support::LoadBuiltShader(ThreePassShader(instanced));
        m_Shaders.push_back(shader);
        Material* material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
        m_Materials.push_back(material);
        return material;
    }
    // Runs with no node queue and with flags 0: mesh and renderer draws get no node and draw
    // nothing, and a change such as the shadow sampling mode is undone at the end. A test that
    // needs a queue or the kept state calls ExecuteCommandBuffer directly.
    void Run(RenderingCommandBuffer& buffer, int queueType = kRenderCommandQueueDefault)
    {
        buffer.ExecuteCommandBuffer(*Tintwork::g_SharedPassContext, nullptr, 0, nullptr, queueType, nullptr);
    }
    // Gives 0 both for a property that was never set and for one set to 0. Tests therefore write
    // non-zero values and read 0 as proof that a command did not run.
    float GlobalFloat(const char* name)
    {
        Tintwork::FastPropertyName id;
        id.Init(name);
        const ShaderPropertySheet& sheet = Tintwork::GetGlobalShaderProperties();
        const int index = sheet.FindFloatPropertyIndex(id);
        return index >= 0 ? *sheet.GetValuePtr(index) : 0.0f;
    }
    // Gives the id for a name, both for writing its index into a stream by hand and for finding a
    // temporary after the run.
    static Tintwork::FastPropertyName Property(const char* name)
    {
        Tintwork::FastPropertyName id;
        id.Init(name);
        return id;
    }
    // Appends a command that takes a 16 by 16 temporary. The payload is 60 bytes: 4 for the name,
    // 48 for the description and two fields of 4. The extra flags are added to the description's
    // defaults, not put in their place. Tests expect filter mode 1 on the texture this makes.
    static void WriteTemporary(StreamWriter& w, const char* name, int colorFormat = 0, uint32_t extraFlags = 0)
    {
        RenderTextureDesc desc;
        desc.width = 16;
        desc.height = 16;
        desc.colorFormat = RenderTextureFormat(colorFormat);
        desc.flags |= extraFlags;
        w.Kind(kRenderCommandGetTemporaryRT).Name(name).Put(desc).Put(int32_t(1)).Put(uint32_t(0));
    }

    // Members are built in the order of declaration and destroyed in reverse, so the tables exist
    // before the device and outlast it.
    shader_test_support::FreshTables tables;
    ProceduralDevice device;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
};

// The reader steps from one command to the next by these sizes, so a wrong entry would make it
// read later commands from the wrong place.
TEST(RenderingCommandBufferLayout, PayloadSizesFollowTheStreamTable)
{
    struct Case
    {
        uint32_t kind;
        int32_t count;
        int size;
        bool aligned;
    };
    // The sizes are sums of the fields. A mesh draw is 64 for the matrix, 4 for the material, 2
    // and 2 for sub-mesh and pass, 4 for the sheet and 4 for the node, so 80. Counted payloads add
    // their elements: three vectors take 8 + 3 * 16 = 56, and a compute value counts in bytes, 12
    // + 6 = 18. A negative count and an unknown kind both give -1.
    const Case cases[] = {{kRenderCommandDrawRenderer, 0, 12, false},
                          {kRenderCommandDrawMesh, 0, 80, false},
                          {kRenderCommandSetComputeValueParam, 6, 18, false},
                          {kRenderCommandCopyCounterValue, 0, 24, true},
                          {kRenderCommandSetRenderTargetMulti, 0, 124, false},
                          {kRenderCommandClearRandomWriteTargets, 0, 0, false},
                          {kRenderCommandGetTemporaryRT, 0, 60, false},
                          {kRenderCommandSetGlobalVectorArray, 3, 56, false},
                          {kRenderCommandSetGlobalMatrixArray, -1, -1, false},
                          {kRenderCommandIssuePluginCustomBlit, 0, 48, true},
                          {43, 0, -1, false}};
    for (const Case& c : cases)
    {
        // Reset for each case so that a true left by the case before cannot pass for this one's
        // answer.
        bool aligned = false;
        EXPECT_EQ(c.size, GetRenderCommandPayloadSize(c.kind, c.count, &aligned)) << c.kind;
        EXPECT_EQ(c.aligned, aligned) << c.kind;
    }
}

// A renderer in a static batch owns only a run of the combined mesh's sub-meshes, and an index
// beyond that run falls back to its last one.
TEST(RenderingCommandBufferLayout, RendererDrawsClampIntoTheirStaticBatch)
{
    struct Case
    {
        int subMesh, count, first, expected;
    };
    // Sub-mesh 5 in a run of 3 that starts at 10 is cut to 2 and gives 12. A count of 0 sets no
    // limit, so 5 gives 15. Index 1 lies inside and gives 11, and index 3 in a run of 3 from 0
    // gives 2.
    for (const Case& c : {Case{5, 3, 10, 12}, Case{5, 0, 10, 15}, Case{1, 3, 10, 11}, Case{3, 3, 0, 2}})
        EXPECT_EQ(c.expected, CalculateDrawRendererSubMesh(c.subMesh, c.count, c.first))
            << c.subMesh << " " << c.count << " " << c.first;
}

// An unknown kind has no size, so the reader cannot tell where the next command begins and has to
// give up the rest of the stream.
TEST_F(CommandBufferTest, AnUnknownKindEndsTheBufferAfterTheCommandsBeforeIt)
{
    {
        // An empty stream is valid and ends without a message.
        RenderingCommandBuffer empty("empty");
        LogCapture log;
        Run(empty);
        EXPECT_EQ(0u, log.Count());
    }
    struct Case
    {
        bool first;
        const char* message;
    };
    // When the unknown command comes first, the message names it as its own predecessor, 43 after
    // 43. After a global float the predecessor is 22.
    for (const Case& c : {Case{true, "Unknown RenderingCommandBuffer command: 43 (previous command: 43) in fx"},
                          Case{false, "Unknown RenderingCommandBuffer command: 43 (previous command: 22) in fx"}})
    {
        RenderingCommandBuffer buffer("fx");
        StreamWriter w(buffer.GetStream());
        if (!c.first)
            w.Kind(kRenderCommandSetGlobalFloat).Name("_Before").Put(2.5f);
        w.Kind(43);
        w.Kind(kRenderCommandSetGlobalFloat).Name("_After").Put(7.0f);
        LogCapture log;
        Run(buffer);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(0.0f, GlobalFloat("_After"));
        // The globals are not cleared between the two cases, so the case that expects 0 for
        // _Before has to run first; the other one leaves 2.5 behind.
        EXPECT_EQ(c.first ? 0.0f : 2.5f, GlobalFloat("_Before"));
    }
}

// Two errors with different reach: a bad index sits in a payload of known size, so only that
// command is skipped, while a payload that runs past the end leaves no position to go on from.
TEST_F(CommandBufferTest, ATruncatedPayloadEndsTheBufferAndABadIndexSkipsOnlyItsCommand)
{
    RenderingCommandBuffer buffer("cut");
    StreamWriter w(buffer.GetStream());
    // Material index 4 of an empty list, then a float, then an array whose count runs past the end.
    w.Kind(kRenderCommandDrawProcedural).Put(Matrix4x4f::identity).Put(uint32_t(4)).Put(int32_t(-1));
    // The last -1 is the property sheet index and means that the draw has no sheet.
    w.Put(uint32_t(kPrimitiveTriangles)).Put(int32_t(3)).Put(int32_t(1)).Put(int32_t(-1));
    w.Kind(kRenderCommandSetGlobalFloat).Name("_Reached").Put(1.0f);
    // Claims a million floats, about four million bytes, but only one follows. The size has to be
    // checked against what is left of the stream before any element is read.
    w.Kind(kRenderCommandSetGlobalFloatArray).Name("_Huge").Put(int32_t(1000000)).Put(1.0f);
    LogCapture log;
    Run(buffer);
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: material index 4 out of range in cut"));
    EXPECT_EQ(1.0f, GlobalFloat("_Reached"));
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer command 27 (previous command: 22) runs past the end of the stream "
                             "in cut"));
    // The draw with the bad material index must not reach the device in any form, not even without
    // a material.
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(CommandBufferTest, PassMinusOneDrawsEveryPassAndAPassPastTheEndDrawsNothing)
{
    struct Case
    {
        int32_t pass;
        size_t draws;
        bool error;
    };
    // Pass -1 stands for all passes and gives three draws, 1 gives a single draw, and 3 is the
    // first index past the end of the three-pass shader.
    for (const Case& c : {Case{-1, 3, false}, Case{1, 1, false}, Case{3, 0, true}})
    {
        RenderingCommandBuffer buffer("draws");
        buffer.GetMaterials().push_back(PPtr<Material>(ThreePassMaterial()));
        StreamWriter w(buffer.GetStream());
        w.Kind(kRenderCommandDrawProcedural).Put(Matrix4x4f::identity).Put(uint32_t(0)).Put(c.pass);
        w.Put(uint32_t(kPrimitiveTriangles)).Put(int32_t(6)).Put(int32_t(1)).Put(int32_t(-1));
        // The device lives across all three cases, so draws of an earlier case would be counted
        // again without this.
        device.draws.clear();
        LogCapture log;
        Run(buffer);
        EXPECT_EQ(c.draws, device.draws.size()) << c.pass;
        // Comparing with the flag also proves that the message is absent for the two valid pass
        // values.
        EXPECT_EQ(c.error, log.Contains("RenderingCommandBuffer: invalid pass index 3 in DrawProcedural")) << c.pass;
    }
}

TEST_F(CommandBufferTest, IndirectProceduralDrawsTakeTheirBufferAndOffsetForEachChosenPass)
{
    GetGraphicsCaps().m_HasInstancing = true;
    GetGraphicsCaps().m_ShaderCaps |= kShaderCapsCompute;
    struct Case
    {
        int32_t pass;
        size_t draws;
        bool error;
    };
    // Only -1 means every pass. The case with -2 shows that other negative values are errors, not
    // further ways to write "all".
    for (const Case& c : {Case{-1, 3, false}, Case{2, 1, false}, Case{-2, 0, true}})
    {
        RenderingCommandBuffer buffer("indirect");
        buffer.GetMaterials().push_back(PPtr<Material>(ThreePassMaterial()));
        StreamWriter w(buffer.GetStream());
        w.Kind(kRenderCommandDrawProceduralIndirect).Put(Matrix4x4f::identity).Put(uint32_t(0)).Put(c.pass);
        // 7 is the id of the arguments buffer and 48 the byte offset into it. Both must arrive
        // unchanged in each pass's draw.
        w.Put(uint32_t(kPrimitiveTriangles)).Put(uint32_t(7)).Put(uint32_t(48)).Put(int32_t(-1));
        device.indirectDraws.clear();
        LogCapture log;
        Run(buffer);
        // The loop below makes no checks when nothing was drawn, so the count has to be asserted
        // first.
        ASSERT_EQ(c.draws, device.indirectDraws.size()) << c.pass;
        for (const auto& draw : device.indirectDraws)
            EXPECT_EQ(std::make_pair(7u, 48u), draw) << c.pass;
        EXPECT_EQ(c.error, log.Contains("RenderingCommandBuffer: invalid pass index -2 in DrawProceduralIndirect"))
            << c.pass;
    }
}

// Releasing fills the gap with the last entry: from A, B, C the release of A gives C, B. The list
// is therefore not in order of creation, and a temporary has to be found by its name.
TEST_F(CommandBufferTest, ReleasingATemporaryMovesTheLastIntoItsPlaceAndCleanupReturnsTheRest)
{
    RenderingCommandBuffer buffer("temps");
    StreamWriter w(buffer.GetStream());
    WriteTemporary(w, "_TempA");
    WriteTemporary(w, "_TempB");
    WriteTemporary(w, "_TempC");
    w.Kind(kRenderCommandReleaseTemporaryRT).Name("_TempA");
    Run(buffer);
    // A reference to the buffer's own list, so it is read here before the cleanup below empties
    // it.
    const RenderingCommandBuffer::TempRTArray& temps = buffer.GetOwnTemporaries();
    ASSERT_EQ(2u, temps.size());
    EXPECT_STREQ("_TempC", temps[0].first.GetName());
    EXPECT_STREQ("_TempB", temps[1].first.GetName());
    EXPECT_EQ(1, temps[0].second->GetFilterMode());

    // A copy made before the cleanup owns none of them: each goes back to the pool once.
    RenderingCommandBuffer copy(buffer);
    EXPECT_TRUE(copy.GetOwnTemporaries().empty());
    EXPECT_EQ(buffer.GetStream(), copy.GetStream());
    copy.CleanupCommandBuffer();
    buffer.CleanupCommandBuffer();
    EXPECT_TRUE(buffer.GetOwnTemporaries().empty());
    {
        LogCapture log;
        // Lookups need the list that execution sets up and cleanup takes away. After the cleanup a
        // lookup logs an error and returns null.
        EXPECT_EQ(nullptr, buffer.FindTempRTPair(Tintwork::FastPropertyName(0)));
        EXPECT_TRUE(log.Contains("FindTempRTPair"));
        EXPECT_TRUE(log.Contains("called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)"));
    }
}

TEST_F(CommandBufferTest, AnotherQueueReportsUnsuitableCommandsButRunsThem)
{
    RenderingCommandBuffer buffer("async");
    StreamWriter w(buffer.GetStream());
    // Nothing comes of this command, but its 8 bytes still have to be stepped over exactly or the
    // float after it would be misread.
    w.Kind(kRenderCommandNoEffect35).Put(uint64_t(0));
    w.Kind(kRenderCommandSetGlobalFloat).Name("_Async").Put(4.0f);
    LogCapture log;
    // Any queue type other than the default turns on the check. It only reports, so the float is
    // still set to 4.
    Run(buffer, 1);
    // One message for two commands: kind 35 raises none and appears only as the predecessor of the
    // float, kind 22.
    EXPECT_EQ(1u, log.CountContaining("that is not suitable to be executed in async compute"));
    EXPECT_TRUE(log.Contains("Command buffer async contains at least one command (command type: 22) that is not "
                             "suitable to be executed in async compute: (previous command: 35)"));
    EXPECT_EQ(4.0f, GlobalFloat("_Async"));
}

// A buffer runs when its event is the one invoked and its mask shares a bit with the mask of the
// invocation.
TEST_F(CommandBufferTest, EventsRunTheBuffersWhoseMaskMatchesAndCopiesOwnTheirBuffers)
{
    RenderEventsContext events(25);
    RenderingCommandBuffer* a = new RenderingCommandBuffer("a");
    RenderingCommandBuffer* b = new RenderingCommandBuffer("b");
    StreamWriter(a->GetStream()).Kind(kRenderCommandSetGlobalFloat).Name("_EventA").Put(1.0f);
    StreamWriter(b->GetStream()).Kind(kRenderCommandSetGlobalFloat).Name("_EventB").Put(1.0f);
    events.AddCommandBuffer(4, a, 1);
    events.AddCommandBuffer(4, b, 2);
    // The event lists took references of their own, so the test can give up the ones it got from
    // new.
    a->Release();
    b->Release();
    EXPECT_EQ(2, events.GetCommandBufferCount());
    // The full mask would match both buffers, so here only the event number keeps them from
    // running.
    events.ExecuteCommandBuffers(3, ~0u, *Tintwork::g_SharedPassContext, nullptr);
    // Mask 2 against a's mask 1 has no common bit, and against b's mask 2 it has one, so only b
    // runs.
    events.ExecuteCommandBuffers(4, 2, *Tintwork::g_SharedPassContext, nullptr);
    EXPECT_EQ(0.0f, GlobalFloat("_EventA"));
    EXPECT_EQ(1.0f, GlobalFloat("_EventB"));

    RenderEventsContext copy(events);
    ASSERT_EQ(2u, copy.GetCommandBuffers(4).size());
    EXPECT_NE(a, copy.GetCommandBuffers(4)[0]);
    // Copying the lists clones the buffers and does not share them, so a is still held only by the
    // lists it was added to.
    EXPECT_EQ(1, a->GetRefCount());
    copy.ExecuteCommandBuffers(4, 1, *Tintwork::g_SharedPassContext, nullptr);
    EXPECT_EQ(1.0f, GlobalFloat("_EventA"));
    // This drops the last references to a and b, so neither pointer may be used after it. The copy
    // still has its two clones.
    events.RemoveCommandBuffers(4);
    EXPECT_EQ(0, events.GetCommandBufferCount());
    EXPECT_EQ(2, copy.GetCommandBufferCount());
}

// Cameras reach their attached buffers through the render-event hooks.
class CameraCommandBufferTest : public CommandBufferTest
{
protected:
    void SetUp() override
    {
        // The base clears the global values first; then the capability, which is global state, is
        // saved so that TearDown can put it back for later tests.
        CommandBufferTest::SetUp();
        m_HadImageEffects = GetGraphicsCaps().m_HasImageEffects;
        GetGraphicsCaps().m_HasImageEffects = true;
        InstallCameraCommandBufferHooks();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: hooks first, then the capability, then the base with its
        // shaders and textures.
        UninstallCameraCommandBufferHooks();
        GetGraphicsCaps().m_HasImageEffects = m_HadImageEffects;
        CommandBufferTest::TearDown();
    }
    // Attaches a buffer that sets one float when the event runs. After the Release the camera's
    // lists hold the only reference, so the buffer is gone as soon as they drop it.
    static void AttachSetFloat(Camera& camera, int event, const char* property, float value)
    {
        RenderingCommandBuffer* buffer = new RenderingCommandBuffer(property);
        StreamWriter(buffer->GetStream()).Kind(kRenderCommandSetGlobalFloat).Name(property).Put(value);
        // Asking through this function creates the camera's lists on first use, unlike
        // FindCameraRenderEvents, which returns null for a camera that has none. The full mask
        // matches every invocation of the event.
        GetCameraRenderEvents(camera).AddCommandBuffer(event, buffer, ~0u);
        buffer->Release();
    }
    bool m_HadImageEffects = false;
};

TEST_F(CameraCommandBufferTest, BuffersRunInOrderAtTheirCameraEventOfTheirCameraOnly)
{
    camera_tests::CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    Camera& other = world.MakeCamera(Vector3f(0, 0, -20), 1.0f);
    // Looking up must not create the lists: nothing has been attached to this camera so far.
    EXPECT_EQ(nullptr, FindCameraRenderEvents(other));
    AttachSetFloat(camera, kCameraEventBeforeImageEffectsOpaque, "_AtOpaqueFilters", 1.0f);
    AttachSetFloat(camera, kCameraEventAfterEverything, "_AfterCamera", 1.0f);
    // Both buffers at this event write the same property, so a final value of 2 proves that they
    // ran in the order they were attached.
    AttachSetFloat(camera, kCameraEventAfterEverything, "_AfterCamera", 2.0f);
    // A camera that does not render runs none of its buffers.
    AttachSetFloat(other, kCameraEventAfterEverything, "_Unrendered", 1.0f);
    other.SetEnabled(false);
    EXPECT_EQ(kCameraRenderEventCount, GetCameraRenderEvents(camera).GetEventCount());
    // Three, because the lists belong to one camera: the buffer attached to the other one is not
    // counted.
    EXPECT_EQ(3, FindCameraRenderEvents(camera)->GetCommandBufferCount());

    world.RenderFrame();
    EXPECT_EQ(1.0f, GlobalFloat("_AtOpaqueFilters"));
    EXPECT_EQ(2.0f, GlobalFloat("_AfterCamera"));
    EXPECT_EQ(0.0f, GlobalFloat("_Unrendered"));

    GetCameraRenderEvents(camera).RemoveCommandBuffers(kCameraEventAfterEverything);
    // Without clearing, _AfterCamera would still read 2 from the first frame, and the removal of
    // its buffers could not be seen.
    Tintwork::GetGlobalShaderProperties().Clear();
    world.RenderFrame();
    EXPECT_EQ(1.0f, GlobalFloat("_AtOpaqueFilters"));
    EXPECT_EQ(0.0f, GlobalFloat("_AfterCamera"));
}

// No cleanup is called by hand here: rendering through the camera's events has to give the
// temporaries back.
TEST_F(CameraCommandBufferTest, TemporariesReturnAfterEachRenderAndADestroyedCameraDropsItsBuffers)
{
    camera_tests::CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer("temporary");
    StreamWriter w(buffer->GetStream());
    WriteTemporary(w, "_CameraTemp");
    // Comes after the temporary in the stream, so its value shows that the reader got past the
    // texture command.
    w.Kind(kRenderCommandSetGlobalFloat).Name("_TookTemp").Put(1.0f);
    GetCameraRenderEvents(camera).AddCommandBuffer(kCameraEventAfterEverything, buffer, ~0u);
    // One reference is the test's own and one belongs to the camera's event list.
    EXPECT_EQ(2, buffer->GetRefCount());

    // Compared as a difference, so textures that others hold at this point do not matter.
    const size_t takenBefore = GetRenderBufferManager().GetTakenCount();
    // The second frame shows that the same buffer can take its temporary anew after giving it
    // back, and that the number taken does not grow from frame to frame.
    for (int frame = 0; frame < 2; frame++)
    {
        world.RenderFrame();
        EXPECT_EQ(1.0f, GlobalFloat("_TookTemp"));
        EXPECT_TRUE(buffer->GetOwnTemporaries().empty());
        EXPECT_EQ(takenBefore, GetRenderBufferManager().GetTakenCount());
    }

    // Read before the destruction, as the camera cannot be asked for it afterwards.
    const int cameraID = camera.GetInstanceID();
    DestroyObjectHighLevel(&camera.GetGameObject());
    EXPECT_EQ(nullptr, Object::IDToPointer(cameraID));
    // The camera's reference went with it. The test kept its own, so the buffer can still be read
    // here and has to be released.
    EXPECT_EQ(1, buffer->GetRefCount());
    buffer->Release();
}

TEST_F(CommandBufferTest, MeshDrawsMakeTheirNodesInTheQueueAndDrawTheSubMeshForEachChosenPass)
{
    Mesh* cube = BuildProceduralMesh("Cube.fbx");
    ASSERT_NE(nullptr, cube);
    RenderingCommandBuffer buffer("meshes");
    Material* material = ThreePassMaterial();
    material->SetName("Plain");
    buffer.GetMaterials().push_back(PPtr<Material>(material));
    // A mesh node, one whose mesh does not resolve, and an instanced one whose material has no instancing.
    buffer.GetNodeResolveInfos() = {{PPtr<Mesh>(cube), 0, 0}, {PPtr<Mesh>(), 0, 0}, {PPtr<Mesh>(cube), 0, 1}};
    StreamWriter w(buffer.GetStream());
    // Writes the 80 bytes of a mesh draw: matrix, material index, sub-mesh, pass, property sheet
    // index and node index. The node index picks an entry of the resolve infos above, not a node
    // of the queue.
    auto drawMesh = [&](int16_t pass, int32_t sheet, uint32_t node)
    {
        w.Kind(kRenderCommandDrawMesh).Put(Matrix4x4f::identity).Put(uint32_t(0)).Put(int16_t(0)).Put(pass);
        w.Put(sheet).Put(node);
    };
    // Only the first two calls draw: every pass of node 0 gives three draws and pass 1 gives one
    // more. Entries 1 and 2 have no node and draw nothing. The last three have a pass, a node
    // index or a sheet index out of range, and each is skipped with its own message.
    drawMesh(-1, -1, 0);
    drawMesh(1, -1, 0);
    drawMesh(-1, -1, 1);
    drawMesh(-1, -1, 2);
    drawMesh(3, -1, 0);
    drawMesh(0, -1, 7);
    drawMesh(0, 2, 0);

    RenderNodeQueue queue(kMemTempAlloc);
    LogCapture log;
    buffer.ExecuteCommandBuffer(*Tintwork::g_SharedPassContext, &queue, 0, nullptr, kRenderCommandQueueDefault,
                                nullptr);
    // The queue gets one slot per resolve info, including those that fail. The buffer's index list
    // is what tells them apart: a failed entry holds -1 there.
    ASSERT_EQ(3u, queue.GetNodeCount());
    EXPECT_EQ((std::vector<uint32_t>{0, uint32_t(-1), uint32_t(-1)}), buffer.GetNodeIndices());
    const uint32_t indices = cube->GetSubMesh(0).indexCount;
    EXPECT_EQ((std::vector<uint32_t>{indices, indices, indices, indices}), device.meshDraws);
    EXPECT_TRUE(log.Contains("CommandBuffer: material 'Plain' cannot be used with DrawMeshInstanced because it doesn't "
                             "enable instancing."));
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: invalid pass index 3 in DrawMesh"));
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: node index 7 out of range in meshes"));
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: property sheet index 2 out of range in meshes"));

    // Without a queue no node is made and nothing draws.
    device.meshDraws.clear();
    Run(buffer);
    EXPECT_TRUE(device.meshDraws.empty());
    // The run before left 0 for the first entry. It has to be reset, or a draw would use a node of
    // a queue that this run does not have.
    EXPECT_EQ((std::vector<uint32_t>(3, uint32_t(-1))), buffer.GetNodeIndices());
    buffer.CleanupCommandBuffer();
    queue.Cleanup();
    DestroySingleObject(cube);
}

TEST_F(CommandBufferTest, KeywordCommandsSetAndClearTheContextsBitsAndStayAfterTheBuffer)
{
    // A context of its own, so the bits that the buffer leaves set do not end up in the shared
    // one.
    Tintwork::ShaderPassContext context;
    // Set beforehand so that the second command has a bit to clear.
    context.keywords.set(40);
    RenderingCommandBuffer buffer("keywords");
    StreamWriter w(buffer.GetStream());
    w.Kind(kRenderCommandSetShaderKeyword).Put(int32_t(3)).Put(uint32_t(1));
    w.Kind(kRenderCommandSetShaderKeyword).Put(int32_t(40)).Put(uint32_t(0));
    // The number of bits is the first index past the end, and -1 below lies before the start. Both
    // are logged and change nothing.
    w.Kind(kRenderCommandSetShaderKeyword).Put(int32_t(int32_t(context.keywords.size()))).Put(uint32_t(1));
    w.Kind(kRenderCommandSetShaderKeyword).Put(int32_t(-1)).Put(uint32_t(1));
    w.Kind(kRenderCommandSetShaderKeyword).Put(int32_t(255)).Put(uint32_t(1));
    LogCapture log;
    buffer.ExecuteCommandBuffer(context, nullptr, 0, nullptr, kRenderCommandQueueDefault, nullptr);
    EXPECT_TRUE(context.keywords.test(3));
    EXPECT_FALSE(context.keywords.test(40));
    EXPECT_TRUE(context.keywords.test(255));
    // Of the bits touched only 3 and 255 remain, so neither bad index set some other bit.
    EXPECT_EQ(2u, context.keywords.count());
    EXPECT_EQ(2u, log.CountContaining("keyword index"));
}

TEST_F(CommandBufferTest, BlitsDrawIntoTheirDestinationAndAMissingSourceBlitsNothing)
{
    RenderingCommandBuffer buffer("blits");
    buffer.GetMaterials().push_back(PPtr<Material>(ThreePassMaterial()));
    const Tintwork::FastPropertyName source = Property("_BlitSource");
    const Tintwork::FastPropertyName destination = Property("_BlitDestination");
    StreamWriter w(buffer.GetStream());
    // Source and destination are written alike, as three fields each. The -1 and the 0 name
    // neither a texture nor a built-in target, which leaves the name index to find a temporary.
    // Material and pass follow.
    auto blit = [&](int32_t from, int32_t to, uint32_t material, int32_t pass)
    {
        w.Kind(kRenderCommandBlit).Put(uint32_t(-1)).Put(uint32_t(0)).Put(from);
        w.Put(uint32_t(-1)).Put(uint32_t(0)).Put(to).Put(material).Put(pass);
        w.Put(Vector2f(1.0f, 1.0f)).Put(Vector2f(0.0f, 0.0f));
    };
    WriteTemporary(w, "_BlitSource");
    WriteTemporary(w, "_BlitDestination");
    // The material has three passes, so pass 5 is refused with a message. The next blit uses no
    // material and goes the other way, the third has a source that no temporary matches, and the
    // last one is valid.
    blit(source.index, destination.index, 0, 5);
    blit(destination.index, source.index, uint32_t(-1), -1);
    blit(-7, destination.index, 0, -1);
    blit(source.index, destination.index, 0, -1);
    LogCapture log;
    // Flag 1 leaves the last blit's destination active.
    buffer.ExecuteCommandBuffer(*Tintwork::g_SharedPassContext, nullptr, 1, nullptr, kRenderCommandQueueDefault,
                                nullptr);
    ASSERT_NE(nullptr, buffer.FindTempRTPair(destination));
    // The second blit drew into _BlitSource, so finding _BlitDestination active shows that a later
    // blit ran. Both lookups have to come before the cleanup.
    EXPECT_EQ(buffer.FindTempRTPair(destination)->second, RenderTexture::GetActive(0));
    EXPECT_TRUE(log.Contains("Invalid pass number (5) for Graphics.Blit"));
    EXPECT_EQ(1u, log.CountContaining("not found while executing blits (Blit source)"));
    buffer.CleanupCommandBuffer();
}

TEST_F(CommandBufferTest, CopiesTakeTheirFormFromTheModeAndLookUpTemporariesForMissingTextures)
{
    RenderingCommandBuffer buffer("copies");
    const Tintwork::FastPropertyName source = Property("_CopySource");
    const Tintwork::FastPropertyName destination = Property("_CopyDestination");
    StreamWriter w(buffer.GetStream());
    // The mode is the last field and picks the form of the copy. All the numbers are written in
    // each case, also for forms that ignore them.
    auto copy = [&](int32_t from, int32_t mode, int32_t width)
    {
        w.Kind(kRenderCommandCopyTexture).Put(uint32_t(-1)).Put(uint32_t(0)).Put(from);
        w.Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0)).Put(width).Put(int32_t(8));
        w.Put(uint32_t(-1)).Put(uint32_t(0)).Put(destination.index);
        w.Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0)).Put(mode);
    };
    WriteTemporary(w, "_CopySource");
    WriteTemporary(w, "_CopyDestination");
    copy(source.index, 1, 16);
    copy(source.index, 3, 16);
    copy(source.index, 4, 8);
    copy(source.index, 9, 16);
    copy(-9, 1, 16);
    LogCapture log;
    Run(buffer);
    // Mode 1 copies the whole texture (-1), mode 3 one element with source mip 0, and mode 4 a
    // region 8 wide, 100 + 8. Mode 9 is no known form and -9 matches no temporary, so the last two
    // copies never reach the device.
    EXPECT_EQ((std::vector<int>{-1, 0, 108}), device.copies);
    EXPECT_EQ(1u, log.CountContaining("not found while executing copies (Copy source)"));
    buffer.CleanupCommandBuffer();
}

TEST_F(CommandBufferTest, ShadowSamplingChangesOnlyShadowMapsAndIsUndoneUnlessTheStateIsKept)
{
    // The same commands run once with flags 0 and once with bit 0 set, which keeps the state they
    // leave.
    for (uint32_t keepState : {0u, 1u})
    {
        RenderingCommandBuffer buffer("shadows");
        const Tintwork::FastPropertyName shadow = Property("_ShadowTarget");
        const Tintwork::FastPropertyName plain = Property("_PlainTarget");
        StreamWriter w(buffer.GetStream());
        // The two temporaries differ only in their format, and it decides that the sampling
        // command acts on the first and leaves the second alone.
        WriteTemporary(w, "_ShadowTarget", 3);
        WriteTemporary(w, "_PlainTarget");
        for (int32_t name : {shadow.index, plain.index})
            w.Kind(kRenderCommandSetShadowSamplingMode).Put(uint32_t(-1)).Put(uint32_t(0)).Put(name).Put(int32_t(1));
        buffer.ExecuteCommandBuffer(*Tintwork::g_SharedPassContext, nullptr, keepState, nullptr,
                                    kRenderCommandQueueDefault, nullptr);
        const RenderTexture* shadowMap = buffer.FindTempRTPair(shadow)->second;
        const RenderTexture* other = buffer.FindTempRTPair(plain)->second;
        // With the state kept, the map still samples raw depth with filter mode 0. Otherwise both
        // settings are back at the end: comparison and filter mode 1.
        EXPECT_EQ(keepState != 0 ? kShadowSamplingRawDepth : kShadowSamplingCompareDepths,
                  shadowMap->GetShadowSamplingMode());
        EXPECT_EQ(keepState != 0 ? 0 : 1, shadowMap->GetFilterMode());
        // The plain target keeps its filter mode in both rounds, so the command did not touch it
        // even for a while that outlasts the buffer.
        EXPECT_EQ(1, other->GetFilterMode());
        EXPECT_NE(kShadowSamplingRawDepth, other->GetShadowSamplingMode());
        buffer.CleanupCommandBuffer();
    }
}

TEST_F(CommandBufferTest, RandomWriteTargetsBindOnlyTexturesMadeForRandomWrite)
{
    RenderingCommandBuffer buffer("random write");
    const Tintwork::FastPropertyName writable = Property("_Writable");
    const Tintwork::FastPropertyName plain = Property("_NotWritable");
    StreamWriter w(buffer.GetStream());
    // The flag for random write is the only difference between the two temporaries.
    WriteTemporary(w, "_Writable", 0, kRTFlagRandomWrite);
    WriteTemporary(w, "_NotWritable");
    auto bind = [&](int32_t slot, uint32_t builtinType, int32_t name)
    { w.Kind(kRenderCommandSetRandomWriteTargetTexture).Put(slot).Put(uint32_t(-1)).Put(builtinType).Put(name); };
    bind(1, 0, writable.index);
    bind(2, 0, plain.index);
    bind(3, 0, -1); // no texture: unbinds the slot
    bind(4, 0, -5); // a missing temporary binds nothing
    LogCapture log;
    Run(buffer);
    const RenderTexture* target = buffer.FindTempRTPair(writable)->second;
    ASSERT_TRUE(target->IsCreated());
    // An id of 0 would make the first slot look the same as an unbound one in the comparison that
    // follows.
    EXPECT_NE(0u, target->GetTextureID().m_ID);
    // Slot 2 was given a texture without the flag: that is logged and the slot is bound to 0. Slot
    // 3 is unbound without a message. Slot 4 is absent because a missing temporary leaves its slot
    // as it was.
    EXPECT_EQ((std::vector<std::pair<int, uint32_t>>{{1, target->GetTextureID().m_ID}, {2, 0u}, {3, 0u}}),
              device.randomWriteTargets);
    EXPECT_EQ(1u, log.CountContaining("cannot be used with SetRandomWriteTarget because it does not have random "
                                      "write enabled"));
    EXPECT_EQ(1u, log.CountContaining("(SetRWTexture target)"));
    buffer.CleanupCommandBuffer();
}

TEST_F(CommandBufferTest, RandomWriteBuffersResetTheirCounterUnlessKeptAndCountersCopyIntoBuffers)
{
    // Buffers reach the device only where it has compute shaders.
    const uint32_t shaderCaps = GetGraphicsCaps().m_ShaderCaps;
    GetGraphicsCaps().m_ShaderCaps |= kShaderCapsCompute;
    // Four elements of 4 bytes each, so both buffers hold 16 bytes. Only the first has a counter.
    ComputeBuffer counted(4, 4, kComputeBufferCounter);
    ComputeBuffer plain(4, 4, ComputeBufferFlags(0));
    ASSERT_NE(0u, counted.GetBufferHandle().m_ID);
    RenderingCommandBuffer buffer("buffers");
    StreamWriter w(buffer.GetStream());
    // The two 4-byte fields come before the pointer, which keeps it at a multiple of 8 once Kind
    // has aligned the start of the payload.
    auto bind = [&](int32_t slot, uint32_t keepCounter, ComputeBuffer* target)
    { w.Kind(kRenderCommandSetRandomWriteTargetBuffer).Put(slot).Put(keepCounter).Put(target); };
    bind(1, 0, &counted);
    bind(2, 1, &counted);
    bind(3, 0, nullptr);
    // At offset 8 the counter's 4 bytes end at 12, inside the 16 of the destination.
    w.Kind(kRenderCommandCopyCounterValue).Put(&counted).Put(&plain).Put(uint32_t(8)).Put(uint32_t(0));
    // The destination holds 16 bytes: a copy at 16 would run past it.
    w.Kind(kRenderCommandCopyCounterValue).Put(&counted).Put(&plain).Put(uint32_t(16)).Put(uint32_t(0));
    LogCapture log;
    Run(buffer);
    const uint32_t id = counted.GetBufferHandle().m_ID;
    EXPECT_EQ((std::vector<std::pair<int, uint32_t>>{{1, id}, {2, id}, {3, 0u}}), device.randomWriteBuffers);
    // One reset for three bindings: slot 1 did not ask to keep the counter, slot 2 did, and slot 3
    // has no buffer.
    EXPECT_EQ((std::vector<uint32_t>{0}), device.counterValues);
    // Only the copy that fits reaches the device; the one at 16 ends in the log.
    EXPECT_EQ((std::vector<uint32_t>{8}), device.counterCopies);
    EXPECT_TRUE(log.Contains("the destination offset leaves fewer than 4 bytes"));
    GetGraphicsCaps().m_ShaderCaps = shaderCaps;
}
} // namespace command_buffer_tests

namespace command_buffer_tests
{
TEST_F(CommandBufferTest, DrawsSetTheirPropertySheetForEachPassAndCopiesAndClearsKeepTheReferencesStraight)
{
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    Tintwork::FastPropertyName tint = Property("_Tint");
    sheet->SetFloat(tint, 0.25f);
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer("sheets");
    buffer->GetMaterials().push_back(PPtr<Material>(ThreePassMaterial()));
    // The returned position is the index that draw commands carry. A null sheet takes a position
    // too, so the indices follow the order of the calls.
    EXPECT_EQ(0, buffer->AddPropertySheet(sheet));
    EXPECT_EQ(1, buffer->AddPropertySheet(nullptr));
    // One reference is the test's and one the buffer's.
    EXPECT_EQ(2, sheet->GetRefCount());
    StreamWriter w(buffer->GetStream());
    auto drawProcedural = [&](int32_t pass, int32_t sheetIndex)
    {
        w.Kind(kRenderCommandDrawProcedural).Put(Matrix4x4f::identity).Put(uint32_t(0)).Put(pass);
        w.Put(uint32_t(kPrimitiveTriangles)).Put(int32_t(3)).Put(int32_t(1)).Put(sheetIndex);
    };
    drawProcedural(-1, 0); // three passes, the sheet before each draw
    drawProcedural(0, 1);  // a null entry draws without a sheet
    drawProcedural(0, 5);  // outside the list: skipped with an error
    drawProcedural(1, -1);
    LogCapture log;
    Run(*buffer);
    // Three draws for pass -1, one for the null entry, none for index 5 and one for index -1. Only
    // the first command has a sheet to set, hence three entries in the shared sheets.
    EXPECT_EQ(5u, device.draws.size());
    EXPECT_EQ((std::vector<const ShaderPropertySheet*>{sheet, sheet, sheet}), device.sharedSheets);
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: property sheet index 5 out of range in sheets"));

    // A copy holds its own reference; clearing either drops only its own.
    RenderingCommandBuffer* copy = new RenderingCommandBuffer(*buffer);
    EXPECT_EQ(3, sheet->GetRefCount());
    buffer->ClearCommands();
    EXPECT_TRUE(buffer->GetPropertySheets().empty());
    EXPECT_EQ(2, sheet->GetRefCount());
    // Emptied so that the count below comes from the copy alone.
    device.sharedSheets.clear();
    Run(*copy);
    // The copy still draws with the sheet after the first buffer has let go of it, so its list
    // does not depend on the other buffer.
    EXPECT_EQ(3u, device.sharedSheets.size());
    // This buffer gave its sheet reference back in ClearCommands, so only the copy's Release
    // lowers the count, from 2 to 1. Both buffers are made with new because Release ends their
    // life.
    buffer->Release();
    copy->Release();
    EXPECT_EQ(1, sheet->GetRefCount());
    sheet->Release();
}
} // namespace command_buffer_tests

namespace command_buffer_tests
{
TEST_F(CommandBufferTest, RendererDrawsUseTheRenderersOwnNodeAndClampTheSubMeshIntoItsStaticBatch)
{
    camera_tests::CameraWorld world;
    GameObject& cube = world.MakeCube(Vector3f(2, 0, 0));
    Renderer* renderer = cube.QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, renderer);
    RenderingCommandBuffer buffer("renderers");
    buffer.GetMaterials().push_back(PPtr<Material>(ThreePassMaterial()));
    // The renderer's node, and an entry whose renderer is gone (no mesh either: no node).
    RenderingCommandBuffer::NodeResolveInfo own{PPtr<Mesh>(), 0, 0, PPtr<Renderer>(renderer)};
    RenderingCommandBuffer::NodeResolveInfo gone{PPtr<Mesh>(), 0, 0, PPtr<Renderer>()};
    buffer.GetNodeResolveInfos() = {own, gone};
    StreamWriter w(buffer.GetStream());
    // Unlike a mesh draw this has no matrix: the payload is only 12 bytes and the position comes
    // from the renderer's node.
    auto drawRenderer = [&](int16_t subMesh, int16_t pass, uint32_t node)
    { w.Kind(kRenderCommandDrawRenderer).Put(uint32_t(0)).Put(subMesh).Put(pass).Put(node); };
    drawRenderer(0, -1, 0); // every pass
    drawRenderer(5, 2, 0);  // sub-mesh 5 clamps into the one-sub-mesh batch
    drawRenderer(0, 0, 1);  // no node: nothing
    drawRenderer(0, 4, 0);
    // One sub-mesh from index 0 on, so index 5 becomes 0. The stream still says 5, because the
    // limit is applied when the command runs and not when it is written.
    renderer->SetStaticBatchInfo(0, 1);

    RenderNodeQueue queue(kMemTempAlloc);
    LogCapture log;
    // Flags bit 0 keeps the device state the commands left.
    buffer.ExecuteCommandBuffer(*Tintwork::g_SharedPassContext, &queue, 1, nullptr, kRenderCommandQueueDefault,
                                nullptr);
    ASSERT_EQ(2u, queue.GetNodeCount());
    EXPECT_EQ((std::vector<uint32_t>{0, uint32_t(-1)}), buffer.GetNodeIndices());
    // The node takes its matrix from the renderer, whose cube stands at x = 2.
    EXPECT_FLOAT_EQ(2.0f, queue.GetNode(0).worldMatrix.GetPosition().x);
    Mesh* mesh = cube.QueryComponent<MeshFilter>()->GetSharedMesh();
    ASSERT_NE(nullptr, mesh);
    const uint32_t indices = mesh->GetSubMesh(0).indexCount;
    // Three draws for every pass and one for pass 2 with the clamped sub-mesh. The draw without a
    // node and the one with pass 4 add nothing.
    EXPECT_EQ((std::vector<uint32_t>(4, indices)), device.meshDraws);
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: invalid pass index 4 in DrawRenderer"));
    EXPECT_FLOAT_EQ(2.0f, device.GetWorldMatrix().GetPosition().x) << "the node's matrix while drawing";
    buffer.CleanupCommandBuffer();
    queue.Cleanup();
}
} // namespace command_buffer_tests

#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"

namespace command_buffer_tests
{
// Global because the hook is a plain function pointer and cannot carry a test's state. Each entry
// is an event and its mask, and users clear the list before they start.
std::vector<std::pair<int, uint32_t>> g_LightEvents;

// Keeps only the event and the mask; no command buffer is run by it.
void RecordLightEvent(int, int event, uint32_t mask, Tintwork::ShaderPassContext&)
{
    g_LightEvents.push_back({event, mask});
}

TEST_F(CommandBufferTest, ShadowMapsRunTheLightsEventsAroundTheMapAndEachPass)
{
    // Replaces hooks that are global. The call at the end of the test installs the command buffer
    // ones, so later tests do not go on recording here.
    SetLightRenderEventHooks(&RecordLightEvent, nullptr);
    g_LightEvents.clear();
    light_tests::LightWorld world;
    struct Case
    {
        LightType type;
        std::vector<std::pair<int, uint32_t>> events;
    };
    // Events 0 and 1 surround the whole map, 4 and 5 each pass. A point light draws six faces with
    // one bit each, 1 << face from 1 to 32, and its outer events carry all six, 63. A spot light
    // has a single pass and uses 1024 throughout.
    const Case cases[] = {
        {kLightSpot, {{0, 1024}, {4, 1024}, {5, 1024}, {1, 1024}}},
        {kLightPoint, {{0, 63}, {4, 1}, {5, 1}, {4, 2}, {5, 2}, {4, 4}, {5, 4}, {4, 8}, {5, 8}, {4, 16}, {5, 16},
                       {4, 32}, {5, 32}, {1, 63}}},
    };
    for (const Case& c : cases)
    {
        Light& light = world.MakeLight(c.type, Vector3f(1, 2, 3));
        light.SetRange(20.0f);
        ShadowCullData data;
        MinMaxAABB bounds;
        ShadowMapJobHeader* h = ShadowMapJobHeader::Create(data, light.GetLightData(), &bounds);
        h->width = h->height = 64;
        // Only the point light renders a cube, and that gives it six passes where the spot light
        // has one.
        h->cube = c.type == kLightPoint;
        h->renderTextureFormat = kShadowMapFormatColor;
        ComputeShadowMapMatrices(*h);
        // Emptied after the setup, so the comparison sees just the events that rendering the map
        // raises.
        g_LightEvents.clear();
        RenderTexture* map = RenderShadowMaps(*h, *Tintwork::g_SharedPassContext, 32);
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(c.events, g_LightEvents) << c.type;
        // The map comes from the pool of temporaries and belongs to the caller, who has to give it
        // back.
        GetRenderBufferManager().ReleaseTempBuffer(map);
        h->Release();
    }
    InstallLightCommandBufferHooks();
}

TEST_F(CommandBufferTest, LightEventsRunTheBuffersWhoseMaskMatchesAndALightsCleanupDropsThem)
{
    InstallLightCommandBufferHooks();
    light_tests::LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    // A light has no lists until something asks for them through GetLightRenderEvents.
    EXPECT_EQ(nullptr, FindLightRenderEvents(light));
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer("face two");
    StreamWriter(buffer->GetStream()).Kind(kRenderCommandSetGlobalFloat).Name("_LightEvent").Put(2.0f);
    // The bit is the index of the cube face, so this buffer is meant for face 2 alone.
    GetLightRenderEvents(light).AddCommandBuffer(4, buffer, 1u << 2);
    // Three calls, of which only the last matches on both counts. Mask 8 shares no bit with 4, and
    // event 5 is not event 4.
    InvokeLightRenderEvent(light.GetLightData(), 4, 1u << 3, *Tintwork::g_SharedPassContext);
    EXPECT_EQ(0.0f, GlobalFloat("_LightEvent")) << "another face's pass";
    InvokeLightRenderEvent(light.GetLightData(), 5, 1u << 2, *Tintwork::g_SharedPassContext);
    EXPECT_EQ(0.0f, GlobalFloat("_LightEvent")) << "another event";
    InvokeLightRenderEvent(light.GetLightData(), 4, 1u << 2, *Tintwork::g_SharedPassContext);
    EXPECT_EQ(2.0f, GlobalFloat("_LightEvent"));
    // The test's reference and the light's, so running a buffer leaves none behind.
    EXPECT_EQ(2, buffer->GetRefCount());

    DestroyObjectHighLevel(&light.GetGameObject());
    EXPECT_EQ(1, buffer->GetRefCount()) << "the light's lists went with it";
    buffer->Release();
}
} // namespace command_buffer_tests

namespace command_buffer_tests
{
TEST_F(CommandBufferTest, FenceCommandsReachTheDeviceAndTheBufferHoldsAFenceReferenceUntilItHasRun)
{
    // A local object with a count set by hand. The caller's reference keeps the count at 1 or
    // more, so it never reaches zero when the buffers let go.
    GPUFenceInternals fence;
    fence.refCount = 1; // the caller's
    RenderingCommandBuffer buffer("fences");
    buffer.AddFence(&fence);
    // A null fence is ignored, which the list size of 1 confirms.
    buffer.AddFence(nullptr);
    StreamWriter w(buffer.GetStream());
    w.Kind(kRenderCommandSetGlobalFloat).Name("_BeforeFences").Put(1.0f);
    // The pointer, the stage and a closing 0 make 16 bytes. The float after the fences would come
    // out wrong if this size did not match what the reader expects.
    w.Kind(kRenderCommandCreateGPUFence).Put(&fence).Put(int32_t(kSyncStagePixelProcessing)).Put(int32_t(0));
    w.Kind(kRenderCommandWaitOnGPUFence).Put(&fence).Put(int32_t(kSyncStageVertexProcessing)).Put(int32_t(0));
    w.Kind(kRenderCommandSetGlobalFloat).Name("_AfterFences").Put(3.0f);
    ASSERT_EQ(1u, buffer.GetFences().size());
    EXPECT_EQ(2, fence.refCount.load());

    RenderingCommandBuffer* copy = new RenderingCommandBuffer(buffer);
    EXPECT_EQ(3, fence.refCount.load()) << "a copy holds a reference of its own";
    LogCapture log;
    Run(buffer, 2); // an asynchronous compute queue
    using Call = ProceduralDevice::FenceCall;
    // Stage 1 is pixel processing and 0 vertex processing, so the stage comes from the stream for
    // each command.
    EXPECT_EQ((std::vector<Call>{{'c', &fence, 1}, {'w', &fence, 0}}), device.fences);
    EXPECT_EQ(3.0f, GlobalFloat("_AfterFences")) << "each fence payload is 16 bytes";
    EXPECT_FALSE(log.Contains("command type: 37)") || log.Contains("command type: 38)")) << "fences suit another queue";
    EXPECT_TRUE(log.Contains("command type: 22)")) << "a global float does not";

    // A run alone does not drop the references, the cleanup does: 3 becomes 2, leaving the
    // caller's and the copy's.
    buffer.CleanupCommandBuffer();
    EXPECT_TRUE(buffer.GetFences().empty());
    EXPECT_EQ(2, fence.refCount.load());
    // The copy was never run, yet clearing it gives its reference back too.
    copy->ClearCommands();
    EXPECT_EQ(1, fence.refCount.load());
    copy->Release();
    // Still 1: the list was empty by then, so destroying the copy did not release the fence a
    // second time.
    EXPECT_EQ(1, fence.refCount.load());
}
} // namespace command_buffer_tests

namespace command_buffer_tests
{
// Global because plug-in callbacks are plain functions. Tests empty it before they use it.
std::vector<std::string> g_PluginCalls;
void OnPluginEvent(int eventId)
{
    g_PluginCalls.push_back("event " + std::to_string(eventId));
}
// Reads the data as an int, so it fits only commands that pass the address of one.
void OnPluginEventAndData(int eventId, void* data)
{
    g_PluginCalls.push_back("data " + std::to_string(eventId) + " " + std::to_string(*static_cast<int*>(data)));
}

TEST_F(CommandBufferTest, PluginEventsReachTheirCallbacksThroughTheDeviceInStreamOrder)
{
    g_PluginCalls.clear();
    // The stream holds only the address of this variable, so it has to live until the buffer has
    // run.
    int payload = 77;
    RenderingCommandBuffer buffer("plug-ins");
    StreamWriter w(buffer.GetStream());
    w.Kind(kRenderCommandIssuePluginEvent).Put(&OnPluginEvent).Put(int32_t(5)).Put(int32_t(0));
    w.Kind(kRenderCommandSetGlobalFloat).Name("_BetweenPlugins").Put(1.0f); // leaves the stream 4-aligned only
    // The stream is 36 bytes long here: 4 for the first kind, 4 of padding, 16 of payload and 12
    // for the float. This kind ends at 40, a multiple of 8, so its payload needs no padding where
    // the first event's did.
    w.Kind(kRenderCommandIssuePluginEventAndData)
        .Put(&OnPluginEventAndData)
        .Put(int32_t(9))
        .Put(int32_t(0))
        .Put(static_cast<void*>(&payload));
    // Event ids are signed and passed through as they are, negative ones included.
    w.Kind(kRenderCommandIssuePluginEvent).Put(&OnPluginEvent).Put(int32_t(-2)).Put(int32_t(0));
    Run(buffer);
    EXPECT_EQ((std::vector<std::string>{"event 5", "data 9 77", "event -2"}), g_PluginCalls);
    EXPECT_EQ((std::vector<int>{0}), device.markerDataSizes) << "a marker with data passes no data size";
}

// Ignores the record, since the device has stored a copy of it; only the event id is of interest
// here.
void OnPluginBlitOrUpdate(int eventId, void*)
{
    g_PluginCalls.push_back("blit or update " + std::to_string(eventId));
}

TEST_F(CommandBufferTest, PluginBlitsAndTextureUpdatesHandTheDeviceTheirRecordsAndSkipMissingTargets)
{
    g_PluginCalls.clear();
    RenderingCommandBuffer buffer("plug-in blits");
    const Tintwork::FastPropertyName source = Property("_PluginSource");
    const Tintwork::FastPropertyName destination = Property("_PluginDestination");
    StreamWriter w(buffer.GetStream());
    // The callback takes 8 bytes, the command 4, source and destination 12 each, parameter and
    // flags 4 each, and the last field fills 44 up to 48.
    auto blit = [&](uint32_t command, int32_t from, int32_t to, uint32_t param, uint32_t flags)
    {
        w.Kind(kRenderCommandIssuePluginCustomBlit).Put(&OnPluginBlitOrUpdate).Put(command);
        w.Put(uint32_t(-1)).Put(uint32_t(0)).Put(from).Put(uint32_t(-1)).Put(uint32_t(0)).Put(to);
        w.Put(param).Put(flags).Put(uint32_t(0)); // padding to the 48 bytes
    };
    WriteTemporary(w, "_PluginSource");
    WriteTemporary(w, "_PluginDestination");
    blit(3, source.index, destination.index, 11, 2);
    blit(4, -7, destination.index, 0, 0); // an unknown temporary: no blit
    blit(5, -1, -1, 12, 1);               // neither: source 0, no surface
    // Texture id and user data follow the callback. The other fields of the record are not in the
    // stream and stay empty.
    w.Kind(kRenderCommandIssuePluginCustomTextureUpdate).Put(&OnPluginBlitOrUpdate).Put(uint32_t(42)).Put(9u);
    w.Kind(kRenderCommandSetGlobalFloat).Name("_AfterPlugins").Put(2.0f);
    LogCapture log;
    buffer.ExecuteCommandBuffer(*Tintwork::g_SharedPassContext, nullptr, 0, nullptr, kRenderCommandQueueDefault,
                                nullptr);
    // Two of the three blits arrive. The one with an unknown source is dropped as a whole, though
    // its destination exists.
    ASSERT_EQ(2u, device.blits.size());
    RenderTexture* sourceTexture = buffer.FindTempRTPair(source)->second;
    RenderTexture* destinationTexture = buffer.FindTempRTPair(destination)->second;
    EXPECT_EQ(sourceTexture->GetTextureID().m_ID, device.blits[0].source);
    // The source goes over as a texture id but the destination as a surface, so the two are
    // compared in different ways.
    EXPECT_EQ(static_cast<void*>(destinationTexture->GetColorSurfaceHandle().object), device.blits[0].destination);
    EXPECT_EQ(3u, device.blits[0].command);
    EXPECT_EQ(11u, device.blits[0].commandParam);
    EXPECT_EQ(2u, device.blits[0].commandFlags);
    EXPECT_EQ(0u, device.blits[1].source);
    EXPECT_EQ(nullptr, device.blits[1].destination);
    EXPECT_EQ(5u, device.blits[1].command);
    EXPECT_EQ(1u, log.CountContaining("not found while executing plug-in blits (Plugin Custom Blit Source)"));
    ASSERT_EQ(1u, device.textureUpdates.size());
    const OrreryRenderingExtTextureUpdateParams& update = device.textureUpdates[0];
    EXPECT_EQ(42u, update.textureID);
    EXPECT_EQ(9u, update.userData);
    EXPECT_EQ(nullptr, update.texData);
    EXPECT_EQ(0u, update.format + update.width + update.height + update.bpp) << "the device fills the shape";
    // Both blits come first with id 6, then the update with 7, the value of
    // kOrreryRenderingExtEventUpdateTextureBegin.
    EXPECT_EQ((std::vector<std::string>{"blit or update 6", "blit or update 6", "blit or update 7"}), g_PluginCalls);
    EXPECT_EQ(2.0f, GlobalFloat("_AfterPlugins"));
    buffer.CleanupCommandBuffer();

    // Without the plug-in layer's steps the commands do nothing, and the stream goes on.
    const GfxPluginCommandSteps* installed = &GetGfxPluginCommandSteps();
    SetGfxPluginCommandSteps(nullptr);
    // Cleared so that a value of 2 for _AfterPlugins can only come from the second run.
    Tintwork::GetGlobalShaderProperties().Clear();
    Run(buffer);
    SetGfxPluginCommandSteps(installed);
    // The same counts as after the first run, so no plug-in command reached the device this time.
    EXPECT_EQ(2u, device.blits.size());
    EXPECT_EQ(1u, device.textureUpdates.size());
    EXPECT_EQ(2.0f, GlobalFloat("_AfterPlugins"));
    buffer.CleanupCommandBuffer();
}
} // namespace command_buffer_tests

namespace command_buffer_tests
{
TEST_F(CommandBufferTest, InstancedMeshDrawsTakeTheirInstancesFromTheSheetWithTheirKeywordOnlyForTheCommand)
{
    // A global value, so it is saved here and put back at the end.
    const uint32_t savedCaps = Instancing::gCaps;
    Instancing::gCaps = Instancing::kCapsSupported;
    Mesh* cube = BuildProceduralMesh("Cube.fbx");
    ASSERT_NE(nullptr, cube);
    Material* instanced = ThreePassMaterial(true);
    instanced->m_EnableInstancingVariants = true;
    instanced->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    RenderingCommandBuffer buffer("instanced");
    buffer.GetMaterials() = {PPtr<Material>(instanced), PPtr<Material>(ThreePassMaterial())};
    // The second field is the material index and the third marks an instanced node. Entry 0 is
    // instanced with the first material, entry 1 is a plain node with the second.
    buffer.GetNodeResolveInfos() = {{PPtr<Mesh>(cube), 0, 1}, {PPtr<Mesh>(cube), 1, 0}};
    // Three instances through a buffer that holds two: draws of two and one.
    std::vector<Matrix4x4f> worlds(3, Matrix4x4f::identity);
    // The translations 1, 2 and 3 tell the instances apart, and none equals the 0 of memory that
    // was never written.
    for (int i = 0; i < 3; i++)
        worlds[size_t(i)].SetTranslate(Vector3f(float(i + 1), 0, 0));
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    sheet->SetArrayProperty(Property("orrery_ObjectToWorldArray"), kShaderPropMatrix, worlds.data(), 3);
    buffer.AddPropertySheet(sheet);
    // From here on the buffer holds the only reference to the sheet.
    sheet->Release();
    StreamWriter w(buffer.GetStream());
    // There is no matrix in this payload, as the instances' matrices come from the property sheet.
    auto drawInstanced = [&](uint32_t material, int16_t pass, int32_t sheetIndex, uint32_t node)
    { w.Kind(kRenderCommandDrawMeshInstanced).Put(material).Put(int16_t(0)).Put(pass).Put(sheetIndex).Put(node); };
    // The only one of the four calls that draws: three matrices with room for two at a time give
    // draws of 2 and 1. Of the others, two have no instances to draw and the last names a pass
    // past the end.
    drawInstanced(0, 1, 0, 0);
    drawInstanced(1, 0, 0, 1);  // programs without an instancing buffer take no instances
    drawInstanced(0, 0, -1, 0); // no sheet, no instances
    drawInstanced(0, 4, 0, 0);
    // The indirect form on every pass of the plain material, with its arguments buffer 9 at byte 16.
    w.Kind(kRenderCommandDrawMeshInstancedIndirect).Put(uint32_t(1)).Put(int16_t(0)).Put(int16_t(-1));
    w.Put(uint32_t(9)).Put(uint32_t(16)).Put(int32_t(-1)).Put(uint32_t(1));
    // Pass 3 does not exist, so this is logged, and the three indirect draws found below belong to
    // the command before it.
    w.Kind(kRenderCommandDrawMeshInstancedIndirect).Put(uint32_t(1)).Put(int16_t(0)).Put(int16_t(3));
    w.Put(uint32_t(9)).Put(uint32_t(16)).Put(int32_t(-1)).Put(uint32_t(1));

    RenderNodeQueue queue(kMemTempAlloc);
    LogCapture log;
    buffer.ExecuteCommandBuffer(*Tintwork::g_SharedPassContext, &queue, 0, nullptr, kRenderCommandQueueDefault,
                                nullptr);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), buffer.GetNodeIndices());
    // Each direct mesh draw adds to this list, so 2 and 1 alone also prove that the other three
    // commands drew nothing.
    EXPECT_EQ((std::vector<uint32_t>{2, 1}), device.instanceCounts);
    ASSERT_EQ(2u, device.instanceFills.size());
    // Each instance's translation sits at float 12 of its 16.
    ASSERT_GE(device.instanceFills[0].size(), 32u);
    EXPECT_EQ(1.0f, device.instanceFills[0][12]);
    // The second matrix starts at float 16, and 16 + 12 = 28. The third instance is alone in the
    // second batch and is found at 12 again.
    EXPECT_EQ(2.0f, device.instanceFills[0][28]);
    EXPECT_EQ(3.0f, device.instanceFills[1][12]);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>(3, {9u, 16u})), device.indirectMeshDraws);
    EXPECT_EQ((std::vector<bool>(3, true)), device.proceduralKeywordOn);
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: invalid pass index 4 in DrawMeshInstanced"));
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: invalid pass index 3 in DrawMeshInstancedIndirect"));
    const ShaderKeywordSet& keywordsAfter = Tintwork::g_SharedPassContext->keywords;
    // Unlike a command that sets a keyword, an instanced draw must turn its keyword off again, or
    // the draws after it would run with instancing on.
    EXPECT_FALSE(keywordsAfter.test(size_t(keywords::Create("INSTANCING_ON"))));
    EXPECT_FALSE(keywordsAfter.test(size_t(keywords::Create("PROCEDURAL_INSTANCING_ON"))));
    buffer.CleanupCommandBuffer();
    queue.Cleanup();
    DestroySingleObject(cube);
    Instancing::gCaps = savedCaps;
}

TEST_F(CommandBufferTest, MultipleTargetsBindTogetherOnlyWhenEveryLookupSucceeds)
{
    RenderingCommandBuffer buffer("targets");
    StreamWriter w(buffer.GetStream());
    WriteTemporary(w, "_A");
    WriteTemporary(w, "_B");
    // Writes eight slots for each of the three fields whatever the count says, so the payload has
    // a fixed size: 4 + 3 * 32 + 12 + 12 = 124 bytes.
    auto setTargets = [&](int32_t count, const char* second)
    {
        w.Kind(kRenderCommandSetRenderTargetMulti).Put(count);
        for (int i = 0; i < 8; i++)
            w.Put(uint32_t(0xFFFFFFFFu));
        for (int i = 0; i < 8; i++)
            w.Put(uint32_t(0));
        w.Name("_A").Name(second);
        for (int i = 2; i < 8; i++)
            w.Put(int32_t(-1));
        // Depth: the camera target, which stands for the back buffer when there is none.
        w.Put(uint32_t(0xFFFFFFFFu)).Put(uint32_t(kBuiltinRenderTextureCameraTarget)).Put(int32_t(-1));
        w.Put(int32_t(0)).Put(int32_t(-1)).Put(int32_t(0));
    };
    // The missing second target makes the whole command fail, although _A could be found. A count
    // of 9 exceeds the eight slots. Only the third command binds.
    setTargets(2, "_Missing");
    setTargets(9, "_B");
    setTargets(2, "_B");
    w.Kind(kRenderCommandSetGlobalBuffer).Name("_Data").Put(uint32_t(7));
    LogCapture log;
    // Flag 1 keeps the targets bound after the run, so they can be read back below.
    buffer.ExecuteCommandBuffer(*Tintwork::g_SharedPassContext, nullptr, 1, nullptr, kRenderCommandQueueDefault,
                                nullptr);
    ASSERT_EQ(2u, buffer.GetOwnTemporaries().size());
    EXPECT_EQ(buffer.GetOwnTemporaries()[0].second, RenderTexture::GetActive(0));
    EXPECT_EQ(buffer.GetOwnTemporaries()[1].second, RenderTexture::GetActive(1));
    EXPECT_TRUE(log.Contains("CommandBuffer: temporary render texture _Missing not found while executing targets "
                             "(SetRenderTarget color buffer)"));
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: colour target count 9 out of range in targets"));
    const ShaderPropertySheet& globals = Tintwork::GetGlobalShaderProperties();
    // The search is by name and type together. It gives an index, from which the offset of the
    // stored buffer id has to be taken next.
    const int data = globals.FindPropertyIndex(Property("_Data"), kShaderPropComputeBuffer);
    ASSERT_GE(data, 0);
    EXPECT_EQ(ComputeBufferID(7), globals.GetComputeBuffer(globals.GetValueOffset(data)));
    buffer.CleanupCommandBuffer();
}

// One kernel reading a value, a buffer and a texture.
const char* const kComputeKernel = R"(ComputeShader "Test/CommandKernel"
Target 11 3
CBuffer Params 16
  Param _Scale Float 0 1 1
EndCBuffer
Kernel Main
  CBuffer Params 0
  Texture _Source 2
  Output Result 0
EndKernel
GLSL
#version 310 es
layout(local_size_x = 1) in;
void main() {}
ENDGLSL
)";

// A fixture of its own because compute commands are checked against a device that records kernels,
// groups and bindings in place of draws.
class ComputeCommandTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A test that destroys the shader itself has to set m_Shader to null, or it would be
        // destroyed twice.
        DestroySingleObject(m_Shader);
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().Cleanup();
    }
    shader_test_support::FreshTables tables;
    compute_test_support::RecordingComputeDevice device{kGfxRendererOpenGLES3x, 3};
    ComputeShader* m_Shader = nullptr;
};

TEST_F(ComputeCommandTest, ComputeCommandsSetTheShadersParametersAndDispatchItsKernel)
{
    m_Shader = compute_test_support::LoadComputeShader(kComputeKernel);
    ASSERT_EQ(1, m_Shader->GetKernelCount());
    const int32_t id = m_Shader->GetInstanceID();
    RenderingCommandBuffer buffer("compute");
    StreamWriter w(buffer.GetStream());
    // The two zeros name neither a texture nor a built-in target, so the name of the temporary
    // decides what is bound to _Source.
    auto textureParam = [&](const char* temporary)
    {
        w.Kind(kRenderCommandSetComputeTextureParam).Put(id).Put(uint32_t(0)).Name("_Source");
        w.Put(int32_t(0)).Put(uint32_t(0)).Name(temporary);
    };
    // With an arguments buffer of 0 the three group counts are used. Any other id makes the
    // dispatch indirect, with the counts at the given offset in that buffer.
    auto dispatch = [&](int32_t shader, uint32_t args, uint32_t argsOffset)
    {
        w.Kind(kRenderCommandDispatchCompute).Put(shader).Put(uint32_t(0));
        w.Put(int32_t(4)).Put(int32_t(2)).Put(int32_t(1)).Put(args).Put(argsOffset);
    };
    // The 4 is the size of the value in bytes, since the payload's length depends on it.
    w.Kind(kRenderCommandSetComputeValueParam).Put(id).Name("_Scale").Put(int32_t(4)).Put(3.0f);
    w.Kind(kRenderCommandSetComputeBufferParam).Put(id).Put(uint32_t(0)).Name("Result").Put(uint32_t(41));
    RenderTextureDesc desc;
    desc.width = 8;
    desc.height = 8;
    w.Kind(kRenderCommandGetTemporaryRT).Name("_Tmp").Put(desc).Put(int32_t(1)).Put(uint32_t(0));
    textureParam("_Tmp");
    dispatch(id, 0, 0);
    // Marks a border between two commands, so that the stream can later be cut here with whole
    // commands left.
    const size_t firstEnd = buffer.GetStream().size();
    textureParam("_Missing"); // falls back to the black texture
    dispatch(id, 50, 12);
    dispatch(id + 1000, 0, 0); // no such shader: nothing

    LogCapture log;
    buffer.ExecuteCommandBuffer(*Tintwork::g_SharedPassContext, nullptr, 0, nullptr, kRenderCommandQueueDefault,
                                nullptr);
    // The third dispatch names an id that belongs to no shader and is dropped, so two remain: one
    // direct, one indirect.
    EXPECT_EQ(2, device.m_Dispatches);
    EXPECT_EQ(4u, device.m_Groups[0]);
    EXPECT_EQ(2u, device.m_Groups[1]);
    EXPECT_EQ(1u, device.m_Groups[2]);
    // Set by the second dispatch, while the group counts checked above come from the first.
    EXPECT_EQ(ComputeBufferID(50), device.m_ArgsBuffer);
    EXPECT_EQ(12u, device.m_ArgsOffset);
    float scale = 0.0f;
    ASSERT_GE(device.m_CBData.size(), 4u);
    // _Scale lies at byte 0 of the constant buffer, so its first 4 bytes are the value.
    std::memcpy(&scale, device.m_CBData.data(), 4);
    EXPECT_EQ(3.0f, scale);
    EXPECT_EQ((std::vector<ComputeBufferID>{ComputeBufferID(41)}), device.m_OutBuffers);
    // Shows the bindings of the last dispatch: the missing temporary was replaced by the black
    // texture, and the one bound before did not stay.
    EXPECT_EQ((std::vector<TextureID>{builtintex::GetBlackTextureID()}), device.m_Textures);
    EXPECT_TRUE(log.Contains("CommandBuffer: temporary render texture _Missing not found while executing compute "
                             "(SetComputeTextureParam)"));
    buffer.CleanupCommandBuffer();

    // The first dispatch alone binds the temporary's texture.
    buffer.GetStream().resize(firstEnd);
    // Reset so that the count covers only the shortened stream, which has one dispatch left.
    device.m_Dispatches = 0;
    buffer.ExecuteCommandBuffer(*Tintwork::g_SharedPassContext, nullptr, 0, nullptr, kRenderCommandQueueDefault,
                                nullptr);
    ASSERT_EQ(1u, buffer.GetOwnTemporaries().size());
    EXPECT_EQ(1, device.m_Dispatches);
    EXPECT_EQ((std::vector<TextureID>{buffer.GetOwnTemporaries()[0].second->GetTextureID()}), device.m_Textures);
    buffer.CleanupCommandBuffer();

    // A destroyed shader is no longer found by its id.
    DestroySingleObject(m_Shader);
    // Keeps TearDown from destroying the shader again. The id was saved at the start, as the
    // object can no longer be asked for it.
    m_Shader = nullptr;
    EXPECT_EQ(nullptr, ComputeShader::FindByInstanceID(id));
}
} // namespace command_buffer_tests
