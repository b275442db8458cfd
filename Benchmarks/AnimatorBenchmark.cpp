// Legacy animation sampling: 50 Animation components, each with 4 looping
// states of 40 curves (20 bones, a position and a rotation curve each) blended
// into their transforms, against the same curves evaluated and blended in a
// plain loop into plain arrays.
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <string>
#include <vector>

namespace animator_benchmark
{
const int kComponents = 50;
const int kStates = 4;
const int kBones = 20; // a position and a rotation curve each: 40 curves

AnimationClip* MakeClip(int index)
{
    AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
    clip->SetName(("Clip" + std::to_string(index)).c_str());
    clip->SetLegacy(true);
    clip->SetWrapMode(kWrapLoop);
    for (int bone = 0; bone < kBones; ++bone)
    {
        const std::string path = "Bone" + std::to_string(bone);
        AnimationClip::Vector3Curve position;
        AnimationClip::QuaternionCurve rotation;
        for (int key = 0; key <= 4; ++key)
        {
            const float time = 0.25f * float(key);
            const float phase = time * 6.2831853f + float(index + bone);
            position.curve.AddKey(KeyframeTpl<Vector3f>(time, Vector3f(std::sin(phase), std::cos(phase), 0.1f * key)));
            const float angle = 0.5f * std::sin(phase);
            rotation.curve.AddKey(
                KeyframeTpl<Quaternionf>(time, Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle))));
        }
        position.path = path.c_str();
        rotation.path = path.c_str();
        clip->GetPositionCurves().push_back(position);
        clip->GetRotationCurves().push_back(rotation);
    }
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
        for (int i = 0; i < kStates; ++i)
            clips.push_back(MakeClip(i));
        for (int c = 0; c < kComponents; ++c)
        {
            GameObject* root = CreateGameObject("Rig", "Transform", nullptr);
            for (int bone = 0; bone < kBones; ++bone)
            {
                GameObject* child = CreateGameObject(("Bone" + std::to_string(bone)).c_str(), "Transform", nullptr);
                child->QueryTransform()->SetParent(root->QueryTransform());
            }
            Animation* animation = static_cast<Animation*>(AddComponent(*root, TypeOf<Animation>()));
            for (AnimationClip* clip : clips)
                animation->AddClip(clip);
            animation->BuildAnimationStates();
            for (int s = 0; s < animation->GetAnimationStateCount(); ++s)
            {
                AnimationState* state = animation->GetAnimationStateAtIndex(s);
                state->SetEnabled(true);
                state->SetWeight(0.25f);
            }
            objects.push_back(root);
            animations.push_back(animation);
        }
    }
    ~Scene()
    {
        for (GameObject* object : objects)
            DestroyObjectHighLevel(object);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
};

void BM_LegacySampling(benchmark::State& state)
{
    Scene scene;
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        for (Animation* animation : scene.animations)
            animation->UpdateAnimation(time);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents * kStates * kBones * 2);
}
BENCHMARK(BM_LegacySampling)->Unit(benchmark::kMicrosecond);

// The same curves evaluated at the same times and blended with the same weights
// into plain arrays: no states, bindings or transforms.
void BM_PlainCurveLoop(benchmark::State& state)
{
    Scene scene;
    std::vector<Vector3f> positions(size_t(kComponents * kBones));
    std::vector<Quaternionf> rotations(size_t(kComponents * kBones));
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        const float wrapped = float(time - std::floor(time));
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
                const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y +
                                               rotation.z * rotation.z + rotation.w * rotation.w);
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
} // namespace animator_benchmark

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
