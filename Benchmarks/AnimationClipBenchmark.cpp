// Clip sampling of the animation core beside straightforward baselines:
// - streamed curves played forward at 75 frames a second against the same curves
//   evaluated one by one with a key search (AnimationCurve without its cache);
// - dense sampling against a memcpy of the two frames it interpolates;
// - a controller constant read in exact layout against a memcpy of its bytes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/animation/Clip.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace animation_clip_benchmark
{
using namespace marionet::animation;

// Times clip sampling and constant reading, each beside a baseline that covers the same data by
// simpler means. MakeCurves feeds both the streamed clip and the key search, DenseFixture both
// dense runs, and StoredController both byte runs, so the two sides of a pair differ only in the
// work they time. The data is built before the timed loop, which then steps a play time or repeats
// a read. Since the fixtures allocate from engine allocators, main starts the memory manager
// before any benchmark runs.
constexpr float kClipLength = 4.0f;
constexpr float kFrameStep = 1.0f / 75.0f;

// A key every 0.1 s per curve, staggered so frames carry a tenth of the curves.
std::vector<AnimationCurve> MakeCurves(int count)
{
    std::vector<AnimationCurve> curves(count);
    for (int i = 0; i < count; ++i)
    {
        // The bound is inclusive: k runs from 0 to 40, so each curve gets 41 keys covering 4 s.
        for (int k = 0; k <= int(kClipLength * 10.0f); ++k)
        {
            // Curves with the same i % 10 share their key times. Curve 9 has keys at 0.09, 0.19
            // and so on up to 4.09 s, while curve 10 is back at 0.0, 0.1, 0.2.
            KeyframeTpl<float> key(0.1f * float(k) + 0.01f * float(i % 10), std::sin(0.37f * float(i + k)));
            // Equal slopes on both sides keep the tangent continuous through the key.
            key.inSlope = key.outSlope = std::cos(0.21f * float(i * k));
            curves[i].AddKey(key);
        }
        // Playback begins before the first key of a staggered curve: curve 9 is sampled at about
        // 0.013 s but starts at 0.09 s. Clamping gives it its first value until then.
        curves[i].SetPreInfinityInternal(kInternalClamp);
        curves[i].SetPostInfinityInternal(kInternalClamp);
    }
    return curves;
}

void BM_StreamedClipForward(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<AnimationCurve> curves = MakeCurves(count);
    marionet::memory::MemLabelAllocator allocator(kMemAnimation);
    marionet::memory::ChainedAllocator clipAllocator(4096, kMemAnimation);
    // The curves all go into the stream and the dense source is left empty, so no dense sampling
    // enters the time.
    Clip* clip = clip_test_support::MakeClip(clipAllocator, clip_test_support::StreamFromCurves(curves),
                                             uint32_t(count), {}, {});
    // Kept across iterations, so an evaluation can carry on from where the previous frame stopped.
    // Recreating it in the loop would time a start from scratch instead of forward play.
    ClipMemory* memory = CreateClipMemory(*clip, count, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    ClipInput input;
    for (auto _ : state)
    {
        // A lap of 4 s at 75 frames a second is about 300 iterations, so roughly one in 300
        // includes the return to the start.
        input.m_Time += kFrameStep;
        if (input.m_Time > kClipLength)
            input.m_Time = 0.0f; // a loop: the stream is read again from its start
        EvaluateClip(*clip, input, *memory, *output);
        benchmark::DoNotOptimize(output->m_Values[count - 1]);
    }
    // Both objects go back to the allocator that made them, which therefore has to outlive them.
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CurvesWithKeySearch(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<AnimationCurve> curves = MakeCurves(count);
    std::vector<float> output(count);
    float time = 0.0f;
    for (auto _ : state)
    {
        // Same step and same wrap as the streamed run, so both sides evaluate the curves at the
        // same times.
        time += kFrameStep;
        if (time > kClipLength)
            time = 0.0f;
        for (int i = 0; i < count; ++i)
            curves[i].EvaluateWithoutCache(time, output[i]);
        benchmark::DoNotOptimize(output[count - 1]);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

struct DenseFixture
{
    explicit DenseFixture(int curves) : allocator(4096, kMemAnimation)
    {
        clip_test_support::DenseSource dense;
        // 300 frames at 75 a second put the last one, 299, at about 3.987 s. The benchmarks wrap
        // at 3.9 s, position 292.5, so the frame after the sampled one always exists.
        dense.frameCount = 300;
        dense.curveCount = uint32_t(curves);
        dense.sampleRate = 75.0f;
        dense.samples.resize(size_t(dense.frameCount) * curves);
        for (size_t i = 0; i < dense.samples.size(); ++i)
            dense.samples[i] = std::sin(0.01f * float(i));
        clip = clip_test_support::MakeClip(allocator, {}, 0, dense, {});
    }
    marionet::memory::ChainedAllocator allocator;
    Clip* clip;
};

void BM_DenseSample(benchmark::State& state)
{
    const int count = int(state.range(0));
    DenseFixture fixture(count);
    std::vector<float> output(count);
    float time = 0.0f;
    for (auto _ : state)
    {
        // The position in frames runs 0.37, 0.74, 1.11 and so on, so two or three samples in a row
        // use the same pair of frames.
        time += 0.37f * kFrameStep; // between frames: a real interpolation
        if (time > 3.9f)
            time = 0.0f;
        SampleClip(fixture.clip->m_DenseClip, time, output.data());
        benchmark::DoNotOptimize(output[count - 1]);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_DenseMemcpyTwoFrames(benchmark::State& state)
{
    const int count = int(state.range(0));
    DenseFixture fixture(count);
    // Room for two whole frames, as the copy below takes both neighbours of the sampled time.
    std::vector<float> output(2 * count);
    const float* samples = fixture.clip->m_DenseClip.m_SampleArray.Get();
    float time = 0.0f;
    for (auto _ : state)
    {
        time += 0.37f * kFrameStep;
        if (time > 3.9f)
            time = 0.0f;
        const size_t frame = size_t(time * 75.0f);
        // Samples are stored frame by frame with the curves side by side. With 64 curves, time 1.0
        // gives frame 75, so the copy starts at float 4800 and takes 128 floats. The highest frame
        // reached is 292, which ends the copy within the 300 stored.
        std::memcpy(output.data(), samples + frame * count, 2 * count * sizeof(float));
        benchmark::DoNotOptimize(output[count - 1]);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// A controller of 32 states, each a one-dimensional blend of four clips with
// two conditional transitions, written as a stored record with its exact size.
std::vector<uint8_t> StoredController()
{
    using namespace controller_test_support;
    ControllerOwner owner;
    Builder build(owner.m_Allocator);
    ControllerConstant* controller = build.SampleController();
    StateMachineConstant& machine = *controller->m_StateMachineArray[0];
    constexpr uint32_t kStates = 32;
    OffsetPtr<StateConstant>* states =
        marionet::memory::AllocateArray<OffsetPtr<StateConstant>>(owner.m_Allocator, kStates, 8);
    // Targets wrap around the state count, so they are valid indices for each state: state 31
    // leads to states 0 and 6. In the first tree the blend is node 0, and its children 1 to 4 are
    // the leaves listed after it.
    for (uint32_t i = 0; i < kStates; ++i)
        states[i].Reset(
            build.State(100 + i,
                        {build.Tree({build.Blend1d(100, {1, 2, 3, 4}, {0.0f, 0.25f, 0.5f, 1.0f}), build.Leaf(0),
                                     build.Leaf(1), build.Leaf(2), build.Leaf(0)}),
                         build.Tree({build.Leaf(1)})},
                        {build.Transition((i + 1) % kStates, {build.Condition(kConditionModeIf, 101, 0.0f)}),
                         build.Transition((i + 7) % kStates, {build.Condition(kConditionModeGreater, 100, 0.5f)})}));
    // Count and array are replaced together; the rest of the sample state machine stays as built.
    machine.m_StateConstantCount = kStates;
    machine.m_StateConstantArray.Reset(states);
    owner.m_Controller = controller;
    // The exact size: what a read into one ample block takes (chained blocks would
    // count only the last one).
    const std::vector<uint8_t> unsized = transfer_test_support::WriteValue(owner);
    ControllerOwner measure;
    // Eight times the stored size is meant as ample room. The block count below confirms it,
    // because after a spill into a second block the used size would miss the first.
    measure.m_Allocator.Reserve(unsized.size() * 8);
    transfer_test_support::ReadValue(unsized, measure);
    if (measure.m_Allocator.GetBlockCount() != 1)
        std::abort();
    // The record is written a second time because the first one was made before this size was
    // known.
    owner.m_ControllerSize = uint32_t(measure.m_Allocator.GetCurrentBlockUsed());
    return transfer_test_support::WriteValue(owner);
}

void BM_ControllerReadExact(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = StoredController();
    size_t blocks = 0;
    for (auto _ : state)
    {
        // A new owner for each iteration, so its construction, its allocations and their release
        // are all part of the time.
        controller_test_support::ControllerOwner owner;
        uint8_t* block = const_cast<uint8_t*>(bytes.data());
        // Block size and total size are equal, so the whole record is served as one block.
        MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
        StreamedBinaryRead read(0);
        read.GetCachedReader().InitRead(cacher, 0, bytes.size());
        read.Transfer(owner, "Base");
        read.GetCachedReader().End();
        benchmark::DoNotOptimize(owner.m_Controller);
        // Taken inside the loop because the owner ends with the iteration.
        blocks = owner.m_Allocator.GetBlockCount();
    }
    state.counters["blocks"] = double(blocks); // 1: the stored size held the whole constant
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void BM_ControllerMemcpy(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = StoredController();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        // Exposing the pointer and then clobbering memory makes the compiler treat the copied
        // bytes as read; otherwise it could drop the repeated copies.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

// Paired benchmarks take the same curve counts, so their rows compare one to one.
BENCHMARK(BM_StreamedClipForward)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_CurvesWithKeySearch)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_DenseSample)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_DenseMemcpyTwoFrames)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_ControllerReadExact);
BENCHMARK(BM_ControllerMemcpy);
} // namespace animation_clip_benchmark

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so a leftover such as a mistyped option
    // stops the run with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
