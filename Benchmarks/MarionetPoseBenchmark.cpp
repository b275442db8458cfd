// Skeleton pose conversion of the animation core beside a straightforward
// baseline: SkeletonPoseComputeGlobal of 50- and 200-node skeletons against a
// plain scalar walk of the same transforms (arrays of floats, one node at a
// time, the same composition rule); and one frame of a humanoid avatar's
// passes (root motion, retarget, foot IK, end) on the synthetic humanoid of the
// tests against copying the same poses once; and the root motion and human
// pose of one humanoid muscle clip (every slot up to the hands animated)
// sampled at a 75 Hz frame step, beside the same copy.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/marionet/Tests/AvatarTestSupport.h"
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace marionet_pose_benchmark
{
using namespace marionet::skeleton;

// Unaligned scalar transform for the baseline: translation, rotation quaternion stored x, y, z, w,
// and scale. ScalarCompose reads q[3] as w, so the four values must stay in the order Rig copies
// them.
struct ScalarX
{
    float t[3], q[4], s[3];
};

// Composes a child transform b with its parent a: the child's translation is scaled by a, rotated
// by a and then offset by a's translation. The rotation formula holds only for a unit quaternion
// in a.q.
void ScalarCompose(const ScalarX& a, const ScalarX& b, ScalarX& r)
{
    const float v[3] = {a.s[0] * b.t[0], a.s[1] * b.t[1], a.s[2] * b.t[2]};
    const float ux = a.q[0], uy = a.q[1], uz = a.q[2], w = a.q[3];
    // Rotates v without building a matrix: t = 2 * cross(u, v), then v + w * t + cross(u, t). For
    // a quarter turn about z (uz = w = 0.7071) and v = (1, 0, 0), t is (0, 1.4142, 0) and the
    // result is (0, 1, 0).
    const float tx = 2 * (uy * v[2] - uz * v[1]), ty = 2 * (uz * v[0] - ux * v[2]), tz = 2 * (ux * v[1] - uy * v[0]);
    r.t[0] = a.t[0] + v[0] + w * tx + (uy * tz - uz * ty);
    r.t[1] = a.t[1] + v[1] + w * ty + (uz * tx - ux * tz);
    r.t[2] = a.t[2] + v[2] + w * tz + (ux * ty - uy * tx);
    const float bx = b.q[0], by = b.q[1], bz = b.q[2], bw = b.q[3];
    // Quaternion product a * b, which applies b's rotation first and a's after it. Swapping the
    // operands would turn the child in the wrong space.
    r.q[0] = w * bx + ux * bw + uy * bz - uz * by;
    r.q[1] = w * by - ux * bz + uy * bw + uz * bx;
    r.q[2] = w * bz + ux * by - uy * bx + uz * bw;
    r.q[3] = w * bw - ux * bx - uy * by - uz * bz;
    // Scales multiply per component and ignore rotation, so no shear can arise; a transform of
    // this form could not store one.
    for (int c = 0; c < 3; ++c)
        r.s[c] = a.s[c] * b.s[c];
}

// One skeleton held in two forms, the library's poses and the ScalarX arrays, filled with the same
// numbers so that both benchmarks work on identical input.
struct Rig
{
    explicit Rig(int nodes) : allocator(kMemAnimation)
    {
        skeleton = CreateSkeleton(nodes, 0, allocator);
        local = CreateSkeletonPose<math::trsX>(skeleton, allocator);
        global = CreateSkeletonPose<math::trsX>(skeleton, allocator);
        parents.resize(nodes);
        scalarLocal.resize(nodes);
        scalarGlobal.resize(nodes);
        // Node 0 is the root with parent -1, a multiple of five hangs off the previous multiple,
        // and any other node follows its predecessor: 5 goes to 0, 10 to 5, 7 to 6. A parent's
        // index is therefore lower than its child's, which lets BM_ScalarWalk finish in one
        // ascending pass.
        for (int i = 0; i < nodes; ++i)
        {
            // A branching hierarchy: chains of five off a spine.
            parents[i] = i == 0 ? -1 : (i % 5 == 0 ? i / 5 - 1 < 0 ? 0 : (i / 5 - 1) * 5 : i - 1);
            skeleton->m_Node[i].m_ParentId = parents[i];
            const float a = 0.01f * float(i);
            // Translation and rotation vary with the node index, up to a = 1.99 at node 199, so
            // the nodes do not share one transform. The quaternion is normalised because
            // composition relies on unit length.
            local->m_X[i] = math::trsX(math::float3(0.1f, 0.2f, a), math::normalize(math::float4(a, 0.1f, 0.0f, 1.0f)),
                                       math::float3(1, 1, 1));
            for (int c = 0; c < 3; ++c)
            {
                scalarLocal[i].t[c] = local->m_X[i].t[c];
                scalarLocal[i].s[c] = local->m_X[i].s[c];
            }
            for (int c = 0; c < 4; ++c)
                scalarLocal[i].q[c] = local->m_X[i].q[c];
        }
    }
    // The body runs before the members are destroyed, so the allocator is still alive when the
    // poses and the skeleton go back to it.
    ~Rig()
    {
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
    }
    marionet::memory::MemLabelAllocator allocator;
    // The skeleton and both poses are raw pointers owned by the Rig, made in the constructor and
    // released in the destructor.
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;
    std::vector<int> parents;
    std::vector<ScalarX> scalarLocal, scalarGlobal;
};

// Rig construction stays outside the timed loop. Items are nodes, so the rates for 50 and 200
// nodes can be compared with each other and with BM_ScalarWalk.
void BM_SkeletonPoseComputeGlobal(benchmark::State& state)
{
    Rig rig(int(state.range(0)));
    for (auto _ : state)
    {
        SkeletonPoseComputeGlobal(rig.skeleton, rig.local, rig.global);
        // Letting the pose pointer escape and clobbering memory makes the compiler treat the
        // results as read, so it cannot drop the writes.
        benchmark::DoNotOptimize(rig.global->m_X.Get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ScalarWalk(benchmark::State& state)
{
    Rig rig(int(state.range(0)));
    for (auto _ : state)
    {
        // The root has no parent, so its global transform is its local one. The loop starts at 1
        // because parents[0] is -1 and cannot be used as an index.
        rig.scalarGlobal[0] = rig.scalarLocal[0];
        for (size_t i = 1; i < rig.parents.size(); ++i)
            ScalarCompose(rig.scalarGlobal[rig.parents[i]], rig.scalarLocal[i], rig.scalarGlobal[i]);
        benchmark::DoNotOptimize(rig.scalarGlobal.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The synthetic humanoid walking forward with feet IK and stabilisation on.
struct HumanoidAnimator : avatar_test_support::Animator
{
    // Sets the state that both avatar benchmarks start from. The time step goes into the input and
    // into the motion output, so the two agree on a 75 Hz frame.
    HumanoidAnimator() : Animator(avatar_test_support::SyntheticHumanoid)
    {
        m_Input->m_IKOnFeet = true;
        m_Input->m_StabilizeFeet = true;
        m_Input->m_DeltaTime = 1.0f / 75.0f;
        m_Workspace->m_IKActive = true;
        Motion().m_DeltaTime = m_Input->m_DeltaTime;
        Motion().m_Velocity = math::float4(0.0f, 0.0f, 1.0f, 0.0f);
        Motion().m_PivotFactor = 1.0f;
        // Gives each muscle its own value between -0.3 and 0.3, so the pose is neither neutral nor
        // uniform.
        for (int i = 0; i < marionet::human::kLastMuscle; ++i)
            m_Output->m_HumanPoseOutput->m_DoFArray[i] = 0.3f * std::sin(float(i));
    }
};

void BM_AvatarFramePasses(benchmark::State& state)
{
    HumanoidAnimator a;
    // A copy by value, taken before any pass runs. Writing it back at the top of each iteration
    // gives every frame the same muscles, whatever the passes did to the output pose.
    const marionet::human::HumanPose muscles = *a.m_Output->m_HumanPoseOutput;
    a.m_Workspace->m_IKHintsFromPose = true;
    for (auto _ : state)
    {
        *a.m_Output->m_HumanPoseOutput = muscles;
        // Root motion runs before the animation stage, as in a frame, and both are inside the
        // timed region.
        a.RootMotionStage(a.m_Input->m_DeltaTime);
        a.AnimationStage();
        benchmark::DoNotOptimize(a.m_Output->m_SkeletonPose->m_X.Get());
        benchmark::ClobberMemory();
    }
}

// Baseline for BM_AvatarFramePasses: it restores the same muscles, then makes two plain skeleton
// pose copies in place of the passes.
void BM_AvatarPoseCopies(benchmark::State& state)
{
    HumanoidAnimator a;
    const marionet::human::HumanPose muscles = *a.m_Output->m_HumanPoseOutput;
    for (auto _ : state)
    {
        *a.m_Output->m_HumanPoseOutput = muscles;
        SkeletonPoseCopy(a.m_Workspace->m_SkeletonPoseLocal, a.m_Workspace->m_SkeletonPoseWork);
        SkeletonPoseCopy(a.m_Avatar->m_AvatarSkeletonPose.Get(), a.m_Output->m_SkeletonPose);
        benchmark::DoNotOptimize(a.m_Output->m_SkeletonPose->m_X.Get());
        benchmark::ClobberMemory();
    }
}

// A humanoid clip of 1 s: motion, root, goals, muscles and fingers (slots 0 to
// 136), each curve of three keys, streamed.
struct HumanoidClip
{
    static constexpr int32_t kSlots = 137;
    HumanoidClip()
    {
        std::vector<AnimationCurve> curves(kSlots);
        for (int32_t slot = 0; slot < kSlots; ++slot)
        {
            // Below slot 42 the slots go in groups of seven, and the last of each group (6, 13,
            // 20, 27, 34, 41) starts at 1. The others start at 0.1 * sin(slot).
            const float base = (slot % 7 == 6 && slot < 42) ? 1.0f : 0.1f * std::sin(float(slot));
            curves[size_t(slot)].AddKey(KeyframeTpl<float>(0.0f, base));
            // Every curve climbs by 0.1 over the second, so its start and stop values differ and
            // the deltas below are not zero.
            curves[size_t(slot)].AddKey(KeyframeTpl<float>(0.5f, base + 0.05f));
            curves[size_t(slot)].AddKey(KeyframeTpl<float>(1.0f, base + 0.1f));
        }
        const std::vector<uint32_t> stream = clip_test_support::StreamFromCurves(curves);
        m_Constant.m_Clip.Reset(clip_test_support::MakeClip(m_Allocator, stream, kSlots, {}, {}));
        for (int32_t slot = 0; slot < kSlots; ++slot)
        {
            m_Constant.m_IndexArray[slot] = slot;
            // Start and stop value of each curve, read at the two ends of the clip.
            m_Deltas[size_t(slot)] = {curves[size_t(slot)].Evaluate(0.0f), curves[size_t(slot)].Evaluate(1.0f)};
        }
        m_Constant.m_ValueArrayDeltaCount = kSlots;
        // The constant points straight into the vector's storage, so m_Deltas must not be resized
        // or reallocated afterwards.
        m_Constant.m_ValueArrayDelta.Reset(m_Deltas.data());
        m_Constant.m_LoopTime = true;
        const marionet::animation::Clip& clip = *m_Constant.m_Clip;
        m_Memory = marionet::animation::CreateClipMemory(clip, kSlots, m_Allocator);
        m_Now = marionet::animation::CreateClipOutput(clip, m_Allocator);
        m_Before = marionet::animation::CreateClipOutput(clip, m_Allocator);
    }
    // Declared first and so destroyed last: the clip, its memory and both outputs are created from
    // this allocator.
    marionet::memory::ChainedAllocator m_Allocator{1 << 16, kMemAnimation};
    marionet::animation::ClipMuscleConstant m_Constant;
    std::vector<marionet::animation::ValueDelta> m_Deltas = std::vector<marionet::animation::ValueDelta>(kSlots);
    marionet::animation::ClipMemory* m_Memory = nullptr;
    // Values of the current and the previous frame. The benchmark swaps the two pointers, so
    // neither name stays with one buffer.
    marionet::animation::ClipOutput* m_Now = nullptr;
    marionet::animation::ClipOutput* m_Before = nullptr;
};

void BM_HumanoidClipRootMotionAndPose(benchmark::State& state)
{
    HumanoidClip c;
    const marionet::animation::Clip& clip = *c.m_Constant.m_Clip;
    marionet::animation::MotionOutput motion;
    marionet::human::HumanPose pose;
    marionet::animation::ClipMuscleInput input;
    const float step = 1.0f / 75.0f;
    float time = 0.0f;
    marionet::animation::ClipInput at;
    // Fills the previous frame's values once before timing, because the first iteration already
    // reads m_Before.
    marionet::animation::EvaluateClip(clip, at, *c.m_Memory, *c.m_Before);
    for (auto _ : state)
    {
        // The input carries the running time, which keeps growing past the clip's one second,
        // while the clip is sampled at the time ComputeClipTime returns for it.
        input.m_PreviousTime = time;
        time += step;
        input.m_Time = time;
        float cycle = 0.0f, loops = 0.0f;
        at.m_Time = marionet::animation::ComputeClipTime(time, 0.0f, 1.0f, 0.0f, true, 1.0f, cycle, loops, false);
        marionet::animation::EvaluateClip(clip, at, *c.m_Memory, *c.m_Now);
        marionet::animation::EvaluateRootMotion(c.m_Constant, input, c.m_Before->m_Values, c.m_Now->m_Values, motion,
                                                true);
        // Needs the motion that EvaluateRootMotion has just written, so these two calls cannot
        // change places.
        marionet::animation::EvaluateHumanPose(c.m_Constant, input, c.m_Now->m_Values, motion, pose);
        // This frame's values become the next frame's previous ones without a copy, and the older
        // buffer is overwritten next.
        std::swap(c.m_Now, c.m_Before);
        benchmark::DoNotOptimize(pose.m_DoFArray);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_SkeletonPoseComputeGlobal)->Arg(50)->Arg(200);
BENCHMARK(BM_HumanoidClipRootMotionAndPose);
BENCHMARK(BM_AvatarFramePasses);
BENCHMARK(BM_AvatarPoseCopies);
BENCHMARK(BM_ScalarWalk)->Arg(50)->Arg(200);
} // namespace marionet_pose_benchmark

// The main thread id and the memory manager are set up before the registered initialisers run, and
// those before any benchmark, since the rigs and clips allocate under kMemAnimation.
int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
