#pragma once
// The output that connects an animation playable tree to its animator: it tells
// the director at which stages the animator's two batched passes run, and keeps
// the animator told of every change of its source, source port or target.
//
//   AnimationPlayableOutput* output = graph->CreateOutput<AnimationPlayableOutput>("AnimatorOuput");
//   output->SetTargetAnimator(&animator);     // an AnimationOutputTarget
//   output->SetSourcePlayable(controller);    // unbind, change, bind
//   AnimationPlayableOutput::SetBatchedPasses(FKPass, IKPass);   // the animator's set-up
//
// Main thread.
#include "Runtime/Director/Core/PlayableGraph.h"

class Animator;
class Object;
class AnimationPlayableOutput;

// What an output needs of the animator it drives; the animator implements it.
class AnimationOutputTarget
{
public:
    // 0 normal, 1 animate physics, 2 unscaled time.
    virtual int GetUpdateMode() const = 0;
    // The engine object that a player-destroyed notice names.
    virtual const Object* GetTargetObject() const = 0;
    virtual void OnPlayableBind(AnimationPlayableOutput* output) = 0;
    virtual void OnPlayableUnbind(AnimationPlayableOutput* output) = 0;
    virtual void OnGraphTopologyChanged(Playable* source, int sourceInputPort) = 0;
    // The animator behind the target, null for other targets: the update passes ask
    // every frame, so the answer is one call instead of a cast across the hierarchy.
    virtual Animator* GetAnimator() { return nullptr; }

protected:
    ~AnimationOutputTarget() = default;
};

class AnimationPlayableOutput : public PlayableOutput
{
public:
    AnimationPlayableOutput(uint32_t nameHash, PlayableGraph* graph);

    ScriptingClassPtr GetType() const override;
    bool DerivesFrom(ScriptingClassPtr klass) const override;
    DirectorPlayerType GetPlayerType() const override { return kDirectorPlayerAnimation; }
    void GetStages(dynamic_array<StageDescription>& stages) const override;
    bool SetSourcePlayable(Playable* playable) override;
    void OnPlayerDestroyed(Object* object) override;
    void SetSourceInputPort(int port) override;
    void OnConnectionHashChange() override;
    void Destroy() override;
    // The animation playables of the engine's own classes take the planned walk.
    bool GetPlanSteps(const Playable& playable, uint32_t& steps) const override;

    AnimationOutputTarget* GetTargetAnimator() const { return m_TargetAnimator; }
    void SetTargetAnimator(AnimationOutputTarget* target);

    // The animator's forward- and inverse-kinematics passes over all outputs of
    // a stage; null until the animator installs them (null stages do nothing).
    static void SetBatchedPasses(PlayableOutputProcessCallback forwardKinematics,
                                 PlayableOutputProcessCallback inverseKinematics);

private:
    void Bind();
    void Unbind();

    AnimationOutputTarget* m_TargetAnimator;
};
