// The scripting bridge in one process: class lookups, method search, strings,
// managed calls and their arguments, exceptions, wrappers, script caches,
// script assets, behaviour lifecycle, coroutines, invokes and internal calls.
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Interfaces/EngineInitializationServices.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/TestScripts.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/ClassLibrary.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using test_scripts::Events;

// Drives the native half of the scripting bridge against a live managed runtime and checks what
// comes back. Results show up in two shared recorders: Events(), where the managed test scripts
// note their callbacks, and the log, which CountLogged searches. Delayed work moves when a test
// calls RunDelayed with a mask, so startup and coroutine steps happen at known points. Both
// recorders accumulate, so a test with several phases clears them in between. Tests that replace
// process-wide state, such as the clock, the message handler or the manager pointer, put the old
// value back.
class ScriptingBridgeTests : public ScriptingLogFixture
{
};

// Without a scripting manager nobody holds a cache's first reference: the last
// user's release ends the cache instead of leaving it behind.
TEST_F(ScriptingBridgeTests, ACacheWithoutAScriptingManagerEndsWithItsLastUser)
{
    struct WithoutManager
    {
        // Member initializers run before the constructor body, so the manager is captured while
        // the context still points to it. The destructor puts it back even when a failed ASSERT
        // leaves the test early.
        MonoManager& mono = GetMonoManager();
        WithoutManager() { SetManagerPtrInContext(ManagerContext::kMonoManager, nullptr); }
        ~WithoutManager() { SetManagerPtrInContext(ManagerContext::kMonoManager, &mono); }
    } withoutManager;
    ASSERT_EQ(nullptr, GetScriptingManagerPtr());
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemNewDelete);
    ASSERT_NE(nullptr, allocator);
    // Baseline for the exact comparison at the end: whatever this allocator hands out for the
    // cache must have been returned by then.
    const size_t before = allocator->GetAllocatedMemorySize();
    // A null class still yields a cache. Its count starts at 1: two retains make 3, the first
    // release leaves 2, and the second leaves just the initial reference. With no manager to own
    // that one, the cache is freed there, and the memory size falls back to the baseline.
    MonoScriptCache* cache = FindOrCreateMonoScriptCache(nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, cache);
    cache->Retain();
    cache->Retain();
    EXPECT_LT(before, allocator->GetAllocatedMemorySize());
    cache->Release();
    EXPECT_EQ(2, cache->RefCount()) << "a user still holds it";
    cache->Release();
    EXPECT_EQ(before, allocator->GetAllocatedMemorySize());
}

