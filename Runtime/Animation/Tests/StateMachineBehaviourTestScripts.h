#pragma once
// What the behaviour player tests' script classes ("BehaviourTestScripts.dll", namespace
// "BehaviourTests": "Entering" with a four-parameter "OnStateEnter", a three-parameter
// "OnStateExit" and "OnStateMachineEnter"; "Updating" with a three-parameter "OnStateEnter";
// "Casting" logging "OnStateEnter <full path> <layer>", "OnStateUpdate ..." and
// "OnStateExit ..."; "Moving" logging "OnStateMove ..." and "OnStateIK ...") record of their calls.
#include <cstdint>
#include <string>
#include <vector>

namespace behaviour_test_scripts
{
struct Received
{
    std::vector<std::string> calls;
    std::vector<int32_t> values; // per call: layer or state machine id, then the handle's version
    const void* animator = nullptr;
    // When set, the next call clears it: the sender stops.
    bool* stopSender = nullptr;
};
Received& Record();
} // namespace behaviour_test_scripts
