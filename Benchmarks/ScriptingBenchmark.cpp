// The scripting bridge's per-frame paths beside their baselines: Update sent to
// 1,000 script behaviours against a loop of direct C++ virtual calls; a message
// sent by name against a cached managed call; one coroutine step against a
// direct managed call.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/TestScripts.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Scripts/Engine/EngineAssemblies.h"

#include <memory>
#include <vector>

namespace
{
// Sets up a scene of script behaviours and times the ways native code reaches them, with cheaper
// calls as a yardstick. StartScripting starts the engine and the managed runtime, then creates the
// objects and stores them in g_Objects. The dispatch benchmark goes through the behaviour manager
// and covers them all, whereas the message, cached-call and coroutine benchmarks use only the
// first object. All of them need StartScripting to have succeeded, since they take that object
// without checking that the list is filled.
const int kBehaviours = 1000;
std::vector<GameObject*> g_Objects;

// Looks the class up by assembly, namespace and name on every call, so it is used during setup and
// kept out of the timed loops.
ScriptingClassPtr Counter()
{
    return scripting_class_from_fullname("Game.dll", "Game", "Counter");
}

bool StartScripting()
{
    if (!InitializeEngineNoGraphics() || !RegisterEngineScriptAssemblies() || !RegisterTestScriptAssembly())
        return false;
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    MonoManager* mono = Object::Produce<MonoManager>();
    // Game.dll has to be in this list as well, because the Counter class is looked up in it.
    mono->SetAssemblyNames(
        {core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"), core::string("Game.dll")});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager, Object::Produce<DelayedCallManager>());
    for (int i = 0; i < kBehaviours; ++i)
    {
        GameObject* go = CreateGameObject("counter", "Transform", nullptr);
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        // The component is produced by hand rather than through AddComponent, so its class, its
        // attachment to the object and its wake-up are done here, in that order.
        behaviour->SetClass(Counter());
        go->AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        g_Objects.push_back(go);
    }
    // Doing this once during setup keeps the cost of joining out of the first timed Update.
    GetBehaviourManager()->Update(); // joins the pending behaviours
    return true;
}

// The virtual destructor is needed because the baseline deletes its counters through pointers to
// this base.
struct NativeCounter
{
    virtual ~NativeCounter() {}
    virtual void Update() = 0;
};
struct NativeCounterImpl : NativeCounter
{
    long count = 0;
    // Passing the count to DoNotOptimize keeps the increment from being removed, so the virtual
    // call has some work to do.
    void Update() override { benchmark::DoNotOptimize(++count); }
};

void BM_UpdateDispatch1000Behaviours(benchmark::State& state)
{
    for (auto _ : state)
        GetBehaviourManager()->Update();
    // One manager Update counts as 1,000 items, which gives a rate per behaviour that compares
    // directly with the baseline loop.
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_UpdateDispatch1000Behaviours);

void BM_Baseline_VirtualCallLoop1000(benchmark::State& state)
{
    std::vector<std::unique_ptr<NativeCounter>> counters;
    // Allocated one by one and called through the base pointer, so the loop follows a pointer for
    // each counter as well as making the virtual call.
    for (int i = 0; i < kBehaviours; ++i)
        counters.emplace_back(new NativeCounterImpl());
    for (auto _ : state)
        for (auto& counter : counters)
            counter->Update();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_Baseline_VirtualCallLoop1000);

void BM_SendMessageByName(benchmark::State& state)
{
    GameObject& go = *g_Objects.front();
    for (auto _ : state)
        benchmark::DoNotOptimize(Scripting::SendScriptingMessage(go, "Ping", nullptr));
}
BENCHMARK(BM_SendMessageByName);

void BM_Baseline_CachedManagedCall(benchmark::State& state)
{
    MonoBehaviour* behaviour = g_Objects.front()->QueryComponent<MonoBehaviour>();
    // The method is resolved once, before timing. The loop still builds a fresh invocation each
    // time, so what it saves over the message benchmark is the search by name.
    ScriptingMethodPtr ping = scripting_class_get_method_from_name(Counter(), "Ping", 0);
    for (auto _ : state)
    {
        ScriptingInvocation invocation(behaviour->GetInstance(), ping);
        benchmark::DoNotOptimize(invocation.Invoke());
    }
}
BENCHMARK(BM_Baseline_CachedManagedCall);

// One resume: SetupCoroutine.InvokeMoveNext on the enumerator, then its Current.
void BM_CoroutineResume(benchmark::State& state)
{
    MonoBehaviour* behaviour = g_Objects.front()->QueryComponent<MonoBehaviour>();
    ScriptingMethodPtr forever = scripting_class_get_method_from_name(Counter(), "Forever", 0);
    // Calling Forever produces the enumerator that the loop then steps; this call itself is not
    // timed.
    ScriptingInvocation make(behaviour->GetInstance(), forever);
    ScriptingObjectPtr enumerator = make.Invoke();
    ScriptingGCHandle keep;
    // The strong handle keeps the garbage collector from reclaiming the enumerator while native
    // code is still stepping it. It is released after the loop.
    keep.AcquireStrong(enumerator);
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // Finds the enumerator's own implementation of the interface's Current once, so the loop does
    // not repeat the virtual lookup.
    ScriptingMethodPtr current = scripting_object_get_virtual_method(enumerator, common.iEnumerator_Current);
    for (auto _ : state)
    {
        // Its address is passed to the managed call as a plain pointer, so it must stay alive
        // until Invoke returns. The loop itself does not read it.
        uint8_t more = 0;
        ScriptingInvocation step(GetCoreScriptingClasses().setupCoroutine_InvokeMoveNext);
        // Arguments go in the order they are added: the enumerator first, then the address of the
        // flag.
        step.AddObject(enumerator);
        step.AddIntPtr(&more);
        step.Invoke();
        ScriptingInvocation read(enumerator, current);
        benchmark::DoNotOptimize(read.Invoke());
    }
    keep.ReleaseAndClear();
}
BENCHMARK(BM_CoroutineResume);

void BM_Baseline_DirectManagedCall(benchmark::State& state)
{
    // Runs the same body under a second name, so that a managed-call figure is printed right
    // beside the coroutine one.
    BM_Baseline_CachedManagedCall(state);
}
BENCHMARK(BM_Baseline_DirectManagedCall);
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    if (!StartScripting())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
