#pragma once
// Opaque handles of the managed runtime, and the GC handle that keeps a managed
// object reachable from native code:
//
//   ScriptingGCHandle handle;
//   handle.AcquireStrong(wrapper);            // keeps wrapper alive, caches it
//   ScriptingObjectPtr target = handle.Resolve();
//   handle.ReleaseAndClear();                 // back to handle -1
//
// Handles go through the installed scripting bridge (ScriptingBridge.h); with
// the null bridge no managed object ever exists, so handles stay empty.
#include <cstdint>

struct ScriptingObject;
struct ScriptingClass;
struct ScriptingMethod;
struct ScriptingDomain;
typedef ScriptingObject* ScriptingObjectPtr;
typedef ScriptingClass* ScriptingClassPtr;
typedef ScriptingMethod* ScriptingMethodPtr;
typedef ScriptingDomain* ScriptingDomainPtr;

enum ScriptingGCHandleWeakness : int32_t
{
    kGCHandleNone = 0,
    kGCHandleWeak = 1,
    kGCHandleStrong = 2
};

class ScriptingGCHandle
{
public:
    enum : uint32_t
    {
        kInvalidHandle = 0xFFFFFFFFu // -1: no handle
    };

    ScriptingGCHandle() : m_Handle(kInvalidHandle), m_Weakness(kGCHandleNone), m_Object(nullptr) {}

    // A null object gives handle -1.
    void Acquire(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness);
    void AcquireStrong(ScriptingObjectPtr object);
    // Frees the handle, if any, and clears all three fields.
    void ReleaseAndClear();

    // A strong handle yields its cached target; otherwise the runtime resolves the
    // handle (null when there is none or a weak target was collected).
    ScriptingObjectPtr Resolve() const;
    static ScriptingObjectPtr ResolveBackendNativeGCHandle(uint32_t handle);

    bool HasTarget() const { return m_Handle != kInvalidHandle; }
    uint32_t GetHandle() const { return m_Handle; }
    ScriptingGCHandleWeakness GetWeakness() const { return m_Weakness; }

private:
    uint32_t m_Handle;
    ScriptingGCHandleWeakness m_Weakness;
    ScriptingObjectPtr m_Object; // set for strong handles only
};
