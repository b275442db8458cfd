#pragma once
// Stacks the results of its inputs as layers, bottom to top: each layer
// overrides or adds to what the layers below produced, restricted by its human
// mask and skeleton mask. In a controller graph it is the top node and carries
// the controller's layers; the animator mixes its bound outputs with the static
// mix functions.
//
//   AnimationLayerMixerPlayable* layers = graph->ConstructPlayable<AnimationLayerMixerPlayable>();
//   layers->SetInputCount(2);
//   Playable::Connect(body, layers, 0, 0);  layers->SetInputWeight(0, 1.0f);
//   Playable::Connect(arms, layers, 0, 1);  layers->SetInputWeight(1, 0.5f);
//   layers->SetLayerMaskCopy(1, armsMask, &armsSkeletonMask);   // copied; a rebuild is requested
//
// Layers change on the main thread; layer data is (re)built during binding
// updates, the passes run in the animator's job with temporaries from "TempJobAlloc".
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/marionet/human/Human.h"

namespace marionet
{
namespace skeleton
{
struct SkeletonMask;
}
} // namespace marionet

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    // One node state per layer, holding the layer's last result.
    typedef dynamic_array<marionet::animation::AnimationNodeState*> Memory;

    struct LayerParameters
    {
        marionet::skeleton::SkeletonMask* m_SkeletonMask = nullptr; // owned copy; null for none
        marionet::human::HumanPoseMask m_HumanMask = marionet::human::FullBodyMask();
        float m_Weight = 0.0f;
        bool m_Additive = false;
    };

    AnimationLayerMixerPlayable();
    ~AnimationLayerMixerPlayable() override;

    void SetInputCount(int count) override;
    void SetInputWeight(int port, float weight) override;
    ScriptingClassPtr GetType() const override;
    bool DerivesFrom(ScriptingClassPtr klass) const override;
    void DeallocateResources() override;
    bool SetInputConnection(Playable* source, int inputPort, int sourceOutputPort) override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                           const AnimationPlayableEvaluationInput* input,
                           AnimationPlayableEvaluationOutput* output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                          const AnimationPlayableEvaluationInput* input,
                          AnimationPlayableEvaluationOutput* output) override;
    void PrepareAnimationEvents(float weight, dynamic_array<AnimationClipEventInfo>& events) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant* constant) override;
    void DeallocateBindings() override;
    virtual void ClearBindings();
    // The caller guarantees a valid layer index.
    virtual LayerParameters& GetLayerParameters(unsigned layer);
    virtual const LayerParameters& GetLayerParameters(unsigned layer) const;

    // Follows the input count: new layers take the defaults, a rebuild is requested.
    void UpdateLayerParameters()
    {
        if (m_LayerParameters.size() != size_t(GetInputCount() > 0 ? GetInputCount() : 0))
            ResizeLayerParameters();
    }
    void SetLayerWeight(int layer, float weight);
    void SetLayerAdditive(int layer, bool additive);
    // SetInputWeight, SetLayerWeight and SetLayerAdditive of one layer in one call,
    // as a controller sets each layer every frame.
    void SetLayer(int layer, float inputWeight, float layerWeight, bool additive);
    void SetLayerMaskCopy(int layer, const marionet::human::HumanPoseMask& humanMask,
                          const marionet::skeleton::SkeletonMask* skeletonMask);
    float GetLayerWeight(int layer) const { return m_LayerParameters[layer].m_Weight; }
    int GetLayerCount() const { return int(m_LayerParameters.size()); }

    const Memory& GetMemory() const { return m_Memory; }
    const marionet::ValueArrayMask* GetLayerValueMask(int layer) const { return m_LayerValueMasks[layer]; }
    bool GetLayerRootMotion(int layer) const { return m_LayerRootMotion[layer]; }
    // The layer's value mask lets every value through: masking by it changes nothing.
    bool IsLayerValueMaskWhole(int layer) const { return m_LayerValueMaskWhole[layer]; }
    int GetLayerValueMaskCount() const { return m_LayerValueMaskCount; }

    // The mix of one layer's result into the output (defaults: the input's
    // override or the constant's).
    static void MixRootTransformValues(AnimationPlayableEvaluationOutput* output,
                                       const AnimationPlayableEvaluationConstant* constant,
                                       const AnimationPlayableEvaluationInput* input,
                                       const AnimationPlayableEvaluationOutput* layerOutput, float weight);
    template <bool FloatOnly>
    static void MixValues(AnimationPlayableEvaluationOutput* output,
                          const AnimationPlayableEvaluationConstant* constant,
                          const AnimationPlayableEvaluationInput* input,
                          const AnimationPlayableEvaluationOutput* layerOutput, float weight);
    static void MixRootMotion(AnimationPlayableEvaluationOutput* output,
                              const AnimationPlayableEvaluationConstant* constant,
                              const AnimationPlayableEvaluationInput* input,
                              const AnimationPlayableEvaluationOutput* layerOutput, float weight,
                              bool rootMotionAllowed);
    static void MixHuman(AnimationPlayableEvaluationOutput* output, const AnimationPlayableEvaluationConstant* constant,
                         const AnimationPlayableEvaluationInput* input,
                         const AnimationPlayableEvaluationOutput* layerOutput, float weight);

    struct PassFunctions;

private:
    void ResizeLayerParameters();
    void LayerMixerProcess(const PassFunctions& pass, const AnimationPlayableEvaluationConstant* constant,
                           const AnimationPlayableEvaluationInput* input, AnimationPlayableEvaluationOutput* output);
    void RequestRebuild();

    Memory m_Memory;
    marionet::ValueArrayMask** m_LayerValueMasks = nullptr;
    int m_LayerValueMaskCount = 0;
    bool* m_LayerRootMotion = nullptr;
    bool* m_LayerValueMaskWhole = nullptr;
    dynamic_array<LayerParameters> m_LayerParameters;
};
