// Caps, pacing, pipelines, constants, formats, samplers and compute of the Metal back end.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <atomic>
#include <thread>

namespace metal_test
{
TEST_F(MetalDeviceTest, CapsFollowTheFeatureSetsAndTheCapsLineNamesTheDevice)
{
    // Each row adds one feature set to the row before, so a change in the expected caps can be
    // traced to the set just added: 1 raises the render targets from 4 to 8 and brings ASTC, 4
    // brings depth resolve, 7 brings store and resolve.
    struct Case
    {
        std::vector<int> featureSets;
        int maxMRTs;
        bool astc, storeAndResolve, depthResolve;
    } cases[] = {
        {{0}, 4, false, false, false},
        {{0, 1}, 8, true, false, false},
        {{0, 1, 4}, 8, true, false, true},
        {{0, 1, 4, 7}, 8, true, true, true},
    };
    for (const Case& c : cases)
    {
        // The answers have to be in place before CreateDevice, which fills the caps from them. The
        // log capture is opened before it too, or the caps line would be missed.
        m_Answers.featureSets = c.featureSets;
        m_Answers.name = "Apple A9 GPU";
        LogCapture log;
        CreateDevice();
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_TRUE(log.Contains("Initializing Metal device caps: Apple A9 GPU"));
        EXPECT_EQ(caps.m_MaxMRTs, c.maxMRTs);
        EXPECT_EQ(caps.m_SupportsTextureFormat[48], c.astc);
        EXPECT_EQ(caps.m_MetalHasStoreAndResolve, c.storeAndResolve);
        EXPECT_EQ(caps.m_MetalHasDepthResolve, c.depthResolve);
        EXPECT_TRUE(caps.m_IsAppleGPU);
        EXPECT_TRUE(caps.m_UsesReversedZBuffer);
        // Bit n stands for n samples, so 1, 2 and 4 samples give 2 + 4 + 16 = 22.
        EXPECT_EQ(caps.m_SupportedMSAASamples[0], (1u << 1) | (1u << 2) | (1u << 4));
        // The device is destroyed in each round so that the next row starts from its own answers
        // and not from caps already filled.
        DestroyDevice();
    }
}

TEST_F(MetalDeviceTest, AtMostFourFramesAreInFlightAndACompletionReleasesTheFifth)
{
    GfxDeviceMetal& device = CreateDevice();
    ASSERT_NE(metal::g_OrreryFrameSemaphore, nullptr);
    EXPECT_EQ(metal::g_OrreryFrameSemaphore->GetCount(), 4);
    // Committed command buffers are now held until the test completes them, so no frame can finish
    // early and hand its count back.
    MTLStandIn::SetManualCompletion(true);
    // Four frames take the semaphore from 4 to 0. None of them blocks, because each still finds a
    // count to take.
    for (int frame = 0; frame < 4; ++frame)
    {
        device.PrepareEndFrame();
        device.StartFrame(nullptr, nullptr);
    }
    EXPECT_EQ(metal::g_OrreryFrameSemaphore->GetCount(), 0);
    std::atomic<bool> fifthDone{false};
    // The fifth PrepareEndFrame blocks on the empty semaphore, so it needs a thread of its own:
    // the test thread must stay free to complete the frame that releases it. The device is handed
    // to the new thread first, and the test thread takes it back only after the join.
    std::thread fifth(
        [&]
        {
            device.SetOwningThread(pthread_self());
            device.PrepareEndFrame();
            fifthDone.store(true);
        });
    // The fifth frame waits until the GPU finishes the oldest one.
    while (MTLStandIn::HeldCommandBufferCount() < 4)
        std::this_thread::yield();
    EXPECT_FALSE(fifthDone.load());
    // With a counter of 10 the held frames are 6, 7, 8 and 9. Frame 6 is the oldest, so it is the
    // one SafeFrame has to report once a single buffer has completed.
    const int32_t firstFrame = metal::FrameCounter() - 4; // the frames committed: counter - 4 .. counter - 1
    // One completion gives back one count, which is just enough for the fifth frame. Without it
    // the join below would never return.
    EXPECT_EQ(MTLStandIn::CompleteHeldCommandBuffers(1), 1);
    fifth.join();
    EXPECT_TRUE(fifthDone.load());
    EXPECT_EQ(metal::SafeFrame(), firstFrame);
    device.SetOwningThread(pthread_self());
    // The switch is static and outlives the test, so it is put back for the tests that follow.
    MTLStandIn::SetManualCompletion(false);
}

// The order of steps is the point here: commit a frame, destroy the device, then let the frame
// complete. The completion handler may therefore not rely on the device being alive, and whatever
// it signals has to stay valid for as long as a frame is pending.
TEST_F(MetalDeviceTest, AFrameCompletingAfterTheDeviceIsGoneSignalsNothingFreed)
{
    GfxDeviceMetal& device = CreateDevice();
    MTLRef<MTLCommandQueue> queue = metal::g_CommandQueue; // outlives the device, as a shell's queue may
    MTLStandIn::SetManualCompletion(true);
    device.PrepareEndFrame();
    ASSERT_EQ(MTLStandIn::HeldCommandBufferCount(), 1);
    DestroyDevice();
    // The frame's handler runs now, on the queue's thread, with the device destroyed.
    EXPECT_EQ(MTLStandIn::CompleteHeldCommandBuffers(1), 1);
    MTLStandIn::SetManualCompletion(false);
}

TEST_F(MetalDeviceTest, PipelinesAreCachedPerStrideAndAZeroStrideGetsAConstantStepOfSixteen)
{
    GfxDeviceMetal& device = CreateDevice();
    SetTarget(Color(4, 4), Depth(4, 4));
    BindPrograms();
    GfxBuffer* vertices = VertexBuffer(64);
    VertexDeclaration* decl = PositionDecl();
    // Two draws with the same stride and declaration share one pipeline. The stride is part of the
    // vertex descriptor that a pipeline is built with, so the later draw with stride 0 has to add
    // a second one.
    Draw(vertices, 12, decl);
    Draw(vertices, 12, decl);
    EXPECT_EQ(device.GetPipelineCount(), 1u);
    Draw(vertices, 0, decl);
    EXPECT_EQ(device.GetPipelineCount(), 2u);
    const std::vector<MTLCall> draws = Calls(MTLCall::kDraw);
    ASSERT_EQ(draws.size(), 3u);
    // The mesh's vertex stream is found at layout slot 16, not 0. The draws are read back in call
    // order, so index 0 is a stride 12 draw and index 2 the stride 0 draw.
    const MTLVertexBufferLayoutDescriptor& perVertex =
        draws[0].render.pipeline->descriptor().vertexDescriptor.layouts[16];
    EXPECT_EQ(perVertex.stride, 12u);
    EXPECT_EQ(perVertex.stepFunction, MTLVertexStepFunctionPerVertex);
    // A stride of 0 means that all vertices read the same element. Metal expresses that with the
    // constant step function, which requires a step rate of 0, and the layout gets a stride of 16
    // in place of the 0 passed in.
    const MTLVertexBufferLayoutDescriptor& constant =
        draws[2].render.pipeline->descriptor().vertexDescriptor.layouts[16];
    EXPECT_EQ(constant.stride, 16u);
    EXPECT_EQ(constant.stepFunction, MTLVertexStepFunctionConstant);
    EXPECT_EQ(constant.stepRate, 0u);
}

TEST_F(MetalDeviceTest, AChannelTheMeshLacksReadsTheDefaultStreamOfOnes)
{
    CreateDevice();
    SetTarget(Color(4, 4), Depth(4, 4));
    BindPrograms();
    Draw(VertexBuffer(64), 12, PositionDecl(), 1 | 4); // position and a colour the mesh has not
    const std::vector<MTLCall> draws = Calls(MTLCall::kDraw);
    ASSERT_EQ(draws.size(), 1u);
    // The replacement stream sits in slot 20, apart from the mesh's own stream in slot 16, so the
    // two cannot overwrite each other's binding.
    const MTLBufferBinding& stream = draws[0].render.vertexBuffers[20];
    ASSERT_TRUE(stream.buffer);
    const float* ones = static_cast<const float*>(stream.buffer->contents());
    EXPECT_EQ(ones[0], 1.0f);
    EXPECT_EQ(ones[3], 1.0f);
    // With a constant step every vertex reads the same four ones, so the stream need not grow with
    // the vertex count.
    EXPECT_EQ(draws[0].render.pipeline->descriptor().vertexDescriptor.layouts[20].stepFunction,
              MTLVertexStepFunctionConstant);
}

// In a reversed buffer nearer means a larger depth, so the ordered compares swap direction: less
// becomes greater, less-or-equal becomes greater-or-equal. Equal and always do not depend on
// direction and must pass through unchanged.
TEST_F(MetalDeviceTest, DepthComparesAreMirroredForTheReversedDepthBuffer)
{
    struct Case
    {
        uint8_t engine;
        MTLCompareFunction metal;
    } cases[] = {{kFuncLess, MTLCompareFunctionGreater},
                 {kFuncLEqual, MTLCompareFunctionGreaterEqual},
                 {kFuncGreater, MTLCompareFunctionLess},
                 {kFuncEqual, MTLCompareFunctionEqual},
                 {kFuncAlways, MTLCompareFunctionAlways}};
    GfxDeviceMetal& device = CreateDevice();
    SetTarget(Color(4, 4), Depth(4, 4));
    BindPrograms();
    GfxBuffer* vertices = VertexBuffer(64);
    for (const Case& c : cases)
    {
        GfxDepthState depth;
        depth.depthFunc = c.engine;
        device.SetDepthState(device.CreateDepthState(depth));
        // The log is emptied in each round, so the single draw found below belongs to this case
        // and not to an earlier one.
        MTLStandIn::ClearCallLog();
        Draw(vertices, 12, PositionDecl());
        const std::vector<MTLCall> draws = Calls(MTLCall::kDraw);
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_TRUE(draws[0].render.depthStencil);
        // The engine value is a uint8_t, which a stream would print as a character; the cast makes
        // the failure message show a number.
        EXPECT_EQ(draws[0].render.depthStencil->descriptor().depthCompareFunction, uint32_t(c.metal)) << int(c.engine);
    }
}

TEST_F(MetalDeviceTest, EachStencilFaceGetsItsOwnCompareAndOperationsWithTheReference)
{
    GfxDeviceMetal& device = CreateDevice();
    SetTarget(Color(4, 4), Depth(4, 4));
    BindPrograms();
    // The three front operations differ from each other, as do the two masks, so a mapping that
    // mixes up two fields fails here. The back face gets another compare and another pass
    // operation, which shows that it is not a copy of the front.
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0x0F;
    stencil.writeMask = 0xF0;
    stencil.stencilFuncFront = kFuncEqual;
    stencil.stencilPassOpFront = 2; // replace
    stencil.stencilFailOpFront = 1; // zero
    stencil.stencilZFailOpFront = 7;
    stencil.stencilFuncBack = kFuncNever;
    stencil.stencilPassOpBack = 6;
    // The reference value travels beside the state object and not inside it. Metal keeps it on the
    // encoder, which is why it is checked on the draw's recorded state and not on the descriptor.
    device.SetStencilState(device.CreateStencilState(stencil), 5);
    MTLStandIn::ClearCallLog();
    Draw(VertexBuffer(64), 12, PositionDecl());

    const std::vector<MTLCall> draws = Calls(MTLCall::kDraw);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_TRUE(draws[0].render.depthStencil);
    const MTLDepthStencilDescriptor& desc = draws[0].render.depthStencil->descriptor();
    EXPECT_EQ(desc.frontFaceStencil.stencilCompareFunction, uint32_t(MTLCompareFunctionEqual));
    EXPECT_EQ(desc.frontFaceStencil.depthStencilPassOperation, 2u);
    EXPECT_EQ(desc.frontFaceStencil.stencilFailureOperation, 1u);
    EXPECT_EQ(desc.frontFaceStencil.depthFailureOperation, 7u);
    EXPECT_EQ(desc.frontFaceStencil.readMask, 0x0Fu);
    EXPECT_EQ(desc.frontFaceStencil.writeMask, 0xF0u);
    EXPECT_EQ(desc.backFaceStencil.stencilCompareFunction, uint32_t(MTLCompareFunctionNever));
    EXPECT_EQ(desc.backFaceStencil.depthStencilPassOperation, 6u);
    EXPECT_EQ(draws[0].render.stencilReference, 5u);
}

TEST_F(MetalDeviceTest, WireframeAndCullingReachTheEncoderOnTheNextDraw)
{
    GfxDeviceMetal& device = CreateDevice();
    SetTarget(Color(4, 4), Depth(4, 4));
    BindPrograms();
    device.SetRasterState(device.CreateRasterState(GfxRasterState()));
    GfxBuffer* vertices = VertexBuffer(64);
    // The fill mode is changed between two otherwise equal draws. Each recorded draw carries the
    // encoder state it was issued with, so the first must still show lines after the second has
    // gone back to fill.
    device.SetWireframe(true);
    Draw(vertices, 12, PositionDecl());
    device.SetWireframe(false);
    Draw(vertices, 12, PositionDecl());
    const std::vector<MTLCall> draws = Calls(MTLCall::kDraw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].render.fillMode, MTLTriangleFillModeLines);
    EXPECT_EQ(draws[1].render.fillMode, MTLTriangleFillModeFill);
    // The raster state was created from a default GfxRasterState, so this also fixes the default:
    // back faces are culled.
    EXPECT_EQ(draws[1].render.cullMode, MTLCullModeBack);
}

