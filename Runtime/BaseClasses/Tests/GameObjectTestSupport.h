#pragma once
// Test doubles for game objects and messages:
//
//   gameobject_tests::ScopedMessageHandler handler;          // own tables, installed for the scope
//   handler->RegisterMessageCallback(TypeOf<Transform>(), kLayerChanged, &Record, nullptr);
//   handler->ResolveCallbacks();
//   auto* filter = gameobject_tests::NewComponent(kRuntimeTypeDecl_MeshFilter);   // a component of that type
//   gameobject_tests::Events().clear();                                          // what the doubles saw
//
// The fake components report an engine type that has no class of its own yet,
// so the real type numbering and ranges apply to them.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/Transform.h"

#include <functional>
#include <string>
#include <vector>

namespace gameobject_tests
{
inline std::vector<std::string>& Events()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

class FakeComponent : public Orrery::Component
{
public:
    FakeComponent(MemLabelId label, ObjectCreationMode mode, RuntimeTypeDeclaration decl, const char* tag)
        : Orrery::Component(label, mode), m_Decl(decl), m_Tag(tag)
    {
    }

    const Orrery::Type* GetTypeVirtualInternal() const override { return GetRuntimeTypeStorage(m_Decl); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Orrery::Component::AwakeFromLoad(mode);
        Events().push_back(std::string("awake ") + m_Tag + " " + std::to_string(int(mode)));
    }
    void Deactivate(DeactivateOperation operation) override
    {
        Events().push_back(std::string("deactivate ") + m_Tag + " " + std::to_string(int(operation)));
        if (onDeactivate)
            onDeactivate();
    }
    uint32_t CalculateSupportedMessages() override { return supportedMessages; }
    void SupportedMessagesDidChange(uint32_t mask) override { changedMasks.push_back(mask); }
    void WillDestroyComponent() override { Events().push_back(std::string("willdestroy ") + m_Tag); }

    uint32_t supportedMessages = 0;
    std::vector<uint32_t> changedMasks;
    std::function<void()> onDeactivate;
    const char* GetTag() const { return m_Tag; }

private:
    RuntimeTypeDeclaration m_Decl;
    const char* m_Tag;
};

// A transform of another class, as the rect transform will be.
class FakeRectTransform : public Transform
{
public:
    FakeRectTransform(MemLabelId label, ObjectCreationMode mode) : Transform(label, mode) {}
    const Orrery::Type* GetTypeVirtualInternal() const override
    {
        return GetRuntimeTypeStorage(kRuntimeTypeDecl_RectTransform);
    }
};

// Constructed the way a factory does, then given a run-time id.
template <class T, class... Args> T* NewObject(Args... args)
{
    void* memory = ORRERY_MALLOC_ALIGNED(kMemBaseObject, sizeof(T), 16);
    T* object = new (memory) T(kMemBaseObject, kCreateObjectDefault, args...);
    object->AllocateAndAssignInstanceID();
    return object;
}

inline FakeComponent* NewComponent(RuntimeTypeDeclaration decl, const char* tag = "c")
{
    return NewObject<FakeComponent>(decl, tag);
}

inline GameObject* NewGameObject(const char* name, bool withTransform = true)
{
    GameObject* gameObject = Object::Produce<GameObject>();
    gameObject->SetName(name);
    if (withTransform)
        gameObject->AddFirstTransformComponentInternal(Object::Produce<Transform>());
    return gameObject;
}

// A new game object with a transform, placed under the parent's transform.
inline GameObject* NewChildGameObject(GameObject& parent, const char* name)
{
    GameObject* child = NewGameObject(name);
    child->QueryTransform()->SetParent(parent.QueryTransform(), Transform::kKeepLocalPlacement);
    return child;
}

// A message handler of the test's own, over the program's messages.
class ScopedMessageHandler
{
public:
    ScopedMessageHandler()
    {
        m_Handler.Initialize(Object::GetTypeStatic());
        m_Previous = MessageHandler::SetCurrentForTesting(&m_Handler);
    }
    ~ScopedMessageHandler() { MessageHandler::SetCurrentForTesting(m_Previous); }
    ScopedMessageHandler(const ScopedMessageHandler&) = delete;
    ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;

    MessageHandler* operator->() { return &m_Handler; }

private:
    MessageHandler m_Handler;
    MessageHandler* m_Previous;
};

// A scripting bridge whose wrappers are plain records holding the native pointer.
class WrapperBridge : public NullScriptingBridge
{
public:
    struct Wrapper
    {
        Object* native;
    };

    WrapperBridge() { SetScriptingBridge(this); }
    ~WrapperBridge() override { SetScriptingBridge(nullptr); }

    ScriptingObjectPtr MakeWrapper(Object* native)
    {
        m_Wrappers.push_back(new Wrapper{native});
        return reinterpret_cast<ScriptingObjectPtr>(m_Wrappers.back());
    }
    void ReleaseWrappers()
    {
        for (Wrapper* wrapper : m_Wrappers)
            delete wrapper;
        m_Wrappers.clear();
    }

    uint32_t AcquireGCHandle(ScriptingObjectPtr object, ScriptingGCHandleWeakness) override
    {
        m_Handles.push_back(object);
        return uint32_t(m_Handles.size() - 1);
    }
    void ReleaseGCHandle(uint32_t) override {}
    ScriptingObjectPtr ResolveGCHandle(uint32_t handle) override
    {
        return handle < m_Handles.size() ? m_Handles[handle] : nullptr;
    }
    void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, Object* object) override
    {
        if (wrapper != nullptr)
            reinterpret_cast<Wrapper*>(wrapper)->native = object;
    }
    Object* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper) override
    {
        return wrapper != nullptr ? reinterpret_cast<Wrapper*>(wrapper)->native : nullptr;
    }
    // Any non-null value: destruction detaches wrappers only while a script manager exists.
    MonoManager* GetMonoManagerPtr() override { return reinterpret_cast<MonoManager*>(this); }

private:
    std::vector<Wrapper*> m_Wrappers;
    std::vector<ScriptingObjectPtr> m_Handles;
};
} // namespace gameobject_tests
