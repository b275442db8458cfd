// Pause, focus, low-memory and quit notices: what each tells, in which order,
// and that nothing happens before the global managers are loaded.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IDirector.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <string>
#include <vector>

namespace player_pause_tests
{
// The list is a function-local static, so it is built on first use and needs no particular
// initialisation order among the static recorders that write to it. It outlives a test, which is
// why SetUp clears it.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
void Record(const std::string& call)
{
    Calls().push_back(call);
}
const char* Bool(bool value)
{
    return value ? "true" : "false";
}
// The audio module as the notices reach it: pause and the video textures' stop.
class RecordingAudio final : public IAudio
{
public:
    // Overrides with an empty body or a fixed return value leave no entry, so the expected lists
    // cannot show whether these were called.
    void SetListenerPause(bool) override {}
    void SetApplicationPause(bool p) override { Record(std::string("audio ") + Bool(p)); }
    void FixedUpdate() override {}
    void Update() override {}
    uint64_t GetDSPClock() override { return 0; }
    int GetDSPSampleRate() override { return 0; }
    int GetDSPBlockSize() override { return 0; }
    void StopVideoTextures() override { Record("stopVideoTextures"); }
    void UpdateVideoTextures() override {}
    void PauseVideoTextures() override {}
    void SuspendVideoTextures() override {}
    void ResumeVideoTextures() override {}
    Object* CreateAudioClipFromWWW(IWWWStream*, const char*, bool, bool, int) override { return nullptr; }
    bool IsFormatSupportedByPlatform(const char*) override { return false; }
    FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter*) override { return nullptr; }
    AudioCustomFilter* CreateAudioCustomFilter(AudioFilterScript*) override { return nullptr; }
    void DeleteAudioCustomFilter(AudioCustomFilter*) override {}
    FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter*) override { return nullptr; }
    void SetBypassOnDSP(FMOD::DSP*, bool) override {}
    void GetProfilerStats(AudioStats&) override {}
    void CaptureFrame() override {}
    void SetProfilerCaptureFlags(int) override {}
    void AudioManagerAwakeFromLoad(int) override {}
    bool SetActiveOutputDriver(const void*) override { return false; }
    void SetDefaultMicrophoneDriver(const void*) override {}
    int GetNumDevices() override { return 0; }
    bool IsAudioDisabled() override { return true; }
};
// The recorders have static storage because the interface slots hold plain pointers to them from
// SetUp to TearDown. They keep no state of their own; everything goes to the shared list.
RecordingAudio s_RecordingAudio;

// The director's pause as its interface receives it.
class RecordingDirector final : public IDirector
{
public:
    void SetApplicationPause(bool p) override { Record(std::string("director ") + Bool(p)); }
};
RecordingDirector s_RecordingDirector;

// The screen manager as the notices reach it: the cursor state.
class RecordingScreen final : public ScreenManager
{
public:
    // The four cursor setters write an entry and do not pass the call on to ScreenManager, so the
    // order of requests is all that a test can observe.
    void SetCursorInsideWindow(bool v) override { Record(std::string("cursorInside ") + Bool(v)); }
    void SetAllowCursorLock(bool v) override { Record(std::string("allowLock ") + Bool(v)); }
    void SetShowCursor(bool v) override { Record(std::string("showCursor ") + Bool(v)); }
    void SetLockCursor(int mode) override { Record("lockCursor " + std::to_string(mode)); }
    int GetWidth() const override { return 64; }
    int GetHeight() const override { return 64; }
};
RecordingScreen s_RecordingScreen;

// The scripts' low-memory event as the scripting seam receives it.
class LowMemoryBridge final : public NullScriptingBridge
{
public:
    // The bridge is installed for as long as the object lives. A local in the test body is enough:
    // it is destroyed at the end of the body, before TearDown, and leaves the bridge set to null.
    LowMemoryBridge() { SetScriptingBridge(this); }
    ~LowMemoryBridge() override { SetScriptingBridge(nullptr); }
    void InvokeLowMemory() override { Record("scriptLowMemory"); }
};

// Set by a test: the quit message's receivers clear the input manager's requests.
bool s_ClearQuitRequestsInMessage = false;

// Overwrites four entries of the global service table in place, so the caller must have copied the
// table first. The lambdas capture nothing and reach the list through Record.
void InstallRecorders()
{
    PlayerPauseServices& s = gPlayerPauseServices;
    s.VideoSetApplicationPause = [](bool p) { Record(std::string("video ") + Bool(p)); };
    s.ResetInputAfterPause = [] { Record("resetInputAfterPause"); };
    s.ResetInput = [] { Record("resetInput"); };
    s.SendMessageToEveryone = [](const MessageIdentifier& message, MessageData& data)
    {
        std::string call = std::string("message ") + message.messageName;
        // The message is recognised by address, not by name. Only focus and pause have their data
        // read as a bool, giving "message OnApplicationFocus false"; for the quit message the data
        // is left alone and the entry is just "message OnApplicationQuit".
        if (&message == &kPlayerFocus || &message == &kPlayerPause)
            call += std::string(" ") + Bool(data.GetData<bool>());
        Record(call);
        // Runs while the message is still being sent, so the requests vanish in the middle of
        // NotifyPlayerQuit, as when a receiver cancels the quit. The null check lets messages be
        // recorded without an input manager.
        if (s_ClearQuitRequestsInMessage && GetInputManager() != nullptr)
        {
            GetInputManager()->SetShouldQuit(false);
            GetInputManager()->SetShouldStop(false);
        }
    };
}

