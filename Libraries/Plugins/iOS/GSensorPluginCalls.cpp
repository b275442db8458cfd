#include "Libraries/Plugins/iOS/GSensorPluginCalls.h"

#include "Libraries/Plugins/iOS/libOrreryGSensor.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <cstdint>

namespace gsensor_plugin_calls
{
typedef uint8_t Bool;
typedef int32_t I4;
typedef void Void;

// The script passes booleans as one byte.
void ColiderEngine(Bool on)
{
    _onOrreryColiderEngine(on != 0);
}

// Adapts a C entry point to the types the script passes.
template <class F> const void* Native(F* function)
{
    return reinterpret_cast<const void*>(function);
}
const void* Native(void (*)(bool))
{
    return reinterpret_cast<const void*>(&ColiderEngine);
}
} // namespace gsensor_plugin_calls

void RegisterGSensorPluginCalls()
{
#define ORRERY_GSENSOR_CALL(Member, NativeFunction, Return, Parameters, Request)                                       \
    scripting_add_internal_call("BleShootingPlugin::" #Member, gsensor_plugin_calls::Native(&NativeFunction));
#include "Scripts/Game/RodController/GSensorPluginCalls.def"
#undef ORRERY_GSENSOR_CALL
}
