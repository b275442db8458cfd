// Legacy animation sampling: 50 Animation components, each with 4 looping
// states of 40 curves (20 bones, a position and a rotation curve each) blended
// into their transforms, against the same curves evaluated and blended in a
// plain loop into plain arrays. Animator frames: 50 animators of 20 animated
// transforms on two-state controllers against the same values written with the
// transform setters, and 500 animators of 30 transforms against a 13.3 ms frame.
// The steady frames report the change of the engine's live allocations per frame
// ("live_allocations_per_frame", 0 when a frame frees what it allocates).
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace animator_benchmark
{
// Times animation frames on generated rigs and sets them beside plain loops over the same curves
// or transforms. Scene drives legacy components by calling UpdateAnimation with a growing time,
// while AnimatorScene puts many rigs on one shared controller and is advanced through the Frame
// helper. Scenes are built and run once or more before timing, so the loops see steady frames. The
// pieces are joined by matching values: bone names are also curve paths, clip order gives the leaf
// indices, and parameter 101 is both the transition's condition and the trigger the scene sets.
const int kComponents = 50;
const int kStates = 4;
const int kBones = 20; // a position and a rotation curve each: 40 curves

using animator_test_support::LiveAllocations;

// Averages the net change over the iterations: 200 more live allocations after 100 frames report
// 2. A block allocated and freed within a frame cancels out. Take `before` after the warm-up
// frames, and call this once the loop has ended, when the iteration count is final. The lower
// bound of 1 avoids a division by zero.
void ReportLiveAllocations(benchmark::State& state, int64_t before)
{
    state.counters["live_allocations_per_frame"] =
        benchmark::Counter(double(LiveAllocations() - before) / double(std::max<int64_t>(state.iterations(), 1)));
}

AnimationClip* MakeClip(int index)
{
    AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
    clip->SetName(("Clip" + std::to_string(index)).c_str());
    clip->SetLegacy(true);
    clip->SetWrapMode(kWrapLoop);
    for (int bone = 0; bone < kBones; ++bone)
    {
        // Has to equal the name Scene gives the child object, since the curve finds its transform
        // by this path.
        const std::string path = "Bone" + std::to_string(bone);
        AnimationClip::Vector3Curve position;
        AnimationClip::QuaternionCurve rotation;
        // Five keys at 0, 0.25, 0.5, 0.75 and 1 s make a clip of one second.
        for (int key = 0; key <= 4; ++key)
        {
            const float time = 0.25f * float(key);
            // The phase makes one full turn over the clip, so x, y and the rotation meet again at
            // the loop point, while z climbs from 0 to 0.4 and jumps back. Adding the clip and
            // bone numbers makes the clips of a bone differ from each other.
            const float phase = time * 6.2831853f + float(index + bone);
            position.curve.AddKey(KeyframeTpl<Vector3f>(time, Vector3f(std::sin(phase), std::cos(phase), 0.1f * key)));
            const float angle = 0.5f * std::sin(phase);
            // Sine and cosine of one angle make a unit quaternion, a turn about y by twice that
            // angle. The angle stays within 0.5 either way, so the turn stays within 1 radian.
            rotation.curve.AddKey(
                KeyframeTpl<Quaternionf>(time, Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle))));
        }
        position.path = path.c_str();
        rotation.path = path.c_str();
        clip->GetPositionCurves().push_back(position);
        clip->GetRotationCurves().push_back(rotation);
    }
    // Called once the curves are in place, so the clip wakes with its full content.
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

struct Scene
{
    std::vector<AnimationClip*> clips;
    std::vector<GameObject*> objects;
    std::vector<Animation*> animations;

