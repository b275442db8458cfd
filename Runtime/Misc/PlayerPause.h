#pragma once
// The engine's notices for the operating system's lifecycle events:
//
//   SetPlayerPause(kPlayerPauseFull, true);   // the application goes to the background
//   SetPlayerPause(kPlayerPauseNone, true);   // and comes back
//   SetPlayerFocus(false);                    // "OnApplicationFocus" (false) to every object
//   NotifyPlayerLowMemory();                  // playerLowMemory, then the scripts' low-memory event
//   if (NotifyPlayerQuit(true)) ...           // "OnApplicationQuit" sent, loading stopped
//
// Pause and focus are ignored until the global managers are loaded. Audio hears
// the pause and the quit through its module interface (IAudio), the director
// the pause through its own (IDirector), the cursor state goes to the screen
// manager when there is one; services of subsystems not in the program yet
// (video) are the null-checked entries of
// gPlayerPauseServices; the scripts' low-memory event goes through the
// scripting seam. Main thread only.
#include <cstdint>

class MessageIdentifier;
struct MessageData;

enum PlayerPause : int32_t
{
    kPlayerPauseNone = 0,
    kPlayerPauseMediaOnly = 1,
    kPlayerPauseFull = 2
};

struct PlayerPauseServices
{
    void (*VideoSetApplicationPause)(bool paused);
    void (*ResetInputAfterPause)();
    void (*ResetInput)();
    // Delivery of an engine message to every game object; null uses SendMessageToEveryone.
    void (*SendMessageToEveryone)(const MessageIdentifier& message, MessageData& data);
};
extern PlayerPauseServices gPlayerPauseServices;

// Raises playerPaused when entering state 0 or 2 and raiseCallbacks is set.
void SetPlayerPause(PlayerPause state, bool raiseCallbacks);
PlayerPause GetPlayerPause();
// Stores the state without any notice (the player's shut-down).
void SetPlayerPauseDirect(PlayerPause state);
void SetPlayerFocus(bool focused);
bool GetPlayerIsFocused();
void NotifyPlayerLowMemory();
// Whether the quit goes ahead; true at once when the global managers were never loaded.
bool NotifyPlayerQuit(bool force);
