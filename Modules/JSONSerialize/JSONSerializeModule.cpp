#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Runtime/Modules/ModuleManager.h"

namespace json_serialize_detail
{
// The reader and writer hold no module state; the module is listed so that the
// script-field command tables join it in one place.
void InitializeModule_JSONSerialize() {}
void CleanupModule_JSONSerialize() {}
} // namespace json_serialize_detail

void RegisterModule_JSONSerialize()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetModuleInitializeCallbacks().Register(json_serialize_detail::InitializeModule_JSONSerialize);
    manager.GetModuleCleanupCallbacks().Register(json_serialize_detail::CleanupModule_JSONSerialize);
}
ORRERY_REGISTER_STATIC_MODULE(JSONSerialize)