TEST_F(MetalDeviceTest, ConstantBuffersAreLaidOutOnSixtyFourByteBoundariesAndRefuseWritesPastTheirEnd)
{
    MetalScratchBuffer scratch(kMetalScratchDevice, 0x400000, 16, 4);
    MTLRef<MTLDevice> standIn = MTLRef<MTLDevice>::Adopt(new MTLDevice());
    metal::g_Device = standIn.get();
    {
        ConstantBuffersMetal cbs;
        cbs.SetScratchBuffer(&scratch);
        cbs.Reset();
        cbs.RegisterConstantBuffer(1, 100, false, kShaderVertex, 0);
        cbs.RegisterConstantBuffer(2, 16, false, kShaderVertex, 1);
        // Registering id 2 a second time for another stage adds a bind index to the existing
        // entry, not a new entry. That is why three registrations leave two bindings, the second
        // with index 1 for vertex and 3 for fragment.
        cbs.RegisterConstantBuffer(2, 16, false, kShaderFragment, 3);
        const float values[4] = {1, 2, 3, 4};
        // The first argument is the position in the bindings, not the registered id: 1 means the
        // 16 byte buffer with id 2, and 0 the 100 byte one.
        EXPECT_TRUE(cbs.WriteConstant(1, 0, values, 16));
        ASSERT_EQ(cbs.GetBindings().size(), 2u);
        EXPECT_EQ(cbs.GetBindings()[0].offset, 0u);
        // The first buffer takes 100 bytes, and the next multiple of 64 after that is 128.
        EXPECT_EQ(cbs.GetBindings()[1].offset, 128u);
        EXPECT_EQ(cbs.GetBindings()[1].bindIndex[kShaderVertex], 1);
        EXPECT_EQ(cbs.GetBindings()[1].bindIndex[kShaderFragment], 3);
        LogCapture log;
        EXPECT_FALSE(cbs.WriteConstant(1, 8, values, 16)) << "8 + 16 bytes do not fit in 16";
        // The size is 16 short of 2^32, so 32-bit arithmetic that rounded it up to 64 would wrap
        // to 0 and seem to fit. The source array holds only 16 bytes, so the refusal has to come
        // before anything is read from it.
        EXPECT_FALSE(cbs.WriteConstant(0, 0, values, 0xFFFFFFF0u));
        EXPECT_EQ(log.Count(), 1u) << "an overrun is logged once";
        // Refused writes must leave the data alone: the 16 bytes from the first write are still
        // there.
        EXPECT_EQ(std::memcmp(cbs.GetBindingData(1), values, 16), 0);
    }
    metal::g_Device.reset();
}

