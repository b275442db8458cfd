/*
 * Defines the scripts the tests attach and registers them, with their methods, fields and
 * attributes, as the assembly Game.dll. The engine finds callbacks by the names given in
 * PopulateGame, and most scripts answer by appending a line to the shared Events() list, whose
 * order a test can then compare. Tests steer some scripts through the globals in test_scripts,
 * which must be set before the callback that reads them runs. RegisterTestScriptAssembly hands
 * PopulateGame to the runtime and has to be called before the runtime starts.
 */
#include "Runtime/Mono/Tests/TestScripts.h"

#include "Scripts/Engine/EngineClasses.h"
#include "corvid/Toolkit/Coroutine.h"

namespace test_scripts
{
long g_UpdateCount = 0;
// This and the next two globals keep their values from one test to the next: the fixture's SetUp
// clears only Events().
std::string g_DestroyIn;
std::function<void(int frame)> g_OnFrame;
void* g_YieldedOperation = nullptr;

std::vector<std::string>& Events()
{
    // A function-local static is built on first use, so recording works whatever the order of
    // static initialisation. Callers get a reference, and clearing it empties the one shared list.
    static std::vector<std::string> s_Events;
    return s_Events;
}

void Record(const std::string& event)
{
    Events().push_back(event);
}
} // namespace test_scripts

