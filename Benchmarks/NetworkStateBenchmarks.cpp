// Delta-packing transform states for network views beside copying the same
// 40-byte records with memcpy, in one run. Half of the 1,000 states moved since
// the last send; the others cost one bit per value.
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Networking/BitstreamPacker.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace network_state_benchmarks
{
const int kStates = 1000;

struct TransformRecord
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};
static_assert(sizeof(TransformRecord) == 40, "the 40-byte record");

struct States
{
    std::vector<TransformRecord> current;
    std::vector<std::vector<unsigned char>> bases;
    States() : current(kStates), bases(kStates)
    {
        for (int i = 0; i < kStates; ++i)
        {
            current[i] = TransformRecord{Vector3f(float(i), 1.0f, 2.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)};
            RakNet::BitStream stream;
            Pack(stream, i, nullptr);
        }
        for (int i = 0; i < kStates; i += 2)
            current[i].position.y += 0.5f; // half of them moved
    }
    // One view's state as the transform serialiser codes it; the new baseline replaces the old.
    bool Pack(RakNet::BitStream& stream, int index, std::vector<unsigned char>* scratch)
    {
        std::vector<unsigned char> fresh;
        std::vector<unsigned char>& target = scratch != nullptr ? *scratch : fresh;
        target.clear();
        BitstreamPacker packer(stream, &target, bases[index].data(), int(bases[index].size()), false);
        TransformRecord record = current[index];
        packer.Serialize(record.position, 0.00001f);
        packer.Serialize(record.rotation, 0.0001f);
        packer.Serialize(record.scale, 0.00001f);
        if (scratch == nullptr)
            bases[index].swap(target);
        return packer.m_Changed;
    }
};

void BM_PackTransformStatesDelta(benchmark::State& state)
{
    States states;
    RakNet::BitStream stream;
    std::vector<unsigned char> scratch;
    scratch.reserve(64);
    for (auto _ : state)
    {
        int changed = 0;
        for (int i = 0; i < kStates; ++i)
        {
            stream.Reset();
            changed += states.Pack(stream, i, &scratch);
        }
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * kStates);
}
BENCHMARK(BM_PackTransformStatesDelta)->Unit(benchmark::kMicrosecond);

// The baseline: the same records copied whole.
void BM_MemcpyTransformRecords(benchmark::State& state)
{
    States states;
    std::vector<TransformRecord> out(kStates);
    for (auto _ : state)
    {
        for (int i = 0; i < kStates; ++i)
            std::memcpy(&out[i], &states.current[i], sizeof(TransformRecord));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStates);
}
BENCHMARK(BM_MemcpyTransformRecords)->Unit(benchmark::kMicrosecond);
} // namespace network_state_benchmarks

BENCHMARK_MAIN();
