/*
 * Stands in for the engine in tests: a single World records clocks, behaviours, transforms,
 * positions and coroutines, and the bound internal calls read and write it. SetUp empties that
 * World and binds the calls; AddBehaviour then creates script objects, and enabling one invokes
 * its OnEnable, which may start coroutines. Frame moves the clocks on and steps the coroutines
 * that are due. Exceptions from the methods invoked here are collected as text and do not stop the
 * run, so a test has to look at Raised.
 */
#include "Scripts/Game/Kit/Tests/KitTestSupport.h"

#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Game/Data/Tests/TestGameClock.h"
#include "corvid/Heap.h"
#include "corvid/ManagedException.h"

#include <map>

namespace kit_tests_detail
{
using OrreryEngine::Vector3;

// A started coroutine. Its owner is stored but not consulted when stepping, so disabling the owner
// does not stop it.
struct Running
{
    corvid::Object* owner;
    corvid::Object* routine;
    float resumeAt; // game time; 0 for the next frame
};

struct World
{
    float time = 0.0f;
    float levelTime = 0.0f;
    bool playing = true;
    std::map<corvid::Object*, int> objectOf;    // behaviour -> object id
    std::map<corvid::Object*, bool> enabled;    // behaviour -> enabled
    std::map<int, corvid::Object*> transformOf; // object id -> its transform
    std::map<corvid::Object*, Vector3> positions;
    std::vector<Running> running;
    // One entry per exception, as Class.Method: ExceptionClass, or with the word coroutine before
    // the colon when MoveNext raised.
    std::vector<std::string> raised;
    // Behaviour and game time for each switch from off to on, noted before OnEnable runs, so
    // enables nested inside it come after.
    std::vector<std::pair<corvid::Object*, float>> enables;
};
World& TheWorld()
{
    static World s_World;
    return s_World;
}

// Engine objects of this world are alive: their native pointer is set.
uint8_t g_NativeStandIn = 0;
void Keep(corvid::Object* object)
{
    corvid::heap::NewStrongHandle(object); // the maps above are not scanned by the collector
}
void MakeAlive(corvid::Object* object)
{
    static_cast<corvid::NativeWrapper*>(object)->m_CachedPtr.value = &g_NativeStandIn;
    Keep(object);
}

// Invokes a parameterless method of the object's class; an exception is recorded as the engine would log it.
corvid::Object* InvokeLogged(corvid::Object* target, const char* name, bool* failed = nullptr,
                             const char* label = nullptr)
{
    CorvidMethod* method = corvid_class_get_method_from_name(const_cast<corvid::Class*>(target->klass), name, 0);
    // A class without the method is no error: the result is null and failed is left alone, so a
    // behaviour need not have an OnEnable.
    if (!method)
        return nullptr;
    CorvidException* exception = nullptr;
    corvid::Object* result =
        corvid_runtime_invoke(corvid_object_get_virtual_method(target, method), target, nullptr, &exception);
    if (exception)
    {
        auto* managed = reinterpret_cast<corvid::Exception*>(exception);
        const std::string where = label ? std::string(label) : std::string(target->klass->name) + "." + name;
        TheWorld().raised.push_back(where + ": " + managed->klass->name);
        if (failed)
            *failed = true;
    }
    return result;
}

// One step of a coroutine; false once it has finished (or raised).
bool Step(Running& running)
{
    bool failed = false;
    corvid::Object* more = InvokeLogged(running.routine, "MoveNext", &failed, "coroutine");
    // MoveNext returns a boxed bool, and a raised exception ends the coroutine just as false does.
    if (failed || !more || *static_cast<uint8_t*>(corvid::Unbox(more)) == 0)
        return false;
    corvid::Object* current = InvokeLogged(running.routine, "get_Current");
    running.resumeAt = 0.0f;
    // A yielded WaitForSeconds sets the wake-up time: 0.5 s yielded at game time 1 gives 1.5.
    // Other yielded values, null included, resume on the next frame.
    if (current && current->klass == corvid::ClassOf<OrreryEngine::WaitForSeconds>::Get())
        running.resumeAt = TheWorld().time + static_cast<OrreryEngine::WaitForSeconds*>(current)->m_Seconds;
    return true;
}

float GetTime()
{
    return TheWorld().time;
}
float GetLevelTime()
{
    return TheWorld().levelTime;
}
uint8_t GetPlaying()
{
    return TheWorld().playing ? 1 : 0;
}
uint8_t GetEnabled(corvid::Object* self)
{
    return TheWorld().enabled[self] ? 1 : 0;
}
void SetEnabled(corvid::Object* self, uint8_t value)
{
    World& world = TheWorld();
    const bool was = world.enabled[self];
    // Stored before OnEnable runs, because script code started there reads it back:
    // StateMachine::Process ends at once if get_enabled is false.
    world.enabled[self] = value != 0;
    // OnEnable runs on a change from off to on; enabling twice has no further effect, and
    // disabling invokes nothing.
    if (value && !was)
    {
        world.enables.push_back({self, world.time});
        InvokeLogged(self, "OnEnable");
    }
}
corvid::Object* TransformOfObject(int objectId)
{
    corvid::Object*& transform = TheWorld().transformOf[objectId];
    if (!transform)
    {
        transform = corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<OrreryEngine::Transform>::Get()));
        MakeAlive(transform);
    }
    return transform;
}
corvid::Object* GetTransform(corvid::Object* self)
{
    return TransformOfObject(TheWorld().objectOf[self]);
}
void GetComponentFastPath(corvid::Object* self, corvid::Object* type, void* resultAddress)
{
    World& world = TheWorld();
    CorvidClass* wanted = corvid_class_from_system_type(reinterpret_cast<corvid::ReflectionType*>(type));
    corvid::Object* found = nullptr;
    // Subclasses match too. With several matches the last in map order wins, and that order
    // follows object addresses, so give an object one component per requested type.
    for (const auto& [behaviour, objectId] : world.objectOf)
        if (objectId == world.objectOf[self] &&
            corvid_class_is_subclass_of(const_cast<corvid::Class*>(behaviour->klass), wanted, false))
            found = behaviour;
    // The address passed in lies one pointer past the result slot, hence the index -1; null is
    // written when nothing matches.
    static_cast<corvid::Object**>(resultAddress)[-1] = found;
}
void GetPosition(corvid::Object* self, Vector3* value)
{
    *value = TheWorld().positions[self];
}
void SetPositionOf(corvid::Object* self, Vector3* value)
{
    TheWorld().positions[self] = *value;
}
corvid::Object* StartCoroutine(corvid::Object* self, corvid::Object* routine)
{
    if (!routine)
        return nullptr;
    // Must come before the first step, which runs managed code and can trigger a collection.
    Keep(routine);
    Running running{self, routine, 0.0f};
    // The first step runs at once, inside StartCoroutine.
    if (Step(running))
        TheWorld().running.push_back(running);
    return nullptr;
}

