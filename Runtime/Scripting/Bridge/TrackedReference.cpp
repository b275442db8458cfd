/*
 * Keeps a native object and its script object tied in both directions. The script object's first
 * field holds the native address, while a strong handle on the native side holds the script
 * object. The tie is made on the first conversion, and later conversions return the same object.
 */
#include "Runtime/Scripting/Bridge/TrackedReference.h"

#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

namespace tracked_reference_detail
{
// The native address sits in the script object's first field, after the object header.
constexpr size_t kPointerOffset = 16;

TrackedReferenceBase*& PointerSlot(ScriptingObjectPtr object)
{
    return *reinterpret_cast<TrackedReferenceBase**>(reinterpret_cast<char*>(object) + kPointerOffset);
}
} // namespace tracked_reference_detail

TrackedReferenceBase::~TrackedReferenceBase()
{
    // The address must be cleared while the handle still resolves; after the release there is no
    // way back to the script object.
    if (ScriptingObjectPtr object = m_ScriptHandle.Resolve())
        tracked_reference_detail::PointerSlot(object) = nullptr;
    m_ScriptHandle.ReleaseAndClear();
}

ScriptingObjectPtr Scripting::TrackedReferenceBaseToScriptingObjectImpl(TrackedReferenceBase* reference,
                                                                        ScriptingClassPtr klass)
{
    if (reference == nullptr)
        return nullptr;
    // An existing tie wins, so klass counts only when a new object is made.
    if (ScriptingObjectPtr existing = reference->GetScriptHandle().Resolve())
        return existing;
    ScriptingObjectPtr object = scripting_object_new(klass);
    if (object == nullptr)
        return nullptr;
    tracked_reference_detail::PointerSlot(object) = reference;
    reference->GetScriptHandle().AcquireStrong(object);
    return object;
}

TrackedReferenceBase* Scripting::GetTrackedReference(ScriptingObjectPtr object)
{
    return object != nullptr ? tracked_reference_detail::PointerSlot(object) : nullptr;
}