TEST_F(ScriptingBridgeTests, ClassLookupByAssemblyFallsBackToModulesOnlyForTheEngineAssembly)
{
    MonoManager& mono = GetMonoManager();
    // The rows for OrreryEngine.dll and Game.dll ask for the same MonoBehaviour and differ in the
    // assembly alone, which isolates the fallback rule. The Game rows show that the .dll suffix is
    // optional for script assemblies too.
    struct Case
    {
        const char* assembly;
        const char* nameSpace;
        const char* name;
        bool found;
    } cases[] = {
        {"OrreryEngine.dll", "OrreryEngine", "MonoBehaviour", true}, // lives in the core module
        {"OrreryEngine.CoreModule.dll", "OrreryEngine", "MonoBehaviour", true},
        {"OrreryEngine.CoreModule", "OrreryEngine", "Object", true}, // bare name
        {"Game.dll", "Game", "Alpha", true},
        {"Game", "Game", "Alpha", true},
        {"Game.dll", "OrreryEngine", "MonoBehaviour", false}, // no fallback from other assemblies
        {"Nothing.dll", "OrreryEngine", "Object", false},
        {"mscorlib.dll", "System", "String", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, mono.GetScriptingClass(c.assembly, c.nameSpace, c.name) != nullptr)
            << c.assembly << " " << c.name;
    // The reverse direction: from a class to its image, and from the image to the manager's index
    // for that assembly.
    EXPECT_EQ(2, mono.GetAssemblyIndexFromImage(scripting_class_get_image(GameClass("Alpha"))));
}

TEST_F(ScriptingBridgeTests, MethodSearchHonoursTheFilterAndFindsTheMostDerivedFirst)
{
    ScriptingClassPtr alpha = GameClass("Alpha");
    // A parameter count of -1 matches any signature; the filter then narrows the candidates.
    ScriptingMethodPtr awake = scripting_class_get_method_from_name_filter(alpha, "Awake", -1, kNoMethodFilter);
    ASSERT_NE(nullptr, awake);
    // Getting Alpha back as the declaring class shows that its own Awake was chosen.
    EXPECT_EQ(alpha, scripting_method_get_class(awake));
    // Inherited members are found unless the search stays in the class.
    EXPECT_NE(nullptr, scripting_class_get_method_from_name_filter(alpha, "Invoke", -1, kNoMethodFilter));
    // Invoke is declared further up the chain, so the search that stays in Alpha misses what the
    // unfiltered one found.
    EXPECT_EQ(nullptr, scripting_class_get_method_from_name_filter(alpha, "Invoke", -1, kThisClassOnly));
    // Awake is an instance method, so the static filter rejects it although the name matches.
    EXPECT_EQ(nullptr, scripting_class_get_method_from_name_filter(alpha, "Awake", -1, kStaticMethodsOnly));
    // Invoke takes parameters; the parameterless-only filter skips it.
    EXPECT_EQ(nullptr, scripting_class_get_method_from_name_filter(alpha, "Invoke", -1, kNoParametersOnly));
    // An explicit count has to match exactly: Awake takes no parameters, so asking for one finds
    // nothing.
    EXPECT_EQ(nullptr, scripting_class_get_method_from_name_filter(alpha, "Awake", 1, kNoMethodFilter));
}

TEST_F(ScriptingBridgeTests, StringConversionIsTheSameOnTheStackAndOnTheHeap)
{
    // The result of a null string must still give a usable c_str(), because constructing a
    // std::string from a null pointer is undefined.
    EXPECT_EQ("", std::string(scripting_cpp_string_for(nullptr).c_str()));
    EXPECT_EQ("", std::string(scripting_cpp_string_for(scripting_string_new("")).c_str()));
    // The sizes are UTF-16 units, placed on both sides of a round 500 and far above it. For 500
    // the text is 499 times x plus one accented letter: 500 units but 501 bytes of UTF-8.
    for (int units : {499, 500, 3000})
    {
        std::string text(size_t(units - 1), 'x');
        // Putting the wide character last means that a conversion mixing up bytes and units would
        // lose or split it.
        text += "\xC3\xA9"; // one two-byte character
        core::string back = scripting_cpp_string_for(scripting_string_new(text.c_str()));
        EXPECT_EQ(text, std::string(back.c_str())) << units;
    }
}

TEST_F(ScriptingBridgeTests, ArgumentListsRefuseAThirteenthArgumentAndCopyBooleansStrictly)
{
    // The list has room for twelve arguments. The thirteenth is dropped: the count stays at 12,
    // the overflow flag is set and one message is logged.
    ScriptingArguments arguments;
    for (int i = 0; i < 12; ++i)
        arguments.AddInt(i);
    arguments.AddInt(12);
    EXPECT_EQ(12, arguments.GetCount());
    EXPECT_TRUE(arguments.Overflowed());
    EXPECT_EQ(1, CountLogged("at most 12 arguments"));

    ScriptingArguments flags;
    flags.AddBoolean(true);
    // Writes a raw 2 behind the boolean, a value AddBoolean(true) would not store. The copy turns
    // it into 0, so a byte that is merely non-zero does not survive as true.
    reinterpret_cast<uint8_t*>(flags.InArgs()[0])[0] = 2;
    ScriptingArguments copy(flags);
    EXPECT_EQ(0, *static_cast<uint8_t*>(copy.InArgs()[0]));
    EXPECT_NE(flags.InArgs()[0], copy.InArgs()[0]); // the copy points into itself

    // Once is looked up with zero parameters, so both integers are surplus. Adjusting trims the
    // list to the method's own count, and that 0 is seen in the return value as well as in
    // GetCount().
    ScriptingMethodPtr once = scripting_class_get_method_from_name(GameClass("Invoker"), "Once", 0);
    ScriptingInvocation invocation(once);
    invocation.AddInt(1);
    invocation.AddInt(2);
    EXPECT_EQ(0, invocation.AdjustArgumentsToMatchMethod());
    EXPECT_EQ(0, invocation.GetCount());
}

TEST_F(ScriptingBridgeTests, EscapingExceptionsAreLoggedOnceWithTheContextAndTheManagedStackTrace)
{
    GameObject* go = NewGameObject("thrower");
    MonoBehaviour* thrower = AddScript(*go, "Thrower");
    ScriptingInvocation invocation(thrower->GetInstance(),
                                   scripting_class_get_method_from_name(GameClass("Thrower"), "Update", 0));
    // This ID travels with the logged exception, so the log entry can be tied to the behaviour; it
    // is the second field of the expected line below.
    invocation.m_LogContextInstanceID = thrower->GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    // A failed call returns null and hands the exception out through the parameter. Logging
    // happens as well, since m_LogException has not been switched off yet.
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    EXPECT_NE(nullptr, exception);
    const std::string expected =
        "4 " + std::to_string(thrower->GetInstanceID()) + " InvalidOperationException: the thrower failed";
    EXPECT_EQ(1, CountLogged(expected));
    EXPECT_EQ(1, CountLogged("Game.Thrower:Update ()"));

    // The caller that wants the exception itself turns logging off.
    Logged().clear();
    invocation.m_LogException = false;
    invocation.Invoke(&exception);
    EXPECT_NE(nullptr, exception);
    EXPECT_EQ(0, CountLogged("the thrower failed"));

    Logged().clear();
    // An exception obtained with logging off can still be logged later by hand. The 7 takes the
    // place of the context ID and the prefix goes before the class name, giving "4 7 Prefix:
    // InvalidOperationException: ...".
    Scripting::LogException(exception, 7, "Prefix: ");
    EXPECT_EQ(1, CountLogged("4 7 Prefix: InvalidOperationException: the thrower failed"));
}

TEST_F(ScriptingBridgeTests, RaisedExceptionsHaveTheirClassesAndMessages)
{
    std::string message;
    // Raised runs the callable, returns the class name of the exception it threw and stores the
    // text in message.
    EXPECT_EQ("NullReferenceException",
              Raised([] { Scripting::RaiseIfNull(static_cast<ScriptingObjectPtr>(nullptr)); }, &message));
    EXPECT_EQ("(null)", message);
    EXPECT_EQ("OrreryException", Raised([] { Scripting::RaiseMonoException("broken %d", 3); }, &message));
    EXPECT_EQ("broken 3", message);
    EXPECT_EQ("ArgumentException",
              Raised([] { Scripting::RaiseArgumentException("%s", std::string(6000, 'a').c_str()); }, &message));
    // A message of 6000 characters is cut to 5119, which makes 5120 with the terminating null.
    // Longer text is shortened, not refused.
    EXPECT_EQ(5119u, message.size());
    ScriptingObjectPtr value = reinterpret_cast<ScriptingObjectPtr>(corvid::NewString("x"));
    // A non-null argument is returned unchanged, so the check can be wrapped around an expression.
    EXPECT_EQ(value, Scripting::RaiseIfNull(value));
}

TEST_F(ScriptingBridgeTests, WrappersAreMadeOnceByNativeTypeAndReadNullOnceTheObjectIsDestroyed)
{
    GameObject* go = NewGameObject("wrapped");
    Transform* transform = go->QueryTransform();
    ScriptingObjectPtr first = Scripting::ScriptingWrapperFor(transform);
    ASSERT_NE(nullptr, first);
    // Pointer identity matters here: asking twice must give the same managed object, or reference
    // comparisons in scripts would fail.
    EXPECT_EQ(first, Scripting::ScriptingWrapperFor(transform));
    EXPECT_STREQ("Transform", scripting_class_get_name(scripting_object_get_class(first)));
    EXPECT_EQ(transform->GetInstanceID(), Scripting::GetInstanceIDFor(first));
    // A behaviour without an instance has no wrapper of its own.
    MonoBehaviour* unbound = Object::Produce<MonoBehaviour>();
    // No SetClass call came before this, so the behaviour joins the object without a managed
    // instance.
    go->AddComponentInternal(unbound);
    EXPECT_EQ(nullptr, Scripting::ScriptingWrapperFor(unbound));

    // Fetched while the object is alive, because the checks below are about a wrapper that
    // outlives its native object.
    ScriptingObjectPtr goWrapper = Scripting::ScriptingWrapperFor(go);
    DestroyObjectHighLevel(go);
    // Destruction clears the link inside the wrapper, so the managed object stays readable and
    // reports null and ID 0 where a stale pointer would be.
    EXPECT_EQ(nullptr, Scripting::GetCachedPtrFromScriptingWrapper(goWrapper));
    EXPECT_EQ(0, Scripting::GetInstanceIDFor(goWrapper));
    // Calls the managed operator itself, as a script comparing a dead object with null would. The
    // method is static, so the invoke gets no receiver, and the arguments are the dead wrapper and
    // a real null.
    CorvidMethod* equality = corvid_class_get_method_from_name(
        reinterpret_cast<CorvidClass*>(GetCoreScriptingClasses().object), "op_Equality", 2);
    void* args[2] = {goWrapper, nullptr};
    CorvidException* exception = nullptr;
    CorvidObject* result = corvid_runtime_invoke(equality, nullptr, args, &exception);
    ASSERT_NE(nullptr, result);
    // The operator's boolean comes back boxed, so it has to be unboxed and read as one byte.
    EXPECT_EQ(1, *static_cast<uint8_t*>(corvid_object_unbox(result))); // dead == null
    EXPECT_EQ(nullptr, Scripting::GetScriptingWrapperForInstanceID(0));
}

TEST_F(ScriptingBridgeTests, ScriptCachesRejectWrongSignaturesOnceAndKeepCoroutineStarts)
{
    // CreateMonoScriptCache gives the caller a reference, which is why each cache in this test is
    // released once its checks are done.
    MonoScriptCache* bad = CreateMonoScriptCache(GameClass("BadSignatures"), 0, nullptr, 0);
    // A method with a wrong signature is reported and its slot stays null, so the cache offers
    // nothing to call for that message.
    EXPECT_EQ(nullptr, bad->methods[MonoScriptCache::kUpdate]);
    EXPECT_EQ(nullptr, bad->methods[MonoScriptCache::kLateUpdate]);
    EXPECT_EQ(1, CountLogged("Script error (BadSignatures): Update() can not take parameters."));
    EXPECT_EQ(1, CountLogged("Script error (BadSignatures): LateUpdate() can not be a coroutine."));
    bad->Release();

    MonoScriptCache* waiter = CreateMonoScriptCache(GameClass("Waiter"), 0, nullptr, 0);
    // Start may be a coroutine, unlike LateUpdate above. It is then filed under kCoroutineStart
    // and the plain slot stays null, so the two kinds of Start can be told apart.
    EXPECT_EQ(nullptr, waiter->methods[MonoScriptCache::kStart]);
    EXPECT_NE(nullptr, waiter->methods[MonoScriptCache::kCoroutineStart]);
    waiter->Release();

    // An asset order of 0 means not set, and the class's own order applies: Early with 0 gives
    // -100. A non-zero asset order wins, so Early with 50 gives 50. Alpha has neither and ends at
    // 0.
    struct Case
    {
        const char* klass;
        int assetOrder;
        int expected;
    } orders[] = {{"Early", 0, -100}, {"Early", 50, 50}, {"Alpha", 0, 0}};
    for (const Case& c : orders)
    {
        MonoScriptCache* cache = CreateMonoScriptCache(GameClass(c.klass), 0, nullptr, c.assetOrder);
        EXPECT_EQ(c.expected, cache->executionOrder) << c.klass;
        EXPECT_EQ(MonoScriptCache::kBehaviourScript, cache->scriptType);
        cache->Release();
    }
    // A missing class is a script type of its own, not a failure: the cache exists and says
    // kNoClass.
    MonoScriptCache* none = CreateMonoScriptCache(nullptr, 0, nullptr, 0);
    EXPECT_EQ(MonoScriptCache::kNoClass, none->scriptType);
    none->Release();
    // An existing engine class that is no script base gets kNotDerived, which keeps it apart from
    // the missing class above.
    MonoScriptCache* notScript = CreateMonoScriptCache(GetCoreScriptingClasses().waitForSeconds, 0, nullptr, 0);
    EXPECT_EQ(MonoScriptCache::kNotDerived, notScript->scriptType);
    notScript->Release();
}

TEST_F(ScriptingBridgeTests, ScriptTypeErrorsNameTheClass)
{
    // Only some messages quote the class: the text for -7 leaves out the given "A", while the one
    // for -4 names 'B'.
    EXPECT_EQ("The referenced script on this Behaviour is missing!",
              std::string(FormatScriptTypeError(-7, "A").c_str()));
    EXPECT_EQ("The class named 'Unknown' does not exist!", std::string(FormatScriptTypeError(-3, "").c_str()));
    EXPECT_EQ("The class named 'B' is abstract. The script class can't be abstract!",
              std::string(FormatScriptTypeError(-4, "B").c_str()));
    EXPECT_EQ("", std::string(FormatScriptTypeError(0, "C").c_str()));
}

TEST_F(ScriptingBridgeTests, RuntimeScriptsAreFoundByClassAndByNameWithOrWithoutNamespace)
{
    // Creating the script also registers it with the script manager, which is what the lookups
    // below rely on.
    MonoScript* script = CreateMonoScriptFromScriptingType(GameClass("Counter"));
    ASSERT_NE(nullptr, script);
    MonoScriptManager& scripts = GetScriptingManager().GetScriptManager();
    EXPECT_EQ(script, scripts.FindRuntimeScript(GameClass("Counter")));
    EXPECT_EQ(script, scripts.FindRuntimeScript(core::string("Counter")));
    EXPECT_EQ(script, scripts.FindRuntimeScript(core::string("Game.Counter")));
    // A qualified name has to match as a whole; the right class name under a wrong namespace is
    // not enough.
    EXPECT_EQ(nullptr, scripts.FindRuntimeScript(core::string("Other.Counter")));
    EXPECT_EQ("Game.Counter", std::string(script->GetScriptFullClassName().c_str()));
    EXPECT_EQ(MonoScriptCache::kBehaviourScript, script->GetScriptType());
    DestroySingleObject(script); // run-time scripts otherwise live for the rest of the run
}

TEST_F(ScriptingBridgeTests, ADisabledBehaviourGetsAwakeOnlyUntilItIsEnabled)
{
    GameObject* go = NewGameObject("dormant");
    // The last argument adds the script disabled. The object itself is active, so Awake still runs
    // at once.
    MonoBehaviour* dormant = AddScript(*go, "Dormant", false);
    EXPECT_EQ(std::vector<std::string>{"Awake Dormant"}, Events());
    dormant->SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{"Awake Dormant", "OnEnable Dormant"}), Events());
    // OnEnable came straight from SetEnabled, but Start is queued and needs the startup pass.
    RunDelayed(DelayedCallManager::kDelayedStartupFrame);
    EXPECT_EQ("Start Dormant", Events().back());
    dormant->SetEnabled(false);
    EXPECT_EQ("OnDisable Dormant", Events().back());
    dormant->SetEnabled(true);
    // Runs the startup pass again after re-enabling, which gives a second Start every chance to
    // appear; the counts of 1 show that it does not.
    RunDelayed(DelayedCallManager::kDelayedStartupFrame);
    EXPECT_EQ(1, int(std::count(Events().begin(), Events().end(), "Awake Dormant")));
    EXPECT_EQ(1, int(std::count(Events().begin(), Events().end(), "Start Dormant")));
}