    Scene()
    {
        // One set of four clips serves all 50 components.
        for (int i = 0; i < kStates; ++i)
            clips.push_back(MakeClip(i));
        for (int c = 0; c < kComponents; ++c)
        {
            GameObject* root = CreateGameObject("Rig", "Transform", nullptr);
            for (int bone = 0; bone < kBones; ++bone)
            {
                GameObject* child = CreateGameObject(("Bone" + std::to_string(bone)).c_str(), "Transform", nullptr);
                // Bones hang directly under the root, which is why a bare "Bone3" is enough as a
                // curve path.
                child->QueryTransform()->SetParent(root->QueryTransform());
            }
            Animation* animation = static_cast<Animation*>(AddComponent(*root, TypeOf<Animation>()));
            for (AnimationClip* clip : clips)
                animation->AddClip(clip);
            // Comes after the clips are added and before the loop below, which walks the states by
            // index.
            animation->BuildAnimationStates();
            for (int s = 0; s < animation->GetAnimationStateCount(); ++s)
            {
                AnimationState* state = animation->GetAnimationStateAtIndex(s);
                state->SetEnabled(true);
                // Four enabled states at 0.25 sum to a full weight of 1; BM_PlainCurveLoop uses
                // the same factor.
                state->SetWeight(0.25f);
            }
            objects.push_back(root);
            animations.push_back(animation);
        }
    }
    ~Scene()
    {
        // The objects go before the clips, because their Animation components refer to them.
        for (GameObject* object : objects)
            DestroyObjectHighLevel(object);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
};

void BM_LegacySampling(benchmark::State& state)
{
    Scene scene;
    // UpdateAnimation is given a running time, not a step, so the value keeps growing from the
    // warm-up update into the timed loop.
    double time = 1.0 / 60.0;
    // The first update binds the curves: the steady frames come after it.
    for (Animation* animation : scene.animations)
        animation->UpdateAnimation(time);
    // Counted after the binding update, so what that one allocates is not charged to the steady
    // frames.
    const int64_t before = LiveAllocations();
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        for (Animation* animation : scene.animations)
            animation->UpdateAnimation(time);
    }
    ReportLiveAllocations(state, before);
    // One item is one curve evaluation: 50 x 4 x 20 x 2 = 8000 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents * kStates * kBones * 2);
}
BENCHMARK(BM_LegacySampling)->Unit(benchmark::kMicrosecond);

// The same curves evaluated at the same times and blended with the same weights
// into plain arrays: no states, bindings or transforms.
void BM_PlainCurveLoop(benchmark::State& state)
{
    // Only the clips of this scene are used, which gives the loop exactly the curves that
    // BM_LegacySampling plays.
    Scene scene;
    std::vector<Vector3f> positions(size_t(kComponents * kBones));
    std::vector<Quaternionf> rotations(size_t(kComponents * kBones));
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        // Does by hand what the loop wrap mode does for a clip of one second: time 2.25 becomes
        // 0.25.
        const float wrapped = float(time - std::floor(time));
        // The clips are evaluated again for each component although the results are equal, to
        // match the 8000 evaluations of the engine's side.
        for (int c = 0; c < kComponents; ++c)
            for (int bone = 0; bone < kBones; ++bone)
            {
                Vector3f position(0.0f, 0.0f, 0.0f);
                Quaternionf rotation(0.0f, 0.0f, 0.0f, 0.0f);
                for (AnimationClip* clip : scene.clips)
                {
                    position += clip->GetPositionCurves()[size_t(bone)].curve.EvaluateClamp(wrapped) * 0.25f;
                    const Quaternionf q = clip->GetRotationCurves()[size_t(bone)].curve.EvaluateClamp(wrapped);
                    rotation = Quaternionf(rotation.x + 0.25f * q.x, rotation.y + 0.25f * q.y, rotation.z + 0.25f * q.z,
                                           rotation.w + 0.25f * q.w);
                }
                // A weighted sum of different unit quaternions is shorter than 1 and has to be
                // scaled back. At the keys w is the cosine of an angle within 0.5, so at least
                // 0.87; the four terms therefore add up instead of cancelling, and the length
                // stays well away from zero.
                const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y +
                                               rotation.z * rotation.z + rotation.w * rotation.w);
                // Components follow each other in the flat array: bone 3 of component 2 is entry
                // 43.
                positions[size_t(c * kBones + bone)] = position;
                rotations[size_t(c * kBones + bone)] =
                    Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);
            }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(rotations.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents * kStates * kBones * 2);
}
BENCHMARK(BM_PlainCurveLoop)->Unit(benchmark::kMicrosecond);

