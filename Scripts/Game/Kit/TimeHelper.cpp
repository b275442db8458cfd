/*
 * Gives callers the current time and the step time in seconds, from the game clock or the system
 * clock, as chosen when the helper is created. The base operations find the override by its
 * registered name and invoke it through the runtime, so the names in the registration and in the
 * calls must agree. The playing helper keeps no state and asks the engine at each call. The editor
 * helper measures from its own creation and answers from stored fields, which change only in its
 * constructor and on Update.
 */
#include "Scripts/Game/Kit/TimeHelper.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Logging.h"
#include "corvid/ClassBuilder.h"

namespace
{
// Runs the override of a parameterless operation in the object's class; its exception goes on.
corvid::Object* CallOverride(corvid::Object* self, const char* name)
{
    CorvidMethod* method = corvid_class_get_method_from_name(const_cast<corvid::Class*>(self->klass), name, 0);
    if (!method)
        corvid::RaiseException("System", "MissingMethodException", "Method '%s' not found.", name);
    // The runtime hands a managed exception back here; it must be raised again or the caller would
    // carry on with a failed call.
    CorvidException* exception = nullptr;
    CorvidObject* result =
        corvid_runtime_invoke(corvid_object_get_virtual_method(self, method), self, nullptr, &exception);
    if (exception)
        corvid::Raise(exception);
    return result;
}

float CallFloat(corvid::Object* self, const char* name)
{
    corvid::Object* result = CallOverride(self, name);
    // A call that returns no object counts as 0 seconds.
    return result ? *static_cast<float*>(corvid::Unbox(result)) : 0.0f;
}

template <class T> T* NewHelper()
{
    T* helper = static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
    // Allocation alone does not run the constructor, and without it the editor helper would have
    // no start time.
    if (helper)
        corvid_runtime_object_init(helper);
    return helper;
}
} // namespace

TimeHelper* TimeHelper::Create()
{
    // Decided once: a helper made outside play stays on the system clock if play begins later.
    if (OrreryEngine::Application::get_isPlaying())
        return NewHelper<PlayingTimeHelper>();
    return NewHelper<EditorTimeHelper>();
}

float TimeHelper::CurrentTime()
{
    return CallFloat(this, "get_CurrentTime");
}

float TimeHelper::DeltaTime()
{
    return CallFloat(this, "get_DeltaTime");
}

void TimeHelper::Update()
{
    CallOverride(this, "Update");
}

float PlayingTimeHelper::get_CurrentTime()
{
    return OrreryEngine::Time::get_time();
}

float PlayingTimeHelper::get_DeltaTime()
{
    return OrreryEngine::Time::get_deltaTime();
}

void EditorTimeHelper::Construct()
{
    // Must be set before get_Now, which subtracts it.
    startTicks = OrreryEngine::SystemClock::get_now().ticks;
    currentTime = previousTime = get_Now();
    deltaTime = 0.0f;
}

float EditorTimeHelper::get_Now()
{
    // The subtraction is done in 64-bit integers, since a full tick count would lose its small
    // differences in a float. 20000000 ticks give 2.0 seconds.
    return float(OrreryEngine::SystemClock::get_now().ticks - startTicks) * 1.0e-7f;
}

void EditorTimeHelper::DoUpdate()
{
    // The old time is kept before it is overwritten: going from 2.0 to 2.5 leaves a delta of 0.5.
    previousTime = currentTime;
    currentTime = get_Now();
    deltaTime = currentTime - previousTime;
}

void RegisterTimeHelpers(corvid::Image* image)
{
    using namespace corvid;
    CORVID_CLASS(image, TimeHelper, "", "TimeHelper")
        .Abstract()
        .AbstractMethod<float()>("get_CurrentTime")
        .AbstractMethod<float()>("get_DeltaTime")
        .AbstractMethod<void()>("Update")
        .Method<&TimeHelper::Create>("Create")
        .Register();
    CORVID_CLASS(image, PlayingTimeHelper, "", "PlayingTimeHelper")
        .Parent<TimeHelper>()
        .Method<&PlayingTimeHelper::get_CurrentTime>("get_CurrentTime", kMethodVirtual)
        .Method<&PlayingTimeHelper::get_DeltaTime>("get_DeltaTime", kMethodVirtual)
        .Method<&PlayingTimeHelper::DoUpdate>("Update", kMethodVirtual)
        .Register();
    // DoUpdate is registered as "Update", the name that the base class looks up.
    CORVID_CLASS(image, EditorTimeHelper, "", "EditorTimeHelper")
        .Parent<TimeHelper>()
        .Field("startTicks", &EditorTimeHelper::startTicks, kFieldPrivate)
        .Field("previousTime", &EditorTimeHelper::previousTime, kFieldPrivate)
        .Field("currentTime", &EditorTimeHelper::currentTime, kFieldPrivate)
        .Field("deltaTime", &EditorTimeHelper::deltaTime, kFieldPrivate)
        .Constructor<&EditorTimeHelper::Construct>()
        .Method<&EditorTimeHelper::get_CurrentTime>("get_CurrentTime", kMethodVirtual)
        .Method<&EditorTimeHelper::get_DeltaTime>("get_DeltaTime", kMethodVirtual)
        .Method<&EditorTimeHelper::DoUpdate>("Update", kMethodVirtual)
        .Method<&EditorTimeHelper::get_Now>("get_Now")
        .Register();
}