TEST_F(ScriptingBridgeTests, BehavioursOnAnInactiveObjectWaitForActivation)
{
    GameObject* go = NewGameObject("inactive", false);
    AddScript(*go, "Alpha");
    // On an inactive object even Awake is held back, unlike a disabled behaviour on an active one.
    EXPECT_TRUE(Events().empty());
    // Activation runs both callbacks before it returns, so no delayed pass is needed before the
    // comparison.
    go->SetSelfActive(true);
    EXPECT_EQ((std::vector<std::string>{"Awake Alpha", "OnEnable Alpha"}), Events());
}

TEST_F(ScriptingBridgeTests, SendMessageReachesScriptsOfActiveObjectsOnly)
{
    GameObject* go = NewGameObject("receiver");
    AddScript(*go, "Receiver");
    ScriptingObjectPtr text = ToScriptingObject(scripting_string_new("hi"));
    // The return value tells whether a script took the message; a name without a matching method
    // gives false below.
    EXPECT_TRUE(Scripting::SendScriptingMessage(*go, "OnPing", text));
    EXPECT_EQ("Receiver ping hi", Events().back());
    EXPECT_FALSE(Scripting::SendScriptingMessage(*go, "NoSuchMethod", text));
    go->SetSelfActive(false);
    EXPECT_FALSE(Scripting::SendScriptingMessage(*go, "OnPing", text));
}

