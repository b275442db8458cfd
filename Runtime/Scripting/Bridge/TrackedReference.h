#pragma once
// A native object that scripts hold by reference rather than by instance id:
// its script object keeps the native address in its first field, and the native
// side keeps the script object through a handle. Destroying the native object
// clears that address, so a script that still holds it sees a dead reference.
//
//   class AnimationState : public TrackedReferenceBase { ... };
//   ScriptingObjectPtr script = Scripting::TrackedReferenceBaseToScriptingObjectImpl(state, stateClass);
//
// Main thread only.
#include "Runtime/Scripting/ScriptingTypes.h"

class TrackedReferenceBase
{
public:
    TrackedReferenceBase() = default;
    ~TrackedReferenceBase();
    TrackedReferenceBase(const TrackedReferenceBase&) = delete;
    TrackedReferenceBase& operator=(const TrackedReferenceBase&) = delete;

    ScriptingGCHandle& GetScriptHandle() { return m_ScriptHandle; }

private:
    ScriptingGCHandle m_ScriptHandle;
};

namespace Scripting
{
// The script object tied to the reference, or a new one of the class tied to it
// with a strong handle; null for null.
ScriptingObjectPtr TrackedReferenceBaseToScriptingObjectImpl(TrackedReferenceBase* reference, ScriptingClassPtr klass);
// The native reference a script object of a tracked-reference class holds; null when gone.
TrackedReferenceBase* GetTrackedReference(ScriptingObjectPtr object);
} // namespace Scripting