TEST_F(MetalDeviceTest, ABoundBlockIsCopiedBeforeAChangedValueButNotForTheSameOne)
{
    MetalScratchBuffer scratch(kMetalScratchDevice, 0x400000, 16, 4);
    MTLRef<MTLDevice> standIn = MTLRef<MTLDevice>::Adopt(new MTLDevice());
    metal::g_Device = standIn.get();
    {
        // The binder only records the offset of each bind, which is enough to see whether a block
        // has moved.
        struct Binder : MetalBufferBinder
        {
            std::vector<uint32_t> offsets;
            void BindBuffer(ShaderType, int, MTLBuffer*, uint32_t offset) override { offsets.push_back(offset); }
        } binder;
        ConstantBuffersMetal cbs;
        cbs.SetScratchBuffer(&scratch);
        cbs.Reset();
        cbs.RegisterConstantBuffer(7, 64, false, kShaderVertex, 0);
        float matrix[16] = {1};
        EXPECT_TRUE(cbs.WriteConstant(0, 0, matrix, 64));
        cbs.BindBuffers(binder);
        // The return value says whether anything changed. Equal bytes give false, and the bound
        // block can go on being used without a copy.
        EXPECT_FALSE(cbs.WriteConstant(0, 0, matrix, 64)) << "the same bytes after a bind";
        const uint32_t before = cbs.GetBlock(kMetalCbOrdinary).blockOffset;
        // The block has been bound, so the GPU may still read it and it cannot be changed in
        // place. The new value goes into a fresh block, 64 bytes further on because the whole
        // block is 64 bytes long.
        matrix[0] = 2;
        EXPECT_TRUE(cbs.WriteConstant(0, 0, matrix, 64));
        EXPECT_EQ(cbs.GetBlock(kMetalCbOrdinary).blockOffset, before + 64);
        // Binding again matters for the next part: it makes the second block a bound one too, so
        // the partial write has to move to a third.
        cbs.BindBuffers(binder);
        ASSERT_EQ(binder.offsets.size(), 2u);
        EXPECT_EQ(binder.offsets[1], binder.offsets[0] + 64);

        // A partial write carries the rest of the block into the copy; the bound block keeps its values.
        const float* bound = reinterpret_cast<const float*>(cbs.GetBindingData(0));
        const float part[4] = {9, 9, 9, 9};
        // Byte offset 16 is float 4. In the copy, float 0 is the 2 carried over and float 4 the
        // new 9, while the bound block still has 0 at float 4.
        EXPECT_TRUE(cbs.WriteConstant(0, 16, part, 16));
        const float* copy = reinterpret_cast<const float*>(cbs.GetBindingData(0));
        ASSERT_NE(copy, bound);
        EXPECT_EQ(copy[0], 2.0f);
        EXPECT_EQ(copy[4], 9.0f);
        EXPECT_EQ(bound[0], 2.0f);
        EXPECT_EQ(bound[4], 0.0f);
    }
    metal::g_Device.reset();
}

