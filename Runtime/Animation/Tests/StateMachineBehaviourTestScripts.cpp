// Script classes of the behaviour player tests. Kept apart from the native tests: the
// managed faces name classes after the engine's namespaces.
#include "Runtime/Animation/Tests/StateMachineBehaviourTestScripts.h"

#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Scripts/Engine/Animation/AnimationClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"
#include "corvid/corvid.h"

namespace behaviour_test_scripts
{
using OrreryEngine::AnimatorStateInfo;
using ControllerPlayable = OrreryEngine::Animations::AnimatorControllerPlayable;

// The one record that the scripts write and the tests read. Being a function static, it is built
// on first use, whatever the order in which the files' statics are initialised. It is returned by
// reference, so assigning Received() to it clears it for both.
Received& Record()
{
    static Received s_Received;
    return s_Received;
}

// Takes the controller playable's handle on entering; three parameters on leaving.
class Entering : public OrreryEngine::StateMachineBehaviour
{
public:
    // Registered below under the script name "OnStateEnter", although the C++ name differs: this
    // is the form that also takes the playable. The full path goes into the text, as in
    // "Entering.OnStateEnter 55".
    void OnStateEnterPlayable(OrreryEngine::Animator* animator, AnimatorStateInfo info, int32_t layer,
                              ControllerPlayable playable) override
    {
        Record().calls.push_back("Entering.OnStateEnter " + std::to_string(info.m_FullPath));
        // The tests read the values by position, so the layer has to come before the version.
        Record().values.push_back(layer);
        Record().values.push_back(playable.m_Handle.m_Version);
        // Kept as a plain address, which the test only compares with null.
        Record().animator = animator;
        // Done after the call is recorded, so the call that stops the sender still shows in the
        // log.
        if (Record().stopSender != nullptr)
            *Record().stopSender = false;
    }
    void OnStateExit(OrreryEngine::Animator*, AnimatorStateInfo, int32_t layer) override
    {
        Record().calls.push_back("Entering.OnStateExit");
        Record().values.push_back(layer);
    }
    // This message has no layer argument; the state machine id takes the first place in the values
    // instead.
    void OnStateMachineEnterPlayable(OrreryEngine::Animator*, int32_t id, ControllerPlayable playable) override
    {
        Record().calls.push_back("Entering.OnStateMachineEnter");
        Record().values.push_back(id);
        Record().values.push_back(playable.m_Handle.m_Version);
    }
};

// Overrides only the three-parameter enter message. Next to Entering it shows that the arguments
// follow each method's own signature, and that other messages pass it by.
class Updating : public OrreryEngine::StateMachineBehaviour
{
public:
    void OnStateEnter(OrreryEngine::Animator*, AnimatorStateInfo, int32_t layer) override
    {
        Record().calls.push_back("Updating.OnStateEnter");
        Record().values.push_back(layer);
    }
};

// Records its three state messages with the state's full path and the layer.
class Casting : public OrreryEngine::StateMachineBehaviour
{
public:
    void OnStateEnter(OrreryEngine::Animator*, AnimatorStateInfo info, int32_t layer) override
    {
        // Path and layer both go into the text, as in "OnStateEnter 55 1", and the values stay
        // empty.
        Record().calls.push_back("OnStateEnter " + std::to_string(info.m_FullPath) + " " + std::to_string(layer));
    }
    void OnStateUpdate(OrreryEngine::Animator*, AnimatorStateInfo info, int32_t layer) override
    {
        Record().calls.push_back("OnStateUpdate " + std::to_string(info.m_FullPath) + " " + std::to_string(layer));
    }
    void OnStateExit(OrreryEngine::Animator*, AnimatorStateInfo info, int32_t layer) override
    {
        Record().calls.push_back("OnStateExit " + std::to_string(info.m_FullPath) + " " + std::to_string(layer));
    }
};

// Records the root-motion and IK messages only.
class Moving : public OrreryEngine::StateMachineBehaviour
{
public:
    void OnStateMove(OrreryEngine::Animator*, AnimatorStateInfo info, int32_t layer) override
    {
        Record().calls.push_back("OnStateMove " + std::to_string(info.m_FullPath) + " " + std::to_string(layer));
    }
    void OnStateIK(OrreryEngine::Animator*, AnimatorStateInfo info, int32_t layer) override
    {
        Record().calls.push_back("OnStateIK " + std::to_string(info.m_FullPath) + " " + std::to_string(layer));
    }
};

// Gives the C++ classes their script names. A method counts as present for the tests only if it is
// listed here, so leaving out a line is how a class comes to lack a message.
void PopulateBehaviourTestScripts(corvid::Image* image)
{
    using OrreryEngine::StateMachineBehaviour;
    // Two of the three methods are the playable forms, yet they are registered under the plain
    // message names. Their parameter counts, four and three, come from the C++ signatures.
    CORVID_CLASS(image, Entering, "BehaviourTests", "Entering")
        .Parent<StateMachineBehaviour>()
        .Method<&Entering::OnStateEnterPlayable>("OnStateEnter", corvid::kMethodVirtual)
        .Method<&Entering::OnStateExit>("OnStateExit", corvid::kMethodVirtual)
        .Method<&Entering::OnStateMachineEnterPlayable>("OnStateMachineEnter", corvid::kMethodVirtual)
        .Register();
    CORVID_CLASS(image, Updating, "BehaviourTests", "Updating")
        .Parent<StateMachineBehaviour>()
        .Method<&Updating::OnStateEnter>("OnStateEnter", corvid::kMethodVirtual)
        .Register();
    CORVID_CLASS(image, Casting, "BehaviourTests", "Casting")
        .Parent<StateMachineBehaviour>()
        .Method<&Casting::OnStateEnter>("OnStateEnter", corvid::kMethodVirtual)
        .Method<&Casting::OnStateUpdate>("OnStateUpdate", corvid::kMethodVirtual)
        .Method<&Casting::OnStateExit>("OnStateExit", corvid::kMethodVirtual)
        .Register();
    // Has no enter, update or exit method of its own; it lists just these two messages.
    CORVID_CLASS(image, Moving, "BehaviourTests", "Moving")
        .Parent<StateMachineBehaviour>()
        .Method<&Moving::OnStateMove>("OnStateMove", corvid::kMethodVirtual)
        .Method<&Moving::OnStateIK>("OnStateIK", corvid::kMethodVirtual)
        .Register();
}

// The initialiser does the work: it adds the assembly during static initialisation, before a test
// suite starts scripting. The assembly name must match the one the tests pass when they look up a
// class.
const bool s_Registered =
    director_test::AddTestScriptAssembly("BehaviourTestScripts.dll", &PopulateBehaviourTestScripts);

} // namespace behaviour_test_scripts
