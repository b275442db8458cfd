#pragma once
// The scripts' Game Center platform: GameCenterPlatform (the operations
// scripts call, and the static entry points the native side calls by name
// with its results), GcLeaderboard (one score load of a Leaderboard), the
// records the results arrive in, and the social values handed to scripts
// (UserProfile, LocalUser, Achievement, AchievementDescription, Score,
// Leaderboard) in their least form.
//
//   using namespace OrreryEngine::SocialPlatforms;
//   LocalUser* me = GameCenter::GameCenterPlatform::get_localUser();
//   GameCenter::GameCenterPlatform::Authenticate(me, callback);            // AuthenticateCallback (bool, string)
//   GameCenter::GameCenterPlatform::AuthenticateSuccessOnly(me, signedIn); // BoolCallback; "Authenticate" to scripts
//   GameCenter::GameCenterPlatform::LoadFriends(me, friendsLoaded);       // BoolCallback
//
// Operations that need a signed-in player log "GameCenter: the local user is
// not authenticated" and hand the callback its fallback (false or an empty
// array) without asking the native side. Main thread: results that fill
// (Clear..., Set..., the achievement and score lists) may arrive on GameKit's
// thread, attached to the runtime; the final ones arrive in the player loop.
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
namespace SocialPlatforms
{
// Callbacks of the operations: (bool), (bool, string) and (array).
class BoolCallback : public corvid::MulticastDelegate
{
};
class AuthenticateCallback : public corvid::MulticastDelegate
{
};
class ArrayCallback : public corvid::MulticastDelegate
{
};

struct Range
{
    int32_t from = 0;
    int32_t count = 0;
};

// The social interfaces scripts program against, with their members; the
// classes below implement them. References of these types are reinterpreted
// object pointers.
struct IUserProfile : corvid::ReferenceTag
{
};
struct ILocalUser : IUserProfile
{
};
struct IAchievement : corvid::ReferenceTag
{
};
struct IAchievementDescription : corvid::ReferenceTag
{
};
struct IScore : corvid::ReferenceTag
{
};
struct ILeaderboard : corvid::ReferenceTag
{
};
// The social platform scripts hold; GameCenterPlatform implements it.
struct ISocialPlatform : corvid::ReferenceTag
{
};

class UserProfile : public corvid::Object
{
public:
    corvid::String* m_UserName = nullptr;
    corvid::String* m_ID = nullptr;
    bool m_IsFriend = false;
    int32_t m_State = 0;
    Texture2D* m_Image = nullptr;

    static UserProfile* New(corvid::String* name, corvid::String* id, bool isFriend, int32_t state, Texture2D* image);
    // `new UserProfile()`: the placeholder name, the default id "0", state 3
    // and a new 32 x 32 picture.
    void ConstructDefault();
    corvid::String* get_userName() { return m_UserName; }
    corvid::String* get_id() { return m_ID; }
    bool get_isFriend() { return m_IsFriend; }
    int32_t get_state() { return m_State; }
    Texture2D* get_image() { return m_Image; }
    void SetUserName(corvid::String* name) { m_UserName = name; }
    void SetUserID(corvid::String* id) { m_ID = id; }
    void SetImage(Texture2D* image) { m_Image = image; }
    corvid::String* ToString(); // the text form scripts print
};

class LocalUser : public UserProfile
{
public:
    corvid::ArrayOf<UserProfile*>* m_Friends = nullptr;
    bool m_Authenticated = false;
    bool m_Underage = false;

    static LocalUser* New();
    void ConstructDefault(); // `new LocalUser()`: a default profile, no friends
    bool get_authenticated() { return m_Authenticated; }
    bool get_underage() { return m_Underage; }
    corvid::ArrayOf<UserProfile*>* get_friends() { return m_Friends; }
    void SetFriends(corvid::ArrayOf<UserProfile*>* friends) { m_Friends = friends; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }
};

class Achievement : public corvid::Object
{
public:
    bool m_Completed = false;
    bool m_Hidden = false;
    corvid::DateTime m_LastReportedDate;
    corvid::String* m_ID = nullptr;
    double m_PercentCompleted = 0.0;