// A 1 s clip moving the local position of "Bone0".."BoneN-1": x = bone + offset + slope·t.
AnimationClip* MakeBoneClip(int bones, float offset, float slope)
{
    using namespace marionet;
    AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
    clip_test_support::StreamBuilder stream;
    std::vector<clip_test_support::Key> keys;
    for (int bone = 0; bone < bones; ++bone)
    {
        // Each bone owns three consecutive curves for x, y and z: bone 2 has curves 6, 7 and 8.
        const uint32_t first = uint32_t(3 * bone);
        // The last two numbers are the slope and the value at time 0. Bone 2 with offset 1 and
        // slope -0.5 moves as x = 3 - 0.5t, while y stays 1 and z stays 0.
        keys.push_back({first, 0, 0, slope, float(bone) + offset});
        keys.push_back({first + 1, 0, 0, 0, 1});
        keys.push_back({first + 2, 0, 0, 0, 0});
    }
    // A single frame at time 0 carries all the keys, because no curve changes its slope later. The
    // stream is closed before its words are taken.
    stream.Frame(0.0f, keys);
    stream.Close();
    // Allocated from the clip's own allocator, like the clip data below, so the constant belongs
    // with the object that uses it.
    animation::ClipMuscleConstant* muscle = memory::New<animation::ClipMuscleConstant>(clip->GetClipAllocator());
    muscle->m_Clip.Reset(
        clip_test_support::MakeClip(clip->GetClipAllocator(), stream.Words(), uint32_t(3 * bones), {}, {}));
    muscle->m_LoopTime = true;
    clip->SetMuscleClip(muscle, 1024);
    for (int bone = 0; bone < bones; ++bone)
    {
        // One binding stands for the three curves of its bone. Bindings have to be added in the
        // same bone order as the curves, or the values would reach other transforms.
        OrreryEngine::Animation::GenericBinding position;
        position.typeID = 4; // Transform
        const std::string path = "Bone" + std::to_string(bone);
        // The path is stored as a CRC of the child's name, so it has to be built from the same
        // text that AnimatorScene uses for its bones.
        position.path = CRCDone(CRCFeed(CRCBegin(), path.c_str(), path.size()));
        position.attribute = 1; // local position
        clip->GetBindingConstant().genericBindings.push_back(position);
    }
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

// Idle (clip 0) and Swing (clip 1) on a trigger, in each of `layers` layers (each over
// its own state machine; the second blends in at half weight). One or two layers.
marionet::animation::ControllerConstant* TwoStateController(marionet::memory::Allocator& allocator, int layers = 1)
{
    using namespace marionet;
    using namespace marionet::animation;
    using namespace marionet::statemachine;
    controller_test_support::Builder build(allocator);
    // Leads to state index 1, the second entry of the state array built below.
    TransitionConstant* swing = build.Transition(1, {build.Condition(kConditionModeIf, 101, 0.0f)});
    std::vector<StateMachineConstant*> machines;
    std::vector<LayerConstant*> layerConstants;
    for (int layer = 0; layer < layers; ++layer)
    {
        // The second layer gets a transition of its own instead of sharing the first layer's.
        TransitionConstant* toSwing =
            layer == 0 ? swing : build.Transition(1, {build.Condition(kConditionModeIf, 101, 0.0f)});
        StateConstant* idle = build.State(10, {build.Tree({build.Leaf(0)})}, {toSwing});
        // No transitions lead out of this state, so a rig that has been triggered stays here for
        // the rest of the run.
        StateConstant* swinging = build.State(20, {build.Tree({build.Leaf(1)})});
        StateMachineConstant* machine = memory::New<StateMachineConstant>(allocator);
        // Objects also fills in the count passed to it. The order matters: index 0 is listed first
        // as idle, and index 1 is the transition's target.
        machine->m_StateConstantArray.Reset(build.Objects(machine->m_StateConstantCount, {idle, swinging}));
        machine->m_MotionSetCount = 1;
        machines.push_back(machine);
        LayerConstant* constant = memory::New<LayerConstant>(allocator);
        constant->m_StateMachineIndex = uint32_t(layer);
        constant->m_DefaultWeight = layer == 0 ? 1.0f : 0.5f;
        layerConstants.push_back(constant);
    }
    ControllerConstant* controller = memory::New<ControllerConstant>(allocator);
    // The lists have a fixed length, hence one branch for each layer count. The second branch
    // reads entries 0 and 1 whatever the argument is, so `layers` has to be 1 or 2.
    if (layers == 1)
    {
        controller->m_LayerArray.Reset(build.Objects(controller->m_LayerCount, {layerConstants[0]}));
        controller->m_StateMachineArray.Reset(build.Objects(controller->m_StateMachineCount, {machines[0]}));
    }
    else
    {
        controller->m_LayerArray.Reset(build.Objects(controller->m_LayerCount, {layerConstants[0], layerConstants[1]}));
        controller->m_StateMachineArray.Reset(
            build.Objects(controller->m_StateMachineCount, {machines[0], machines[1]}));
    }
    // Parameter 101 is a trigger kept in bool value 0. The single default of false below backs it,
    // so each rig starts in the idle state.
    controller->m_Values.Reset(build.Layout({{101, kTriggerType, 0}}));
    ValueArray* defaults = memory::New<ValueArray>(allocator);
    defaults->m_BoolValues.Reset(build.Values(defaults->m_BoolCount, {false}));
    controller->m_DefaultValues.Reset(defaults);
    return controller;
}

// `count` rigs of `bones` children, each animated by its own Animator on one shared controller.
struct AnimatorScene
{
    std::vector<AnimationClip*> clips;
    AnimatorController* controller = nullptr;
    std::vector<GameObject*> rigs;
    // Filled rig by rig: bone b of rig r is entry r * boneCount + b, an order the setter baseline
    // relies on.
    std::vector<Transform*> bones;

    AnimatorScene(int count, int boneCount, int layers = 1)
    {
        // The position in this list is the clip index used by the controller's leaves: 0 rises by
        // 0.5 over a second, 1 starts one unit higher and falls by 0.5.
        clips = {MakeBoneClip(boneCount, 0.0f, 0.5f), MakeBoneClip(boneCount, 1.0f, -0.5f)};
        dynamic_array<PPtr<AnimationClip>> list(kMemDynamicArray);
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        controller = Object::Produce<AnimatorController>(0, kMemAnimation);
        // The constant is built inside the controller's own allocator, and the clip list is handed
        // over in leaf order.
        controller->SetAsset(TwoStateController(controller->GetAllocator(), layers), 0, {}, list);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        for (int r = 0; r < count; ++r)
        {
            GameObject* rig = CreateGameObject("Rig", "Transform", nullptr);
            for (int b = 0; b < boneCount; ++b)
            {
                GameObject* bone = CreateGameObject(("Bone" + std::to_string(b)).c_str(), "Transform", nullptr);
                bone->QueryTransform()->SetParent(rig->QueryTransform());
                bones.push_back(bone->QueryTransform());
            }
            Animator* animator = static_cast<Animator*>(AddComponent(*rig, TypeOf<Animator>()));
            animator->SetRuntimeAnimatorController(controller);
            // Half of them in the second state.
            if (r % 2 == 1)
                animator->SetTrigger(101);
            rigs.push_back(rig);
        }
        // Three frames let first-use work happen and the triggers take effect before a benchmark
        // starts timing.
        for (int warm = 0; warm < 3; ++warm)
            animator_test_support::Frame(1.0f / 60.0f);
    }
    ~AnimatorScene()
    {
        // Order matters here: the rigs go first, then pending play state changes are processed,
        // and only then are the clips and the controller that the animators used destroyed.
        for (GameObject* rig : rigs)
            DestroyObjectHighLevel(rig);
        GetDirectorManager().ProcessPlayStateChanges();
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
        DestroySingleObject(controller);
    }
};

void BM_AnimatorFrame(benchmark::State& state)
{
    AnimatorScene scene(50, 20);
    animator_test_support::Frame(1.0f / 60.0f);
    // The scene and one more frame lie before this count, so only what the timed frames leave
    // behind is reported.
    const int64_t before = LiveAllocations();
    for (auto _ : state)
        animator_test_support::Frame(1.0f / 60.0f);
    ReportLiveAllocations(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.bones.size()));
}
BENCHMARK(BM_AnimatorFrame)->Unit(benchmark::kMicrosecond);

