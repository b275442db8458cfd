// The send-message queue's scripting side: native plug-ins' messages become
// managed values and reach the scripts of a game object by method name.
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "corvid/corvid.h"

namespace send_message_scripting_detail
{
class CorvidSendMessageScripting : public ISendMessageScripting
{
public:
    ScriptingObjectPtr NewBoxedInt32(int32_t value) override
    {
        // Boxing takes the address of the value, here the parameter's own, which stays valid for
        // the call.
        return reinterpret_cast<ScriptingObjectPtr>(
            corvid_value_box(reinterpret_cast<CorvidClass*>(GetCommonScriptingClasses().int32), &value));
    }
    ScriptingObjectPtr NewBoxedSingle(float value) override
    {
        return reinterpret_cast<ScriptingObjectPtr>(
            corvid_value_box(reinterpret_cast<CorvidClass*>(GetCommonScriptingClasses().floatSingle), &value));
    }
    ScriptingObjectPtr NewString(const char* utf8, uint32_t length) override
    {
        return ToScriptingObject(scripting_string_new(utf8, length));
    }
    ScriptingObjectPtr NewObjectArray(int32_t length) override
    {
        // Elements are pointer-sized object references. A negative length becomes 0, because
        // casting it to uintptr_t would ask for an enormous array.
        return ToScriptingObject(scripting_array_new(GetCommonScriptingClasses().systemObject, sizeof(void*),
                                                     length > 0 ? uintptr_t(length) : 0));
    }
    void SetArrayElement(ScriptingObjectPtr array, int32_t index, ScriptingObjectPtr element) override
    {
        ScriptingArrayPtr a = scripting_cast_object_to_array(array);
        // The sign is tested before the cast, as -1 would turn into the largest uintptr_t. An
        // index outside the array is ignored: with length 2, index 2 stores nothing.
        if (index >= 0 && uintptr_t(index) < scripting_array_length_safe(a))
            *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(a, uintptr_t(index), sizeof(void*))) =
                element;
    }
    bool SendScriptingMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument) override
    {
        return Scripting::SendScriptingMessage(gameObject, methodName, argument);
    }
};

// Static storage, because the queue keeps only a pointer to it while it is installed.
CorvidSendMessageScripting g_Scripting;
} // namespace send_message_scripting_detail

void InstallSendMessageScripting(bool install)
{
    // Null sends GetSendMessageScripting back to the default, which creates no objects and finds
    // no receivers. Call it on the main thread while no pass is delivering.
    SetSendMessageScripting(install ? &send_message_scripting_detail::g_Scripting : nullptr);
}