// A named function rather than a lambda, because Unregister in TearDown has to be given the same
// pointer that Register got.
void OnPaused(bool paused)
{
    Record(std::string("playerPaused ") + Bool(paused));
}
void OnLowMemory()
{
    Record("playerLowMemory");
}

// Swaps the process-wide services, interface slots and pause state for recorders around each test
// and puts them back afterwards. Managers are not loaded by default; a test that needs them calls
// LoadManagers or Put.
class PlayerPauseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This copy has to come before InstallRecorders, which writes into the same table;
        // otherwise TearDown would restore the recorders.
        m_SavedServices = gPlayerPauseServices;
        m_SavedAudio = GetIAudio();
        SetIAudio(&s_RecordingAudio);
        m_SavedDirector = GetIDirector();
        SetIDirector(&s_RecordingDirector);
        m_SavedScreen = GetScreenManagerPtr();
        SetScreenManagerPtr(&s_RecordingScreen);
        InstallRecorders();
        Calls().clear();
        s_ClearQuitRequestsInMessage = false;
        // The pause state is global too, so each test starts from none. It is set before OnPaused
        // is registered, so this step cannot add a playerPaused entry.
        SetPlayerPauseDirect(kPlayerPauseNone);
        GlobalCallbacks::Get().playerPaused.Register(OnPaused);
        GlobalCallbacks::Get().playerLowMemory.Register(OnLowMemory);
    }
    void TearDown() override
    {
        // The callback lists are global. Without this the two functions would stay registered
        // after the test and write to the list during later ones.
        GlobalCallbacks::Get().playerPaused.Unregister(OnPaused);
        GlobalCallbacks::Get().playerLowMemory.Unregister(OnLowMemory);
        SetPlayerPauseDirect(kPlayerPauseNone);
        gPlayerPauseServices = m_SavedServices;
        SetIAudio(m_SavedAudio);
        SetIDirector(m_SavedDirector);
        SetScreenManagerPtr(m_SavedScreen);
        // Destroying a manager empties its slot.
        for (Object* manager : m_Managers)
            DestroySingleObject(manager);
    }

    // The global managers the notices read, as a loaded player has them.
    void LoadManagers()
    {
        // An occupied slot would mean that managers from elsewhere are still loaded, and Put would
        // replace them. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(nullptr, GetBuildSettingsPtr());
        Put(ManagerContext::kPlayerSettings, Object::Produce<PlayerSettings>());
        Put(ManagerContext::kInputManager, Object::Produce<InputManager>());
        Put(ManagerContext::kBuildSettings, Object::Produce<BuildSettings>());
    }
    // Enters the manager in its context slot and in m_Managers, from which TearDown destroys it.
    // The null check comes first, so a failed Produce reaches neither.
    void Put(int slot, Object* manager)
    {
        ASSERT_NE(nullptr, manager);
        SetManagerPtrInContext(slot, manager);
        m_Managers.push_back(manager);
    }

    // A full copy, not a pointer, since the table itself is modified.
    PlayerPauseServices m_SavedServices;
    IAudio* m_SavedAudio = nullptr;
    IDirector* m_SavedDirector = nullptr;
    ScreenManager* m_SavedScreen = nullptr;
    std::vector<Object*> m_Managers;
};

// Lists of several strings are wrapped in an extra pair of parentheses in EXPECT_EQ, because the
// macro would otherwise split its arguments at the commas inside the braces.
typedef std::vector<std::string> Strings;

// LoadManagers is deliberately not called. The pause state stays at none although full pause was
// asked for, and the quit is still granted, but without a message or any cursor change.
TEST_F(PlayerPauseTest, NoticesBeforeTheGlobalManagersLeaveNoTrace)
{
    SetPlayerPause(kPlayerPauseFull, true);
    SetPlayerFocus(false);
    EXPECT_EQ(kPlayerPauseNone, GetPlayerPause());
    EXPECT_TRUE(NotifyPlayerQuit(false));
    EXPECT_EQ(Strings{}, Calls());
}

