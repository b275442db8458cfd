#pragma once
// One global object of a type, created and destroyed through the start-up
// registry (or on first use) and allocated under a memory label.
//
//   // Created by RegisterRuntimeInitializeAndCleanup::ExecuteInitializations,
//   // destroyed by ExecuteCleanup:
//   static RuntimeStatic<SpriteAtlasManager> s_AtlasManager(kMemManager, "Managers", "SpriteAtlasManager");
//   s_AtlasManager->Refresh();
//
//   // Created by the owner's accessor; true passes the label to T's constructor:
//   static RuntimeStatic<Registry, true> s_Registry(kMemManager, "", "", kInitializeOnFirstUse);
//   Registry& GetRegistry() { s_Registry.EnsureInitialized(); return *s_Registry; }
//
// Not synchronised: creation and destruction happen on the main thread.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstddef>
#include <cstdint>
#include <new>

// When a runtime static's instance is created.
enum InitializationScheme : int32_t
{
    kInitializeImmediately = 0,         // at once, in Setup (static construction)
    kInitializeOnRuntimeInitialize = 1, // by RegisterRuntimeInitializeAndCleanup::ExecuteInitializations
    kInitializeOnFirstUse = 2           // by the owner's accessor
};

namespace runtime_static_detail
{
enum
{
    kNameCapacity = 32 // 31 characters and the terminator
};

// Copies at most 31 characters and always terminates; null is taken as empty.
void CopyName(char (&destination)[kNameCapacity], const char* source);
// Logs a failed allocation of an instance.
void ReportAllocationFailure(const char* areaName, const char* objectName, size_t size);
} // namespace runtime_static_detail

template <class T, bool kPassLabelToConstructor = false> class RuntimeStatic
{
public:
    explicit RuntimeStatic(MemLabelId label, const char* areaName = nullptr, const char* objectName = nullptr,
                           InitializationScheme scheme = kInitializeOnRuntimeInitialize,
                           int order = kRuntimeInitializeOrderDefault, size_t alignment = ORRERY_DEFAULT_ALIGN)
        : m_Pointer(nullptr), m_MemLabel(label), m_Alignment(alignment), m_Token(0)
    {
        Setup(areaName, objectName, scheme, order);
    }

    // The entry points at this object: withdraw it so that a later cleanup pass
    // cannot reach a destroyed static.
    ~RuntimeStatic() { RegisterRuntimeInitializeAndCleanup::Unregister(m_Token); }

    RuntimeStatic(const RuntimeStatic&) = delete;
    RuntimeStatic& operator=(const RuntimeStatic&) = delete;

    void Setup(const char* areaName, const char* objectName, InitializationScheme scheme,
               int order = kRuntimeInitializeOrderDefault)
    {
        runtime_static_detail::CopyName(m_AreaName, areaName);
        runtime_static_detail::CopyName(m_ObjectName, objectName);
        if (scheme == kInitializeImmediately)
            StaticInitialize(this);

        // A repeated Setup replaces the earlier registration instead of adding one.
        RegisterRuntimeInitializeAndCleanup::Unregister(m_Token);
        m_Token = RegisterRuntimeInitializeAndCleanup::Register(
            scheme == kInitializeOnRuntimeInitialize ? &StaticInitialize : nullptr, &StaticDestroy, order, this);
    }

    // Creates the instance unless it exists. The registry passes the static itself.
    static void StaticInitialize(void* runtimeStatic)
    {
        RuntimeStatic* self = static_cast<RuntimeStatic*>(runtimeStatic);
        if (self->m_Pointer != nullptr)
            return;

        size_t alignment = self->m_Alignment < alignof(T) ? alignof(T) : self->m_Alignment;
        void* memory = malloc_internal(sizeof(T), alignment, self->m_MemLabel, kAllocateOptionNone, __FILE__, __LINE__);
        if (memory == nullptr)
        {
            runtime_static_detail::ReportAllocationFailure(self->m_AreaName, self->m_ObjectName, sizeof(T));
            return;
        }
        if constexpr (kPassLabelToConstructor)
            self->m_Pointer = new (memory) T(self->m_MemLabel);
        else
            self->m_Pointer = new (memory) T();
    }

    // Destroys and frees the instance; nothing when there is none.
    static void StaticDestroy(void* runtimeStatic)
    {
        RuntimeStatic* self = static_cast<RuntimeStatic*>(runtimeStatic);
        T* instance = self->m_Pointer;
        if (instance == nullptr)
            return;
        instance->~T();
        free_alloc_internal(instance, self->m_MemLabel);
        self->m_Pointer = nullptr;
    }

    void EnsureInitialized() { StaticInitialize(this); }

    bool IsNull() const { return m_Pointer == nullptr; }
    // Null until the instance is created.
    T* GetPointer() const { return m_Pointer; }
    T& operator*() const { return *m_Pointer; }
    T* operator->() const { return m_Pointer; }

    MemLabelId GetMemLabel() const { return m_MemLabel; }
    size_t GetAlignment() const { return m_Alignment; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

private:
    T* m_Pointer;
    MemLabelId m_MemLabel;
    size_t m_Alignment;
    char m_AreaName[runtime_static_detail::kNameCapacity];
    char m_ObjectName[runtime_static_detail::kNameCapacity];
    uint64_t m_Token;
};
