// The networking module's registration: its classes announce themselves; the
// module adds the Skein layer's run-time clean-up (which finds no manager in
// the player and returns).
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Networking/Skein.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

void RegisterModule_Networking()
{
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, SkeinManagerCleanupCallback, kRuntimeInitializeOrderDefault,
                                                  nullptr);
}
ORRERY_REGISTER_STATIC_MODULE(Networking)