    static Achievement* New(corvid::String* id, double percent, bool completed, bool hidden, corvid::DateTime date);
    // (id, percentCompleted): not completed, not hidden, reported at tick 0.
    void Construct(corvid::String* id, double percent);
    // A placeholder id, 0 % done.
    void ConstructDefault();
    corvid::String* get_id() { return m_ID; }
    void set_id(corvid::String* id) { m_ID = id; }
    double get_percentCompleted() { return m_PercentCompleted; }
    void set_percentCompleted(double percent) { m_PercentCompleted = percent; }
    bool get_completed() { return m_Completed; }
    bool get_hidden() { return m_Hidden; }
    corvid::DateTime get_lastReportedDate() { return m_LastReportedDate; }
    corvid::String* ToString(); // the text form scripts print
};

class AchievementDescription : public corvid::Object
{
public:
    corvid::String* m_Title = nullptr;
    Texture2D* m_Image = nullptr;
    corvid::String* m_AchievedDescription = nullptr;
    corvid::String* m_UnachievedDescription = nullptr;
    bool m_Hidden = false;
    int32_t m_Points = 0;
    corvid::String* m_ID = nullptr;

    void SetImage(Texture2D* image) { m_Image = image; }
    corvid::String* get_id() { return m_ID; }
    void set_id(corvid::String* id) { m_ID = id; }
    corvid::String* get_title() { return m_Title; }
    Texture2D* get_image() { return m_Image; }
    corvid::String* get_achievedDescription() { return m_AchievedDescription; }
    corvid::String* get_unachievedDescription() { return m_UnachievedDescription; }
    int32_t get_points() { return m_Points; }
    bool get_hidden() { return m_Hidden; }
    corvid::String* ToString(); // the text form scripts print
};

class Score : public corvid::Object
{
public:
    corvid::DateTime m_Date;
    corvid::String* m_FormattedValue = nullptr;
    corvid::String* m_UserID = nullptr;
    int32_t m_Rank = 0;
    corvid::String* m_LeaderboardID = nullptr;
    int64_t m_Value = 0;

    // (leaderboardID, value): dated now (local time), no formatted value, the default user id, rank -1.
    void Construct(corvid::String* leaderboardID, int64_t value);
    corvid::String* get_leaderboardID() { return m_LeaderboardID; }
    void set_leaderboardID(corvid::String* id) { m_LeaderboardID = id; }
    int64_t get_value() { return m_Value; }
    void set_value(int64_t value) { m_Value = value; }
    corvid::DateTime get_date() { return m_Date; }
    corvid::String* get_formattedValue() { return m_FormattedValue; }
    corvid::String* get_userID() { return m_UserID; }
    int32_t get_rank() { return m_Rank; }
    corvid::String* ToString(); // the text form scripts print
};

class Leaderboard : public corvid::Object
{
public:
    bool m_Loading = false;
    Score* m_LocalUserScore = nullptr;
    uint32_t m_MaxRange = 0;
    corvid::ArrayOf<Score*>* m_Scores = nullptr;
    corvid::String* m_Title = nullptr;
    corvid::ArrayOf<corvid::String*>* m_UserIDs = nullptr;
    corvid::String* m_ID = nullptr;
    int32_t m_UserScope = 0;
    Range m_Range;
    int32_t m_TimeScope = 0;

    // Board "Invalid", range 1 to 10, all time, global.
    void Construct();
    void SetUserFilter(corvid::ArrayOf<corvid::String*>* userIDs) { m_UserIDs = userIDs; }
    corvid::ArrayOf<corvid::String*>* GetUserFilter() { return m_UserIDs; }
    corvid::String* get_id() { return m_ID; }
    void set_id(corvid::String* id) { m_ID = id; }
    int32_t get_userScope() { return m_UserScope; }
    void set_userScope(int32_t scope) { m_UserScope = scope; }
    Range get_range() { return m_Range; }
    void set_range(Range range) { m_Range = range; }
    int32_t get_timeScope() { return m_TimeScope; }
    void set_timeScope(int32_t scope) { m_TimeScope = scope; }
    bool get_loading() { return m_Loading; }
    Score* get_localUserScore() { return m_LocalUserScore; }
    uint32_t get_maxRange() { return m_MaxRange; }
    corvid::ArrayOf<Score*>* get_scores() { return m_Scores; }
    corvid::String* get_title() { return m_Title; }
    void SetLocalUserScore(Score* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t maxRange) { m_MaxRange = maxRange; }
    void SetScores(corvid::ArrayOf<Score*>* scores) { m_Scores = scores; }
    void SetTitle(corvid::String* title) { m_Title = title; }
    corvid::String* ToString();
};

namespace GameCenter
{
// The records of the native results, laid out as the native side fills them.
struct GcUserProfileData
{
    corvid::String* userName = nullptr;
    corvid::String* userID = nullptr;
    int32_t isFriend = 0;
    Texture2D* image = nullptr;

