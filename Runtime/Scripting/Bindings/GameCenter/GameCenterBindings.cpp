/*
 * Exposes the Game Center code to managed scripts as internal calls. Each entry point takes raw
 * managed values, converts strings and booleans to native types, and forwards to the GameCenter
 * classes; callbacks are passed on as they came, so results arrive through those classes and not
 * through these return values. Leaderboard calls also manage a native record whose pointer is
 * stored inside the managed object itself, which ties load, status query and disposal together.
 * Registration expands one shared list twice, first to define a function per entry and then to
 * call them all, and must run before scripts can reach these functions.
 */
#include "Runtime/Scripting/Bindings/GameCenter/GameCenterBindings.h"

#include "Runtime/Scripting/Bindings/GameCenter/GameCenter.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <cstdint>
#include <string>

namespace game_center_bindings
{
typedef ScriptingObjectPtr Obj;
// One byte wide, so results are written as explicit 1 or 0 and incoming values are compared with
// 0.
typedef uint8_t Bool;
typedef int32_t I4;
typedef int64_t I8;
typedef double R8;
typedef void Void;

// Copies the text into its own string, because the converted temporary dies at the end of the
// return statement. The copy goes through c_str(), so it ends at the first NUL character.
std::string ToUTF8(Obj text)
{
    return std::string(scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(text)).c_str());
}

// The length passed is in bytes, not characters: a two-byte UTF-8 letter counts as 2.
Obj NewString(const std::string& text)
{
    return reinterpret_cast<Obj>(scripting_string_new(text.c_str(), uint32_t(text.size())));
}

using namespace GameCenter;

Void GameCenterPlatform_CUSTOM_Internal_Authenticate()
{
    GcLocalUser::GetInstance()->Authenticate();
}

Bool GameCenterPlatform_CUSTOM_Internal_Authenticated()
{
    return GcLocalUser::GetInstance()->GetAuthenticated() ? 1 : 0;
}

Obj GameCenterPlatform_CUSTOM_Internal_UserName()
{
    return NewString(GcLocalUser::GetInstance()->GetUserName());
}

Obj GameCenterPlatform_CUSTOM_Internal_UserID()
{
    return NewString(GcLocalUser::GetInstance()->GetUserID());
}

Bool GameCenterPlatform_CUSTOM_Internal_Underage()
{
    return GcLocalUser::GetInstance()->GetIsUnderage() ? 1 : 0;
}

Void GameCenterPlatform_CUSTOM_Internal_LoadAchievements(Obj callback)
{
    GcAchievement::LoadAchievements(callback);
}

Void GameCenterPlatform_CUSTOM_Internal_ReportProgress(Obj id, R8 progress, Obj callback)
{
    GcAchievement::ReportProgress(ToUTF8(id), progress, callback);
}

Void GameCenterPlatform_CUSTOM_Internal_ReportScore(I8 score, Obj category, Obj callback)
{
    GcScore::ReportScore(score, ToUTF8(category), callback);
}

Void GameCenterPlatform_CUSTOM_Internal_LoadScores(Obj category, Obj callback)
{
    GcScore::LoadScores(ToUTF8(category), callback);
}

Void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements()
{
    GcAchievement::ResetAllAchievements();
}

Void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(Bool value)
{
    // Any non-zero byte counts as true, so 2 turns the banner on just as 1 does.
    GcAchievement::ShowDefaultAchievementBanner(value != 0);
}

Obj GameCenterPlatform_CUSTOM_Internal_UserImage()
{
    return GcLocalUser::GetInstance()->GetUserImage();
}

Void GameCenterPlatform_CUSTOM_Internal_LoadFriends(Obj callback)
{
    GcLocalUser::GetInstance()->LoadFriends(callback);
}

Void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions(Obj callback)
{
    GcAchievementDescription::LoadAchievementDescriptions(callback);
}

Void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI()
{
    GcAchievementDescription::ShowAchievementsUI();
}

Void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI()
{
    GcLeaderboard::ShowLeaderboardUI();
}

// Without GetInstance: a users load does not create the local-user record.
Void GameCenterPlatform_CUSTOM_Internal_LoadUsers(Obj userIds, Obj callback)
{
    GcLocalUser::LoadUsers(reinterpret_cast<ScriptingArrayPtr>(userIds), callback);
}

Void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(Obj leaderboardID, I4 timeScope)
{
    GcLeaderboard::ShowLeaderboardUI(ToUTF8(leaderboardID), timeScope);
}

// The managed leaderboard's native-pointer field, the first after the header.
GcLeaderboard** RecordField(Obj self)
{
    return reinterpret_cast<GcLeaderboard**>(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize);
}

Void GcLeaderboard_CUSTOM_Internal_LoadScores(Obj self, Obj category, I4 from, I4 count, Obj userIDs, I4 playerScope,
                                              I4 timeScope, Obj callback)
{
    // With no managed object there is nowhere to keep a record, so the call ends here and the
    // callback is never passed on.
    if (self == nullptr)
        return;
    GcLeaderboard** field = RecordField(self);
    // One load per managed object; a second one replaces the first record.
    delete *field;
    *field = new GcLeaderboard();
    (*field)->RegisterManagedSelf(self);
    (*field)->CreateAndLoadScores(reinterpret_cast<ScriptingArrayPtr>(userIDs), ToUTF8(category), from, count,
                                  playerScope, timeScope, callback);
}

Bool GcLeaderboard_CUSTOM_Loading(Obj self)
{
    // A null object, or one with no record (never loaded, or disposed), reports 0 instead of
    // dereferencing null.
    GcLeaderboard* record = self != nullptr ? *RecordField(self) : nullptr;
    return record != nullptr && record->Loading() ? 1 : 0;
}

Void GcLeaderboard_CUSTOM_Dispose(Obj self)
{
    if (self == nullptr)
        return;
    GcLeaderboard** field = RecordField(self);
    // Deleting a null record is harmless, and clearing the field afterwards makes a repeated
    // dispose a no-op and lets a later load start afresh. Without it, the next load or dispose
    // would delete the same record twice.
    delete *field;
    *field = nullptr;
}
} // namespace game_center_bindings

// An entry with Class GcLeaderboard and Member Loading registers the name
// "OrreryEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading". Return, Parameters and Request
// are not used here, and the cast drops the function's type, so the compiler cannot notice a
// signature that differs from the managed declaration.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    void Register_OrreryEngine_SocialPlatforms_GameCenter_##Class##_##Member()                                         \
    {                                                                                                                  \
        scripting_add_internal_call("OrreryEngine.SocialPlatforms.GameCenter." #Class "::" #Member,                    \
                                    reinterpret_cast<const void*>(&game_center_bindings::NativeName));                 \
    }
#include "Scripts/Engine/GameCenter/GameCenterInternalCalls.def"
#undef ORRERY_ICALL

// Including the same list again turns each entry into a call, so a new entry needs no edit here.
void RegisterGameCenterBindings()
{
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    Register_OrreryEngine_SocialPlatforms_GameCenter_##Class##_##Member();
#include "Scripts/Engine/GameCenter/GameCenterInternalCalls.def"
#undef ORRERY_ICALL
}

// The module manager's internal-call step, at engine start-up.
void RegisterModuleICalls_GameCenter()
{
    RegisterGameCenterBindings();
}
