/*
 * Fills the game's script assembly with its classes: the public call hands the runtime a populate
 * function, and that function passes the assembly image to one registration routine for each group
 * of scripts.
 */
#include "Scripts/Game/GameAssembly.h"

#include "Scripts/Engine/Singletons/MonoSingleton.h"
#include "Scripts/Game/Data/DataScripts.h"
#include "Scripts/Game/Kit/KitScripts.h"
#include "Scripts/Game/Diagnostics/Diagnostics.h"
#include "Scripts/Game/Effects/EffectScripts.h"
#include "Scripts/Game/Localization/LocalizationService.h"
#include "Scripts/Game/RodController/BleShootingPlugin.h"
#include "Scripts/Game/RodController/PluginButton.h"

const char* const kGameScriptAssembly = "Assembly-Game.dll";

namespace
{
void PopulateGame(corvid::Image* image)
{
    RegisterBleShootingPlugin(image);
    RegisterPluginButton(image);
    RegisterGameDataScripts(image);
    RegisterGameKitScripts(image);
    // The singleton bases' open definitions, once for the assembly.
    RegisterSingletonDefinitions(image);
    RegisterLocalizationScripts(image);
    RegisterDiagnosticsScripts(image);
    RegisterGameEffectScripts(image);
}
} // namespace

bool RegisterGameScriptAssembly()
{
    static bool s_Registered = false;
    // Just a success is remembered: after a refusal the flag stays false, so a later call tries
    // again.
    if (!s_Registered)
        s_Registered = corvid::AddAssembly(kGameScriptAssembly, &PopulateGame);
    return s_Registered;
}