void Bind(const char* name, const void* function)
{
    corvid_add_internal_call(name, function);
}
} // namespace kit_tests_detail

using namespace kit_tests_detail;

void KitFixture::SetUp()
{
    GameDataFixture::SetUp();
    // The World is static, so without this the behaviours, clocks and records of the previous test
    // would carry over.
    TheWorld() = World();
    Bind("OrreryEngine.Time::get_time()", reinterpret_cast<const void*>(&GetTime));
    Bind("OrreryEngine.Time::get_timeSinceLevelLoad()", reinterpret_cast<const void*>(&GetLevelTime));
    Bind("OrreryEngine.Time::get_deltaTime()", reinterpret_cast<const void*>(&game_tests::GetFrameTime));
    Bind("OrreryEngine.Application::get_isPlaying()", reinterpret_cast<const void*>(&GetPlaying));
    Bind("OrreryEngine.Behaviour::get_enabled()", reinterpret_cast<const void*>(&GetEnabled));
    Bind("OrreryEngine.Behaviour::set_enabled(System.Boolean)", reinterpret_cast<const void*>(&SetEnabled));
    Bind("OrreryEngine.Component::get_transform()", reinterpret_cast<const void*>(&GetTransform));
    Bind("OrreryEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
         reinterpret_cast<const void*>(&GetComponentFastPath));
    Bind("OrreryEngine.Transform::INTERNAL_get_position(OrreryEngine.Vector3&)",
         reinterpret_cast<const void*>(&GetPosition));
    Bind("OrreryEngine.Transform::INTERNAL_set_position(OrreryEngine.Vector3&)",
         reinterpret_cast<const void*>(&SetPositionOf));
    Bind("OrreryEngine.MonoBehaviour::StartCoroutine_Auto_Internal(System.Collections.IEnumerator)",
         reinterpret_cast<const void*>(&StartCoroutine));
}