TEST_F(MetalDeviceTest, ValuesAreConvertedToTheirElementType)
{
    MetalScratchBuffer scratch(kMetalScratchDevice, 0x400000, 16, 4);
    MTLRef<MTLDevice> standIn = MTLRef<MTLDevice>::Adopt(new MTLDevice());
    metal::g_Device = standIn.get();
    {
        ConstantBuffersMetal cbs;
        cbs.SetScratchBuffer(&scratch);
        cbs.Reset();
        cbs.RegisterConstantBuffer(1, 64, false, kShaderVertex, 0);
        // Bools take one byte each and any non-zero value becomes 1, so -2 is stored as 1 and not
        // as its low byte.
        const float bools[3] = {1.0f, 0.0f, -2.0f};
        WriteToCB(cbs, 0, kShaderParamBool, 0, bools, 3);
        // Shorts keep the low 16 bits: 70000 - 65536 = 4464. Unlike ints they wrap and do not
        // saturate.
        const float shorts[1] = {70000.0f};
        WriteToCB(cbs, 0, kShaderParamShort, 4, shorts, 1);
        // The fraction is cut off towards zero, so -1.7 gives -1 and not -2. 3e10 lies above
        // INT32_MAX, and converting such a float directly is undefined in C++, so it has to be
        // clamped first.
        const float ints[2] = {-1.7f, 3e10f};
        WriteToCB(cbs, 0, kShaderParamInt, 8, ints, 2);
        const float halves[1] = {1.0f};
        WriteToCB(cbs, 0, kShaderParamHalf, 16, halves, 1);
        const uint8_t* data = cbs.GetBindingData(0);
        EXPECT_EQ(data[0], 1);
        EXPECT_EQ(data[1], 0);
        EXPECT_EQ(data[2], 1);
        uint16_t s;
        std::memcpy(&s, data + 4, 2);
        EXPECT_EQ(s, 4464);
        int32_t i[2];
        std::memcpy(i, data + 8, 8);
        EXPECT_EQ(i[0], -1);
        EXPECT_EQ(i[1], INT32_MAX) << "out-of-range values saturate";
        uint16_t h;
        std::memcpy(&h, data + 16, 2);
        // 1.0 as a half has sign 0, a biased exponent of 15 and no mantissa bits: 15 << 10 =
        // 0x3C00.
        EXPECT_EQ(h, 0x3C00);
    }
    metal::g_Device.reset();
}

