/*
 * Supplies script classes whose behaviour a test can read back as lines of text.
 * RegisterCoreTestScripts hands PopulateCoreTests to the runtime, and that function registers the
 * classes and the method names by which they are found. Waits, Clock and Mover append to the one
 * list behind Events() through Record, while g_WaitSeconds and g_OnFrame let a test steer them
 * from outside. The two delegate factories take another path: each stores a plain function pointer
 * in a static slot and returns a delegate on a static method that forwards to it. They look their
 * classes up, so the classes must be registered before either factory is called.
 */
#include "Scripts/Engine/Core/Tests/CoreTestScripts.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/Toolkit/Ptr.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Coroutine.h"
#include "corvid/corvid.h"

#include <cstdio>

namespace core_test_scripts
{
const char* const kAssembly = "CoreTests.dll";
const char* const kNameSpace = "CoreTests";
float g_WaitSeconds = 1.0f;
// May stay empty: Clock tests it before the call, since calling an empty std::function throws.
std::function<void(int frame)> g_OnFrame;

std::vector<std::string>& Events()
{
    // Built on the first call, so the list is ready even if another file's static initialiser
    // records something. It is never emptied here; a test clears it through the returned
    // reference.
    static std::vector<std::string> s_Events;
    return s_Events;
}

void Record(const std::string& event)
{
    Events().push_back(event);
}

// "<what> frame <n> time <t> real <r>", read where the script stands.
std::string Stamp(const char* what)
{
    using OrreryEngine::Time;
    char line[160];
    // snprintf cuts a longer line to fit the buffer and still terminates it, so a long text loses
    // its end instead of overrunning.
    std::snprintf(line, sizeof line, "%s frame %d time %.4f real %.4f", what, Time::get_frameCount(),
                  double(Time::get_time()), double(Time::get_realtimeSinceStartup()));
    return line;
}
} // namespace core_test_scripts

namespace CoreTests
{
using core_test_scripts::Record;
using core_test_scripts::Stamp;

// One coroutine through each kind of wait, stamped after each.
class Waits : public OrreryEngine::MonoBehaviour
{
public:
    void Start() { Begin(); }
    // Each call starts a further coroutine, so calling Begin again after Start gives a second,
    // interleaved set of stamps.
    void Begin() { StartCoroutine(Run()); }
    corvid::IEnumerator* Run()
    {
        Record(Stamp("waits start"));
        // The length is read when the coroutine gets here and again at the realtime wait, so a
        // change to g_WaitSeconds between the two affects only the second.
        co_yield OrreryEngine::NewWaitForSeconds(core_test_scripts::g_WaitSeconds);
        Record(Stamp("after seconds"));
        co_yield OrreryEngine::NewWaitForSecondsRealtime(core_test_scripts::g_WaitSeconds);
        Record(Stamp("after realtime"));
        co_yield OrreryEngine::NewWaitForEndOfFrame();
        Record(Stamp("after end of frame"));
    }
};

// Stamps every Update with the clock's values; halves the time scale at frame
// 10 and offers two refused scales on the way.
class Clock : public OrreryEngine::MonoBehaviour
{
public:
    void Update()
    {
        using OrreryEngine::Time;
        char line[200];
        // Order of the values: frame count, time, delta, unscaled time, unscaled delta, real time
        // since start-up, time scale, time since level load. Readers of the record depend on this
        // order.
        std::snprintf(line, sizeof line, "clock %d %.5f %.5f %.5f %.5f %.5f %.3f %.5f", Time::get_frameCount(),
                      double(Time::get_time()), double(Time::get_deltaTime()), double(Time::get_unscaledTime()),
                      double(Time::get_unscaledDeltaTime()), double(Time::get_realtimeSinceStartup()),
                      double(Time::get_timeScale()), double(Time::get_timeSinceLevelLoad()));
        Record(line);
        if (Time::get_frameCount() == 5)
            OrreryEngine::Debug::Log(corvid::NewString("the clock says hello"));
        // Runs after the line is recorded, so frame 10's entry still shows the earlier scale. The
        // accepted 0.5 comes last and is therefore the value asked for whatever became of the two
        // before it.
        if (Time::get_frameCount() == 10)
        {
            Time::set_timeScale(100.5f);
            Time::set_timeScale(-0.1f);
            Time::set_timeScale(0.5f);
        }
        // Last in Update, so the hook finds this frame's line already in Events() and the frame 10
        // scale already set.
        if (core_test_scripts::g_OnFrame)
            core_test_scripts::g_OnFrame(Time::get_frameCount());
    }
};

// At frame 4: moves and turns itself, takes the Waits object as its child
// and records where the child is in the world.
class Mover : public OrreryEngine::MonoBehaviour
{
public:
    void Update()
    {
        using OrreryEngine::Vector3;
        // An equality test, so the move happens in that one frame and leaves a single record.
        if (OrreryEngine::Time::get_frameCount() != 4)
            return;
        OrreryEngine::Transform* self = get_transform();
        // The position is set first because LookAt works from it: from (2,0,0) towards (3,0,0) is
        // straight along +x.
        self->set_position(Vector3(2.0f, 0.0f, 0.0f));
        self->LookAt(Vector3(3.0f, 0.0f, 0.0f));
        // Found by name, so a game object called "Waits" has to exist by frame 4.
        OrreryEngine::Transform* other =
            corvid::Ptr<OrreryEngine::GameObject>(OrreryEngine::GameObject::Find(corvid::NewString("Waits")))
                ->get_transform();
        other->SetParentKeepingWorld(self, false);
        // Set after the parenting, so it is measured in the mover's space. With the mover's z axis
        // turned to +x and no scaling, local (0,0,1) lands at world (3,0,0).
        other->set_localPosition(Vector3(0.0f, 0.0f, 1.0f));
        const Vector3 p = other->get_position();
        char line[128];
        std::snprintf(line, sizeof line, "mover child %.4f %.4f %.4f parent %s", double(p.x), double(p.y), double(p.z),
                      other->get_parent() == self ? "self" : "other");
        Record(line);
    }
};

// The completion callback's delegate type, and its target.
class OperationCallback : public corvid::MulticastDelegate
{
};
class OperationListener : public corvid::Object
{
public:
    // One slot for the whole class: the newest NewOperationCallback call redirects delegates made
    // earlier too. It is null until the first such call, and Completed calls it without a check.
    static void (*s_Function)(OrreryEngine::AsyncOperation* operation);
    static void Completed(OrreryEngine::AsyncOperation* operation) { s_Function(operation); }
};
void (*OperationListener::s_Function)(OrreryEngine::AsyncOperation* operation) = nullptr;

// Logs from a managed frame; hears the log event.
class Logs : public corvid::Object
{
public:
    // Shared in the same way by every delegate from NewLogHandler, and needed only by Hear; Speak
    // works without it.
    static void (*s_Heard)(corvid::String* message, corvid::String* stackTrace, OrreryEngine::LogType type);
    static void Speak() { OrreryEngine::Debug::Log(corvid::NewString("the rod speaks")); }
    static void Hear(corvid::String* message, corvid::String* stackTrace, OrreryEngine::LogType type)
    {
        s_Heard(message, stackTrace, type);
    }
};
void (*Logs::s_Heard)(corvid::String* message, corvid::String* stackTrace, OrreryEngine::LogType type) = nullptr;
} // namespace CoreTests