// The baseline: the same 1,000 transforms given the same kind of values through the setters.
void BM_TransformSettersBaseline(benchmark::State& state)
{
    // The scene only supplies the transforms; no animator frame runs inside the loop.
    AnimatorScene scene(50, 20);
    float time = 0.0f;
    for (auto _ : state)
    {
        time += 1.0f / 60.0f;
        const float t = time - std::floor(time);
        // With 20 bones per rig, i % 20 is the bone number, and the value follows the idle clip's
        // formula: bone 7 at t = 0.5 gets x = 7.25.
        for (size_t i = 0; i < scene.bones.size(); ++i)
            scene.bones[i]->SetLocalPosition(Vector3f(float(i % 20) + 0.5f * t, 1.0f, 0.0f));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.bones.size()));
}
BENCHMARK(BM_TransformSettersBaseline)->Unit(benchmark::kMicrosecond);

// 500 animators of 30 transforms, on the main thread, against the 13.3 ms frame of 75 Hz.
void BM_AnimatorFrame500(benchmark::State& state)
{
    AnimatorScene scene(500, 30);
    animator_test_support::Frame(1.0f / 60.0f);
    const int64_t before = LiveAllocations();
    for (auto _ : state)
        animator_test_support::Frame(1.0f / 60.0f);
    ReportLiveAllocations(state, before);
    // 500 rigs of 30 bones make 15,000 items per frame.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.bones.size()));
}
BENCHMARK(BM_AnimatorFrame500)->Unit(benchmark::kMillisecond);

// The same on a job queue of 1, 4 and 8 workers (the main thread helps while it waits).
void BM_AnimatorFrame500Workers(benchmark::State& state)
{
    // The queue has to exist before the scene and outlast it. The inner braces end the scene, with
    // its destructor, before the queue is destroyed.
    CreateJobQueue("Animator Benchmark", "Worker Thread", int(state.range(0)));
    {
        AnimatorScene scene(500, 30);
        for (auto _ : state)
            animator_test_support::Frame(1.0f / 60.0f);
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.bones.size()));
    }
    DestroyJobQueue();
}
// Wall time is reported because the main thread's CPU time would leave out what the workers do.
BENCHMARK(BM_AnimatorFrame500Workers)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 controller playables of two layers (4 transforms each), beside the same of one layer,
// against the 13.3 ms frame. The argument is the layer count.
void BM_ControllerFrame500(benchmark::State& state)
{
    AnimatorScene scene(500, 4, int(state.range(0)));
    for (auto _ : state)
        animator_test_support::Frame(1.0f / 60.0f);
    // Counts animators and not layers, so the cost of the second layer shows as a lower rate at
    // argument 2.
    state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}
BENCHMARK(BM_ControllerFrame500)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace animator_benchmark

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
