// The instancing batcher's reading of a pass's programs: capability bits, the
// per-instance constants and instance limit, combined built-ins, which node
// sheets may join an instanced batch, and how buffers are sized and mapped.
#include "Runtime/GfxDevice/InstancingBatcher.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace instancing_batcher_tests
{
// Property sheets and the batcher look properties up by this id, so the tests turn each string
// into one here.
Tintwork::FastPropertyName Name(const char* name)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    return id;
}

// Keeps the capability bits and the size limit of a test and restores them.
class InstancingBatcherTest : public testing::Test
{
protected:
    // The capability bits and the size limit are globals shared by all tests, so a value left
    // behind would change the results of whichever test runs next.
    void SetUp() override
    {
        m_Caps = Instancing::gCaps;
        m_Max = Instancing::gMaxCBSize;
    }
    void TearDown() override
    {
        Instancing::gCaps = m_Caps;
        Instancing::gMaxCBSize = m_Max;
    }
    // Call this before BuildFrom, which takes the array sizing and the instance limit from these
    // globals. The default of 65536 is also the highest size the batcher accepts.
    void SetCaps(uint32_t caps, uint32_t maxSize = 65536)
    {
        Instancing::gCaps = caps;
        Instancing::gMaxCBSize = maxSize;
    }
    uint32_t m_Caps = 0;
    uint32_t m_Max = 0;
};

// A vertex program whose instancing buffer holds one struct array of the given size:
// world matrix, its inverse and a colour, 144 bytes per instance.
GpuProgramParameters MatricesAndColour(int arraySize)
{
    // Offsets 0, 64 and 128 hold two 64-byte matrices and a 16-byte colour, so the struct has no
    // padding and instance i starts at byte 144 * i. Tests that compute sizes or read floats back
    // depend on this layout.
    GpuProgramParameters params;
    const int cb = params.AddConstantBuffer("OrreryInstancing_Props", 144 * arraySize, 0, 1);
    const int st = params.AddStructParam(cb, "PropsArray", 0, 144, arraySize);
    params.AddMatrixParam("orrery_ObjectToWorldArray", 0, 0, kShaderParamFloat, 4, 4, cb, st, nullptr);
    params.AddMatrixParam("orrery_WorldToObjectArray", 64, 0, kShaderParamFloat, 4, 4, cb, st, nullptr);
    params.AddVectorParam("_Color", 128, 0, kShaderParamFloat, 4, cb, st, nullptr);
    params.AddVectorParam("_MainTex_ST", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr); // read once per draw
    return params;
}