OrreryEngine::MonoBehaviour* KitFixture::AddBehaviour(const corvid::Class* klass, int objectId, bool enabled)
{
    corvid::Object* behaviour = corvid_object_new(const_cast<corvid::Class*>(klass));
    if (!behaviour)
        return nullptr;
    MakeAlive(behaviour);
    TheWorld().objectOf[behaviour] = objectId;
    // Starts disabled, then is constructed, then enabled: OnEnable may need the constructor's
    // fields and the object id for component lookups. Pass enabled as false to set fields before
    // OnEnable runs.
    TheWorld().enabled[behaviour] = false;
    corvid_runtime_object_init(behaviour);
    if (enabled)
        SetEnabled(behaviour, 1);
    return static_cast<OrreryEngine::MonoBehaviour*>(behaviour);
}

OrreryEngine::Transform* KitFixture::TransformOf(int objectId)
{
    return static_cast<OrreryEngine::Transform*>(TransformOfObject(objectId));
}

OrreryEngine::Vector3 KitFixture::Position(OrreryEngine::Transform* transform)
{
    return TheWorld().positions[transform];
}

void KitFixture::SetPosition(OrreryEngine::Transform* transform, OrreryEngine::Vector3 position)
{
    TheWorld().positions[transform] = position;
}

bool KitFixture::Enabled(corvid::Object* behaviour)
{
    return TheWorld().enabled[behaviour];
}

void KitFixture::Frame(float deltaTime)
{
    World& world = TheWorld();
    // The clocks advance first, so a step sees the new time. A wait of 0.5 s begun at 0 with
    // frames of 0.2 is still pending at 0.4 and resumes at 0.6.
    world.time += deltaTime;
    world.levelTime += deltaTime;
    game_tests::FrameTime() = deltaTime;
    // Coroutines started during this frame's steps wait for the next frame.
    std::vector<Running> due;
    due.swap(world.running);
    for (Running& running : due)
    {
        if (running.resumeAt > world.time)
        {
            world.running.push_back(running);
            continue;
        }
        if (Step(running))
            world.running.push_back(running);
    }
}

// Returns a reference, so a test can set the clock directly without stepping coroutines.
float& KitFixture::GameTime()
{
    return TheWorld().time;
}
float& KitFixture::LevelTime()
{
    return TheWorld().levelTime;
}
bool& KitFixture::Playing()
{
    return TheWorld().playing;
}
// Finished and failed coroutines are dropped from the list, so between frames 0 means nothing is
// left to step.
size_t KitFixture::RunningCoroutines()
{
    return TheWorld().running.size();
}
std::vector<std::string>& KitFixture::Raised()
{
    return TheWorld().raised;
}
std::vector<std::pair<corvid::Object*, float>>& KitFixture::Enables()
{
    return TheWorld().enables;
}