TEST_F(ScriptingBridgeTests, AMessagesManagedArgumentOfTheWrongClassIsRefused)
{
    // This fixture starts no message handler: a local one delivers the engine's messages to scripts.
    MessageHandler handler;
    // The previous handler is kept because the local one lives on the stack and must not stay
    // current after the test.
    MessageHandler* previous = MessageHandler::SetCurrentForTesting(&handler);
    // The order counts: initialize the handler, register the behaviour callbacks, then resolve
    // them, all before any message is sent.
    handler.Initialize(TypeOf<Object>());
    handler.RegisterAllMessagesCallback(TypeOf<MonoBehaviour>(), &MonoBehaviour::HandleNotifications,
                                        &MonoBehaviour::CanHandleNotifications);
    handler.ResolveCallbacks();

    GameObject* go = NewGameObject("hit");
    AddScript(*go, "HitReceiver");
    // Without this check the refusal below could pass for the wrong reason, since a message that
    // nobody handles records no event either.
    ASSERT_TRUE(go->WillHandleMessage(kControllerColliderHit));
    int dummy = 0;
    // The managed argument travels in scriptingObjectData; the dummy integer just gives the
    // message a valid data pointer.
    MessageData wrong(&dummy, GetBuiltinType(kBuiltinType_MonoObject));
    wrong.scriptingObjectData = Scripting::ScriptingWrapperFor(&go->GetComponent<Transform>());
    // Drops whatever adding the script recorded, so an event seen later must come from the
    // message.
    Events().clear();
    go->SendMessageAny(kControllerColliderHit, wrong);
    // The text names the parameter's class first and the class of the passed object second:
    // GameObject was expected, Transform arrived.
    EXPECT_EQ(1, CountLogged("OnControllerColliderHit couldn't be called because the expected parameter GameObject "
                             "doesn't match Transform."));
    EXPECT_TRUE(Events().empty());

    MessageData right(&dummy, GetBuiltinType(kBuiltinType_MonoObject));
    right.scriptingObjectData = Scripting::ScriptingWrapperFor(go);
    go->SendMessageAny(kControllerColliderHit, right);
    EXPECT_EQ(std::vector<std::string>{"HitReceiver object"}, Events());
    DestroyObjectHighLevel(go);
    MessageHandler::SetCurrentForTesting(previous);
}

