// Draws and dispatches whose arguments lie in a compute buffer: read by the GPU
// where the feature set has indirect draws, else read on the CPU, and then only
// when they lie inside the buffer.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"

namespace metal_test
{
namespace
{
// The draws name their arguments buffer by this ID and not by pointer. The tests use 99 as an ID
// that no buffer has.
const uint32_t kArgsID = 41;
}

// Adds the two buffers that the indirect tests share; both are owned by the fixture's list and go
// with the device.
class MetalIndirectTest : public MetalDeviceTest
{
protected:
    // Six words: a non-indexed record (3 vertices, 2 instances, first vertex 1, base instance 0)
    // followed by two more words.
    GfxBuffer* Arguments(const uint32_t (&words)[6])
    {
        GfxBufferDesc desc;
        desc.size = sizeof(words);
        desc.target = kGfxBufferTargetStructured;
        desc.computeBufferID = ComputeBufferID(kArgsID);
        // Created without data and then filled through the compute buffer call, so the arguments
        // arrive the way a compute buffer's contents do.
        m_Buffers.emplace_back(m_Device->CreateBuffer(desc, nullptr, 0), m_Device.get());
        m_Device->SetComputeBufferData(m_Buffers.back().buffer, words, sizeof(words), 0);
        return m_Buffers.back().buffer;
    }
    GfxBuffer* Indices32()
    {
        GfxBufferDesc desc;
        desc.size = 12;
        desc.target = kGfxBufferTargetIndex;
        // The stride sets the index width: 4 bytes here, which the draws below must report as
        // 32-bit indices. Three of them fill the 12 bytes.
        desc.stride = 4;
        const uint32_t indices[3] = {0, 1, 2};
        m_Buffers.emplace_back(m_Device->CreateBuffer(desc, indices, 0), m_Device.get());
        return m_Buffers.back().buffer;
    }
};

TEST_F(MetalIndirectTest, DrawArgumentsAreReadByTheGPUOrOnTheCPUOnlyInsideTheirBuffer)
{
    struct Case
    {
        std::vector<int> featureSets;
        // True when the feature sets let the GPU read the arguments; in this test only the list
        // with 4 does.
        bool gpuArguments;
    } cases[] = {{{0, 1, 4}, true}, {{0, 1}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gpuArguments ? "indirect draws" : "arguments on the CPU");
        m_Answers.featureSets = c.featureSets;
        GfxDeviceMetal& device = CreateDevice();
        SetTarget(Color(4, 4), Depth(4, 4));
        BindPrograms();
        GfxBuffer* arguments = Arguments({3, 2, 1, 0, 7, 8});
        GfxBuffer* indices = Indices32();
        VertexStreamSource stream;
        // The record starts at vertex 1 and draws 3, so four vertices of 12 bytes are needed, 48
        // in all.
        stream.buffer = VertexBuffer(48);
        stream.stride = 12;
        BufferMetal& args = *static_cast<BufferMetal*>(arguments);
        MTLStandIn::ClearCallLog();

        device.DrawBuffersIndirect(nullptr, &stream, 1, PositionDecl(), 1, kPrimitiveTriangles,
                                   ComputeBufferID(kArgsID), 0);
        // The same words are now read as an indexed record: 3 indices and 2 instances.
        device.DrawBuffersIndirect(indices, &stream, 1, PositionDecl(), 1, kPrimitiveTriangles,
                                   ComputeBufferID(kArgsID), 0);
        if (c.gpuArguments)
        {
            const std::vector<MTLCall> draws = Calls(MTLCall::kDrawIndirect);
            ASSERT_EQ(draws.size(), 2u);
            EXPECT_FALSE(draws[0].indexed);
            EXPECT_EQ(draws[0].indirectBuffer.buffer.get(), args.GetBuffer());
            // The arguments begin at the buffer's place within the Metal buffer plus the start of
            // its data; the offset passed to the draw is 0 here.
            EXPECT_EQ(draws[0].indirectBuffer.offset, args.GetBufferOffset() + args.GetDataOffset());
            // The vertex binding is not moved for the first vertex, which the GPU takes from the
            // arguments.
            EXPECT_EQ(draws[0].render.vertexBuffers[16].offset,
                      static_cast<BufferMetal*>(stream.buffer)->GetBufferOffset());
            EXPECT_TRUE(draws[1].indexed);
            EXPECT_EQ(draws[1].indexType, MTLIndexTypeUInt32);
        }
        else
        {
            const std::vector<MTLCall> draws = Calls(MTLCall::kDraw);
            const std::vector<MTLCall> indexed = Calls(MTLCall::kDrawIndexed);
            ASSERT_EQ(draws.size(), 1u);
            ASSERT_EQ(indexed.size(), 1u);
            EXPECT_EQ(draws[0].vertexCount, 3u);
            EXPECT_EQ(draws[0].instanceCount, 2u);
            // On the CPU path the third word becomes the first vertex of an ordinary draw.
            EXPECT_EQ(draws[0].vertexStart, 1u);
            EXPECT_EQ(indexed[0].indexCount, 3u);
            EXPECT_EQ(indexed[0].instanceCount, 2u);
            EXPECT_EQ(indexed[0].indexType, MTLIndexTypeUInt32);
            EXPECT_TRUE(Calls(MTLCall::kDrawIndirect).empty());
        }

        // 16 of the 24 bytes lie past offset 12: the CPU refuses three words there, but two still fit.
        MTLStandIn::ClearCallLog();
        // Offset 16 leaves 8 of the 24 bytes. A plain draw reads three words and would end at 28,
        // so the CPU path drops it.
        device.DrawBuffersIndirect(nullptr, &stream, 1, PositionDecl(), 1, kPrimitiveTriangles,
                                   ComputeBufferID(kArgsID), 16);
        // An indexed draw needs only two words here and ends exactly at 24, so it goes through
        // with 7 indices and 8 instances.
        device.DrawBuffersIndirect(indices, &stream, 1, PositionDecl(), 1, kPrimitiveTriangles,
                                   ComputeBufferID(kArgsID), 16);
        if (c.gpuArguments)
            EXPECT_EQ(Calls(MTLCall::kDrawIndirect).size(), 2u);
        else
        {
            EXPECT_TRUE(Calls(MTLCall::kDraw).empty());
            const std::vector<MTLCall> indexed = Calls(MTLCall::kDrawIndexed);
            ASSERT_EQ(indexed.size(), 1u);
            EXPECT_EQ(indexed[0].indexCount, 7u);
            EXPECT_EQ(indexed[0].instanceCount, 8u);
        }
        // An offset close to the top of the 32-bit range must fail the CPU check and not wrap
        // round into the buffer. The GPU path still records the draw.
        device.DrawBuffersIndirect(nullptr, &stream, 1, PositionDecl(), 1, kPrimitiveTriangles,
                                   ComputeBufferID(kArgsID), 0xFFFFFFF0u);

        // An unknown arguments buffer or no declaration draws nothing.
        device.DrawBuffersIndirect(nullptr, &stream, 1, PositionDecl(), 1, kPrimitiveTriangles, ComputeBufferID(99), 0);
        device.DrawBuffersIndirect(nullptr, &stream, 1, nullptr, 1, kPrimitiveTriangles, ComputeBufferID(kArgsID), 0);
        device.DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID(99), 0);
        // The log was last cleared before the draws at offset 16. The GPU path made two there and
        // one at the huge offset, 3 in all; the CPU path made only the indexed one. The three
        // calls just above add nothing to either.
        EXPECT_EQ(Calls(MTLCall::kDraw).size() + Calls(MTLCall::kDrawIndirect).size() +
                      Calls(MTLCall::kDrawIndexed).size(),
                  c.gpuArguments ? 3u : 1u);

        // Null geometry always takes the indirect call.
        MTLStandIn::ClearCallLog();
        device.DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID(kArgsID), 4);
        device.DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, indices, ComputeBufferID(kArgsID), 0);
        const std::vector<MTLCall> nullDraws = Calls(MTLCall::kDrawIndirect);
        ASSERT_EQ(nullDraws.size(), 2u);
        // The caller's offset of 4 is added to the start of the data.
        EXPECT_EQ(nullDraws[0].indirectBuffer.offset, args.GetBufferOffset() + args.GetDataOffset() + 4);
        EXPECT_TRUE(nullDraws[1].indexed);
        // The next round needs a device with other answers. This also frees the arguments buffer,
        // so its ID can be used again.
        DestroyDevice();
    }
}

