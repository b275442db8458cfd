#pragma once
// Behaviour bases that give a behaviour class T one shared instance, reached
// through the static Instance and created on demand:
//
//   class LocalizationService : public MonoSingleton<LocalizationService> { ... };
//   class BrindleVR : public MonoSingletonExtend<BrindleVR> { ... };
//
//   RegisterSingletonDefinitions(image);                        // once, in the game's assembly
//   RegisterMonoSingletonBase<LocalizationService>(image);      // the base of each T, before T
//   CORVID_CLASS(image, LocalizationService, "", "LocalizationService")
//       .Parent<MonoSingleton<LocalizationService>>()...Register();
//
//   LocalizationService* s = LocalizationService::get_Instance();   // null once one was destroyed
//
// MonoSingleton<T> finds a T in the loaded scenes or makes a game object named
// after T (kept across scene loads); after any T is destroyed it hands out null
// for the rest of the process. MonoSingletonExtend<T> publishes the last T
// awakened and stops creating once the application quits. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Delegate.h"

#include <string>

namespace singleton_detail
{
// Keeps the game object across scene loads (Object.DontDestroyOnLoad).
void KeepAcrossScenes(OrreryEngine::Object* object);
// A new active game object of that name.
OrreryEngine::GameObject* NewGameObject(const char* name);
// The registered name of the class, or "" when it is not registered.
const char* ClassName(const corvid::Class* klass);
// Raises InvalidCastException unless the object is of the class (or derives from it).
void CheckIsA(corvid::Object* object, const corvid::Class* klass);
// The open definitions; set by RegisterSingletonDefinitions.
extern const corvid::Class* g_MonoSingletonDefinition;
extern const corvid::Class* g_MonoSingletonExtendDefinition;
} // namespace singleton_detail

template <class T> class MonoSingleton : public OrreryEngine::MonoBehaviour
{
public:
    static inline T* s_SingletonInstance = nullptr;
    static inline bool s_SingletonDestroyed = false;

    static T* get_Instance()
    {
        if (s_SingletonDestroyed)
            return nullptr;
        if (!s_SingletonInstance)
            s_SingletonInstance = static_cast<T*>(OrreryEngine::Object::FindObjectOfType(OrreryEngine::TypeOf<T>()));
        if (!s_SingletonInstance)
        {
            OrreryEngine::GameObject* gameObject =
                singleton_detail::NewGameObject(singleton_detail::ClassName(corvid::ClassOf<T>::Get()));
            singleton_detail::KeepAcrossScenes(gameObject);
            s_SingletonInstance = static_cast<T*>(gameObject->AddComponent(OrreryEngine::TypeOf<T>()));
        }
        return s_SingletonInstance;
    }

    // Any T being destroyed ends the singleton: the published one goes too.
    void OnDestroy()
    {
        if (OrreryEngine::Object::op_Implicit(s_SingletonInstance))
            OrreryEngine::Object::Destroy(s_SingletonInstance, 0.0f);
        s_SingletonInstance = nullptr;
        s_SingletonDestroyed = true;
    }

    static bool IsLive() { return s_SingletonDestroyed; }
};

template <class T> class MonoSingletonExtend : public OrreryEngine::MonoBehaviour
{
public:
    bool keepAcrossScenes = true;
    static inline bool s_ApplicationQuitting = false;
    static inline T* s_SingletonInstance = nullptr;

    static T* get_Instance()
    {
        if (!s_ApplicationQuitting && !s_SingletonInstance)
        {
            const std::string name =
                std::string(singleton_detail::ClassName(corvid::ClassOf<T>::Get())) + " (Singleton)";
            // The component's Awake publishes it.
            singleton_detail::NewGameObject(name.c_str())->AddComponent(OrreryEngine::TypeOf<T>());
        }
        return s_SingletonInstance;
    }

    void Awake()
    {
        if (keepAcrossScenes)
            singleton_detail::KeepAcrossScenes(get_gameObject());
        singleton_detail::CheckIsA(this, corvid::ClassOf<T>::Get());
        s_SingletonInstance = static_cast<T*>(this);
    }

    void OnApplicationQuit() { s_ApplicationQuitting = true; }
};

// Calls a callback only when it is set.
class SafetyAction : public corvid::Object
{
public:
    static void SafeInvoke(corvid::MulticastDelegate* callback);
    static void SafeInvoke1(corvid::MulticastDelegate* callback, corvid::Object* a);
    static void SafeInvoke2(corvid::MulticastDelegate* callback, corvid::Object* a, corvid::Object* b);
};

// Registers "MonoSingleton`1", "MonoSingletonExtend`1" and SafetyAction in the
// image (namespace ""). False (logged) when a class failed.
bool RegisterSingletonDefinitions(corvid::Image* image);

// Registers MonoSingleton<T>, the base of T; call it before registering T.
template <class T> const corvid::Class* RegisterMonoSingletonBase(corvid::Image* image)
{
    using S = MonoSingleton<T>;
    corvid::ClassBuilder<S> builder(image, "", "MonoSingleton`1");
    builder.template Parent<OrreryEngine::MonoBehaviour>()
        .GenericInstanceOf(singleton_detail::g_MonoSingletonDefinition, {})
        .Abstract()
        .StaticField("singletonInstance", &S::s_SingletonInstance, corvid::kFieldPrivate)
        .StaticField("singletonDestroyed", &S::s_SingletonDestroyed, corvid::kFieldPrivate)
        .template Method<&S::get_Instance>("get_Instance")
        .template Method<&S::OnDestroy>("OnDestroy")
        .template Method<&S::IsLive>("IsLive");
    return builder.Register();
}

// Registers MonoSingletonExtend<T>, the base of T; call it before registering T.
template <class T> const corvid::Class* RegisterMonoSingletonExtendBase(corvid::Image* image)
{
    using S = MonoSingletonExtend<T>;
    corvid::ClassBuilder<S> builder(image, "", "MonoSingletonExtend`1");
    builder.template Parent<OrreryEngine::MonoBehaviour>()
        .GenericInstanceOf(singleton_detail::g_MonoSingletonExtendDefinition, {})
        .Abstract()
        .Field("keepAcrossScenes", &S::keepAcrossScenes)
        .StaticField("applicationQuitting", &S::s_ApplicationQuitting, corvid::kFieldPrivate)
        .StaticField("singletonInstance", &S::s_SingletonInstance, corvid::kFieldPrivate)
        .template Method<&S::get_Instance>("get_Instance")
        .template Method<&S::Awake>("Awake")
        .template Method<&S::OnApplicationQuit>("OnApplicationQuit");
    return builder.Register();
}