TEST_F(InstancingBatcherTest, CapabilityBitsByRendererAndBufferSize)
{
    struct Case
    {
        bool supported;
        int renderer;
        uint32_t maxSize;
        uint32_t caps;
    };
    // Bit 1 stands for instancing itself, bit 2 for sizing arrays at draw time, bit 4 for shader
    // warm-up with rounded instance counts, and bit 8 for exact buffer sizes. A renderer that
    // would get 1, 2 and 4 keeps only bit 1 when the maximum buffer size is 0, as the last row
    // shows.
    const Case cases[] = {
        {false, 11, 65536, 0},
        {true, 8, 65536, 1},
        {true, 11, 65536, 1 | 2 | 4},
        {true, 17, 16384, 1 | 2 | 4},
        {true, 16, 65536, 1 | 2 | 8},
        {true, 2, 65536, 1 | 2},
        {true, 11, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.caps, Instancing::ComputeCaps(c.supported, c.renderer, c.maxSize)) << c.renderer;
    // Bit 4 alone decides about the warm-up: dropping it turns the answer to false while
    // instancing stays enabled.
    SetCaps(1 | 2 | 4);
    EXPECT_TRUE(Instancing::NeedsShaderWarmup());
    SetCaps(1 | 2);
    EXPECT_FALSE(Instancing::NeedsShaderWarmup());
    EXPECT_TRUE(Instancing::IsEnabled());

    // Set again whenever the capabilities are; the size is capped at 64 KiB.
    GraphicsCaps& caps = GetGraphicsCaps();
    // A copy is needed because caps is a reference to the global object. Assigning it back at the
    // end undoes the edits, while TearDown restores the batcher's own two globals.
    const GraphicsCaps saved = caps;
    caps.m_HasInstancing = true;
    caps.m_MaxConstantBufferSize = 100000;
    // Invoking the callback makes the batcher compute its globals again from the edited caps. The
    // 100000 set above must come out as 65536, both in the stored limit and in the size used for
    // the bits.
    GlobalCallbacks::Get().graphicsCapsInitialized.Invoke();
    EXPECT_EQ(Instancing::ComputeCaps(true, int(GetGfxDevice().GetRenderer()), 65536), Instancing::gCaps);
    EXPECT_EQ(65536u, Instancing::gMaxCBSize);
    caps = saved;
}

TEST_F(InstancingBatcherTest, AVariableSizeArrayTakesItsLimitFromTheBufferSize)
{
    SetCaps(1 | 2);
    const GpuProgramParameters params = MatricesAndColour(2);
    // The second stage is null, and BuildFrom has to skip it.
    const GpuProgramParameters* stages[] = {&params, nullptr};
    InstancingBatcher batcher;
    batcher.BuildFrom(stages, 2);
    EXPECT_TRUE(batcher.GetSizeAtDrawTime());
    // 128 bytes are held back and the rest is divided by the 144 bytes of an instance: 65408 / 144
    // gives 454. The declared array size of 2 plays no part here.
    EXPECT_EQ((65536u - 128u) / 144u, batcher.GetMaxInstances());
    // Two bits for the two built-in arrays, the world matrix and its inverse. The colour is an
    // ordinary property and adds none.
    EXPECT_EQ((1u << 3) | (1u << 4), batcher.GetBuiltinMask());
    ASSERT_EQ(1u, batcher.GetCbKeys().size());
    // The combined world-and-inverse constant stands before the two it merges.
    const auto& constants = batcher.GetProps().GetConstants();
    // Three declared arrays plus the combined one. Its 32 components are the two matrices of 16,
    // and the originals stay in the list marked as merged, so indices into it must allow for them.
    ASSERT_EQ(4u, constants.size());
    EXPECT_EQ(Instancing::kBuiltinWorldAndInverse, constants[0].GetBuiltin());
    EXPECT_EQ(32u, constants[0].components);
    EXPECT_TRUE(constants[1].IsMerged() && constants[2].IsMerged());
    EXPECT_EQ(144u, constants[3].stride);
    EXPECT_EQ(int(InstancingBatcher::kPropertyVector), batcher.GetPropertyType(Name("_Color")));
    // A property that a program reads outside the instancing buffer is known but not instanced,
    // which differs from the -1 returned for a name that is not in the map.
    EXPECT_EQ(int(InstancingBatcher::kPropertyNotInstanced), batcher.GetPropertyType(Name("_MainTex_ST")));

    // On a renderer without draw-time sizing the declared array size is the limit.
    SetCaps(1);
    // The same batcher is built again, so BuildFrom must replace the results of the previous
    // build, including the draw-time flag.
    batcher.BuildFrom(stages, 2);
    EXPECT_FALSE(batcher.GetSizeAtDrawTime());
    EXPECT_EQ(2u, batcher.GetMaxInstances());
}

TEST_F(InstancingBatcherTest, NonArraysAreIgnoredAndWithoutInstancedPropertiesThereIsNoLimit)
{
    SetCaps(1 | 2);
    GpuProgramParameters params;
    // The tint array takes 250 * 16 = 4000 bytes, and the single vector sits right behind it at
    // offset 4000. Its array size of 0 is what marks it as no array.
    const int cb = params.AddConstantBuffer("OrreryInstancing_Fixed", 4096, 0, 1);
    params.AddVectorParam("_Tint", 0, 250, kShaderParamFloat, 4, cb, -1, nullptr);
    params.AddVectorParam("_Single", 4000, 0, kShaderParamFloat, 4, cb, -1, nullptr);
    const GpuProgramParameters* stages[] = {&params};
    InstancingBatcher batcher;
    LogCapture log;
    batcher.BuildFrom(stages, 1);
    EXPECT_EQ(1u, log.CountContaining("Instancing: Ignore non-array property '_Single' declared in cb "
                                      "'OrreryInstancing_Fixed'."));
    EXPECT_FALSE(batcher.GetSizeAtDrawTime()) << "loose values: arrays keep their declared size";
    // The limit comes from the declared size of the one array that was accepted; the ignored value
    // neither lowers it nor enters the type map.
    EXPECT_EQ(250u, batcher.GetMaxInstances());
    EXPECT_EQ(-1, batcher.GetPropertyType(Name("_Single")));

    GpuProgramParameters plain;
    plain.AddVectorParam("_Tint", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    const GpuProgramParameters* plainStages[] = {&plain};
    // Building again from a program without an instancing buffer must also clear the limit of 250
    // and the type map.
    batcher.BuildFrom(plainStages, 1);
    EXPECT_EQ(InstancingBatcher::kNoLimit, batcher.GetMaxInstances());
    EXPECT_EQ(-1, batcher.GetPropertyType(Name("_Tint"))) << "no type map without instanced properties";
}

TEST_F(InstancingBatcherTest, ColourAndFlipCombineOnlyWhenAdjacent)
{
    SetCaps(1);
    // The colour takes 16 bytes, so a flip at 16 touches it and a flip at 20 leaves a gap of four
    // bytes. Both fit in the 32-byte struct, which leaves adjacency as the only difference.
    for (int flipOffset : {16, 20})
    {
        GpuProgramParameters params;
        const int cb = params.AddConstantBuffer("OrreryInstancing_Sprite", 4800, 0, 1);
        const int st = params.AddStructParam(cb, "SpriteArray", 0, 32, 150);
        params.AddVectorParam("orrery_SpriteRendererColorArray", 0, 0, kShaderParamFloat, 4, cb, st, nullptr);
        params.AddVectorParam("orrery_SpriteFlipArray", flipOffset, 0, kShaderParamFloat, 2, cb, st, nullptr);
        const GpuProgramParameters* stages[] = {&params};
        InstancingBatcher batcher;
        batcher.BuildFrom(stages, 1);
        const auto& constants = batcher.GetProps().GetConstants();
        ASSERT_FALSE(constants.empty());
        if (flipOffset == 16)
        {
            // Colour first, flip right after it: one six-component constant before both.
            ASSERT_EQ(3u, constants.size());
            EXPECT_EQ(Instancing::kBuiltinColorAndFlip, constants[0].GetBuiltin());
            EXPECT_EQ(6u, constants[0].components);
            EXPECT_TRUE(constants[1].IsMerged() && constants[2].IsMerged());
        }
        else
        {
            // With the gap only the two declared constants remain, neither is merged, and looking
            // up the combined one gives null.
            EXPECT_EQ(2u, constants.size());
            EXPECT_EQ(nullptr, batcher.GetProps().FindBuiltin(Instancing::kBuiltinColorAndFlip));
            EXPECT_FALSE(constants[0].IsMerged() || constants[1].IsMerged());
        }
    }
}

TEST_F(InstancingBatcherTest, ABufferOfOnlyUnsupportedTypesSetsNoLimitAndDividesByNothing)
{
    SetCaps(1 | 2);
    GpuProgramParameters params;
    const int cb = params.AddConstantBuffer("OrreryInstancing_Flags", 64, 0, 1);
    const int st = params.AddStructParam(cb, "FlagsArray", 0, 4, 2);
    params.AddVectorParam("_Flag", 0, 0, kShaderParamBool, 1, cb, st, nullptr);
    const GpuProgramParameters* stages[] = {&params};
    InstancingBatcher batcher;
    batcher.BuildFrom(stages, 1);
    // The result is the declared array size, 2, and not a quotient of the buffer size, although
    // bit 2 is set and the array is in a struct.
    EXPECT_EQ(2u, batcher.GetMaxInstances());
}

TEST_F(InstancingBatcherTest, WhichNodeSheetsMayJoinAnInstancedBatch)
{
    SetCaps(1 | 2);
    const GpuProgramParameters params = MatricesAndColour(2);
    const GpuProgramParameters* stages[] = {&params};
    InstancingBatcher batcher;
    batcher.BuildFrom(stages, 1);
    struct Case
    {
        const char* name;
        void (*fill)(ShaderPropertySheet&);
        bool instanceable;
    };
    // A sheet passes when each property is either instanced with a matching type or read by no
    // program. A value read once per draw would have to be the same for the whole batch, so it
    // keeps the node out.
    const Case cases[] = {
        {"an instanced colour", [](ShaderPropertySheet& s) { s.SetVector(Name("_Color"), Vector4f(1, 0, 0, 1)); },
         true},
        {"a property no program reads", [](ShaderPropertySheet& s) { s.SetFloat(Name("_Unread"), 2.0f); }, true},
        {"a per-draw property", [](ShaderPropertySheet& s) { s.SetVector(Name("_MainTex_ST"), Vector4f(1, 1, 0, 0)); },
         false},
        {"the colour as a float", [](ShaderPropertySheet& s) { s.SetFloat(Name("_Color"), 1.0f); }, false},
        {"an array",
         [](ShaderPropertySheet& s)
         {
             // The name is instanced and the element type fits, yet the array still disqualifies
             // the sheet. The buffer in the next row does so too, even though no program here
             // reads it, unlike the unread float.
             const Vector4f values[2] = {Vector4f(1, 0, 0, 1), Vector4f(0, 1, 0, 1)};
             s.SetArrayProperty(Name("_Color"), kShaderPropVector, values, 2);
         },
         false},
        {"a buffer", [](ShaderPropertySheet& s) { s.SetComputeBuffer(Name("_Data"), ComputeBufferID{1}); }, false},
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet;
        c.fill(sheet);
        EXPECT_EQ(c.instanceable, batcher.IsInstanceable(sheet)) << c.name;
    }
}

// Keeps what the batcher asks of the device.
class MappingDevice : public NullGfxDevice
{
public:
    void AdjustInstancingConstantBufferBindings(const CbKey* from, const CbKey* to, size_t count,
                                                uint32_t instanceCount) override
    {
        // The keys are copied because the pointers belong to the caller and need not outlive the
        // call.
        adjusted.push_back({std::vector<CbKey>(from, from + count), std::vector<CbKey>(to, to + count), instanceCount});
    }
    void MapConstantBuffers(void** data, const CbKey* keys, const size_t* sizes, size_t count) override
    {
        mappedKeys.assign(keys, keys + count);
        mappedSizes.assign(sizes, sizes + count);
        // Each mapping replaces the memory of the one before, so pointers handed out earlier must
        // no longer be used.
        memory.assign(count, std::vector<float>());
        for (size_t i = 0; i < count; ++i)
        {
            memory[i].assign(sizes[i] / 4, -1.0f); // slots nothing writes stay -1
            data[i] = memory[i].data();
        }
    }
    void UnmapConstantBuffers(JobFence&, void** data, const CbKey*, const size_t*, size_t count) override
    {
        // The contents are copied at unmap, once the fill is complete and before the next chunk's
        // mapping replaces them. Only the first buffer is kept, which is enough because the tests
        // that read fills have a single one.
        fills.push_back(count != 0 ? memory[0] : std::vector<float>());
        // The batcher must give back the same pointer it was handed.
        EXPECT_EQ(memory[0].data(), data[0]);
    }
    using NullGfxDevice::DrawBuffers;
    void DrawBuffers(GfxBuffer*, int, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, ShaderChannelMask) override
    {
        // One entry per range, so the list shows how a draw was split into chunks.
        for (int i = 0; i < rangeCount; ++i)
            drawnInstances.push_back(ranges[i].instanceCount);
    }
    std::vector<std::vector<float>> memory;
    std::vector<std::vector<float>> fills;
    std::vector<uint32_t> drawnInstances;
    struct Adjust
    {
        std::vector<CbKey> from, to;
        uint32_t instances;
    };
    std::vector<Adjust> adjusted;
    std::vector<CbKey> mappedKeys;
    std::vector<size_t> mappedSizes;
};

TEST_F(InstancingBatcherTest, BuffersAreMappedForTheFillAndBoundForTheRoundedCount)
{
    struct Case
    {
        uint32_t caps;
        uint32_t instances;
        uint32_t bound;   // 0: no rebinding
        uint64_t keySize; // the size in the mapped key
    };
    // The size runs to the end of the last value of the last instance, not to a full stride. Here
    // both are the same, since the colour ends the struct: 33 instances take 144 * 32 + 144 = 4752
    // bytes.
    const uint32_t last = 16; // the colour: 144 x (n - 1) + 128 + 16 bytes
    auto exact = [&](uint32_t n) { return uint64_t(144) * (n - 1) + 128 + last; };
    // Rounds up to whole steps of 2048: 4752 becomes 6144 for 33 instances, and 9216 becomes 10240
    // for 64.
    auto rounded = [&](uint32_t n) { return (exact(n) + 2047) / 2048 * 2048; };
    // The first row binds for 64 instances because 33 is rounded up to the next multiple of 32.
    // The last has no draw-time sizing, so its key keeps the declared 288 bytes and nothing is
    // rebound.
    const Case cases[] = {
        {1 | 2 | 4, 33, 64, rounded(64)}, // rounded up to 32s, sized in 2048-byte steps
        {1 | 2 | 8, 33, 33, exact(33)},   // exact sizes
        {1 | 2, 33, 33, rounded(33)},
        {1, 2, 0, 144 * 2}, // the declared buffer as it is
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.caps);
        SetCaps(c.caps);
        const GpuProgramParameters params = MatricesAndColour(2);
        const GpuProgramParameters* stages[] = {&params};
        InstancingBatcher batcher;
        batcher.BuildFrom(stages, 1);
        MappingDevice device;
        void* pointers[1];
        CbKey keys[1];
        size_t sizes[1];
        batcher.MapConstantBuffers(device, pointers, keys, sizes, c.instances);
        ASSERT_EQ(1u, device.mappedSizes.size());
        // The bytes to fill follow the requested count, even where the binding is larger: in the
        // first row 4752 are filled while the key says 10240.
        EXPECT_EQ(exact(c.instances), device.mappedSizes[0]) << "the fill's bytes";
        // A key carries the buffer's size in its upper 32 bits and its identity in the lower 32.
        // Resizing changes only the upper half, so the buffer can still be recognised.
        EXPECT_EQ(c.keySize, device.mappedKeys[0] >> 32);
        EXPECT_EQ(batcher.GetCbKeys()[0] & 0xFFFFFFFFu, device.mappedKeys[0] & 0xFFFFFFFFu);
        if (c.bound == 0)
            EXPECT_TRUE(device.adjusted.empty());
        else
        {
            ASSERT_EQ(1u, device.adjusted.size());
            EXPECT_EQ(c.bound, device.adjusted[0].instances);
            // The rebinding goes from the key found by BuildFrom to the resized one, and the
            // mapping has to use that same resized key.
            EXPECT_EQ(batcher.GetCbKeys()[0], device.adjusted[0].from[0]);
            EXPECT_EQ(device.mappedKeys[0], device.adjusted[0].to[0]);
        }
    }
}
TEST_F(InstancingBatcherTest, TheExplicitDrawFillsEachChunkFromTheSheetsArraysAndTheMaterial)
{
    SetCaps(1);
    GpuProgramParameters params;
    const int cb = params.AddConstantBuffer("OrreryInstancing_Props", 160, 0, 1);
    // Each slot is 80 bytes, a matrix and a colour, or 20 floats. The declared size of 2 is also
    // the chunk size, since bit 2 is off.
    const int st = params.AddStructParam(cb, "PropsArray", 0, 80, 2);
    params.AddMatrixParam("orrery_ObjectToWorldArray", 0, 0, kShaderParamFloat, 4, 4, cb, st, nullptr);
    params.AddVectorParam("_Color", 64, 0, kShaderParamFloat, 4, cb, st, nullptr);
    const GpuProgramParameters* stages[] = {&params};
    InstancingBatcher batcher;
    batcher.BuildFrom(stages, 1);
    ASSERT_EQ(2u, batcher.GetMaxInstances());
    ShaderPropertySheet material;
    material.SetVector(Name("_Color"), Vector4f(9, 9, 9, 9));
    // The batcher is given a pointer to the sheet, so the material has to stay alive through the
    // draws below.
    batcher.m_MaterialSheet = &material;

    std::vector<Matrix4x4f> worlds(5);
    for (int i = 0; i < 5; ++i)
        worlds[size_t(i)].SetTranslate(Vector3f(float(i), 0, 0));
    const Vector4f colours[3] = {Vector4f(1, 0, 0, 1), Vector4f(0, 1, 0, 1), Vector4f(0, 0, 1, 1)};
    ShaderPropertySheet instances;
    instances.SetArrayProperty(Name("orrery_ObjectToWorldArray"), kShaderPropMatrix, worlds.data(), 5);
    // Three colours for five matrices: instances 3 and 4 have no element of their own and must
    // fall back to the material's colour.
    instances.SetArrayProperty(Name("_Color"), kShaderPropVector, colours, 3);

    MappingDevice device;
    batcher.RenderInstances(device, instances, nullptr, 2, nullptr, 0, nullptr, DrawBuffersRange(), 1);
    // The number of matrices sets the instance count. Five instances in chunks of two give 2, 2
    // and 1, each with its own mapping and fill.
    EXPECT_EQ((std::vector<uint32_t>{2, 2, 1}), device.drawnInstances);
    ASSERT_EQ(3u, device.fills.size());
    // Instance i of the whole draw sits in fill i / 2, slot i % 2: its translation at
    // float 12 and its colour at float 16 of the slot's 20 floats.
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<float>& fill = device.fills[size_t(i / 2)];
        const size_t slot = size_t(i % 2) * 20;
        ASSERT_GE(fill.size(), slot + 20);
        EXPECT_EQ(float(i), fill[slot + 12]);
        const Vector4f expected = i < 3 ? colours[i] : Vector4f(9, 9, 9, 9); // past the array: the material's
        EXPECT_EQ(expected.x, fill[slot + 16]);
        EXPECT_EQ(expected.y, fill[slot + 17]);
        EXPECT_EQ(expected.z, fill[slot + 18]);
    }

    // Without the matrices there is nothing to draw.
    MappingDevice empty;
    ShaderPropertySheet noMatrices;
    noMatrices.SetArrayProperty(Name("_Color"), kShaderPropVector, colours, 3);
    batcher.RenderInstances(empty, noMatrices, nullptr, 2, nullptr, 0, nullptr, DrawBuffersRange(), 1);
    EXPECT_TRUE(empty.drawnInstances.empty());
}