TEST_F(ScriptingBridgeTests, InvokesRefuseBadRatesAndCancelByName)
{
    GameObject* go = NewGameObject("invoker");
    MonoBehaviour* invoker = AddScript(*go, "Invoker");
    // Queued twice under one name, so that the single CancelInvoke below has to remove both. A
    // repeat rate of 0 is accepted by this native call.
    invoker->InvokeDelayed("Once", 0.0f, 0.0f);
    invoker->InvokeDelayed("Once", 0.0f, 0.0f);
    EXPECT_TRUE(invoker->IsInvoking("Once"));
    // Method names are compared with case, so "once" does not find "Once".
    EXPECT_FALSE(invoker->IsInvoking("once"));
    invoker->CancelInvoke("Once");
    EXPECT_FALSE(invoker->IsInvoking("Once"));
    std::string message;
    // The lambda given to Raised captures nothing, so the behaviour and the rate reach it through
    // statics.
    static MonoBehaviour* s_Invoker;
    s_Invoker = invoker;
    // The smaller positive rate, 0.000001, lies below the 0.00001 limit, and -1 covers negative
    // values; both get the same message.
    for (float rate : {0.000001f, -1.0f})
    {
        static float s_Rate;
        s_Rate = rate;
        EXPECT_EQ(
            "OrreryException",
            Raised([] { Scripting::InvokeDelayed(*s_Invoker, scripting_string_new("Once"), 0.0f, s_Rate); }, &message));
        EXPECT_EQ("Invoke repeat rate has to be larger than 0.00001F)", message);
    }
    // A refused call must leave nothing queued: the exception comes before any scheduling.
    EXPECT_FALSE(invoker->IsInvoking("Once"));
}