namespace core_test_scripts
{
corvid::MulticastDelegate* NewOperationCallback(void (*function)(OrreryEngine::AsyncOperation* operation))
{
    CoreTests::OperationListener::s_Function = function;
    const corvid::Class* listener = corvid::ClassOf<CoreTests::OperationListener>::Get();
    // Found by the registered name and a parameter count of 1, so both must agree with the
    // registration below.
    const corvid::Method* completed =
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(listener), "Completed", 1);
    // The target is null because Completed is static.
    return corvid::Delegate::Create(corvid::ClassOf<CoreTests::OperationCallback>::Get(), nullptr, completed);
}

OrreryEngine::LogCallback* NewLogHandler(void (*function)(corvid::String* message, corvid::String* stackTrace,
                                                          OrreryEngine::LogType type))
{
    CoreTests::Logs::s_Heard = function;
    const corvid::Method* hear = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<CoreTests::Logs>::Get()), "Hear", 3);
    return corvid::Delegate::Create<OrreryEngine::LogCallback>(nullptr, hear);
}
} // namespace core_test_scripts

namespace
{
// Passed to AddAssembly as the callback that fills the assembly's image. The strings are what
// lookups by name use, so renaming a C++ method alone changes nothing for them, while changing a
// string breaks its callers.
void PopulateCoreTests(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = core_test_scripts::kNameSpace;
    CORVID_CLASS(image, CoreTests::Waits, ns, "Waits")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&CoreTests::Waits::Start>("Start")
        .Method<&CoreTests::Waits::Begin>("Begin")
        .Method<&CoreTests::Waits::Run>("Run")
        .Register();
    CORVID_CLASS(image, CoreTests::OperationCallback, ns, "OperationCallback")
        .Parent<corvid::MulticastDelegate>()
        .Sealed()
        .Register();
    CORVID_CLASS(image, CoreTests::OperationListener, ns, "OperationListener")
        .Method<&CoreTests::OperationListener::Completed>("Completed")
        .Register();
    CORVID_CLASS(image, CoreTests::Logs, ns, "Logs")
        .Method<&CoreTests::Logs::Speak>("Speak")
        .Method<&CoreTests::Logs::Hear>("Hear")
        .Register();
    CORVID_CLASS(image, CoreTests::Reel, ns, "Reel").Parent<OrreryEngine::MonoBehaviour>().Register();
    CORVID_CLASS(image, CoreTests::Line, ns, "Line").Parent<OrreryEngine::MonoBehaviour>().Register();
    CORVID_CLASS(image, CoreTests::Mover, ns, "Mover")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&CoreTests::Mover::Update>("Update")
        .Register();
    CORVID_CLASS(image, CoreTests::Clock, ns, "Clock")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&CoreTests::Clock::Update>("Update")
        .Register();
}
} // namespace

bool RegisterCoreTestScripts()
{
    static bool s_Registered = false;
    // A refusal leaves the flag false, so a later call tries again; after a success AddAssembly is
    // not called a second time.
    if (!s_Registered)
        s_Registered = corvid::AddAssembly(core_test_scripts::kAssembly, &PopulateCoreTests);
    return s_Registered;
}