TEST_F(InstancingBatcherTest, HalfAndIntValuesAreConverted)
{
    SetCaps(1);
    GpuProgramParameters params;
    const int cb = params.AddConstantBuffer("OrreryInstancing_Packed", 64, 0, 1);
    params.AddMatrixParam("orrery_ObjectToWorldArray", 0, 1, kShaderParamFloat, 4, 4, cb, -1, nullptr);
    // Two halves take 4 bytes at offset 64, so the integers start at 68. In floats that is index
    // 16 for the halves and 17 and 18 for the integers, hence the 19 floats required below.
    params.AddVectorParam("_Half", 64, 1, kShaderParamHalf, 2, cb, -1, nullptr);
    params.AddVectorParam("_Int", 68, 1, kShaderParamInt, 2, cb, -1, nullptr);
    const GpuProgramParameters* stages[] = {&params};
    InstancingBatcher batcher;
    batcher.BuildFrom(stages, 1);
    const Matrix4x4f world = Matrix4x4f::identity;
    ShaderPropertySheet instances;
    instances.SetArrayProperty(Name("orrery_ObjectToWorldArray"), kShaderPropMatrix, &world, 1);
    // The sheet holds both as float vectors, so the conversion to the declared type happens during
    // the fill. The fractions and signs are chosen to tell truncation from rounding and from
    // flooring.
    const Vector4f half(1.5f, -2.0f, 0, 0), ints(2.9f, -3.7f, 0, 0);
    instances.SetArrayProperty(Name("_Half"), kShaderPropVector, &half, 1);
    instances.SetArrayProperty(Name("_Int"), kShaderPropVector, &ints, 1);
    MappingDevice device;
    batcher.RenderInstances(device, instances, nullptr, 2, nullptr, 0, nullptr, DrawBuffersRange(), 1);
    ASSERT_EQ(1u, device.fills.size());
    const std::vector<float>& fill = device.fills[0];
    ASSERT_GE(fill.size(), 19u);
    uint16_t halves[2];
    // The fill is kept as floats, so copying the bytes gives the stored bit patterns without
    // converting them.
    std::memcpy(halves, &fill[16], 4);
    EXPECT_EQ(0x3E00, halves[0]); // 1.5
    EXPECT_EQ(0xC000, halves[1]); // -2
    int32_t integers[2];
    std::memcpy(integers, &fill[17], 8);
    EXPECT_EQ(2, integers[0]);
    EXPECT_EQ(-3, integers[1]) << "truncated toward zero";
}
TEST_F(InstancingBatcherTest, ShaderWarmUpFillsOneInstanceOfTheLargestBuffers)
{
    const GpuProgramParameters params = MatricesAndColour(2);
    const GpuProgramParameters* stages[] = {&params};
    MappingDevice device;
    // SetupForShaderWarmup takes no device argument and works on the main one, so the mapping
    // device has to be installed there first.
    SetMainGfxDevice(&device);
    SetCaps(1 | 2 | 4);
    InstancingBatcher batcher;
    batcher.BuildFrom(stages, 1);
    ASSERT_TRUE(batcher.SetupForShaderWarmup());
    ASSERT_EQ(1u, device.adjusted.size());
    // The buffer is bound for the batcher's full limit although only one instance is written.
    EXPECT_EQ(batcher.GetMaxInstances(), device.adjusted[0].instances);
    ASSERT_EQ(1u, device.fills.size());
    const std::vector<float>& fill = device.fills[0];
    ASSERT_GE(fill.size(), 32u);
    // Multiples of 5 are the diagonal of a 4x4 matrix. The inverse starts at float 16, and its
    // first element is checked below.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, fill[size_t(i)]) << "the identity, then its inverse";
    EXPECT_EQ(1.0f, fill[16]);
    // An instance takes 36 floats, so this is the first element of the second one's inverse. It
    // still holds the -1 that the device put there.
    EXPECT_EQ(-1.0f, fill[36 + 16]) << "the second instance is not written";

    // Arrays of a fixed size need no warm-up.
    SetCaps(1);
    batcher.BuildFrom(stages, 1);
    // Drops the fill of the first warm-up, so that an empty list afterwards speaks for the second
    // call alone.
    device.fills.clear();
    EXPECT_FALSE(batcher.SetupForShaderWarmup());
    EXPECT_TRUE(device.fills.empty());
    // The device is a local object, so the global pointer to it has to be cleared before the test
    // ends.
    SetMainGfxDevice(nullptr);
}

