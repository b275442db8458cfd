/*
 * Implements the managed test classes and the fixture that starts a runtime containing them. SetUp
 * registers three assemblies with their populate functions and then calls corvid_init; tests
 * afterwards find classes and methods by name and create players from them. Handlers and
 * coroutines report through the Calls() log and the g_ globals, which are shared by all tests and
 * therefore reset by the fixture.
 */
#include "Platform/ManagedRuntime/Toolkit/Tests/ToolkitTestSupport.h"

#include "corvid/Toolkit/Toolkit.h"

#include <stdexcept>

namespace corvid_toolkit_test
{
corvid::MulticastDelegate* g_Relayed = nullptr;
std::string g_CapturedTrace;
uint32_t g_CapturedDepth = 0;
corvid::CoroutineEnumerator* g_SelfStepping = nullptr;

// The log is a function-local static, created on first use, and callers get a reference to that
// one vector.
std::vector<int32_t>& Calls()
{
    static std::vector<int32_t> calls;
    return calls;
}

// Packs target and argument into one number: player 2 hit with 5 logs 205. The two stay separable
// while amounts are from 0 to 99.
void TkPlayer::Hit(int32_t amount)
{
    Calls().push_back(id * 100 + amount);
}

void TkPlayer::Record(int32_t value)
{
    Calls().push_back(value);
}

void TkPlayer::Fail(int32_t value)
{
    corvid::RaiseException("System", "InvalidOperationException", "handler failed on %d", value);
}

// g_Relayed must be set before this runs, since it is invoked without a null check.
void TkPlayer::Relay(int32_t value)
{
    void* args[] = {&value};
    g_Relayed->Invoke(args);
}

void TkPlayer::CaptureTrace(int32_t)
{
    g_CapturedTrace = corvid::CurrentStackTrace().c_str();
    g_CapturedDepth = corvid::ShadowStackDepth();
}

// Logs before it yields, so the log shows how far the body has run: player 1 counting from 3 logs
// 103, 102, 101 and yields boxed 3, 2, 1. A start of 0 or less yields nothing.
corvid::IEnumerator* TkPlayer::Countdown(int32_t from)
{
    for (int32_t i = from; i > 0; --i)
    {
        Calls().push_back(id * 100 + i);
        co_yield corvid::Box(i);
    }
}

// The second value is itself an enumerator. A driver that descends into it sees 1, 2, 3, 4; one
// that does not sees 1, the Inner enumerator, then 4.
corvid::IEnumerator* TkPlayer::Outer()
{
    co_yield corvid::Box(1);
    co_yield Inner();
    co_yield corvid::Box(4);
}

corvid::IEnumerator* TkPlayer::Inner()
{
    co_yield corvid::Box(2);
    co_yield corvid::Box(3);
}

corvid::IEnumerator* TkPlayer::ThrowsAfterOne()
{
    co_yield nullptr;
    corvid::RaiseException("System", "InvalidOperationException", "raised in a coroutine");
}

// The co_return is never reached, but it makes this function a coroutine. Without it the throw
// would happen in the call itself and not inside the coroutine body.
corvid::IEnumerator* TkPlayer::ThrowsNative()
{
    throw std::runtime_error("native failure");
    co_return;
}

// g_SelfStepping has to be set to this same enumerator before the second step, which then calls
// MoveNext while that step is still running.
corvid::IEnumerator* TkPlayer::StepsItself()
{
    co_yield nullptr;
    g_SelfStepping->MoveNext();
}

namespace
{
void PopulateToolkitEngine(corvid::Image* image)
{
    // Until corvid_init registers them itself; a no-op once it does.
    corvid::RegisterToolkitClasses(corvid_get_corlib());
    CORVID_CLASS(image, TkEngineObject, "OrreryEngine", "Object")
        .Field("m_CachedPtr", &TkEngineObject::m_CachedPtr, corvid::kFieldPrivate)
        .Field("health", &TkEngineObject::health)
        .Method<&TkEngineObject::GetHealth>("GetHealth")
        .Register();
}

void PopulateNothing(corvid::Image*) {}

// Methods are found by name only if listed here. Inner, ThrowsNative and StepsItself are not, so
// they can be reached only by a direct C++ call.
void PopulateToolkitGame(corvid::Image* image)
{
    CORVID_CLASS(image, TkPlayer, "Game", "Player")
        .Field("id", &TkPlayer::id)
        .Field("scores", &TkPlayer::scores)
        .Field("table", &TkPlayer::table)
        .Method<&TkPlayer::Hit>("Hit")
        .Method<&TkPlayer::Record>("Record")
        .Method<&TkPlayer::Fail>("Fail")
        .Method<&TkPlayer::Relay>("Relay")
        .Method<&TkPlayer::CaptureTrace>("CaptureTrace")
        .Method<&TkPlayer::Countdown>("Countdown")
        .Method<&TkPlayer::Outer>("Outer")
        .Method<&TkPlayer::ThrowsAfterOne>("ThrowsAfterOne")
        .Register();
    CORVID_CLASS(image, TkAction, "Game", "Action").Parent<corvid::MulticastDelegate>().Sealed().Register();
    CORVID_CLASS(image, TkOtherAction, "Game", "OtherAction").Parent<corvid::MulticastDelegate>().Sealed().Register();
}
} // namespace

void ToolkitFixture::SetUp()
{
    Calls().clear();
    g_Relayed = nullptr;
    g_CapturedTrace.clear();
    g_CapturedDepth = 0;
    // Assemblies left from earlier are dropped before the three are added, and all of them are in
    // place before corvid_init starts the runtime.
    corvid::ClearAssemblies();
    corvid::AddAssembly("OrreryEngine.dll", PopulateToolkitEngine);
    corvid::AddAssembly("OrreryEngine.CoreModule.dll", PopulateNothing);
    corvid::AddAssembly("Assembly-CSharp.dll", PopulateToolkitGame);
    m_Domain = corvid_init("CORVID Root Domain");
    ASSERT_NE(m_Domain, nullptr);
}

// The globals that point to managed objects are cleared before shutdown, so none outlives the
// runtime that owns its object.
void ToolkitFixture::TearDown()
{
    g_Relayed = nullptr;
    g_SelfStepping = nullptr;
    corvid_shutdown();
    corvid::ClearAssemblies();
}

CorvidClass* ToolkitFixture::GameClass(const char* name)
{
    CorvidImage* image = corvid_assembly_get_image(corvid_domain_assembly_open(m_Domain, "Assembly-CSharp.dll"));
    return corvid_class_from_name(image, "Game", name);
}

// Passes -1 instead of a parameter count; the names registered on Player are all different, so the
// name alone selects the method.
CorvidMethod* ToolkitFixture::PlayerMethod(const char* name)
{
    return corvid_class_get_method_from_name(GameClass("Player"), name, -1);
}

TkPlayer* ToolkitFixture::NewPlayer(int32_t id)
{
    TkPlayer* player = static_cast<TkPlayer*>(corvid_object_new(GameClass("Player")));
    if (player)
        player->id = id;
    return player;
}
} // namespace corvid_toolkit_test
