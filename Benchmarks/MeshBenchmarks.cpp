// Vertex work on the CPU beside plain loops doing the same work: channel
// conversion (float positions into half floats) and the XYZN vertex transform.
#include <benchmark/benchmark.h>

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexTransform.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/TransformKernels.h"

#include <vector>

namespace
{
constexpr uint32_t kConvertedVertices = 100000;
constexpr int kTransformedVertices = 10000;

// Source and destination for one channel of three components. The source is packed at 12 bytes a
// vertex; the destination takes four 16-bit values, 8 bytes, of which the fourth is padding.
struct FloatToHalfLayouts
{
    FloatToHalfLayouts() : source(kConvertedVertices * 3), destination(kConvertedVertices * 4)
    {
        // Values run from -60 to 62 in steps of 0.125, all exactly representable as half floats,
        // so no overflow or denormal case enters the timing.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float(i % 977) * 0.125f - 60.0f;
        srcChannels[0] = {0, 0, kVertexFormatFloat, 3};
        dstChannels[0] = {0, 0, kVertexFormatFloat16, 3};
        // The strides must match the vector sizes above: 12 bytes is three floats, 8 bytes is four
        // uint16_t. Changing one without the other would send the copy past the end of a buffer.
        srcStreams[0] = {0x01, 0, 12};
        dstStreams[0] = {0x01, 0, 8};
    }
    std::vector<float> source;
    std::vector<uint16_t> destination;
    ChannelInfo srcChannels[8] = {}, dstChannels[8] = {};
    StreamInfo srcStreams[4] = {}, dstStreams[4] = {};
};

void BM_CopyChannelsFloatToHalf(benchmark::State& state)
{
    FloatToHalfLayouts l;
    for (auto _ : state)
    {
        // The mask 0x01 selects channel 0 alone, the only one the constructor filled in.
        CopyChannels(kConvertedVertices, 0x01, l.srcStreams, l.srcChannels,
                     reinterpret_cast<const uint8_t*>(l.source.data()), l.dstStreams, l.dstChannels,
                     reinterpret_cast<uint8_t*>(l.destination.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kConvertedVertices);
}
BENCHMARK(BM_CopyChannelsFloatToHalf);

// Baseline: the same conversion written as a plain per-component loop.
void BM_PerComponentLoopFloatToHalf(benchmark::State& state)
{
    FloatToHalfLayouts l;
    for (auto _ : state)
    {
        // Uses the same strides as the layouts, counted in elements: z of vertex 2 is read from
        // source[8] and written to destination[10]. Elements 3, 7, 11 and so on are never written.
        for (uint32_t v = 0; v < kConvertedVertices; ++v)
            for (int k = 0; k < 3; ++k)
                l.destination[v * 4 + k] = FloatToHalfConverter::Convert(l.source[v * 3 + k]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kConvertedVertices);
}
BENCHMARK(BM_PerComponentLoopFloatToHalf);

// Input for both transform benchmarks: eight floats a vertex, with the position at 0, the normal
// at 3 and the texture coordinate at 6.
struct TransformSetup
{
    TransformSetup() : source(size_t(kTransformedVertices) * 8), destination(size_t(kTransformedVertices) * 8)
    {
        // Fills all fields with a pattern from -7 to 8 that repeats every 31 floats. The normals
        // are therefore not unit length, which matters only if the output were to be checked.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float(i % 31) * 0.5f - 7.0f;
        // Translation, rotation and a uniform scale of 2 together, so no part of the matrix is
        // trivial. The quaternion's squares sum to about 0.9993, close to unit length.
        matrix.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.2f, 0.3f, 0.1f, 0.927f), Vector3f(2, 2, 2));
    }
    std::vector<float> source; // position, normal, one texture coordinate: 32 bytes
    std::vector<float> destination;
    Matrix4x4f matrix;
};

void BM_TransformXYZNKernel(benchmark::State& state)
{
    TransformSetup s;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s.source.data());
    for (auto _ : state)
    {
        // The byte offsets follow the eight-float layout: the normal starts at 12, the texture
        // coordinate at 24 and is 8 bytes long, and both strides are the whole 32-byte vertex.
        TransformVerticesStridedARM(reinterpret_cast<uint8_t*>(s.destination.data()), s.matrix, kTransformedVertices,
                                    bytes, 12, -1, 32, bytes + 24, 32, 8, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTransformedVertices);
}
BENCHMARK(BM_TransformXYZNKernel);

// Baseline: the portable reference path of the same transform.
void BM_TransformXYZNReference(benchmark::State& state)
{
    TransformSetup s;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s.source.data());
    for (auto _ : state)
    {
        // Takes the same arguments as the kernel benchmark, so a difference in time comes from the
        // code path alone. Keep the two calls in step.
        TransformVerticesStridedREF(reinterpret_cast<uint8_t*>(s.destination.data()), s.matrix, kTransformedVertices,
                                    bytes, 12, -1, 32, bytes + 24, 32, 8, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTransformedVertices);
}
BENCHMARK(BM_TransformXYZNReference);
} // namespace

// Supplies main() without any engine start-up, so whatever the benchmarks above call has to work
// without it.
BENCHMARK_MAIN();