TEST_F(ScriptingBridgeTests, InternalCallsBindByNameAndRefuseDeadReceivers)
{
    EXPECT_NE(nullptr, corvid_resolve_internal_call("OrreryEngine.GameObject::get_activeSelf()"));
    EXPECT_EQ(nullptr, corvid_resolve_internal_call("OrreryEngine.GameObject::NoSuchCall"));
    // The managed boolean crosses the boundary as a single byte, hence uint8_t and the comparison
    // with 1.
    typedef uint8_t (*ActiveSelf)(ScriptingObjectPtr);
    ActiveSelf activeSelf =
        reinterpret_cast<ActiveSelf>(corvid_resolve_internal_call("OrreryEngine.GameObject::get_activeSelf()"));
    GameObject* go = NewGameObject("bound");
    // Statics again, because the lambda below captures nothing.
    static ScriptingObjectPtr s_Wrapper;
    static ActiveSelf s_ActiveSelf;
    s_Wrapper = Scripting::ScriptingWrapperFor(go);
    s_ActiveSelf = activeSelf;
    EXPECT_EQ(1, activeSelf(s_Wrapper));
    // The managed wrapper remains after this, but its native object is gone, so the next call has
    // to raise an exception before it touches the object.
    DestroyObjectHighLevel(go);
    std::string message = "unset";
    EXPECT_EQ("NullReferenceException", Raised([] { s_ActiveSelf(s_Wrapper); }, &message));
    EXPECT_EQ("", message);
    // A call registered again is bound to the last registration.
    const void* original = corvid_resolve_internal_call("OrreryEngine.GameObject::get_layer");
    // Registered under the bare name and looked up with "()" afterwards: both spellings lead to
    // the same entry. The address merely has to differ from the original and is not called here.
    scripting_add_internal_call("OrreryEngine.GameObject::get_layer", LogCallbackAddress());
    EXPECT_EQ(LogCallbackAddress(), corvid_resolve_internal_call("OrreryEngine.GameObject::get_layer()"));
    // The table outlives this test, so the real function goes back in for later callers.
    scripting_add_internal_call("OrreryEngine.GameObject::get_layer", original);
}

TEST_F(ScriptingBridgeTests, CoroutinesResumeOnTheirWaitsAndStopWithTheirObject)
{
    GameObject* go = NewGameObject("waiter");
    AddScript(*go, "Waiter");
    // Start of this script is a coroutine; the startup pass runs it up to its first wait.
    RunDelayed(DelayedCallManager::kDelayedStartupFrame);
    EXPECT_EQ("Waiter start", Events().back());
    // Not before the next frame.
    RunDelayed(DelayedCallManager::kDelayedFrameStep);
    // The step pass ran, but the frame number did not move, so the continuation is not due yet.
    EXPECT_EQ("Waiter start", Events().back());
    go->SetSelfActive(false); // deactivation stops its coroutines
    // The waiting continuation sits in the delayed call queue. An empty queue shows that it was
    // removed, not just skipped when its turn came.
    EXPECT_EQ(0u, GetDelayedCallManager()->GetQueuedCallCount());
}

// A native operation the test completes by hand.
class HeldOperation : public AsyncOperation
{
public:
    // Uses the same memory label as the ORRERY_NEW calls that create these operations below.
    HeldOperation() : AsyncOperation(kMemDefault) {}
    // Setting this flag notifies nobody; the test must call InvokeCoroutine itself to report
    // completion.
    bool done = false;
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
};

// Frames advance by hand, so that next-frame continuations come due.
class FrameCounter : public ITimeManagerClock
{
public:
    int32_t frame = 1;
    // The times stay at zero and the frame number alone moves, so whatever comes due here does so
    // by frame count.
    TimeManagerClock ReadClock() const override { return {0.0, 0.0, 0.0, frame}; }
};