TEST_F(MetalDeviceTest, ScratchReservationsShareABufferInAFrameAndLargeOnesGetAPowerOfTwo)
{
    MTLRef<MTLDevice> standIn = MTLRef<MTLDevice>::Adopt(new MTLDevice());
    metal::g_Device = standIn.get();
    {
        MetalScratchBuffer scratch(kMetalScratchDevice, 0x400000, 16, 4);
        MetalScratchBufferArea first, second, large;
        ASSERT_NE(scratch.Reserve(10, &first, 0), nullptr);
        ASSERT_NE(scratch.Reserve(8, &second, 3), nullptr);
        EXPECT_EQ(second.offset, 12u) << "alignment 3 rounds 10 up to 12";
        EXPECT_EQ(first.buffer, second.buffer);
        // Five MiB do not fit in the 4 MiB (0x400000) the scratch buffer was set up with, so the
        // request gets a buffer of its own, rounded up to the next power of two, 8 MiB.
        ASSERT_NE(scratch.Reserve(5u << 20, &large, 16), nullptr);
        EXPECT_EQ(large.buffer->length(), 8u << 20);
        MetalScratchBufferArea exact;
        ASSERT_NE(scratch.Reserve(8u << 20, &exact, 0), nullptr);
        EXPECT_EQ(exact.buffer->length(), 8u << 20) << "an exact power of two is not doubled";
        EXPECT_EQ(large.buffer->label(), "ScratchBuffer0_1");
    }
    metal::g_Device.reset();
}

