// Named input queries as scripts make them, many per frame, over the 18 default
// axes: InputManager::GetAxisRaw and GetButtonDown (through the manager's index
// of its axes by name) beside the same answers found through a
// std::unordered_map from std::string to the indices of the axes of that name.
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace input_lookup_benchmark
{
// Early, late and repeated axes, and one name no axis has.
const char* const kQueriedNames[] = {"Horizontal", "Vertical", "Fire1", "Jump", "Mouse X", "Submit", "Cancel", "Steer"};
constexpr size_t kQueryCount = sizeof(kQueriedNames) / sizeof(kQueriedNames[0]);

// Set by main before the benchmarks run and destroyed once they have finished. The benchmark
// functions receive only a State, so the manager reaches them through this pointer.
InputManager* g_Input = nullptr;

// Runs once, before the benchmarks. Nothing here calls ProcessInput again, so the key and axis
// state that the queries read stays the same through all iterations.
void PressSomeKeys(InputManager& input)
{
    input.SetKeyState(StringToKey(core::string("left")), true);
    input.SetKeyState(StringToKey(core::string("space")), true);
    input.SetJoystickPosition(1, 0, 0.4f);
    input.ProcessInput();
}

void InputManagerGetAxisRaw(benchmark::State& state)
{
    // The strings are built ahead of the timed loop, so an iteration pays for the lookups and not
    // for constructing names from literals.
    std::vector<core::string> names(kQueriedNames, kQueriedNames + kQueryCount);
    for (auto _ : state)
    {
        float sum = 0;
        for (const core::string& name : names)
            sum += g_Input->GetAxisRaw(name);
        benchmark::DoNotOptimize(sum);
    }
    // One iteration makes eight queries, so 1,000 iterations report 8,000 items and the
    // items-per-second figure reads as queries per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kQueryCount));
}

void InputManagerGetButtonDown(benchmark::State& state)
{
    std::vector<core::string> names(kQueriedNames, kQueriedNames + kQueryCount);
    for (auto _ : state)
    {
        int pressed = 0;
        for (const core::string& name : names)
            pressed += g_Input->GetButtonDown(name) ? 1 : 0;
        benchmark::DoNotOptimize(pressed);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kQueryCount));
}

// Baseline: name -> axis indices in a standard hash map, same answers.
std::unordered_map<std::string, std::vector<size_t>> BuildIndex(const InputManager& input)
{
    std::unordered_map<std::string, std::vector<size_t>> index;
    const dynamic_array<InputAxis>& axes = input.GetAxes();
    // Indices are appended in ascending order, so axes that share a name keep the manager's order:
    // the same name at positions 0 and 2 gives {0, 2}. They refer to positions in the array
    // returned by GetAxes and hold only while that array keeps its order.
    for (size_t i = 0; i < axes.size(); ++i)
        index[std::string(axes[i].GetName().c_str())].push_back(i);
    return index;
}

void UnorderedMapAxisRaw(benchmark::State& state)
{
    // Built once per run and left out of the timing: the baseline measures finding a name, not
    // filling the map.
    const std::unordered_map<std::string, std::vector<size_t>> index = BuildIndex(*g_Input);
    std::vector<std::string> names(kQueriedNames, kQueriedNames + kQueryCount);
    const dynamic_array<InputAxis>& axes = g_Input->GetAxes();
    for (auto _ : state)
    {
        float sum = 0;
        for (const std::string& name : names)
        {
            // A name without an axis, such as "Steer", adds nothing to the sum, yet its failed
            // lookup still costs time and still counts as an item.
            auto it = index.find(name);
            if (it == index.end())
                continue;
            float best = 0;
            bool found = false;
            for (size_t i : it->second)
            {
                const InputAxis& axis = axes[i];
                const float candidate = axis.type == InputAxis::kKeyOrMouseButton ? axis.rawValue : axis.value;
                // The largest magnitude wins and keeps its sign. The comparison is strict, so the
                // earlier axis wins a tie: candidates 0, -1 and 1 give -1.
                if (!found || std::fabs(candidate) > std::fabs(best))
                {
                    best = candidate;
                    found = true;
                }
            }
            sum += best;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kQueryCount));
}

void UnorderedMapButtonDown(benchmark::State& state)
{
    const std::unordered_map<std::string, std::vector<size_t>> index = BuildIndex(*g_Input);
    std::vector<std::string> names(kQueriedNames, kQueriedNames + kQueryCount);
    const dynamic_array<InputAxis>& axes = g_Input->GetAxes();
    for (auto _ : state)
    {
        int pressed = 0;
        for (const std::string& name : names)
        {
            auto it = index.find(name);
            if (it == index.end())
                continue;
            for (size_t i : it->second)
            {
                const InputAxis& axis = axes[i];
                // Only key or mouse button axes can count as pressed, and any one of their four
                // buttons is enough. The tests stop at the first button that is down.
                if (axis.type == InputAxis::kKeyOrMouseButton &&
                    (g_Input->GetKeyDown(axis.positiveButton) || g_Input->GetKeyDown(axis.negativeButton) ||
                     g_Input->GetKeyDown(axis.altPositiveButton) || g_Input->GetKeyDown(axis.altNegativeButton)))
                {
                    ++pressed;
                    // A name counts once however many of its axes match, as GetButtonDown adds at
                    // most 1 per name.
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(pressed);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kQueryCount));
}

BENCHMARK(InputManagerGetAxisRaw);
BENCHMARK(UnorderedMapAxisRaw);
BENCHMARK(InputManagerGetButtonDown);
BENCHMARK(UnorderedMapButtonDown);
} // namespace input_lookup_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    // The manager is produced after the engine has started and destroyed before CleanupEngine, so
    // it lives entirely within the engine's lifetime.
    input_lookup_benchmark::g_Input = Object::Produce<InputManager>();
    input_lookup_benchmark::PressSomeKeys(*input_lookup_benchmark::g_Input);

    // Initialize removes the flags it recognises from argv, so the check after it sees only the
    // leftovers.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    DestroySingleObject(input_lookup_benchmark::g_Input);
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