TEST_F(ScriptingBridgeTests, ACoroutineYieldingAnOperationResumesWhenItCompletes)
{
    FrameCounter clock;
    // Saved because the replacement is a local object and has to be uninstalled before it goes out
    // of scope.
    ITimeManagerClock* previousClock = GetTimeManagerClock();
    SetTimeManagerClock(&clock);
    const auto nextFrame = [&clock]
    {
        // The frame advances before the pass runs; a pass within the same frame would resume
        // nothing, as the Waiter test shows.
        ++clock.frame;
        RunDelayed(DelayedCallManager::kDelayedFrameStep);
    };
    HeldOperation* operation = ORRERY_NEW(HeldOperation, kMemDefault)();
    ScriptingObjectPtr wrapper = scripting_object_new(GetCoreScriptingClasses().asyncOperation);
    ASSERT_NE(nullptr, wrapper);
    // Ties the wrapper to the native operation by writing the pointer into its first field. This
    // is a plain copy and adds no reference.
    std::memcpy(scripting_object_unbox(wrapper), &operation, sizeof(operation));
    ScriptingGCHandle keep;
    // Keeps the wrapper alive across collections for as long as the test reuses it.
    keep.AcquireStrong(wrapper);
    // The object that each OperationWaiter yields, so it has to be set before the first one
    // starts.
    test_scripts::g_YieldedOperation = wrapper;

    GameObject* first = NewGameObject("first");
    AddScript(*first, "OperationWaiter");
    RunDelayed(DelayedCallManager::kDelayedStartupFrame);
    EXPECT_EQ("OperationWaiter start", Events().back());
    EXPECT_TRUE(operation->HasCoroutineCallback());
    // One reference belongs to the test from creation, the other to the coroutine that waits.
    EXPECT_EQ(2, operation->GetReferenceCount()) << "the waiting coroutine holds the operation";
    for (int frame = 0; frame < 3; ++frame)
        nextFrame();
    EXPECT_EQ("OperationWaiter start", Events().back()) << "frames pass while the operation runs";

    // A second coroutine yielding the same operation is refused and resumes next frame.
    GameObject* second = NewGameObject("second");
    AddScript(*second, "OperationWaiter");
    // An operation has room for one waiting coroutine and the first still holds it, so the second
    // gets an error and falls back to waiting a frame.
    RunDelayed(DelayedCallManager::kDelayedStartupFrame);
    EXPECT_EQ(1, CountLogged("This asynchronous operation is already being yielded from another coroutine. An "
                             "asynchronous operation can only be yielded once."));
    Events().clear();
    nextFrame();
    // One entry, not two: the second coroutine resumed while the first still waits for the
    // operation.
    EXPECT_EQ(std::vector<std::string>{"OperationWaiter resumed"}, Events());

    Events().clear();
    operation->done = true;
    // Resumes the waiting coroutine within the call, with no frame step in between.
    operation->InvokeCoroutine();
    EXPECT_EQ(std::vector<std::string>{"OperationWaiter resumed"}, Events()) << "the first resumes on completion";
    EXPECT_EQ(1, operation->GetReferenceCount()) << "the finished coroutine let the operation go";

    // Already done: the next frame.
    GameObject* third = NewGameObject("third");
    AddScript(*third, "OperationWaiter");
    // The operation is finished by now, so yielding it hooks up no wait and the coroutine
    // continues on the next frame.
    RunDelayed(DelayedCallManager::kDelayedStartupFrame);
    Events().clear();
    nextFrame();
    EXPECT_EQ(std::vector<std::string>{"OperationWaiter resumed"}, Events());

    // A waiting coroutine stopped with its object gives the operation back and is never resumed.
    HeldOperation* pending = ORRERY_NEW(HeldOperation, kMemDefault)();
    // Points the same wrapper at a new, unfinished operation, so the script yields that one from
    // here on.
    std::memcpy(scripting_object_unbox(wrapper), &pending, sizeof(pending));
    GameObject* stopped = NewGameObject("stopped");
    AddScript(*stopped, "OperationWaiter");
    RunDelayed(DelayedCallManager::kDelayedStartupFrame);
    EXPECT_TRUE(pending->HasCoroutineCallback());
    // Stopping the coroutine has to unhook its callback and drop its reference. Otherwise
    // completing the operation below would resume a coroutine whose object is gone.
    DestroyObjectHighLevel(stopped);
    EXPECT_FALSE(pending->HasCoroutineCallback());
    EXPECT_EQ(1, pending->GetReferenceCount());
    Events().clear();
    pending->done = true;
    pending->InvokeCoroutine();
    EXPECT_TRUE(Events().empty());

    // Clears the native pointer before the handle lets the wrapper go, so the wrapper no longer
    // names an operation that the test releases itself.
    std::memset(scripting_object_unbox(wrapper), 0, sizeof(void*));
    test_scripts::g_YieldedOperation = nullptr;
    keep.ReleaseAndClear();
    // Both operations are back at a count of 1, the test's own reference, so these releases drop
    // the last one.
    pending->Release();
    operation->Release();
    SetTimeManagerClock(previousClock);
}

TEST_F(ScriptingBridgeTests, ComponentSearchFindsEngineTypesAndScriptClasses)
{
    GameObject* go = NewGameObject("searched");
    AddScript(*go, "Alpha");
    ScriptingObjectPtr goWrapper = Scripting::ScriptingWrapperFor(go);
    (void)goWrapper;
    Scripting::GetComponentsArgs args;
    args.gameObject = go;
    args.type = scripting_class_get_object(GameClass("Alpha"));
    // With firstOnly left at its default the result is the component itself; with false it is an
    // array passed as a plain object, hence the cast further down.
    ScriptingObjectPtr found = Scripting::GetComponentsOfTypeFromGameObject(args);
    EXPECT_EQ(go->QueryComponent<MonoBehaviour>()->GetInstance(), found);
    // Asking for the base class matches native components as well as scripts.
    args.type = scripting_class_get_object(GetCoreScriptingClasses().component);
    args.firstOnly = false;
    ScriptingArrayPtr all = scripting_cast_object_to_array(Scripting::GetComponentsOfTypeFromGameObject(args));
    EXPECT_EQ(2u, scripting_array_length_safe(all)); // the transform and the behaviour
    args.type = scripting_class_get_object(GameClass("Early"));
    args.firstOnly = true;
    // In first-only mode, no match is a null result.
    EXPECT_EQ(nullptr, Scripting::GetComponentsOfTypeFromGameObject(args));
}
} // namespace

