/*
 * Passes the application's pause, focus, low-memory and quit events on to the engine. The last
 * pause state and focus flag are kept in two file statics, and each handler hands the event to the
 * managers that exist at that moment, skipping the absent ones. Pause and focus do nothing before
 * the build settings are there, while quit depends on the player settings manager. Focus and quit
 * reach game objects as messages, pause and low memory go through the global callbacks.
 */
#include "Runtime/Misc/PlayerPause.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IDirector.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"

PlayerPauseServices gPlayerPauseServices = {};

namespace player_pause_detail
{
PlayerPause s_PlayerPause = kPlayerPauseNone;
bool g_PlayerIsFocused = false;

// An installed delivery function replaces the engine's own broadcast entirely; the two are never
// both called.
void SendToEveryone(const MessageIdentifier& message, MessageData& data)
{
    if (gPlayerPauseServices.SendMessageToEveryone != nullptr)
        gPlayerPauseServices.SendMessageToEveryone(message, data);
    else
        SendMessageToEveryone(message, data);
}
} // namespace player_pause_detail

void SetPlayerPause(PlayerPause state, bool raiseCallbacks)
{
    using namespace player_pause_detail;
    const PlayerPauseServices& services = gPlayerPauseServices;
    // Full pause outranks media-only: going from 2 to 1 is ignored, so only a return to 0 ends a
    // full pause.
    if (state == s_PlayerPause || (state == kPlayerPauseMediaOnly && s_PlayerPause == kPlayerPauseFull))
        return;
    // The state is not stored here, so a request this early is dropped, not deferred.
    if (GetBuildSettingsPtr() == nullptr)
        return;

    // Media-only counts as paused for audio, video and director, but the clock below stops only
    // for state 2.
    const bool paused = state != kPlayerPauseNone;
    if (IAudio* audio = GetIAudio())
        audio->SetApplicationPause(paused);
    CallServiceIfSet(services.VideoSetApplicationPause, paused);
    if (IDirector* director = GetIDirector())
        director->SetApplicationPause(paused);
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPause(state == kPlayerPauseFull);
    ScreenManager* screen = GetScreenManagerPtr();
    if (state == kPlayerPauseFull && screen != nullptr)
    {
        screen->SetCursorInsideWindow(false);
        screen->SetAllowCursorLock(false);
    }
    else if (state == kPlayerPauseNone)
        CallServiceIfSet(services.ResetInputAfterPause);

    // Stored after the services were told but before the callback, so a playerPaused listener
    // calling GetPlayerPause already sees the new state.
    s_PlayerPause = state;
    if (state != kPlayerPauseMediaOnly && raiseCallbacks)
        GlobalCallbacks::Get().playerPaused.Invoke(state == kPlayerPauseFull);
}

PlayerPause GetPlayerPause()
{
    return player_pause_detail::s_PlayerPause;
}

void SetPlayerPauseDirect(PlayerPause state)
{
    player_pause_detail::s_PlayerPause = state;
}

// Repeated values are not filtered: two calls with false reset the input twice and send the
// message twice.
void SetPlayerFocus(bool focused)
{
    using namespace player_pause_detail;
    if (GetBuildSettingsPtr() == nullptr)
        return;
    g_PlayerIsFocused = focused;
    if (!focused)
        CallServiceIfSet(gPlayerPauseServices.ResetInput);
    MessageData data(focused, TypeOf<bool>());
    SendToEveryone(kPlayerFocus, data);
}

bool GetPlayerIsFocused()
{
    return player_pause_detail::g_PlayerIsFocused;
}

void NotifyPlayerLowMemory()
{
    GlobalCallbacks::Get().playerLowMemory.Invoke();
    // The scripts' event only while a scripting runtime exists.
    if (GetManagerPtrFromContext(ManagerContext::kMonoManager) != nullptr)
        GetScriptingBridge().InvokeLowMemory();
}

bool NotifyPlayerQuit(bool force)
{
    using namespace player_pause_detail;
    if (GetManagerPtrFromContext(ManagerContext::kPlayerSettings) == nullptr)
        return true;

    InputManager* input = GetInputManager();
    if (input != nullptr)
    {
        // Both flags are raised before the message so that its receivers can withdraw the quit by
        // clearing them.
        input->SetShouldQuit(true);
        input->SetShouldStop(true);
    }
    MessageData data;
    SendToEveryone(kPlayerQuit, data);

    // One flag still set is enough to go on, so both must be cleared to cancel. With force the
    // answer is ignored; without an input manager an unforced quit returns false.
    const bool requested = input != nullptr && (input->GetShouldQuit() || input->GetShouldStop());
    if (!force && !requested)
        return false;

    if (IAudio* audio = GetIAudio())
        audio->StopVideoTextures();
    for (int slot : {ManagerContext::kNetworkManager, ManagerContext::kMasterServerInterface})
    {
        if (GameManager* manager = GetGameManagerIfExists(slot))
            manager->NetworkOnApplicationQuit();
    }
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
        screen->SetLockCursor(0);
        screen->SetAllowCursorLock(false);
    }
    StopPreloadManager();
    if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
        scenes->ClearAndUnloadWaitingForLoadingScenes();
    return true;
}