// Sprite nodes stand in as test nodes: their draw callback is registered as the sprite one.
void TestSpriteDraw() {}
// A second callback with its own address. The batcher tells sprite nodes by comparing callbacks,
// so a node with this one counts as another kind.
void OtherDraw() {}
struct TestSprite
{
    float color[4];
    uint8_t flipX, flipY;
};
// The batcher sees a node's data only as an untyped pointer and reads it through this function.
// The cast is valid only for nodes that carry a TestSprite.
void ReadTestSprite(const void* data, float* color, uint8_t& flipX, uint8_t& flipY)
{
    const TestSprite& sprite = *static_cast<const TestSprite*>(data);
    std::memcpy(color, sprite.color, sizeof(sprite.color));
    flipX = sprite.flipX;
    flipY = sprite.flipY;
}

TEST_F(InstancingBatcherTest, SpriteColourAndFlipFillFromSpriteNodesOnlyWhenTheFillStartsWithOne)
{
    SetCaps(1);
    // The registration is global and is not covered by TearDown, so the test resets it at the end.
    Instancing::SetSpriteNodes(&TestSpriteDraw, &ReadTestSprite);
    const TestSprite sprites[3] = {{{0.25f, 0.5f, 0.75f, 1.0f}, 1, 0}, {{1.0f, 0.0f, 0.5f, 0.5f}, 0, 1}, {}};
    struct Case
    {
        const char* name;
        int flipOffset;              // 16: right after the colour, one combined constant
        void (*second)();            // the second node's draw callback
        void (*first)();             // the first node's
        std::vector<float> expected; // both instances: colour at 0, flip at flipOffset / 4
        bool warned;
    };
    // A value that no fill here produces, so each float still holding it was not written.
    const float kUntouched = -7.0f;
    // A flip flag of 1 becomes -1 and a flag of 0 becomes 1. The first sprite, with flags 1 and 0,
    // gives -1, 1 and the second gives 1, -1. Floats 6 and 7 of each 8-float slot are padding.
    const std::vector<float> bothSprites = {0.25f, 0.5f, 0.75f, 1.0f, -1.0f, 1.0f,  kUntouched, kUntouched,
                                            1.0f,  0.0f, 0.5f,  0.5f, 1.0f,  -1.0f, kUntouched, kUntouched};
    // With the flip at byte 20 its values move to floats 5 and 6, and the gap at float 4 stays
    // unwritten like the padding at 7.
    const std::vector<float> apart = {0.25f, 0.5f, 0.75f, 1.0f, kUntouched, -1.0f, 1.0f,  kUntouched,
                                      1.0f,  0.0f, 0.5f,  0.5f, kUntouched, 1.0f,  -1.0f, kUntouched};
    // The second node gets zeros for its flip as well, not the 1 that an unflipped sprite would
    // have.
    const std::vector<float> secondNotSprite = {0.25f, 0.5f, 0.75f, 1.0f, -1.0f, 1.0f, kUntouched, kUntouched,
                                                0.0f,  0.0f, 0.0f,  0.0f, 0.0f,  0.0f, kUntouched, kUntouched};
    // Each row names the second node's callback before the first node's. In the third row only the
    // later node is no sprite, so the fill goes on without a warning; in the last the first node
    // is none, and nothing is written for either node.
    const Case cases[] = {
        {"combined", 16, &TestSpriteDraw, &TestSpriteDraw, bothSprites, false},
        {"apart", 20, &TestSpriteDraw, &TestSpriteDraw, apart, false},
        {"a later node of another kind gets zeros", 16, &OtherDraw, &TestSpriteDraw, secondNotSprite, false},
        {"the first node is no sprite", 16, &TestSpriteDraw, &OtherDraw, std::vector<float>(16, kUntouched), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GpuProgramParameters params;
        const int cb = params.AddConstantBuffer("OrreryInstancing_Sprite", 64, 0, 1);
        const int st = params.AddStructParam(cb, "SpriteArray", 0, 32, 2);
        params.AddVectorParam("orrery_SpriteRendererColorArray", 0, 0, kShaderParamFloat, 4, cb, st, nullptr);
        params.AddVectorParam("orrery_SpriteFlipArray", c.flipOffset, 0, kShaderParamFloat, 2, cb, st, nullptr);
        const GpuProgramParameters* stages[] = {&params};
        InstancingBatcher batcher;
        batcher.BuildFrom(stages, 1);
        const Matrix4x4f world = Matrix4x4f::identity;
        // The last member, 41 or 42, identifies the renderer; the warning must name 41, the first
        // node.
        InstancingBatcher::NodeInstance nodes[2] = {{&world, 0.0f, nullptr, 0, c.first, &sprites[0], 41},
                                                    {&world, 0.0f, nullptr, 0, c.second, &sprites[1], 42}};
        std::vector<float> fill(16, kUntouched);
        // FillNodeInstances writes straight to the given pointers, so plain memory replaces a
        // mapped buffer and no device is needed.
        void* pointers[1] = {fill.data()};
        // A new capture for each case keeps a warning from one case out of the count of another.
        LogCapture log;
        batcher.FillNodeInstances(pointers, nodes, 2);
        EXPECT_EQ(c.expected, fill);
        EXPECT_EQ(c.warned ? 1u : 0u,
                  log.CountContaining("Instancing: Renderer 41 is not a sprite renderer: its sprite properties are "
                                      "undefined."));
    }
    // Halves: the combined six components of one instance.
    GpuProgramParameters halves;
    // Four halves take 8 bytes, so the flip at offset 8 follows the colour directly and the two
    // are combined. The slot is 16 bytes, the size of the packed array below.
    const int cb = halves.AddConstantBuffer("OrreryInstancing_Sprite", 32, 0, 1);
    const int st = halves.AddStructParam(cb, "SpriteArray", 0, 16, 2);
    halves.AddVectorParam("orrery_SpriteRendererColorArray", 0, 0, kShaderParamHalf, 4, cb, st, nullptr);
    halves.AddVectorParam("orrery_SpriteFlipArray", 8, 0, kShaderParamHalf, 2, cb, st, nullptr);
    const GpuProgramParameters* stages[] = {&halves};
    InstancingBatcher batcher;
    batcher.BuildFrom(stages, 1);
    const Matrix4x4f world = Matrix4x4f::identity;
    const InstancingBatcher::NodeInstance node = {&world, 0.0f, nullptr, 0, &TestSpriteDraw, &sprites[0], 41};
    uint16_t packed[8] = {};
    void* pointers[1] = {packed};
    batcher.FillNodeInstances(pointers, &node, 1);
    // Half-precision patterns of 0.25, 0.5, 0.75, 1, -1 and 1: the first sprite's colour, then its
    // flip with only x mirrored.
    EXPECT_EQ((std::vector<uint16_t>{0x3400, 0x3800, 0x3A00, 0x3C00, 0xBC00, 0x3C00}),
              std::vector<uint16_t>(packed, packed + 6));
    // Clears the registration for later tests. The node checked next still carries the callback
    // that was registered a moment ago, so the answer depends on the current registration alone.
    Instancing::SetSpriteNodes(nullptr, nullptr);
    EXPECT_FALSE(Instancing::CheckNodeIsSprite(node)) << "no sprite nodes without a registration";
}
} // namespace instancing_batcher_tests