    UserProfile* ToUserProfile() const;
};

struct GcAchievementDescriptionData
{
    corvid::String* m_Identifier = nullptr;
    corvid::String* m_Title = nullptr;
    Texture2D* m_Image = nullptr;
    corvid::String* m_AchievedDescription = nullptr;
    corvid::String* m_UnachievedDescription = nullptr;
    int32_t m_Hidden = 0;
    int32_t m_Points = 0;

    AchievementDescription* ToAchievementDescription() const;
};

struct GcAchievementData
{
    corvid::String* m_Identifier = nullptr;
    double m_PercentCompleted = 0.0;
    int32_t m_Completed = 0;
    int32_t m_Hidden = 0;
    int32_t m_LastReportedDate = 0;

    Achievement* ToAchievement() const;
};

struct GcScoreData
{
    corvid::String* m_Category = nullptr;
    int64_t m_Value = 0;
    int32_t m_Date = 0;
    corvid::String* m_FormattedValue = nullptr;
    corvid::String* m_PlayerID = nullptr;
    int32_t m_Rank = 0;

    Score* ToScore() const;
};

// One score load of a Leaderboard: the native record's address at 16.
class GcLeaderboard : public corvid::Object
{
public:
    corvid::IntPtr m_InternalLeaderboard;
    Leaderboard* m_GenericLeaderboard = nullptr;

    static GcLeaderboard* New(Leaderboard* board);
    bool Contains(Leaderboard* board) { return m_GenericLeaderboard == board; }
    void SetScores(corvid::ArrayOf<GcScoreData>* scores);
    void SetLocalScore(GcScoreData& score);
    void SetMaxRange(uint32_t maxRange);
    void SetTitle(corvid::String* title);
    void Internal_LoadScores(corvid::String* category, int32_t from, int32_t count,
                             corvid::ArrayOf<corvid::String*>* userIDs, int32_t playerScope, int32_t timeScope,
                             corvid::Object* callback);
    bool Loading();
    void Dispose();
};

// The (bool, string) callback a success-flag sign-in stores: it hands the
// flag to the script's (bool) callback and drops the error text.
class GcAuthenticateAdapter : public corvid::Object
{
public:
    BoolCallback* m_Callback = nullptr;
    void Invoke(bool success, corvid::String* error);
};

class GameCenterPlatform : public corvid::Object
{
public:
    static inline AuthenticateCallback* s_AuthenticateCallback = nullptr;
    static inline corvid::ArrayOf<AchievementDescription*>* s_adCache = nullptr;
    static inline corvid::ArrayOf<UserProfile*>* s_friends = nullptr;
    static inline corvid::ArrayOf<UserProfile*>* s_users = nullptr;
    static inline BoolCallback* s_ResetAchievements = nullptr;
    static inline LocalUser* m_LocalUser = nullptr;
    static inline corvid::ArrayOf<GcLeaderboard*>* m_GcBoards = nullptr;

    // Script operations.
    static void Authenticate(LocalUser* user, AuthenticateCallback* callback);
    // The success-flag form: the callback hears the flag without the error text.
    static void AuthenticateSuccessOnly(LocalUser* user, BoolCallback* callback);
    static Leaderboard* CreateLeaderboard();
    static Achievement* CreateAchievement();
    static LocalUser* get_localUser();
    static void LoadFriends(LocalUser* user, BoolCallback* callback);
    static void LoadUsers(corvid::ArrayOf<corvid::String*>* userIDs, ArrayCallback* callback);
    static void LoadAchievementDescriptions(ArrayCallback* callback);
    static void LoadAchievements(ArrayCallback* callback);
    static void ReportProgress(corvid::String* id, double progress, BoolCallback* callback);
    static void ReportScore(int64_t score, corvid::String* board, BoolCallback* callback);
    static void LoadScores(corvid::String* category, ArrayCallback* callback);
    // Any other implementation of the interface than Leaderboard raises an
    // invalid-cast error (after the sign-in test).
    static void LoadBoardScores(ILeaderboard* board, BoolCallback* callback);
    static bool GetLoading(ILeaderboard* board);
    static void LoadBoardScores(Leaderboard* board, BoolCallback* callback)
    {
        LoadBoardScores(reinterpret_cast<ILeaderboard*>(board), callback);
    }
    static bool GetLoading(Leaderboard* board) { return GetLoading(reinterpret_cast<ILeaderboard*>(board)); }
    static void ShowAchievementsUI();
    static void ShowLeaderboardUI();
    static void ShowSpecificLeaderboardUI(corvid::String* leaderboardID, int32_t timeScope);
    static void ShowDefaultAchievementCompletionBanner(bool value);
    static void ResetAllAchievements(BoolCallback* callback);

