// The graphics device layer's per-draw paths beside plain baselines:
// - a dynamic-VBO chunk written and released beside a memcpy of the same bytes;
// - a state-object lookup that hits (CreateBlendState of a known description)
//   beside a lookup in a plain hash map keyed by an integer;
// - GPU program parameter preparation for a typical program beside copying the
//   same values into a buffer.
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace gfx_device_benchmarks
{
// Compares three device-layer operations with the least work that could stand in for them: a copy,
// an integer-keyed lookup and two copies. Each benchmark builds its own device, tables or buffers
// before its timed loop, so only the repeated step is measured and no state passes between
// benchmarks. Sizes and counts are matched within each pair: 8,448-byte chunks in groups of 256,
// and 32 lookup entries visited in turn. DoNotOptimize and ClobberMemory keep the compiler from
// removing work whose results are otherwise unused.
constexpr uint32_t kVertexStride = 88;
constexpr uint32_t kVertexCount = 96;

void BM_DynamicVBOChunkWrite(benchmark::State& state)
{
    NullGfxDevice device;
    DynamicVBO& vbo = device.GetDynamicVBO();
    std::vector<uint8_t> source(kVertexStride * kVertexCount, 0x5A);
    uint32_t frame = 1;
    int chunks = 0;
    for (auto _ : state)
    {
        DynamicVBOChunkHandle chunk;
        // A refused chunk is neither written nor released, though the iteration still counts
        // towards the bytes reported below.
        if (vbo.GetChunk(kVertexStride, kVertexCount, 0, 0, kPrimitiveTriangles, &chunk))
        {
            std::memcpy(chunk.vbPtr, source.data(), source.size());
            // Released with all 96 vertices and no indices, before the next chunk is asked for.
            vbo.ReleaseChunk(chunk, kVertexCount, 0);
        }
        benchmark::DoNotOptimize(chunk.vbPtr);
        // A frame's worth of chunks, then the next frame.
        if (++chunks == 256)
        {
            // The first swap passes frame 1, and the number grows by one with each later swap.
            vbo.SwapBuffers(frame++);
            chunks = 0;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_DynamicVBOChunkWrite);

void BM_MemcpySameBytes(benchmark::State& state)
{
    std::vector<uint8_t> source(kVertexStride * kVertexCount, 0x5A);
    // Holds 256 chunks, as many as the other benchmark writes between swaps, so the copies move
    // through memory and don't hit one spot again and again.
    std::vector<uint8_t> arena(source.size() * 256);
    int chunk = 0;
    for (auto _ : state)
    {
        // Chunk 3 starts at byte 25,344; after chunk 255 the index goes back to 0.
        uint8_t* destination = arena.data() + size_t(chunk) * source.size();
        std::memcpy(destination, source.data(), source.size());
        benchmark::DoNotOptimize(destination);
        benchmark::ClobberMemory();
        if (++chunk == 256)
            chunk = 0;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_MemcpySameBytes);

std::vector<GfxBlendState> MakeBlendStates()
{
    std::vector<GfxBlendState> states(32);
    for (size_t i = 0; i < states.size(); ++i)
    {
        // Gives 32 different descriptions: entry 10 is (10, 0), entry 11 is (0, 1) and entry 31 is
        // (9, 2). A repeated pair would leave fewer distinct states to look up.
        states[i].renderTarget[0].srcBlend = uint8_t(i % 11);
        states[i].renderTarget[0].dstBlend = uint8_t(i / 11);
    }
    return states;
}

void BM_StateObjectLookupHit(benchmark::State& state)
{
    NullGfxDevice device;
    const std::vector<GfxBlendState> states = MakeBlendStates();
    // Creates every state once before timing, so the loop asks only for descriptions the device
    // has already been given.
    for (const GfxBlendState& s : states)
        device.CreateBlendState(s);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device.CreateBlendState(states[i]));
        // The mask wraps 31 to 0. It works only while the count is 32; another size needs another
        // mask.
        i = (i + 1) & 31;
    }
}
BENCHMARK(BM_StateObjectLookupHit);

void BM_PlainHashMapLookupHit(benchmark::State& state)
{
    std::unordered_map<uint64_t, const void*> map;
    std::vector<uint64_t> keys(32);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        // The product wraps modulo 2^64, but as the multiplier is odd, different indices still
        // give different keys.
        keys[i] = 0x9E3779B97F4A7C15ull * (i + 1);
        map.emplace(keys[i], &keys[i]);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        // Needs no check against end(), since every key was inserted above.
        benchmark::DoNotOptimize(map.find(keys[i])->second);
        i = (i + 1) & 31;
    }
}
BENCHMARK(BM_PlainHashMapLookupHit);

// A typical lit program: a float, four vectors, two matrices and two textures.
struct TypicalProgram
{
    GpuProgramParameters params;
    ShaderPropertySheet material;
    ShaderPropertySheet global;

    TypicalProgram()
    {
        params.AddVectorParam("_Glossiness", 0, 0, kShaderParamFloat, 1, -1, -1, nullptr);
        const char* vectors[] = {"_Color", "_MainTex_ST", "_EmissionColor", "_WorldSpaceCameraPos"};
        // The vectors go at 16, 32, 48 and 64, which leaves the float the first 16 bytes. The
        // matrices follow at 80 and 144, 64 bytes apart, so no two ranges overlap.
        for (int i = 0; i < 4; ++i)
            params.AddVectorParam(vectors[i], 16 * (i + 1), 0, kShaderParamFloat, 4, -1, -1, nullptr);
        params.AddMatrixParam("orrery_MatrixVP", 80, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
        params.AddMatrixParam("_ShadowMatrix", 144, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
        params.AddTextureParam("_MainTex", 0, -1, false, kTexDim2D, nullptr);
        params.AddTextureParam("_ShadowMap", 1, -1, false, kTexDim2D, nullptr);
        // Comes after the last Add call, so that the size takes in every parameter.
        params.UpdatePrepareValuesMaximumBufferSize();
        // The values are split over two sheets: the shadow matrix and shadow map go into global,
        // the rest into material. _WorldSpaceCameraPos and orrery_MatrixVP are set in neither.
        material.SetFloat(Name("_Glossiness"), 0.5f);
        material.SetVector(Name("_Color"), Vector4f(1, 1, 1, 1));
        material.SetVector(Name("_MainTex_ST"), Vector4f(1, 1, 0, 0));
        material.SetVector(Name("_EmissionColor"), Vector4f(0, 0, 0, 1));
        material.SetTextureWithNoAuxiliaryProperties(Name("_MainTex"), TextureID(12), kTexDim2D);
        global.SetMatrix(Name("_ShadowMatrix"), Matrix4x4f());
        global.SetTextureWithNoAuxiliaryProperties(Name("_ShadowMap"), TextureID(13), kTexDim2D);
    }
    // Wraps the two-step Init so that a name can be written inline as an argument.
    static Tintwork::FastPropertyName Name(const char* text)
    {
        Tintwork::FastPropertyName name;
        name.Init(text);
        return name;
    }
};

void BM_PrepareProgramValues(benchmark::State& state)
{
    TypicalProgram program;
    dynamic_array<uint8_t> buffer;
    for (auto _ : state)
    {
        // Empties the buffer, so each pass prepares the values from the same starting point.
        buffer.resize_buffer(0);
        program.params.PrepareValues(&program.material, &program.global, buffer, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_PrepareProgramValues);

void BM_CopySameValues(benchmark::State& state)
{
    // The same payload: a float, four vectors, two matrices and two texture records.
    const float values[1 + 16 + 32] = {};
    const GfxTextureParam textures[2] = {};
    // The floats take 49 x 4 = 196 bytes, and the texture records are copied in right behind them.
    std::vector<uint8_t> buffer(sizeof(values) + sizeof(textures));
    for (auto _ : state)
    {
        std::memcpy(buffer.data(), values, sizeof(values));
        std::memcpy(buffer.data() + sizeof(values), textures, sizeof(textures));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopySameValues);
} // namespace gfx_device_benchmarks

BENCHMARK_MAIN();
