#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"

namespace json_serialize_detail
{
// The JSON kinds have no internal calls of their own.
void RegisterModuleICalls_JSONSerialize() {}

// The JSON tables join the script-field tables once the script domain is
// loaded, and every class's cache gains the JSON queues.
void InitializeModule_JSONSerialize()
{
    GlobalCallbacks::Get().didLoadMonoDomain.Register(CreateJSONTransferFunctionScriptingTraits);
    RegisterSerializationCacheBuilder(WriteQueueForJSONTransferFunctionsIntoCache);
}

// Tables and cached queues stay in place.
void CleanupModule_JSONSerialize()
{
    GlobalCallbacks::Get().didLoadMonoDomain.Unregister(CreateJSONTransferFunctionScriptingTraits);
    UnregisterSerializationCacheBuilder(WriteQueueForJSONTransferFunctionsIntoCache);
}
} // namespace json_serialize_detail

void RegisterModule_JSONSerialize()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(json_serialize_detail::RegisterModuleICalls_JSONSerialize);
    manager.GetModuleInitializeCallbacks().Register(json_serialize_detail::InitializeModule_JSONSerialize);
    manager.GetModuleCleanupCallbacks().Register(json_serialize_detail::CleanupModule_JSONSerialize);
}
ORRERY_REGISTER_STATIC_MODULE(JSONSerialize)