    // The same operations as members of the platform object, as scripts
    // reach them through the social platform interface (registered under
    // the operations' names).
    void InstanceAuthenticate(ILocalUser* user, AuthenticateCallback* callback)
    {
        GameCenterPlatform::Authenticate(reinterpret_cast<LocalUser*>(user), callback);
    }
    void InstanceAuthenticateSuccessOnly(ILocalUser* user, BoolCallback* callback)
    {
        GameCenterPlatform::AuthenticateSuccessOnly(reinterpret_cast<LocalUser*>(user), callback);
    }
    LocalUser* InstanceGetLocalUser() { return GameCenterPlatform::get_localUser(); }
    void InstanceLoadFriends(ILocalUser* user, BoolCallback* callback)
    {
        GameCenterPlatform::LoadFriends(reinterpret_cast<LocalUser*>(user), callback);
    }
    void InstanceLoadUsers(corvid::ArrayOf<corvid::String*>* userIDs, ArrayCallback* callback)
    {
        GameCenterPlatform::LoadUsers(userIDs, callback);
    }
    void InstanceLoadAchievementDescriptions(ArrayCallback* callback)
    {
        GameCenterPlatform::LoadAchievementDescriptions(callback);
    }
    void InstanceLoadAchievements(ArrayCallback* callback) { GameCenterPlatform::LoadAchievements(callback); }
    void InstanceReportProgress(corvid::String* id, double progress, BoolCallback* callback)
    {
        GameCenterPlatform::ReportProgress(id, progress, callback);
    }
    void InstanceReportScore(int64_t score, corvid::String* board, BoolCallback* callback)
    {
        GameCenterPlatform::ReportScore(score, board, callback);
    }
    void InstanceLoadScores(corvid::String* category, ArrayCallback* callback)
    {
        GameCenterPlatform::LoadScores(category, callback);
    }
    void InstanceLoadBoardScores(ILeaderboard* board, BoolCallback* callback)
    {
        GameCenterPlatform::LoadBoardScores(board, callback);
    }
    bool InstanceGetLoading(ILeaderboard* board) { return GameCenterPlatform::GetLoading(board); }
    Leaderboard* InstanceCreateLeaderboard() { return GameCenterPlatform::CreateLeaderboard(); }
    Achievement* InstanceCreateAchievement() { return GameCenterPlatform::CreateAchievement(); }
    void InstanceShowAchievementsUI() { GameCenterPlatform::ShowAchievementsUI(); }
    void InstanceShowLeaderboardUI() { GameCenterPlatform::ShowLeaderboardUI(); }

    // Entry points of the native side.
    static void AuthenticateCallbackWrapper(int32_t result, corvid::String* error);
    static void ClearFriends(int32_t size);
    static void SetFriends(GcUserProfileData& data, int32_t index);
    static void SetFriendImage(Texture2D* image, int32_t index);
    static void TriggerFriendsCallbackWrapper(corvid::Object* callback, int32_t result);
    static void ClearUsers(int32_t size);
    static void SetUser(GcUserProfileData& data, int32_t index);
    static void SetUserImage(Texture2D* image, int32_t index);
    static void TriggerUsersCallbackWrapper(corvid::Object* callback);
    static void ClearAchievementDescriptions(int32_t size);
    static void SetAchievementDescription(GcAchievementDescriptionData& data, int32_t index);
    static void SetAchievementDescriptionImage(Texture2D* image, int32_t index);
    static void TriggerAchievementDescriptionCallback(corvid::Object* callback);
    static void AchievementCallbackWrapper(corvid::Object* callback, corvid::ArrayOf<GcAchievementData>* result);
    static void ProgressCallbackWrapper(corvid::Object* callback, int32_t success);
    static void ScoreCallbackWrapper(corvid::Object* callback, int32_t success);
    static void LeaderboardCallbackWrapper(corvid::Object* callback, int32_t success);
    static void ScoreLoaderCallbackWrapper(corvid::Object* callback, corvid::ArrayOf<GcScoreData>* result);
    static void TriggerResetAchievementCallback(int32_t result);
    static void PopulateLocalUser();
};

// Registers the classes above in the image ("OrreryEngine.CoreModule.dll"),
// after the texture classes. False when one is refused.
bool RegisterGameCenterClasses(corvid::Image* image);
} // namespace GameCenter
} // namespace SocialPlatforms
} // namespace OrreryEngine