TEST_F(PlayerPauseTest, PauseAndResumeTellServicesInOrder)
{
    LoadManagers();
    SetPlayerPause(kPlayerPauseFull, true);
    EXPECT_EQ(kPlayerPauseFull, GetPlayerPause());
    // Audio, video and director stop first, the cursor is released next, and the playerPaused
    // callback comes last, so its listeners find the player already paused.
    EXPECT_EQ((Strings{"audio true", "video true", "director true", "cursorInside false", "allowLock false",
                       "playerPaused true"}),
              Calls());

    Calls().clear();
    SetPlayerPause(kPlayerPauseFull, true);      // already paused
    // Going from full pause to media-only is ignored: no entry is written and the state remains
    // full.
    SetPlayerPause(kPlayerPauseMediaOnly, true); // refused from full pause
    EXPECT_EQ(Strings{}, Calls());
    EXPECT_EQ(kPlayerPauseFull, GetPlayerPause());

    // Resuming is not a mirror image of pausing. The two cursor calls have no counterpart, and
    // input is reset before the listeners hear of the resume.
    SetPlayerPause(kPlayerPauseNone, true);
    EXPECT_EQ((Strings{"audio false", "video false", "director false", "resetInputAfterPause", "playerPaused false"}),
              Calls());
    EXPECT_EQ(kPlayerPauseNone, GetPlayerPause());
}

TEST_F(PlayerPauseTest, MediaOnlyPausePausesMediaWithoutCallbacks)
{
    LoadManagers();
    // The callback flag is true here, yet playerPaused is not raised and the cursor is left alone;
    // those belong to full pause.
    SetPlayerPause(kPlayerPauseMediaOnly, true);
    EXPECT_EQ(kPlayerPauseMediaOnly, GetPlayerPause());
    EXPECT_EQ((Strings{"audio true", "video true", "director true"}), Calls());
}

TEST_F(PlayerPauseTest, PauseWithoutCallbackFlagActsButRaisesNothing)
{
    LoadManagers();
    // Clearing the flag drops only the playerPaused entry. The other five effects are the same as
    // with the flag set.
    SetPlayerPause(kPlayerPauseFull, false);
    EXPECT_EQ(kPlayerPauseFull, GetPlayerPause());
    EXPECT_EQ((Strings{"audio true", "video true", "director true", "cursorInside false", "allowLock false"}), Calls());
}

TEST_F(PlayerPauseTest, FocusIsStoredAndSentToEveryone)
{
    LoadManagers();
    // Losing focus resets input before the message goes out; gaining it sends the message alone.
    // That is why the two calls give three entries.
    SetPlayerFocus(false);
    EXPECT_FALSE(GetPlayerIsFocused());
    SetPlayerFocus(true);
    EXPECT_TRUE(GetPlayerIsFocused());
    EXPECT_EQ((Strings{"resetInput", "message OnApplicationFocus false", "message OnApplicationFocus true"}), Calls());
}

TEST_F(PlayerPauseTest, LowMemoryWithoutScriptingRaisesOnlyTheNativeList)
{
    // No manager is loaded and the script manager's slot is empty, so the bridge is installed but
    // never invoked. The native list does not depend on either.
    LowMemoryBridge bridge;
    NotifyPlayerLowMemory();
    EXPECT_EQ(Strings{"playerLowMemory"}, Calls());
}

TEST_F(PlayerPauseTest, LowMemoryWithAScriptManagerRaisesTheNativeListThenTheScripts)
{
    LowMemoryBridge bridge;
    // Any manager in the script manager's slot stands for a running scripting runtime.
    Put(ManagerContext::kMonoManager, Object::Produce<BuildSettings>());
    NotifyPlayerLowMemory();
    EXPECT_EQ((Strings{"playerLowMemory", "scriptLowMemory"}), Calls());
}

TEST_F(PlayerPauseTest, QuitSetsRequestsSendsTheMessageAndReleasesTheCursor)
{
    LoadManagers();
    // The message goes out before video textures are stopped and the cursor is released, so
    // receivers can still refuse. Both requests remain set once the quit is accepted.
    EXPECT_TRUE(NotifyPlayerQuit(false));
    EXPECT_TRUE(GetInputManager()->GetShouldQuit());
    EXPECT_TRUE(GetInputManager()->GetShouldStop());
    EXPECT_EQ((Strings{"message OnApplicationQuit", "stopVideoTextures", "showCursor true", "cursorInside false",
                       "lockCursor 0", "allowLock false"}),
              Calls());
}

TEST_F(PlayerPauseTest, QuitWhoseRequestsWereClearedIsRefusedUnlessForced)
{
    LoadManagers();
    s_ClearQuitRequestsInMessage = true;
    // NotifyPlayerQuit sets the requests, the recorder clears them during the message, and the
    // result is false. The single entry shows that a refused quit touches neither the video
    // textures nor the cursor.
    EXPECT_FALSE(NotifyPlayerQuit(false));
    EXPECT_EQ(Strings{"message OnApplicationQuit"}, Calls());
    // The clearing flag is still on, so the requests are cleared again, but a forced quit returns
    // true regardless.
    EXPECT_TRUE(NotifyPlayerQuit(true));
}
} // namespace player_pause_tests