namespace
{
// A script that destroys its own game object inside a callback stops the rest
// of the sequence there; nothing reads the freed behaviour afterwards (the
// sanitizer build with -systemallocator sees every freed block).
TEST_F(ScriptingBridgeTests, AScriptDestroyingItsObjectInACallbackStopsTheSequence)
{
    // One row: the callback in which the script destroys itself, the complete event sequence
    // expected, and the log text if there is one.
    struct Case
    {
        const char* destroyIn;
        std::vector<std::string> events;
        const char* logged; // expected in the log, or null
    };
    // When Awake destroys the object, OnEnable is left out but the teardown still delivers
    // OnDisable and OnDestroy. A later callback lets more of the sequence through before the same
    // ending.
    const Case cases[] = {
        {"Awake", {"Awake SelfDestroyer", "OnDisable SelfDestroyer", "OnDestroy SelfDestroyer"}, nullptr},
        {"AwakeThrow",
         {"Awake SelfDestroyer", "OnDisable SelfDestroyer", "OnDestroy SelfDestroyer"},
         "destroyed and failed"},
        {"OnEnable",
         {"Awake SelfDestroyer", "OnEnable SelfDestroyer", "OnDisable SelfDestroyer", "OnDestroy SelfDestroyer"},
         nullptr},
        {"Start",
         {"Awake SelfDestroyer", "OnEnable SelfDestroyer", "Start SelfDestroyer", "OnDisable SelfDestroyer",
          "OnDestroy SelfDestroyer"},
         nullptr},
        {"OnDisable",
         {"Awake SelfDestroyer", "OnEnable SelfDestroyer", "Start SelfDestroyer", "OnDisable SelfDestroyer",
          "OnDestroy SelfDestroyer"},
         nullptr},
        {"OnDestroy",
         {"Awake SelfDestroyer", "OnEnable SelfDestroyer", "Start SelfDestroyer", "OnDisable SelfDestroyer",
          "OnDestroy SelfDestroyer"},
         "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."},
        {"OnDestroyThis",
         {"Awake SelfDestroyer", "OnEnable SelfDestroyer", "Start SelfDestroyer", "OnDisable SelfDestroyer",
          "OnDestroy SelfDestroyer"},
         "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.destroyIn);
        Events().clear();
        Logged().clear();
        // Set before the behaviour is added, because Awake already runs inside
        // AddComponentInternal.
        test_scripts::g_DestroyIn = c.destroyIn;
        GameObject* go = NewGameObject("destroyer");
        // The IDs are noted while the objects are certain to exist; afterwards a lookup by ID
        // tells whether one is still alive without touching its pointer.
        const int goID = go->GetInstanceID();
        // Built by hand so that its ID is known before Awake gets a chance to destroy it.
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->SetClass(GameClass("SelfDestroyer"));
        const int id = behaviour->GetInstanceID();
        go->AddComponentInternal(behaviour);
        // Awake or OnEnable may have destroyed the behaviour already. The lookup is repeated after
        // the startup pass because Start may do the same.
        if (Object::IDToPointer(id))
            RunDelayed(DelayedCallManager::kDelayedStartupFrame);
        if (Object::IDToPointer(id))
        {
            const std::string when = c.destroyIn;
            // These cases need a trigger from outside. For OnDisable, disabling starts the
            // callback, the script then destroys its object, and OnDisable must still appear just
            // once.
            if (when == "OnDisable")
                behaviour->SetEnabled(false);
            else if (when == "OnDestroy")
                DestroyObjectHighLevel(go);
            else if (when == "OnDestroyThis")
                DestroyObjectHighLevel(behaviour);
        }
        test_scripts::g_DestroyIn.clear();
        EXPECT_EQ(c.events, Events());
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
        // In the excepted case the test destroys the behaviour and not its game object, so nothing
        // is claimed about the latter.
        if (c.destroyIn != std::string("OnDestroyThis"))
        {
            EXPECT_EQ(nullptr, Object::IDToPointer(goID));
        }
        // AwakeThrow belongs here too: an exception thrown after the object destroyed itself must
        // still be logged.
        if (c.logged)
        {
            EXPECT_EQ(1, CountLogged(c.logged));
        }
    }
}
} // namespace

namespace
{
// The engine's shut-down and after-load clean-up reach behaviours and the
// collector only through the entries the running runtime installs.
TEST_F(ScriptingBridgeTests, TheRuntimeGivesTheEngineItsBehaviourAndCollectorEntries)
{
    // The entries are function pointers called further down, so a missing one has to end the test
    // here.
    ASSERT_NE(nullptr, gEngineInitializationServices.WillDestroyScriptableObject);
    ASSERT_NE(nullptr, gEngineInitializationServices.IsAddedToManager);
    ASSERT_NE(nullptr, gEngineInitializationServices.CollectManagedGarbage);

    // A script-made data object: awake without a game object, never in a manager.
    OrreryEngine::Object* journal =
        reinterpret_cast<OrreryEngine::Object*>(OrreryEngine::ScriptableObject::CreateInstance(
            reinterpret_cast<corvid::ReflectionType*>(scripting_class_get_object(GameClass("Journal")))));
    ASSERT_NE(nullptr, journal);
    const int dataID = Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(journal));
    GameObject* go = NewGameObject("holder");
    MonoBehaviour* attached = Object::Produce<MonoBehaviour>();
    attached->SetClass(GameClass("Early"));
    go->AddComponentInternal(attached);
    EXPECT_FALSE(gEngineInitializationServices.IsAddedToManager(dataID));
    EXPECT_TRUE(gEngineInitializationServices.IsAddedToManager(attached->GetInstanceID()));
    EXPECT_FALSE(gEngineInitializationServices.IsAddedToManager(go->GetInstanceID())) << "not a behaviour";

    // Drops what creating the two scripts recorded; the comparison below is about the shut-down
    // callbacks alone.
    Events().clear();
    // This entry just delivers the last callbacks. The native object still exists afterwards and
    // is destroyed separately below, in that order, so the script can run its OnDisable and
    // OnDestroy on a live object.
    gEngineInitializationServices.WillDestroyScriptableObject(dataID);
    gEngineInitializationServices.WillDestroyScriptableObject(go->GetInstanceID()); // not a behaviour: nothing
    EXPECT_EQ((std::vector<std::string>{"OnDisable Journal", "OnDestroy Journal"}), Events());
    DestroySingleObject(Object::IDToPointer(dataID));
    // No result is checked; the collection has to get through a heap where the journal's native
    // half is already gone.
    gEngineInitializationServices.CollectManagedGarbage();
}
} // namespace