TEST_F(MetalIndirectTest, IndexedNullGeometryStartsAtItsFirstIndexAndStaysInsideTheIndices)
{
    GfxDeviceMetal& device = CreateDevice();
    SetTarget(Color(4, 4), Depth(4, 4));
    BindPrograms();
    GfxBuffer* indices = Indices32();
    MTLStandIn::ClearCallLog();
    // Two indices, three instances, starting at index 1: 1 + 2 = 3 just fits the three indices.
    device.DrawIndexedNullGeometry(kPrimitiveTriangles, indices, 2, 3, 1);
    // 3 + 1 = 4 is past the three indices, so the whole draw is dropped and not shortened.
    device.DrawIndexedNullGeometry(kPrimitiveTriangles, indices, 3, 1, 1); // one index past the buffer
    const std::vector<MTLCall> draws = Calls(MTLCall::kDrawIndexed);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].indexCount, 2u);
    EXPECT_EQ(draws[0].instanceCount, 3u);
    // The first index becomes a byte offset: 1 * 4 bytes.
    EXPECT_EQ(draws[0].indexBuffer.offset, static_cast<BufferMetal*>(indices)->GetBufferOffset() + 4);
}

TEST_F(MetalIndirectTest, IndirectDispatchesReadTheirGroupCountsOnTheGPUOrInsideTheBuffer)
{
    // One round per feature set, each with its own device, as in the draw test.
    for (bool gpuArguments : {true, false})
    {
        SCOPED_TRACE(gpuArguments ? "indirect" : "CPU");
        m_Answers.featureSets = gpuArguments ? std::vector<int>{0, 1, 4} : std::vector<int>{0, 1};
        GfxDeviceMetal& device = CreateDevice();
        std::string source = "kernel void computeMain(uint id [[thread_position_in_grid]]) {}";
        std::vector<uint8_t> blob(source.begin(), source.end());
        const uint32_t threads[3] = {8, 8, 1};
        // A compute blob here is the source text followed by the thread group size as three 32-bit
        // words, 12 bytes at the very end.
        blob.insert(blob.end(), reinterpret_cast<const uint8_t*>(threads),
                    reinterpret_cast<const uint8_t*>(threads) + 12);
        ComputeProgramHandle program = device.CreateComputeProgram(blob.data(), blob.size());
        ASSERT_TRUE(program.IsValid());
        // The first three words are the group counts 4, 2 and 1; the zeros only fill up the 24
        // bytes.
        BufferMetal& args = *static_cast<BufferMetal*>(Arguments({4, 2, 1, 0, 0, 0}));
        MTLStandIn::ClearCallLog();
        device.DispatchComputeProgram(program, ComputeBufferID(kArgsID), 0);
        // 16 + 12 = 28 exceeds the 24 bytes. The CPU path refuses it while the indirect path
        // records it, which explains the counts of 1 and 2 below.
        device.DispatchComputeProgram(program, ComputeBufferID(kArgsID), 16); // 3 words would pass the end
        device.DispatchComputeProgram(program, ComputeBufferID(99), 0);
        if (gpuArguments)
        {
            const std::vector<MTLCall> dispatches = Calls(MTLCall::kDispatchIndirect);
            ASSERT_EQ(dispatches.size(), 2u);
            EXPECT_EQ(dispatches[0].indirectBuffer.offset, args.GetBufferOffset() + args.GetDataOffset());
            // The threads per group come from the end of the blob, not from the arguments.
            EXPECT_EQ(dispatches[0].threads.width, 8u);
        }
        else
        {
            const std::vector<MTLCall> dispatches = Calls(MTLCall::kDispatch);
            ASSERT_EQ(dispatches.size(), 1u);
            // Read on the CPU, the words become the group counts of an ordinary dispatch.
            EXPECT_EQ(dispatches[0].groups.width, 4u);
            EXPECT_EQ(dispatches[0].groups.height, 2u);
            EXPECT_EQ(dispatches[0].groups.depth, 1u);
        }
        // The fixture keeps no list of compute programs, so the test destroys this one while its
        // device still exists.
        device.DestroyComputeProgram(program);
        DestroyDevice();
    }
}
} // namespace metal_test