namespace Game
{
using test_scripts::Record;

// Records every lifecycle callback with its class name.
template <const char* Name> class Probe : public OrreryEngine::MonoBehaviour
{
public:
    void Awake() { Record(std::string("Awake ") + Name); }
    void OnEnable() { Record(std::string("OnEnable ") + Name); }
    void Start() { Record(std::string("Start ") + Name); }
    void Update() { Record(std::string("Update ") + Name); }
    void FixedUpdate() { Record(std::string("FixedUpdate ") + Name); }
    void LateUpdate() { Record(std::string("LateUpdate ") + Name); }
    void OnDisable() { Record(std::string("OnDisable ") + Name); }
    void OnDestroy() { Record(std::string("OnDestroy ") + Name); }
};

// A pointer template argument can't be a string literal, so each name is an array with static
// storage. Distinct arrays also make the three probes distinct C++ types, each with its own
// registered class.
inline constexpr char kAlpha[] = "Alpha";
constexpr char kEarly[] = "Early";
constexpr char kDormant[] = "Dormant";
typedef Probe<kAlpha> Alpha;
typedef Probe<kEarly> Early;
typedef Probe<kDormant> Dormant;

// Runs a coroutine from Start: null, then one second of engine time.
class Waiter : public OrreryEngine::MonoBehaviour
{
public:
    // The co_yield statements make this a coroutine, so returning the enumerator is what lets the
    // engine step it from Start. The three records show how far it got: the second appears after
    // the null yield is resumed, the third once the wait of 1 second is over.
    corvid::IEnumerator* Start()
    {
        Record("Waiter start");
        co_yield nullptr;
        Record("Waiter after null");
        co_yield OrreryEngine::NewWaitForSeconds(1.0f);
        Record("Waiter after seconds");
    }
};

// Takes an engine message whose managed argument must be a GameObject.
class HitReceiver : public OrreryEngine::MonoBehaviour
{
public:
    void OnControllerColliderHit(OrreryEngine::GameObject* hit)
    {
        // Null is recorded rather than dereferenced, so a test can tell a message that came
        // without its argument from one that never came.
        Record(std::string("HitReceiver ") + (hit ? "object" : "null"));
    }
};

// Yields the operation the test set, then records that it resumed.
class OperationWaiter : public OrreryEngine::MonoBehaviour
{
public:
    corvid::IEnumerator* Start()
    {
        Record("OperationWaiter start");
        // The global is read when the coroutine reaches this line, so the test must set it before
        // then. The static_cast from void* is valid only if the pointer was stored as a
        // corvid::Object*. Left null, it yields null just as Waiter does.
        co_yield static_cast<corvid::Object*>(test_scripts::g_YieldedOperation);
        Record("OperationWaiter resumed");
    }
};

// Invoke once after 0.5 s, repeat every 0.25 s until the third tick cancels it.
class Invoker : public OrreryEngine::MonoBehaviour
{
public:
    // Registered as a managed field in PopulateGame, so it can also be reached by name.
    int32_t ticks = 0;
    void Start()
    {
        // Measured from Start, Tick is due at 0.25, 0.5 and 0.75 s and Once at 0.5 s. Both are
        // named by string, so the strings must match the names registered in PopulateGame.
        Invoke(corvid::NewString("Once"), 0.5f);
        InvokeRepeating(corvid::NewString("Tick"), 0.25f, 0.25f);
    }
    void Once() { Record("Invoker once"); }
    void Tick()
    {
        ++ticks;
        Record("Invoker tick " + std::to_string(ticks));
        // The third tick cancels by name, which leaves a pending Once alone. With ticks counted
        // before the test, the last line recorded is "Invoker tick 3".
        if (ticks == 3)
            CancelInvoke(corvid::NewString("Tick"));
    }
};

// Throws from Update; comes before Alpha (order -50).
class Thrower : public OrreryEngine::MonoBehaviour
{
public:
    void Update()
    {
        // Recorded before the throw, so the event shows that Update was entered even though it
        // never returns normally.
        Record("Thrower update");
        Fail();
    }
    // A registered method of its own, so it can be looked up and invoked by name as well as
    // through Update.
    void Fail() { corvid::RaiseException("System", "InvalidOperationException", "the thrower failed"); }
};

// Receives native send-messages and destroys itself on request.
class Receiver : public OrreryEngine::MonoBehaviour
{
public:
    // Holds the reference between separate messages: Keep sets it, DestroyKept destroys its
    // target, and CheckKept reports on it. They are meant to be sent in that order.
    OrreryEngine::GameObject* keptObject = nullptr;
    void OnPing(corvid::String* text) { Record("Receiver ping " + std::string(corvid::ToUTF8(text).c_str())); }
    void Keep()
    {
        // Looks for a game object named "Dormant"; the name of the script class plays no part, so
        // the test has to name its object so.
        keptObject = OrreryEngine::GameObject::Find(corvid::NewString("Dormant"));
        Record("Receiver kept");
    }
    void DestroyKept()
    {
        // Destroys the kept object, not the receiver's own, and leaves keptObject as it was. That
        // gives CheckKept a reference whose target has been destroyed.
        OrreryEngine::Object::DestroyImmediate(keptObject, false);
        Record("Receiver destroyed");
    }
    void CheckKept()
    {
        // Asks about one reference in three ways: comparison through corvid::Ptr, the raw pointer,
        // and the engine's op_Equality. Since nothing clears the field, the raw test still says
        // "set" after DestroyKept, while the other two depend on how each treats a destroyed
        // object. A line reads like "Receiver kept is null yes ref set op yes".
        corvid::Ptr<OrreryEngine::GameObject> kept(keptObject);
        Record(std::string("Receiver kept is null ") + (kept == nullptr ? "yes" : "no") + " ref " +
               (keptObject ? "set" : "unset") + " op " +
               (OrreryEngine::Object::op_Equality(keptObject, nullptr) ? "yes" : "no"));
    }
};

// First in every Update pass: numbers the frames and runs the test's hook.
class Director : public OrreryEngine::MonoBehaviour
{
public:
    int32_t frame = 0;
    void Update()
    {
        // Incremented before use, so the first Update records "frame 1" and passes 1 to the hook.
        ++frame;
        Record("frame " + std::to_string(frame));
        // Calling an empty std::function would throw, so without a hook the director only numbers
        // frames. The frame line is recorded first, which puts whatever the hook records after it.
        if (test_scripts::g_OnFrame)
            test_scripts::g_OnFrame(frame);
    }
};

// Destroys its own game object in the callback test_scripts::g_DestroyIn names.
class SelfDestroyer : public OrreryEngine::MonoBehaviour
{
public:
    void Awake() { Step("Awake"); }
    void OnEnable() { Step("OnEnable"); }
    void Start() { Step("Start"); }
    void Update() { Step("Update"); }
    void OnDisable() { Step("OnDisable"); }
    void OnDestroy() { Step("OnDestroy"); }

private:
    // Shared by all six callbacks. It records first, so the event is there even when the callback
    // goes on to destroy the object or throw. Destroying can run OnDisable and OnDestroy inside
    // this call; they come back here with another callback name, record themselves and, not
    // matching, return.
    void Step(const std::string& callback)
    {
        Record(callback + " SelfDestroyer");
        // A reference to the global, not to a member, so it can still be read after the object has
        // been destroyed below.
        const std::string& when = test_scripts::g_DestroyIn;
        // Most values match a callback by its exact name; two need their own case. With
        // "AwakeThrow", Awake matches the second test, destroys the game object and then raises.
        // "OnDestroyThis" matches in OnDestroy.
        if (when == callback || (callback == "Awake" && when == "AwakeThrow") ||
            (callback == "OnDestroy" && when == "OnDestroyThis"))
        {
            OrreryEngine::Object::DestroyImmediate(get_gameObject(), false);
            if (when == "AwakeThrow")
                corvid::RaiseException("System", "InvalidOperationException", "destroyed and failed");
        }
    }
};

// A plain Update target for the benchmarks.
class Counter : public OrreryEngine::MonoBehaviour
{
public:
    // Update, Ping and Forever all add to the same counter, and nothing here resets it, so a
    // reader using several of them gets the sum.
    void Update() { ++test_scripts::g_UpdateCount; }
    void Ping() { ++test_scripts::g_UpdateCount; }
    corvid::IEnumerator* Forever()
    {
        // Never finishes by itself: each resume adds 1 and yields null again, so it runs until the
        // coroutine is stopped or its owner goes away.
        for (;;)
        {
            ++test_scripts::g_UpdateCount;
            co_yield nullptr;
        }
    }
};

// A message method with the wrong signature and a coroutine Update.
class BadSignatures : public OrreryEngine::MonoBehaviour
{
public:
    // The parameter is what makes this signature wrong for Update; the coroutine is LateUpdate.
    // Neither records anything, so a call to them leaves no trace in Events().
    void Update(int32_t) {}
    corvid::IEnumerator* LateUpdate() { co_yield nullptr; }
};

// A subclass that declares nothing of its own: lookups find its parent's methods.
class AlphaChild : public Alpha
{
};

// A script data asset class.
class Settings : public OrreryEngine::ScriptableObject
{
};

// A data asset that records its disable and destroy callbacks.
class Journal : public OrreryEngine::ScriptableObject
{
public:
    // A data asset has no game object, so these two events come without the Awake, Start or Update
    // lines that the probes give.
    void OnDisable() { Record("OnDisable Journal"); }
    void OnDestroy() { Record("OnDestroy Journal"); }
};

// Classes that carry script attributes, read through AttributeHelperEngine.
class Needy : public OrreryEngine::MonoBehaviour
{
};
// The bodies of these classes are empty because their attributes are attached in PopulateGame.
// This one requires a Transform, and NeedyChild adds requirements of its own on top.
class NeedyBase : public OrreryEngine::MonoBehaviour
{
};
class NeedyChild : public NeedyBase
{
};
class Single : public OrreryEngine::MonoBehaviour
{
};
// Gets no attribute of its own, unlike SingleB, which repeats its parent's. The pair separates an
// inherited DisallowMultipleComponent from one declared on the class itself.
class SingleA : public Single
{
};
class SingleB : public Single
{
};
// Registered without an execution order; the -50 is declared on Thrower alone, so it applies here
// only if the lookup goes on to the parent.
class ThrowerChild : public Thrower
{
};
class Tuned : public OrreryEngine::MonoBehaviour
{
};
// Image effects: "OnRenderImage" with the attribute sets the cameras read.
class ImageEffect : public OrreryEngine::MonoBehaviour
{
public:
    // The only image effect that records; the two below have empty bodies, as they differ just in
    // the attributes on OnRenderImage.
    void Start() { Record("Start ImageEffect"); }
    void OnRenderImage(corvid::Object*, corvid::Object*) { Record("OnRenderImage ImageEffect"); }
};
class OpaqueScaledEffect : public OrreryEngine::MonoBehaviour
{
public:
    void OnRenderImage(corvid::Object*, corvid::Object*) {}
};
class ScaledLDREffect : public OrreryEngine::MonoBehaviour
{
public:
    void OnRenderImage(corvid::Object*, corvid::Object*) {}
};

// Registers the same eight callbacks for any probe type. The word "template" before each member
// call is required because the builder's type depends on P.
template <class P> void RegisterProbe(corvid::Image* image, const char* name, int order)
{
    corvid::ClassBuilder<P> builder(image, "Game", name);
    builder.template Parent<OrreryEngine::MonoBehaviour>()
        .template Method<&P::Awake>("Awake")
        .template Method<&P::OnEnable>("OnEnable")
        .template Method<&P::Start>("Start")
        .template Method<&P::Update>("Update")
        .template Method<&P::FixedUpdate>("FixedUpdate")
        .template Method<&P::LateUpdate>("LateUpdate")
        .template Method<&P::OnDisable>("OnDisable")
        .template Method<&P::OnDestroy>("OnDestroy");
    // Order 0 adds no attribute at all, so Alpha and Dormant have no declared order, while Early
    // carries -100.
    if (order != 0)
        builder.Attribute(corvid::ClassOf<OrreryEngine::DefaultExecutionOrder>::Get(), order);
    builder.Register();
}

// Passed to the runtime as the callback that fills the assembly's image. Parents are registered
// ahead of their subclasses, and Alpha and Early ahead of the ClassOf lookups that name them in
// requirements; keep that order when adding a class. A method left out here can't be found by
// name, even if the C++ class declares it.
void PopulateGame(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "Game";
    RegisterProbe<Alpha>(image, "Alpha", 0);
    RegisterProbe<Early>(image, "Early", -100);
    RegisterProbe<Dormant>(image, "Dormant", 0);
    CORVID_CLASS(image, Waiter, ns, "Waiter")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&Waiter::Start>("Start")
        .Register();
    CORVID_CLASS(image, HitReceiver, ns, "HitReceiver")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&HitReceiver::OnControllerColliderHit>("OnControllerColliderHit")
        .Register();
    CORVID_CLASS(image, OperationWaiter, ns, "OperationWaiter")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&OperationWaiter::Start>("Start")
        .Register();
    CORVID_CLASS(image, Invoker, ns, "Invoker")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("ticks", &Invoker::ticks)
        .Method<&Invoker::Start>("Start")
        .Method<&Invoker::Once>("Once")
        .Method<&Invoker::Tick>("Tick")
        .Register();
    CORVID_CLASS(image, Thrower, ns, "Thrower")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Attribute(ClassOf<OrreryEngine::DefaultExecutionOrder>::Get(), -50)
        .Method<&Thrower::Update>("Update")
        .Method<&Thrower::Fail>("Fail")
        .Register();
    CORVID_CLASS(image, Receiver, ns, "Receiver")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("keptObject", &Receiver::keptObject)
        .Method<&Receiver::OnPing>("OnPing")
        .Method<&Receiver::Keep>("Keep")
        .Method<&Receiver::DestroyKept>("DestroyKept")
        .Method<&Receiver::CheckKept>("CheckKept")
        .Register();
    // The lowest order in this assembly: -1000 comes before Early at -100 and Thrower at -50, so
    // the frame line precedes the events of their Update.
    CORVID_CLASS(image, Director, ns, "Director")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Attribute(ClassOf<OrreryEngine::DefaultExecutionOrder>::Get(), -1000)
        .Field("frame", &Director::frame)
        .Method<&Director::Update>("Update")
        .Register();
    CORVID_CLASS(image, SelfDestroyer, ns, "SelfDestroyer")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&SelfDestroyer::Awake>("Awake")
        .Method<&SelfDestroyer::OnEnable>("OnEnable")
        .Method<&SelfDestroyer::Start>("Start")
        .Method<&SelfDestroyer::Update>("Update")
        .Method<&SelfDestroyer::OnDisable>("OnDisable")
        .Method<&SelfDestroyer::OnDestroy>("OnDestroy")
        .Register();
    CORVID_CLASS(image, Counter, ns, "Counter")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&Counter::Update>("Update")
        .Method<&Counter::Ping>("Ping")
        .Method<&Counter::Forever>("Forever")
        .Register();
    // Inherits Alpha's methods, whose name is fixed by the template argument, so its events read
    // "Awake Alpha" and not "Awake AlphaChild".
    CORVID_CLASS(image, AlphaChild, ns, "AlphaChild").Parent<Alpha>().Register();
    CORVID_CLASS(image, Settings, ns, "Settings").Parent<OrreryEngine::ScriptableObject>().Register();
    CORVID_CLASS(image, Journal, ns, "Journal")
        .Parent<OrreryEngine::ScriptableObject>()
        .Method<&Journal::OnDisable>("OnDisable")
        .Method<&Journal::OnDestroy>("OnDestroy")
        .Register();
    using OrreryEngine::RequireComponent;
    const Class* transform = ClassOf<OrreryEngine::Transform>::Get();
    const Class* alpha = ClassOf<Alpha>::Get();
    const Class* early = ClassOf<Early>::Get();
    CORVID_CLASS(image, Needy, ns, "Needy")
        .Parent<OrreryEngine::MonoBehaviour>()
        .AttributeRecord(RequireComponent::On(transform))
        .Register();
    CORVID_CLASS(image, NeedyBase, ns, "NeedyBase")
        .Parent<OrreryEngine::MonoBehaviour>()
        .AttributeRecord(RequireComponent::On(transform))
        .Register();
    // Two records on one class, the first with a gap in its second slot. A reader that stops at
    // the first null misses Early there, and one that doesn't merge the records sees Early twice.
    // The Transform requirement is declared only on NeedyBase.
    CORVID_CLASS(image, NeedyChild, ns, "NeedyChild")
        .Parent<NeedyBase>()
        .AttributeRecord(RequireComponent::On(alpha, nullptr, early))
        .AttributeRecord(RequireComponent::On(early))
        .Register();
    CORVID_CLASS(image, Single, ns, "Single")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Attribute(ClassOf<OrreryEngine::DisallowMultipleComponent>::Get())
        .Register();
    CORVID_CLASS(image, SingleA, ns, "SingleA").Parent<Single>().Register();
    CORVID_CLASS(image, SingleB, ns, "SingleB")
        .Parent<Single>()
        .Attribute(ClassOf<OrreryEngine::DisallowMultipleComponent>::Get())
        .Register();
    CORVID_CLASS(image, ThrowerChild, ns, "ThrowerChild").Parent<Thrower>().Register();
    // The range needs two floats, 1 and 5, so the record is filled in by hand and passed to
    // AttributeRecord below.
    CustomAttribute range;
    range.klass = ClassOf<OrreryEngine::RangeAttribute>::Get();
    range.floatValue = 1.0f;
    range.floatValue2 = 5.0f;
    // Four different attributes on one class: two with no arguments, the range with its floats,
    // and a menu entry with both an integer and a string.
    CORVID_CLASS(image, Tuned, ns, "Tuned")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Attribute(ClassOf<OrreryEngine::SpaceAttribute>::Get())
        .AttributeRecord(range)
        .Attribute(ClassOf<OrreryEngine::AddComponentMenu>::Get(), 3, nullptr, "Game/Tuned")
        .Attribute(ClassOf<OrreryEngine::ExecuteInEditMode>::Get())
        .Register();
    CORVID_CLASS(image, ImageEffect, ns, "ImageEffect")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&ImageEffect::Start>("Start")
        .Method<&ImageEffect::OnRenderImage>("OnRenderImage")
        .Register();
    // These attributes belong to the OnRenderImage method, not to the class, so a lookup on the
    // class alone doesn't find them. ImageEffectAfterScale is shared with ScaledLDREffect; the
    // other attribute tells the two apart.
    CORVID_CLASS(image, OpaqueScaledEffect, ns, "OpaqueScaledEffect")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&OpaqueScaledEffect::OnRenderImage>("OnRenderImage")
        .MethodAttribute(ClassOf<OrreryEngine::ImageEffectOpaque>::Get())
        .MethodAttribute(ClassOf<OrreryEngine::ImageEffectAfterScale>::Get())
        .Register();
    CORVID_CLASS(image, ScaledLDREffect, ns, "ScaledLDREffect")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&ScaledLDREffect::OnRenderImage>("OnRenderImage")
        .MethodAttribute(ClassOf<OrreryEngine::ImageEffectAfterScale>::Get())
        .MethodAttribute(ClassOf<OrreryEngine::ImageEffectTransformsToLDR>::Get())
        .Register();
    CORVID_CLASS(image, BadSignatures, ns, "BadSignatures")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&BadSignatures::Update>("Update")
        .Method<&BadSignatures::LateUpdate>("LateUpdate")
        .Register();
}
} // namespace Game

bool RegisterTestScriptAssembly()
{
    // The static initialiser adds the assembly on the first call only; later calls return that
    // first result, even if it was false. The name must stay the same as the one the fixture gives
    // the script manager and uses in GameClass.
    static bool s_Registered = corvid::AddAssembly("Game.dll", &Game::PopulateGame);
    return s_Registered;
}