TEST_F(MetalDeviceTest, PixelFormatTablesMapEngineFormats)
{
    // The last column is the engine format the pixels end up in. Formats 3 and 2 come back as 4
    // and 13, so a caller has to use the returned format and not the one it asked for.
    struct Case
    {
        int format;
        bool srgb;
        MTLPixelFormat metal;
        int out;
    } cases[] = {{3, false, MTLPixelFormatRGBA8Unorm, 4},   {4, true, MTLPixelFormatRGBA8Unorm_sRGB, 4},
                 {2, false, MTLPixelFormatABGR4Unorm, 13},  {62, true, MTLPixelFormatRG8Unorm_sRGB, 62},
                 {14, false, MTLPixelFormatBGRA8Unorm, 14}, {50, true, 190, 50},
                 {10, false, MTLPixelFormatInvalid, 10}};
    for (const Case& c : cases)
    {
        // The variable is left uninitialised, so PixelFormat has to write it in every case, also
        // for format 10, which has no Metal counterpart and comes back unchanged.
        TextureFormat out;
        EXPECT_EQ(metal::PixelFormat(TextureFormat(c.format), c.srgb, &out), c.metal) << c.format;
        EXPECT_EQ(int(out), c.out) << c.format;
    }
    // These two go the other way, from raw Metal pixel format values to engine formats, and give
    // back the 14 and 4 that the table maps forward.
    EXPECT_EQ(int(metal::OrreryTextureFormat(80)), 14);
    EXPECT_EQ(int(metal::OrreryTextureFormat(71)), 4);
    EXPECT_EQ(metal::TextureFormatBlockSize(162), 8u);
    EXPECT_EQ(metal::TextureFormatBlockSize(208), 6u);
    // Being renderable does not imply blending: the same format answers yes to one and no to the
    // other, so both have to be asked.
    EXPECT_TRUE(metal::IsColorRenderable(125));
    EXPECT_FALSE(metal::SupportsBlending(125));
}

TEST_F(MetalDeviceTest, SamplersAreLabelledByFilterAndWrapAndCapAnisotropy)
{
    GfxDeviceMetal& device = CreateDevice();
    TexturesMetal& textures = device.GetTextures();
    TexturesMetal::SamplerKey key;
    key.filter = 2;
    key.wrapU = key.wrapV = key.wrapW = 1;
    // Metal allows an anisotropy of at most 16, so 32 has to be lowered before it reaches the
    // descriptor.
    key.aniso = 32;
    MTLSamplerState* sampler = textures.GetSampler(key);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->label(), "Sampler_flt2_wrap111");
    EXPECT_EQ(sampler->descriptor().maxAnisotropy, 16u);
    EXPECT_EQ(sampler->descriptor().mipFilter, 2u);
    // Wrap 1 is the engine's number; in Metal's numbering the same mode, clamp to edge, is 0. The
    // label keeps the engine's numbers.
    EXPECT_EQ(sampler->descriptor().sAddressMode, 0u);
    // An equal key returns the same object, so samplers are not created again for each bind.
    EXPECT_EQ(textures.GetSampler(key), sampler);
}

