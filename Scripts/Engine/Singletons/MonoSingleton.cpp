/*
 * Holds the non-template support that the singleton templates in the header share, plus the
 * script-visible null-tolerant callback helpers. The templates call in here to make a named game
 * object, keep it across scenes and check a cast. RegisterSingletonDefinitions has to run before a
 * singleton base is registered, because the base builders read the two definition pointers it
 * fills in.
 */
#include "Scripts/Engine/Singletons/MonoSingleton.h"

#include "corvid/corvid.h"

namespace singleton_detail
{
const corvid::Class* g_MonoSingletonDefinition = nullptr;
const corvid::Class* g_MonoSingletonExtendDefinition = nullptr;

void KeepAcrossScenes(OrreryEngine::Object* object)
{
    if (object)
        OrreryEngine::Object::DontDestroyOnLoad(object);
}

OrreryEngine::GameObject* NewGameObject(const char* name)
{
    // Allocation and construction are separate steps: the new object is usable as a game object
    // only after ConstructWithName has run.
    OrreryEngine::GameObject* gameObject = static_cast<OrreryEngine::GameObject*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<OrreryEngine::GameObject>::Get())));
    if (!gameObject)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "");
    gameObject->ConstructWithName(corvid::NewString(name));
    return gameObject;
}

const char* ClassName(const corvid::Class* klass)
{
    return klass && klass->name ? klass->name : "";
}

void CheckIsA(corvid::Object* object, const corvid::Class* klass)
{
    // A null object or an unregistered class fails the check as well, so a caller that gets past
    // it may static_cast.
    if (!object || !klass ||
        !corvid_class_is_subclass_of(const_cast<corvid::Class*>(object->klass), const_cast<corvid::Class*>(klass), 0))
        corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
}

// Marks the open definitions; never instantiated.
class MonoSingletonDefinition : public corvid::Object
{
};
class MonoSingletonExtendDefinition : public corvid::Object
{
};

void Invoke(corvid::MulticastDelegate* callback, void** arguments)
{
    if (callback)
        callback->Invoke(arguments);
}
} // namespace singleton_detail

void SafetyAction::SafeInvoke(corvid::MulticastDelegate* callback)
{
    singleton_detail::Invoke(callback, nullptr);
}

void SafetyAction::SafeInvoke1(corvid::MulticastDelegate* callback, corvid::Object* a)
{
    // Each slot carries the object reference itself; a null argument is passed on as null.
    void* arguments[1] = {a};
    singleton_detail::Invoke(callback, arguments);
}

void SafetyAction::SafeInvoke2(corvid::MulticastDelegate* callback, corvid::Object* a, corvid::Object* b)
{
    void* arguments[2] = {a, b};
    singleton_detail::Invoke(callback, arguments);
}

bool RegisterSingletonDefinitions(corvid::Image* image)
{
    using namespace corvid;
    using namespace singleton_detail;
    g_MonoSingletonDefinition =
        CORVID_CLASS(image, MonoSingletonDefinition, "", "MonoSingleton`1").GenericDefinition().Register();
    g_MonoSingletonExtendDefinition =
        CORVID_CLASS(image, MonoSingletonExtendDefinition, "", "MonoSingletonExtend`1").GenericDefinition().Register();
    // The three overloads share one script name and differ only in parameter count.
    const Class* safety = CORVID_CLASS(image, SafetyAction, "", "SafetyAction")
                              .Sealed()
                              .Method<&SafetyAction::SafeInvoke>("SafeInvoke")
                              .Method<&SafetyAction::SafeInvoke1>("SafeInvoke")
                              .Method<&SafetyAction::SafeInvoke2>("SafeInvoke")
                              .Register();
    // All three registrations are attempted before the result is formed, so one failure does not
    // keep the others from running.
    return g_MonoSingletonDefinition && g_MonoSingletonExtendDefinition && safety;
}