TEST_F(MetalDeviceTest, BindingIdZeroBindsNothingAndAnUnknownIdBindsTheZeroTexture)
{
    GfxDeviceMetal& device = CreateDevice();
    SetTarget(Color(4, 4), Depth(4, 4));
    // This opens the pass without a draw, so that textures can be bound straight to its encoder.
    device.PrepareRenderTargetIfNeeded();
    MTLRenderCommandEncoder* encoder = device.GetContext().RenderEncoder();
    ASSERT_NE(encoder, nullptr);
    TexturesMetal& textures = device.GetTextures();
    EXPECT_FALSE(textures.SetTexture(kShaderFragment, 0, 0, TextureID(), encoder, nullptr));
    EXPECT_FALSE(encoder->state().fragmentTextures[0]);
    // No texture was registered under this id. The call still returns true, because the shader
    // gets a real texture to read from in place of an empty slot.
    EXPECT_TRUE(textures.SetTexture(kShaderFragment, 1, 1, TextureID(999999), encoder, nullptr));
    MTLTexture* dummy = encoder->state().fragmentTextures[1].get();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->width(), 4u);
    // The bytes start as 1, so a 0 afterwards proves that the read wrote them. Texel (3, 3) is the
    // far corner of the 4 by 4 texture, and byte 3 is the last of its four bytes.
    uint8_t bytes[4] = {1, 1, 1, 1};
    dummy->getBytes(bytes, 4, MTLRegionMake2D(3, 3, 1, 1), 0);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(encoder->state().fragmentSamplers[1]->label(), "Sampler_flt0_wrap111");
}

TEST_F(MetalDeviceTest, RandomWriteTargetIndicesOutsideZeroToSevenAreReported)
{
    GfxDeviceMetal& device = CreateDevice();
    // 8 and -1 are the nearest values outside the range on either side. A check on the upper bound
    // alone would let -1 through.
    for (int index : {8, -1})
    {
        LogCapture log;
        device.SetRandomWriteTargetBuffer(index, ComputeBufferID(3));
        EXPECT_TRUE(log.Contains("Random write target index out of bounds")) << index;
        EXPECT_FALSE(device.HasActiveRandomWriteTarget());
    }
    // 7 is the highest index accepted. No texture with id 12 is created here: recording the target
    // is enough to make it active until the targets are cleared.
    device.SetRandomWriteTargetTexture(7, TextureID(12));
    EXPECT_TRUE(device.HasActiveRandomWriteTarget());
    device.ClearRandomWriteTargets();
    EXPECT_FALSE(device.HasActiveRandomWriteTarget());
}

TEST_F(MetalDeviceTest, ProgramBlobsAreBoundedByTheirSize)
{
    CreateDevice();
    const std::string source = "fragment half4 frag() { return 1; }";
    struct Case
    {
        const char* name;
        GfxProgramBlob blob;
        bool supported;
        bool hasSource;
    };
    GfxProgramBlob unterminated = ProgramBlob("frag", source);
    // The offset word fills bytes 0 to 3 and the name bytes 4 to 7, so the NUL is byte 8.
    unterminated[8] = 'x'; // the NUL after "frag" now belongs to the name, which runs into the source
    GfxProgramBlob offsetAtEnd = ProgramBlob("frag", "");
    GfxProgramBlob tiny;
    tiny.push_back(1);
    // A blob without source counts as supported but empty, while one whose layout is broken is
    // unsupported. The last row is laid out correctly, so its source is kept, yet it is
    // unsupported because the entry name does not occur in it.
    Case cases[] = {{"empty", GfxProgramBlob(), true, false},
                    {"offset at the end", offsetAtEnd, true, false},
                    {"valid", ProgramBlob("frag", source), true, true},
                    {"name runs into the source", unterminated, false, false},
                    {"shorter than its offset word", tiny, false, false},
                    {"entry not in the source", ProgramBlob("other", source), false, true}};
    for (const Case& c : cases)
    {
        LogCapture log;
        std::unique_ptr<GpuProgramMetal> program(CreateMetalShaderTintwork(kShaderGpuProgramMetalFS, c.blob));
        EXPECT_EQ(program->IsSupported(), c.supported) << c.name;
        EXPECT_EQ(!program->GetSource().empty(), c.hasSource) << c.name;
    }
}

TEST_F(MetalDeviceTest, FunctionsAreCompiledPerRemapWithTheRemapDefines)
{
    CreateDevice();
    m_StandIn->answers().failCompilation = false;
    std::unique_ptr<GpuProgramMetal> program(CreateMetalShaderTintwork(
        kShaderGpuProgramMetalFS, ProgramBlob("frag", "fragment half4 frag() { return 1; }")));
    ASSERT_TRUE(program->IsSupported());
    MetalIORemapState identity;
    // Each hex digit holds its own position, counted from the lowest, so this value maps every
    // slot to itself.
    identity.input = identity.output = 0x76543210u;
    MTLStandIn::ClearCallLog();
    ASSERT_NE(program->GetShader(identity), nullptr);
    EXPECT_EQ(program->GetFunctionCount(), 2u);
    m_StandIn->answers().failCompilation = true;
    MetalIORemapState other;
    // Read from the lowest digit up this gives 6, 7, 5, 4, 3, 2, 1, 0, the order in which the
    // define lists them.
    other.input = 0x01234576u;
    LogCapture log;
    EXPECT_EQ(program->GetShader(other), nullptr);
    EXPECT_TRUE(log.Contains("#define XLT_REMAP_I {6,7,5,4,3,2,1,0}")) << "the failed source is printed";
    m_StandIn->answers().failCompilation = false;
    // The failure may not be cached as the result for this remap, or the shader would stay null
    // even once compilation works again.
    EXPECT_NE(program->GetShader(other), nullptr) << "a failed compile is retried";
}

TEST_F(MetalDeviceTest, ComputeBlobsShorterThanTheirThreadgroupSizesAreRefused)
{
    GfxDeviceMetal& device = CreateDevice();
    // Eight bytes are fewer than the twelve that the three threadgroup sizes take, so there is no
    // tail to read.
    const uint8_t shortBlob[8] = {};
    LogCapture log;
    EXPECT_FALSE(device.CreateComputeProgram(shortBlob, sizeof(shortBlob)).IsValid());
    std::string source = "kernel void computeMain(uint id [[thread_position_in_grid]]) {}";
    std::vector<uint8_t> blob(source.begin(), source.end());
    const uint32_t threads[3] = {8, 8, 1};
    // The blob is the source text followed directly by three 32-bit sizes. The source length is
    // thus the blob size minus 12, with no terminator in between.
    blob.insert(blob.end(), reinterpret_cast<const uint8_t*>(threads), reinterpret_cast<const uint8_t*>(threads) + 12);
    ComputeProgramHandle program = device.CreateComputeProgram(blob.data(), blob.size());
    ASSERT_TRUE(program.IsValid());
    MTLStandIn::ClearCallLog();
    // The group counts come from this call, while the threads per group come from the 8, 8, 1 at
    // the end of the blob.
    device.DispatchComputeProgram(program, 4, 2, 1);
    const std::vector<MTLCall> dispatches = Calls(MTLCall::kDispatch);
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].groups.width, 4u);
    EXPECT_EQ(dispatches[0].threads.width, 8u);
    device.DestroyComputeProgram(program);
    // The tail is correct here, but the source has no computeMain, so creation fails at the entry
    // point and not at the size check.
    std::string missing = "kernel void other() {}";
    std::vector<uint8_t> wrong(missing.begin(), missing.end());
    wrong.insert(wrong.end(), reinterpret_cast<const uint8_t*>(threads),
                 reinterpret_cast<const uint8_t*>(threads) + 12);
    EXPECT_FALSE(device.CreateComputeProgram(wrong.data(), wrong.size()).IsValid());
    EXPECT_TRUE(log.Contains("Metal: Failed to get shader entry point"));
}

TEST_F(MetalDeviceTest, ComputeBufferReadsPastTheStorageCopyNothing)
{
    GfxDeviceMetal& device = CreateDevice();
    GfxBufferDesc desc;
    desc.size = 16;
    desc.target = kGfxBufferTargetStructured;
    desc.computeBufferID = ComputeBufferID(77);
    GfxBuffer* buffer = device.CreateBuffer(desc, nullptr, 0);
    const uint32_t values[4] = {1, 2, 3, 4};
    device.SetComputeBufferData(buffer, values, 16, 0);
    uint32_t out[4] = {9, 9, 9, 9};
    // Sixteen bytes are asked for from byte 8 of a 16 byte buffer, so only 8 are left: the values
    // 3 and 4. The other two elements keep their 9.
    device.GetComputeBufferData(buffer, out, 16, 8);
    EXPECT_EQ(out[0], 3u);
    EXPECT_EQ(out[1], 4u);
    EXPECT_EQ(out[2], 9u) << "only what the storage holds is copied";
    uint32_t untouched = 5;
    // The offset lies past the end, where an unsigned 16 - 1000 would wrap to a huge remainder.
    // Nothing may be copied.
    device.GetComputeBufferData(buffer, &untouched, 4, 1000);
    EXPECT_EQ(untouched, 5u);
    EXPECT_NE(device.FindComputeBuffer(ComputeBufferID(77)), nullptr);
    device.DeleteBuffer(buffer);
    // Deleting the buffer must also drop its id from the lookup, or a later search would return a
    // dangling pointer.
    EXPECT_EQ(device.FindComputeBuffer(ComputeBufferID(77)), nullptr);
}
} // namespace metal_test
