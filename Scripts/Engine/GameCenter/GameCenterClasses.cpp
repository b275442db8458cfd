/*
 * Connects scripts to the platform's Game Center. Script calls go out through a table of internal
 * calls; native answers come back through static entry points that turn plain rows into managed
 * objects and invoke the script's callback. Load and report requests first test the local user
 * and, when signed out, answer at once with false or an empty array. Friends, users and
 * achievement descriptions build up in static arrays, which are sized, filled, given images and
 * then delivered, while achievements and scores arrive as whole arrays. The registration at the
 * end has to run before objects of these classes are made.
 */
#include "Scripts/Engine/GameCenter/GameCenterClasses.h"

#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "Scripts/Engine/Core/Logging.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/ManagedException.h"
#include "corvid/Toolkit/Ptr.h"
#include "corvid/corvid.h"

#include <string>

// The managed half of every Game Center internal call.
namespace game_center_icalls
{
// Short names for the signatures in the list included below, which is why they come first. Bool is
// a one-byte integer, so callers pass flags as value ? 1 : 0 and test results with != 0.
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef int64_t I8;
typedef double R8;
typedef void Void;
// Each list entry becomes one namespace-scope InternalCall object named NativeName, typed as a
// function pointer from Return and Parameters and constructed from Request. Class and Member are
// accepted but not used in this expansion. The macro is undefined straight after, so the same list
// can be included elsewhere with another expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/GameCenter/GameCenterInternalCalls.def"
#undef ORRERY_ICALL
} // namespace game_center_icalls

// Yields the callable for one list entry, so a use reads GC_ICALL(Name)(arguments). A name without
// an entry in the list fails at compile time, not at run time.
#define GC_ICALL(NativeName) game_center_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace SocialPlatforms
{
namespace
{
// Marks a user whose real ID has not arrived. get_localUser compares the cached ID with this text
// to decide whether to fetch the native values, so the default profile and that test must share
// the constant.
const char kDefaultUserID[] = "0";
const char kPlaceholderAchievementID[] = "unknown";
const char kNotAuthenticated[] = "GameCenter: the local user is not authenticated";

// Makes a managed object of the class registered for T. Each caller here then sets the fields
// itself or calls a Construct method, so defaults are never expected from this step. The
// const_cast is needed because the runtime function takes a non-const class pointer.
template <class T> T* NewOf()
{
    return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
}

// The cast goes through void*, so the address is not adjusted. It fits only types whose object
// header sits at their very start, as with the managed arrays passed here.
corvid::Object* AsObject(void* pointer)
{
    return static_cast<corvid::Object*>(pointer);
}

void Log(const std::string& text)
{
    Debug::Log(corvid::NewString(text.c_str()));
}

// The callback object as the delegate class the result expects; null for
// none or another class.
template <class D> D* CallbackAs(corvid::Object* callback)
{
    const corvid::Class* expected = corvid::ClassOf<D>::Get();
    // The null tests come first because the subclass query reads callback->klass. A delegate of an
    // unexpected class ends as null, so the callers below skip it without an error.
    if (callback == nullptr || expected == nullptr ||
        !corvid_class_is_subclass_of(const_cast<corvid::Class*>(callback->klass), const_cast<corvid::Class*>(expected),
                                     0))
        return nullptr;
    return static_cast<D*>(callback);
}

// Answers a success callback. Null or a delegate of another class is ignored, so the entry points
// can forward whatever object they are handed without testing it.
void CallBool(corvid::Object* callback, bool value)
{
    if (BoolCallback* handler = CallbackAs<BoolCallback>(callback))
    {
        uint8_t flag = value ? 1 : 0;
        // Invoke takes an array of argument pointers. A value argument is given by the address of
        // its storage, here the one-byte flag, which has to live until Invoke returns.
        void* args[] = {&flag};
        handler->Invoke(args);
    }
}

void CallArray(corvid::Object* callback, corvid::Array* array)
{
    if (ArrayCallback* handler = CallbackAs<ArrayCallback>(callback))
    {
        // A reference argument is given as the object pointer itself, not as the address of a
        // variable, unlike the flag in CallBool.
        void* args[] = {array};
        handler->Invoke(args);
    }
}

// Native dates are whole seconds counted from 1 January 1970: 0 gives that day at midnight and
// 86400 gives 2 January. An int32_t count runs out in January 2038.
corvid::DateTime FromSeconds(int32_t seconds)
{
    return corvid::AddSeconds(corvid::NewDateTime(1970, 1, 1), double(seconds));
}

// Used where there is no list to deliver, so that scripts get an array of length 0 instead of
// null.
template <class T> corvid::ArrayOf<T*>* EmptyArray()
{
    return corvid::NewArray<T*>(0);
}

// A new array of `size` unless the array already has exactly that many.
template <class T> void Resize(corvid::ArrayOf<T*>*& array, int32_t size)
{
    // A negative size would become a huge unsigned length in the casts below, so it counts as
    // zero.
    if (size < 0)
        size = 0;
    // With an equal length the same array object stays, along with its entries, until the setters
    // overwrite them. Size 3 on an array of 3 allocates nothing, while size 4 stores a new array
    // of 4 in the caller's field.
    if (array == nullptr || array->Length() != uintptr_t(size))
        array = corvid::NewArray<T*>(uintptr_t(size));
}

// With length 3, indexes 0 to 2 pass and -1 and 3 do not. A null array has no valid index, so a
// setter called before anything was sized is refused instead of reading through null.
bool InRange(corvid::Array* array, int32_t index)
{
    return array != nullptr && index >= 0 && uintptr_t(index) < array->length;
}

// Whether the local user is signed in; logs when not.
bool SignedIn()
{
    // Goes through get_localUser and not straight to the native query, so the first call creates
    // the LocalUser and may fill it from native values. Whatever the result, m_LocalUser exists
    // afterwards.
    if (GameCenter::GameCenterPlatform::get_localUser()->get_authenticated())
        return true;
    Log(kNotAuthenticated);
    return false;
}
// Values in their default text forms, as a script's concatenation writes them.
const char kSeparator[] = " - ";

// Null becomes empty text. The overload also keeps managed strings away from the bool version
// below, to which a pointer would otherwise convert and print as True.
std::string Text(corvid::String* text)
{
    return text != nullptr ? std::string(corvid::ToUTF8(text).c_str()) : std::string();
}
// Capitalised as .NET writes booleans.
std::string Text(bool value)
{
    return value ? "True" : "False";
}
// The one integer overload. Callers cast int32_t and uint32_t values to int64_t first, because a
// narrower integer converts equally well to bool, int64_t and double and the call would be
// ambiguous.
std::string Text(int64_t value)
{
    return corvid::FormatInt64Text(value, nullptr);
}
std::string Text(double value)
{
    return Text(corvid::FormatDouble(value));
}
// Stands above Joined like the other overloads. The template finds them by ordinary lookup at its
// own definition, so an overload added further down would not be considered for these argument
// types.
std::string Text(corvid::DateTime value)
{
    return corvid::FormatDateTimeText(value, nullptr);
}
// The values joined by the separator.
template <class... V> corvid::String* Joined(const V&... values)
{
    // The fold takes the values from left to right and adds the separator only when text already
    // holds something. The values 7, Ann and true give "7 - Ann - True"; if the first value has no
    // text, the result starts directly with the second.
    std::string text;
    ((text += (text.empty() ? "" : kSeparator) + Text(values)), ...);
    return corvid::NewString(text.c_str());
}
} // namespace

// Sets the profile fields from the arguments, so ConstructDefault is not run and its placeholder
// texture is not made. The strings and the image are stored as references to the objects given.
UserProfile* UserProfile::New(corvid::String* name, corvid::String* id, bool isFriend, int32_t state, Texture2D* image)
{
    UserProfile* profile = NewOf<UserProfile>();
    profile->m_UserName = name;
    profile->m_ID = id;
    profile->m_IsFriend = isFriend;
    profile->m_State = state;
    profile->m_Image = image;
    return profile;
}

// Placeholder values for a profile made by a script, and for the local user before sign-in. The ID
// has to be the default one, since get_localUser takes it as the sign that native values are still
// to be fetched.
void UserProfile::ConstructDefault()
{
    m_UserName = corvid::NewString("Uninitialized");
    m_ID = corvid::NewString(kDefaultUserID);
    m_IsFriend = false;
    m_State = 3;
    m_Image = Texture2D::New(32, 32);
}

// The base part sets the profile fields, including the default ID. The user then starts signed
// out, with an empty friends array instead of null.
void LocalUser::ConstructDefault()
{
    UserProfile::ConstructDefault();
    m_Friends = EmptyArray<UserProfile>();
    m_Authenticated = false;
    m_Underage = false;
}

// Writes ID, name, friend flag and state, for example "42 - Ann - False - 3". LocalUser registers
// no ToString of its own and inherits this one.
corvid::String* UserProfile::ToString()
{
    return Joined(m_ID, m_UserName, m_IsFriend, int64_t(m_State));
}

// The date is a value and cannot be missing, so an achievement that was never reported prints the
// default DateTime set by Construct.
corvid::String* Achievement::ToString()
{
    return Joined(m_ID, m_PercentCompleted, m_Completed, m_Hidden, m_LastReportedDate);
}

// The points are widened to int64_t to pick the integer overload of Text. The image has no text
// form and is left out.
corvid::String* AchievementDescription::ToString()
{
    return Joined(m_ID, m_Title, m_AchievedDescription, m_UnachievedDescription, int64_t(m_Points), m_Hidden);
}

// Labels each part instead of using Joined, so a null string leaves a gap after its label and the
// other values stay recognisable: "rank 3, value 1500, leaderboard , user 42" and then the date.
corvid::String* Score::ToString()
{
    std::string text = "rank " + Text(int64_t(m_Rank)) + ", value " + Text(m_Value) + ", leaderboard " +
                       Text(m_LeaderboardID) + ", user " + Text(m_UserID) + ", date " + Text(m_Date);
    return corvid::NewString(text.c_str());
}

// Arrays are shown by length only, with null counted as 0. A board fresh from Construct starts
// with "id Invalid, title Invalid" and contains "range from 1, count 10", "scores 0" and "user ids
// 0".
corvid::String* Leaderboard::ToString()
{
    std::string text = "id " + Text(m_ID) + ", title " + Text(m_Title) + ", loading " + Text(m_Loading) +
                       ", range from " + Text(int64_t(m_Range.from)) + ", count " + Text(int64_t(m_Range.count)) +
                       ", max range " + Text(int64_t(m_MaxRange)) + ", scores " +
                       Text(int64_t(m_Scores != nullptr ? m_Scores->Length() : 0)) + ", user scope " +
                       Text(int64_t(m_UserScope)) + ", time scope " + Text(int64_t(m_TimeScope)) + ", user ids " +
                       Text(int64_t(m_UserIDs != nullptr ? m_UserIDs->Length() : 0));
    return corvid::NewString(text.c_str());
}

// Runs the same ConstructDefault that is registered as the script's constructor. The result counts
// as signed out until PopulateLocalUser fills it.
LocalUser* LocalUser::New()
{
    LocalUser* user = NewOf<LocalUser>();
    user->ConstructDefault();
    return user;
}

// Serves rows from the native side, where completion, hidden state and date are known. Scripts use
// the registered constructors, which take an ID and a percentage or nothing.
Achievement* Achievement::New(corvid::String* id, double percent, bool completed, bool hidden, corvid::DateTime date)
{
    Achievement* achievement = NewOf<Achievement>();
    achievement->m_ID = id;
    achievement->m_PercentCompleted = percent;
    achievement->m_Completed = completed;
    achievement->m_Hidden = hidden;
    achievement->m_LastReportedDate = date;
    return achievement;
}

// Completion is not derived from the percentage: an achievement constructed with 100.0 still
// starts with m_Completed false.
void Achievement::Construct(corvid::String* id, double percent)
{
    m_ID = id;
    m_PercentCompleted = percent;
    m_Completed = false;
    m_Hidden = false;
    m_LastReportedDate = corvid::DateTime{};
}

// Gives a non-null ID until a script replaces it through set_id. CreateAchievement uses this too.
void Achievement::ConstructDefault()
{
    Construct(corvid::NewString(kPlaceholderAchievementID), 0.0);
}

// Builds a score on the script side: dated now, with the default user ID and rank -1 because it
// has no ranking yet. Scores from the native side bypass this and are filled by
// GcScoreData::ToScore.
void Score::Construct(corvid::String* leaderboardID, int64_t value)
{
    m_LeaderboardID = leaderboardID;
    m_Value = value;
    m_Date = corvid::DateTimeNow();
    m_FormattedValue = corvid::NewString("");
    m_UserID = corvid::NewString(kDefaultUserID);
    m_Rank = -1;
}

// Default board for scripts. The range, from 1 with a count of 10, and both scopes go unchanged to
// the native call in LoadBoardScores unless a script sets others first.
void Leaderboard::Construct()
{
    m_ID = corvid::NewString("Invalid");
    // ID and title share one string object. GcLeaderboard::SetTitle later replaces the title
    // reference and leaves the ID as it is.
    m_Title = m_ID;
    m_Range.from = 1;
    m_Range.count = 10;
    m_TimeScope = 2;
    m_UserScope = 0;
    // Holds the place until GcLeaderboard::SetLocalScore stores a native score. It is filled by
    // hand and not through Score::Construct, so it does not get the current time as its date.
    m_LocalUserScore = NewOf<Score>();
    m_LocalUserScore->m_LeaderboardID = m_ID;
    m_LocalUserScore->m_UserID = corvid::NewString(kDefaultUserID);
    m_LocalUserScore->m_Rank = -1;
    m_Scores = EmptyArray<Score>();
    m_UserIDs = corvid::NewArray<corvid::String*>(0);
}

namespace GameCenter
{
// Only the exact value 1 counts as a friend, while the other conversions here take any non-zero
// flag as true. The row has no state to copy, so the profile gets 3, the same as UserProfile's
// default.
UserProfile* GcUserProfileData::ToUserProfile() const
{
    return UserProfile::New(userName, userID, isFriend == 1, 3, image);
}

// The image in the row can be replaced later through SetAchievementDescriptionImage, which works
// on the object made here.
AchievementDescription* GcAchievementDescriptionData::ToAchievementDescription() const
{
    AchievementDescription* description = NewOf<AchievementDescription>();
    description->m_ID = m_Identifier;
    description->m_Title = m_Title;
    description->m_Image = m_Image;
    description->m_AchievedDescription = m_AchievedDescription;
    description->m_UnachievedDescription = m_UnachievedDescription;
    description->m_Hidden = m_Hidden != 0;
    description->m_Points = m_Points;
    return description;
}

// Integer flags become bools and the count of seconds becomes a DateTime, so a date of 0 shows as
// 1 January 1970.
Achievement* GcAchievementData::ToAchievement() const
{
    return Achievement::New(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0,
                            FromSeconds(m_LastReportedDate));
}

// The names differ between the two sides: m_Category becomes the leaderboard ID and m_PlayerID the
// user ID. Score::Construct is not called because every field it sets is given a native value
// here.
Score* GcScoreData::ToScore() const
{
    Score* score = NewOf<Score>();
    score->m_LeaderboardID = m_Category;
    score->m_Value = m_Value;
    score->m_UserID = m_PlayerID;
    score->m_Date = FromSeconds(m_Date);
    score->m_FormattedValue = m_FormattedValue;
    score->m_Rank = m_Rank;
    return score;
}

// GcLeaderboard -----------------------------------------------------------------

GcLeaderboard* GcLeaderboard::New(Leaderboard* board)
{
    // A loader ties one native score request to one managed board: the setters below write the
    // results into m_GenericLeaderboard. Without a board they do nothing.
    GcLeaderboard* loader = NewOf<GcLeaderboard>();
    loader->m_GenericLeaderboard = board;
    return loader;
}

// Replaces the board's scores with a new array, so an array that a script took earlier keeps its
// contents. Null input leaves an empty array, not the previous scores.
void GcLeaderboard::SetScores(corvid::ArrayOf<GcScoreData>* scores)
{
    if (m_GenericLeaderboard == nullptr)
        return;
    const uintptr_t count = scores != nullptr ? scores->Length() : 0;
    corvid::ArrayOf<Score*>* converted = corvid::NewArray<Score*>(count);
    // The rows are structs inside the array, so there is no null element to test for, and each one
    // gets a Score of its own.
    for (uintptr_t i = 0; i < count; ++i)
        (*converted)[i] = (*scores)[i].ToScore();
    m_GenericLeaderboard->m_Scores = converted;
}

// Puts a new Score in place of the one the board held; the row itself is only read during the
// call.
void GcLeaderboard::SetLocalScore(GcScoreData& score)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->m_LocalUserScore = score.ToScore();
}

// Affects m_MaxRange alone; the range that a script asked for in m_Range stays as it was.
void GcLeaderboard::SetMaxRange(uint32_t maxRange)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->m_MaxRange = maxRange;
}

void GcLeaderboard::SetTitle(corvid::String* title)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->m_Title = title;
}

// Passes this as the first argument, so the native side has the loader whose setters receive the
// results. Null userIDs means no filter.
void GcLeaderboard::Internal_LoadScores(corvid::String* category, int32_t from, int32_t count,
                                        corvid::ArrayOf<corvid::String*>* userIDs, int32_t playerScope,
                                        int32_t timeScope, corvid::Object* callback)
{
    GC_ICALL(GcLeaderboard_CUSTOM_Internal_LoadScores)
    (this, category, from, count, userIDs != nullptr ? AsObject(userIDs) : nullptr, playerScope, timeScope, callback);
}

// Asks the native side on each call and does not read the board's own m_Loading.
bool GcLeaderboard::Loading()
{
    return GC_ICALL(GcLeaderboard_CUSTOM_Loading)(this) != 0;
}

void GcLeaderboard::Dispose()
{
    GC_ICALL(GcLeaderboard_CUSTOM_Dispose)(this);
}

// Releases the native part of a loader that is being collected. A managed exception from Dispose
// is dropped, because no script is waiting for it and it must not leave the finalizer.
void FinalizeGcLeaderboard(corvid::Object* object)
{
    // Main thread, at the frame's finalizer point.
    try
    {
        static_cast<GcLeaderboard*>(object)->Dispose();
    }
    catch (const corvid::ManagedException&)
    {
    }
}

// GameCenterPlatform: script operations -------------------------------------

Leaderboard* GameCenterPlatform::CreateLeaderboard()
{
    // Construct is also the registered script constructor, so a board made here and one made
    // directly by a script start with the same values.
    Leaderboard* board = NewOf<Leaderboard>();
    board->Construct();
    return board;
}

Achievement* GameCenterPlatform::CreateAchievement()
{
    Achievement* achievement = NewOf<Achievement>();
    achievement->ConstructDefault();
    return achievement;
}

// Drops the error text, since the wrapped callback takes only the success flag.
// AuthenticateSuccessOnly finds this method by name and by its two parameters, so a change to
// either has to be made there as well.
void GcAuthenticateAdapter::Invoke(bool success, corvid::String*)
{
    CallBool(m_Callback, success);
}

// Lets a script pass a callback with one argument. An adapter object holds it, and a two-argument
// delegate bound to the adapter takes its place in Authenticate. With a null callback the request
// still goes out, but no script is told the result.
void GameCenterPlatform::AuthenticateSuccessOnly(LocalUser* user, BoolCallback* callback)
{
    AuthenticateCallback* wrapped = nullptr;
    if (callback != nullptr)
    {
        GcAuthenticateAdapter* adapter = NewOf<GcAuthenticateAdapter>();
        adapter->m_Callback = callback;
        // The lookup uses the registered name and parameter count, so it depends on the
        // registration of GcAuthenticateAdapter further down.
        wrapped = corvid::Delegate::Create<AuthenticateCallback>(
            adapter, corvid_class_get_method_from_name(
                         const_cast<corvid::Class*>(corvid::ClassOf<GcAuthenticateAdapter>::Get()), "Invoke", 2));
    }
    Authenticate(user, wrapped);
}

// The user argument is not used: there is one cached local user, and the native request takes no
// arguments. The answer comes back through AuthenticateCallbackWrapper.
void GameCenterPlatform::Authenticate(LocalUser*, AuthenticateCallback* callback)
{
    // A second request before the answer replaces the first callback.
    s_AuthenticateCallback = callback;
    // Sent after the callback is stored, so an answer that came during this very call would still
    // find it.
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_Authenticate)();
}

LocalUser* GameCenterPlatform::get_localUser()
{
    if (m_LocalUser == nullptr)
        m_LocalUser = LocalUser::New();
    // Native values are fetched while the player is signed in and the cached ID is still "0". Once
    // a real ID is stored, reads return the cached object as it is, and
    // AuthenticateCallbackWrapper does the later refresh. The native query comes first, so no text
    // is converted when signed out.
    if (GC_ICALL(GameCenterPlatform_CUSTOM_Internal_Authenticated)() != 0 &&
        corvid::ToUTF8(m_LocalUser->m_ID) == kDefaultUserID)
        PopulateLocalUser();
    return m_LocalUser;
}

// Writes the native values into the existing LocalUser instead of making a new one, so references
// that scripts already hold see the change.
void GameCenterPlatform::PopulateLocalUser()
{
    // Raises NullReferenceException when nothing has read localUser yet.
    LocalUser* user = corvid::Ptr<LocalUser>(m_LocalUser).operator->();
    user->SetAuthenticated(GC_ICALL(GameCenterPlatform_CUSTOM_Internal_Authenticated)() != 0);
    user->SetUserName(static_cast<corvid::String*>(GC_ICALL(GameCenterPlatform_CUSTOM_Internal_UserName)()));
    user->SetUserID(static_cast<corvid::String*>(GC_ICALL(GameCenterPlatform_CUSTOM_Internal_UserID)()));
    user->SetUnderage(GC_ICALL(GameCenterPlatform_CUSTOM_Internal_Underage)() != 0);
    user->SetImage(static_cast<Texture2D*>(GC_ICALL(GameCenterPlatform_CUSTOM_Internal_UserImage)()));
}

// The user argument is ignored. When signed out, the callback gets false before this method
// returns. Otherwise the callback object goes along with the native request and comes back as an
// argument of TriggerFriendsCallbackWrapper.
void GameCenterPlatform::LoadFriends(LocalUser*, BoolCallback* callback)
{
    if (!SignedIn())
    {
        CallBool(callback, false);
        return;
    }
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_LoadFriends)(callback);
}

// ArrayCallback has no success flag, so being signed out is answered with an empty array, which a
// script cannot tell from a result without users. Otherwise the profiles gather in s_users and
// TriggerUsersCallbackWrapper delivers them.
void GameCenterPlatform::LoadUsers(corvid::ArrayOf<corvid::String*>* userIDs, ArrayCallback* callback)
{
    if (!SignedIn())
    {
        CallArray(callback, EmptyArray<UserProfile>()->AsArray());
        return;
    }
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_LoadUsers)(userIDs != nullptr ? AsObject(userIDs) : nullptr, callback);
}

// The answer gathers in s_adCache and is delivered by TriggerAchievementDescriptionCallback.
void GameCenterPlatform::LoadAchievementDescriptions(ArrayCallback* callback)
{
    if (!SignedIn())
    {
        CallArray(callback, EmptyArray<AchievementDescription>()->AsArray());
        return;
    }
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions)(callback);
}

// Unlike the descriptions, achievements come back as one array in AchievementCallbackWrapper, so
// no static array is involved.
void GameCenterPlatform::LoadAchievements(ArrayCallback* callback)
{
    if (!SignedIn())
    {
        CallArray(callback, EmptyArray<Achievement>()->AsArray());
        return;
    }
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_LoadAchievements)(callback);
}

// The progress value is passed on as given, with no clamping here. The answer reaches the callback
// through ProgressCallbackWrapper.
void GameCenterPlatform::ReportProgress(corvid::String* id, double progress, BoolCallback* callback)
{
    if (!SignedIn())
    {
        CallBool(callback, false);
        return;
    }
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_ReportProgress)(id, progress, callback);
}

// The value comes before the board ID, the reverse of Score::Construct.
void GameCenterPlatform::ReportScore(int64_t score, corvid::String* board, BoolCallback* callback)
{
    if (!SignedIn())
    {
        CallBool(callback, false);
        return;
    }
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_ReportScore)(score, board, callback);
}

// Loads by category, without a board object or a loader: the scores go straight to the callback.
// To fill a board, scripts use the overload implemented by LoadBoardScores.
void GameCenterPlatform::LoadScores(corvid::String* category, ArrayCallback* callback)
{
    if (!SignedIn())
    {
        CallArray(callback, EmptyArray<Score>()->AsArray());
        return;
    }
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_LoadScores)(category, callback);
}

// Loads scores into a given board. A GcLeaderboard is made to receive the results and added to
// m_GcBoards so that GetLoading can find it, and only then is the request sent. The callback
// learns just success or failure; the scores are read from the board.
void GameCenterPlatform::LoadBoardScores(ILeaderboard* generic, BoolCallback* callback)
{
    if (!SignedIn())
    {
        CallBool(callback, false);
        return;
    }
    corvid::Object* object = corvid::ToObject(generic);
    // Follows the rules of a C# cast: null passes, and an object of another class raises
    // InvalidCastException. The test is needed because Leaderboard's fields are read directly
    // below, which another implementer of ILeaderboard need not have.
    if (object != nullptr &&
        !corvid_class_is_subclass_of(const_cast<corvid::Class*>(object->klass),
                                     const_cast<corvid::Class*>(corvid::ClassOf<Leaderboard>::Get()), 0))
        corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
    Leaderboard* board = static_cast<Leaderboard*>(object);
    // The checked pointer raises on use when the board is null, so the reads further down need no
    // test of their own.
    corvid::Ptr<Leaderboard> checked(board);
    GcLeaderboard* loader = GcLeaderboard::New(board);
    // The list keeps every loader, so GetLoading finds the first one of a board.
    const uintptr_t count = m_GcBoards != nullptr ? m_GcBoards->Length() : 0;
    // Managed arrays have a fixed length, so adding a loader means copying into an array one
    // longer. With 2 loaders the new array has length 3 and the new loader goes to index 2.
    corvid::ArrayOf<GcLeaderboard*>* grown = corvid::NewArray<GcLeaderboard*>(count + 1);
    for (uintptr_t i = 0; i < count; ++i)
        (*grown)[i] = (*m_GcBoards)[i];
    (*grown)[count] = loader;
    // The static list also keeps the loader reachable, so it is not collected and disposed while
    // its request is still running.
    m_GcBoards = grown;
    // An empty filter is sent as null below, so the native side sees a single form of having no
    // filter.
    corvid::ArrayOf<corvid::String*>* filter = checked->GetUserFilter();
    loader->Internal_LoadScores(checked->m_ID, checked->m_Range.from, checked->m_Range.count,
                                filter != nullptr && filter->Length() > 0 ? filter : nullptr, checked->m_UserScope,
                                checked->m_TimeScope, callback);
}

// After repeated loads of one board several loaders match, and the first one added answers. The
// result is false when signed out or when the board was never passed to LoadBoardScores. The
// pointer is compared and not read through, so the class needs no check here.
bool GameCenterPlatform::GetLoading(ILeaderboard* generic)
{
    if (!SignedIn())
        return false;
    // Only the very object is compared.
    Leaderboard* board = reinterpret_cast<Leaderboard*>(corvid::ToObject(generic));
    const uintptr_t count = m_GcBoards != nullptr ? m_GcBoards->Length() : 0;
    for (uintptr_t i = 0; i < count; ++i)
        if ((*m_GcBoards)[i]->Contains(board))
            return (*m_GcBoards)[i]->Loading();
    return false;
}

// A signed-out user gets a log line and no UI.
void GameCenterPlatform::ShowAchievementsUI()
{
    if (SignedIn())
        GC_ICALL(GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI)();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    if (SignedIn())
        GC_ICALL(GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI)();
}

// Scripts see this as ShowLeaderboardUI, beside the version without arguments. It goes to the
// native side without a sign-in test, so nothing is logged here when signed out.
void GameCenterPlatform::ShowSpecificLeaderboardUI(corvid::String* leaderboardID, int32_t timeScope)
{
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI)(leaderboardID, timeScope);
}

void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
{
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner)(value ? 1 : 0);
}

// The native request takes no arguments to carry the callback, so it waits in a static field for
// TriggerResetAchievementCallback. A later request replaces it, and null clears it.
void GameCenterPlatform::ResetAllAchievements(BoolCallback* callback)
{
    s_ResetAchievements = callback;
    GC_ICALL(GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements)();
}

// GameCenterPlatform: entry points of the native side --------------------------

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, corvid::String* error)
{
    // Refreshed before the callback runs, so a script that reads localUser inside it sees the new
    // state. This happens after a failed sign-in as well, and it needs the LocalUser to exist
    // already.
    PopulateLocalUser();
    if (AuthenticateCallback* callback = s_AuthenticateCallback)
    {
        // Cleared before Invoke because the callback may call Authenticate again; clearing
        // afterwards would wipe out the callback of that new request.
        s_AuthenticateCallback = nullptr;
        // Only 1 means success. The flag is passed by address below, the error string as the
        // object pointer itself.
        uint8_t success = result == 1 ? 1 : 0;
        void* args[] = {&success, error};
        callback->Invoke(args);
    }
}

// First step of a friends answer: sizes the array that the setters below write into. All requests
// share s_friends, so a new answer reuses or replaces what the last one left.
void GameCenterPlatform::ClearFriends(int32_t size)
{
    Resize(s_friends, size);
}

// The array must have been sized by ClearFriends. A bad index is logged and its row dropped, so
// one wrong row does not stop the others.
void GameCenterPlatform::SetFriends(GcUserProfileData& data, int32_t index)
{
    if (!InRange(s_friends ? s_friends->AsArray() : nullptr, index))
    {
        Log("Friend index out of range: " + std::to_string(index));
        return;
    }
    (*s_friends)[uintptr_t(index)] = data.ToUserProfile();
}

// Images come separately from the profiles, so SetFriends must have filled the slot first. An
// empty slot is logged with the same text as an index out of range.
void GameCenterPlatform::SetFriendImage(Texture2D* image, int32_t index)
{
    if (!InRange(s_friends ? s_friends->AsArray() : nullptr, index) || (*s_friends)[uintptr_t(index)] == nullptr)
    {
        Log("Friend index out of range: " + std::to_string(index));
        return;
    }
    (*s_friends)[uintptr_t(index)]->SetImage(image);
}

// Last step of a friends answer. The list goes to the local user before the callback runs, so the
// script can read it there. It is stored whatever the result; only the callback's flag depends on
// the result being 1.
void GameCenterPlatform::TriggerFriendsCallbackWrapper(corvid::Object* callback, int32_t result)
{
    corvid::Ptr<LocalUser>(m_LocalUser)->SetFriends(s_friends != nullptr ? s_friends : EmptyArray<UserProfile>());
    CallBool(callback, result == 1);
}

// The users follow the same steps as the friends, with s_users as the shared array.
void GameCenterPlatform::ClearUsers(int32_t size)
{
    Resize(s_users, size);
}

// As with friends, a bad index costs one row and a log line, not the whole answer.
void GameCenterPlatform::SetUser(GcUserProfileData& data, int32_t index)
{
    if (!InRange(s_users ? s_users->AsArray() : nullptr, index))
    {
        Log("User index out of range: " + std::to_string(index));
        return;
    }
    (*s_users)[uintptr_t(index)] = data.ToUserProfile();
}

// Changes the profile that SetUser put in the slot, so it has to come after it.
void GameCenterPlatform::SetUserImage(Texture2D* image, int32_t index)
{
    if (!InRange(s_users ? s_users->AsArray() : nullptr, index) || (*s_users)[uintptr_t(index)] == nullptr)
    {
        Log("User index out of range: " + std::to_string(index));
        return;
    }
    (*s_users)[uintptr_t(index)]->SetImage(image);
}

// The callback gets the array held in s_users itself, not a copy, or an empty one if ClearUsers
// has not run yet. There is no success flag to pass on.
void GameCenterPlatform::TriggerUsersCallbackWrapper(corvid::Object* callback)
{
    CallArray(callback, (s_users != nullptr ? s_users : EmptyArray<UserProfile>())->AsArray());
}

// The descriptions stay in s_adCache after delivery. If the next answer has the same count, the
// same array is filled again.
void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
{
    Resize(s_adCache, size);
}

void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData& data, int32_t index)
{
    // Raises here, where SetFriends and SetUser log and carry on. The store below relies on
    // RaiseException not returning.
    if (!InRange(s_adCache ? s_adCache->AsArray() : nullptr, index))
        corvid::RaiseException("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
    (*s_adCache)[uintptr_t(index)] = data.ToAchievementDescription();
}

// A bad index or an empty slot is only logged, unlike in SetAchievementDescription, so a stray
// image does not break off the answer.
void GameCenterPlatform::SetAchievementDescriptionImage(Texture2D* image, int32_t index)
{
    if (!InRange(s_adCache ? s_adCache->AsArray() : nullptr, index) || (*s_adCache)[uintptr_t(index)] == nullptr)
    {
        Log("Achievement description index out of range: " + std::to_string(index));
        return;
    }
    (*s_adCache)[uintptr_t(index)]->SetImage(image);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback(corvid::Object* callback)
{
    // Without a callback there is nobody to tell, so the log line is skipped too.
    if (callback == nullptr)
        return;
    // An empty result is logged but still delivered, so the script learns that the request is
    // over.
    if (s_adCache == nullptr || s_adCache->Length() == 0)
        Log("No achievement descriptions returned");
    CallArray(callback, (s_adCache != nullptr ? s_adCache : EmptyArray<AchievementDescription>())->AsArray());
}

// Converts the whole answer into a new array and keeps nothing in static fields. Null and empty
// results are both logged and reach the script as an empty array. A null callback skips the
// conversion altogether.
void GameCenterPlatform::AchievementCallbackWrapper(corvid::Object* callback,
                                                    corvid::ArrayOf<GcAchievementData>* result)
{
    if (callback == nullptr)
        return;
    const uintptr_t count = result != nullptr ? result->Length() : 0;
    if (count == 0)
        Log("No achievements returned");
    corvid::ArrayOf<Achievement*>* achievements = corvid::NewArray<Achievement*>(count);
    for (uintptr_t i = 0; i < count; ++i)
        (*achievements)[i] = (*result)[i].ToAchievement();
    CallArray(callback, achievements->AsArray());
}

// Any non-zero value is success, unlike in the friends and sign-in answers: a 2 means true here
// and false there.
void GameCenterPlatform::ProgressCallbackWrapper(corvid::Object* callback, int32_t success)
{
    CallBool(callback, success != 0);
}

void GameCenterPlatform::ScoreCallbackWrapper(corvid::Object* callback, int32_t success)
{
    CallBool(callback, success != 0);
}

// Carries just the flag; a board's scores are written by the setters of its GcLeaderboard.
void GameCenterPlatform::LeaderboardCallbackWrapper(corvid::Object* callback, int32_t success)
{
    CallBool(callback, success != 0);
}

// Delivers scores as a new array and touches no Leaderboard. In contrast to achievements, an empty
// result is not logged.
void GameCenterPlatform::ScoreLoaderCallbackWrapper(corvid::Object* callback, corvid::ArrayOf<GcScoreData>* result)
{
    if (callback == nullptr)
        return;
    const uintptr_t count = result != nullptr ? result->Length() : 0;
    corvid::ArrayOf<Score*>* scores = corvid::NewArray<Score*>(count);
    for (uintptr_t i = 0; i < count; ++i)
        (*scores)[i] = (*result)[i].ToScore();
    CallArray(callback, scores->AsArray());
}

// Leaves the callback in its field, where AuthenticateCallbackWrapper clears its own; the next
// ResetAllAchievements replaces it.
void GameCenterPlatform::TriggerResetAchievementCallback(int32_t result)
{
    if (s_ResetAchievements != nullptr)
        CallBool(s_ResetAchievements, result != 0);
}

// Registration ------------------------------------------------------------------

bool RegisterGameCenterClasses(corvid::Image* image)
{
    using namespace corvid;
    // The general social types and the Game Center types live in two script namespaces, and
    // lookups by name depend on the exact text.
    const char* social = "OrreryEngine.SocialPlatforms";
    const char* ns = "OrreryEngine.SocialPlatforms.GameCenter";
    // Parent of the three delegate classes, so it has to be registered before this function runs.
    const Class* multicast = ClassOf<MulticastDelegate>::Get();
    bool ok =
        nullptr != CORVID_CLASS(image, BoolCallback, social, "BoolCallback").Parent(multicast).Sealed().Register();
    // The &= operator does not short-circuit: a class that fails makes the result false, but the
    // rest are still registered.
    ok &=
        nullptr !=
        CORVID_CLASS(image, AuthenticateCallback, social, "AuthenticateCallback").Parent(multicast).Sealed().Register();
    ok &= nullptr != CORVID_CLASS(image, ArrayCallback, social, "ArrayCallback").Parent(multicast).Sealed().Register();
    // Comes before ILeaderboard, whose get_range and set_range pass it by value.
    ok &= nullptr != CORVID_CLASS(image, Range, social, "Range")
                         .Field("from", &Range::from)
                         .Field("count", &Range::count)
                         .Register();
    // Interfaces are registered ahead of the classes that implement them, because Implements is
    // given the result of ClassOf<...>::Get() at that very moment.
    ok &= nullptr != CORVID_CLASS(image, IUserProfile, social, "IUserProfile")
                         .Interface()
                         .AbstractMethod<corvid::String*()>("get_userName")
                         .AbstractMethod<corvid::String*()>("get_id")
                         .AbstractMethod<bool()>("get_isFriend")
                         .AbstractMethod<int32_t()>("get_state")
                         .AbstractMethod<Texture2D*()>("get_image")
                         .Register();
    // Builds on IUserProfile, which therefore has to be registered already.
    ok &= nullptr != CORVID_CLASS(image, ILocalUser, social, "ILocalUser")
                         .Interface()
                         .Implements(ClassOf<IUserProfile>::Get())
                         .AbstractMethod<corvid::ArrayOf<IUserProfile*>*()>("get_friends")
                         .AbstractMethod<bool()>("get_authenticated")
                         .AbstractMethod<bool()>("get_underage")
                         .Register();
    // Only the ID and the percentage have setters; completion, hidden state and date are read-only
    // through the interface.
    ok &= nullptr != CORVID_CLASS(image, IAchievement, social, "IAchievement")
                         .Interface()
                         .AbstractMethod<corvid::String*()>("get_id")
                         .AbstractMethod<void(corvid::String*)>("set_id")
                         .AbstractMethod<double()>("get_percentCompleted")
                         .AbstractMethod<void(double)>("set_percentCompleted")
                         .AbstractMethod<bool()>("get_completed")
                         .AbstractMethod<bool()>("get_hidden")
                         .AbstractMethod<corvid::DateTime()>("get_lastReportedDate")
                         .Register();
    ok &= nullptr != CORVID_CLASS(image, IAchievementDescription, social, "IAchievementDescription")
                         .Interface()
                         .AbstractMethod<corvid::String*()>("get_id")
                         .AbstractMethod<void(corvid::String*)>("set_id")
                         .AbstractMethod<corvid::String*()>("get_title")
                         .AbstractMethod<Texture2D*()>("get_image")
                         .AbstractMethod<corvid::String*()>("get_achievedDescription")
                         .AbstractMethod<corvid::String*()>("get_unachievedDescription")
                         .AbstractMethod<bool()>("get_hidden")
                         .AbstractMethod<int32_t()>("get_points")
                         .Register();
    ok &= nullptr != CORVID_CLASS(image, IScore, social, "IScore")
                         .Interface()
                         .AbstractMethod<corvid::String*()>("get_leaderboardID")
                         .AbstractMethod<void(corvid::String*)>("set_leaderboardID")
                         .AbstractMethod<int64_t()>("get_value")
                         .AbstractMethod<void(int64_t)>("set_value")
                         .AbstractMethod<corvid::DateTime()>("get_date")
                         .AbstractMethod<corvid::String*()>("get_formattedValue")
                         .AbstractMethod<corvid::String*()>("get_userID")
                         .AbstractMethod<int32_t()>("get_rank")
                         .Register();
    // Title, scores, maximum range and local score have getters only. Their setters are registered
    // on Leaderboard itself.
    ok &= nullptr != CORVID_CLASS(image, ILeaderboard, social, "ILeaderboard")
                         .Interface()
                         .AbstractMethod<void(corvid::ArrayOf<corvid::String*>*)>("SetUserFilter")
                         .AbstractMethod<corvid::String*()>("get_id")
                         .AbstractMethod<void(corvid::String*)>("set_id")
                         .AbstractMethod<int32_t()>("get_userScope")
                         .AbstractMethod<void(int32_t)>("set_userScope")
                         .AbstractMethod<Range()>("get_range")
                         .AbstractMethod<void(Range)>("set_range")
                         .AbstractMethod<int32_t()>("get_timeScope")
                         .AbstractMethod<void(int32_t)>("set_timeScope")
                         .AbstractMethod<bool()>("get_loading")
                         .AbstractMethod<IScore*()>("get_localUserScore")
                         .AbstractMethod<uint32_t()>("get_maxRange")
                         .AbstractMethod<corvid::ArrayOf<IScore*>*()>("get_scores")
                         .AbstractMethod<corvid::String*()>("get_title")
                         .Register();
    // ToString is marked virtual so that it overrides the base object's version, and LocalUser
    // gets it by inheritance.
    ok &= nullptr != CORVID_CLASS(image, UserProfile, social, "UserProfile")
                         .Implements(ClassOf<IUserProfile>::Get())
                         .Field("m_UserName", &UserProfile::m_UserName, kFieldPrivate)
                         .Field("m_ID", &UserProfile::m_ID, kFieldPrivate)
                         .Field("m_IsFriend", &UserProfile::m_IsFriend, kFieldPrivate)
                         .Field("m_State", &UserProfile::m_State, kFieldPrivate)
                         .Field("m_Image", &UserProfile::m_Image, kFieldPrivate)
                         .Constructor<&UserProfile::ConstructDefault>()
                         .Method<&UserProfile::get_userName>("get_userName")
                         .Method<&UserProfile::get_id>("get_id")
                         .Method<&UserProfile::get_isFriend>("get_isFriend")
                         .Method<&UserProfile::get_state>("get_state")
                         .Method<&UserProfile::get_image>("get_image")
                         .Method<&UserProfile::SetUserName>("SetUserName")
                         .Method<&UserProfile::SetUserID>("SetUserID")
                         .Method<&UserProfile::SetImage>("SetImage")
                         .Method<&UserProfile::ToString>("ToString", kMethodVirtual)
                         .Register();
    // The parent supplies the IUserProfile part, so only the members that ILocalUser adds, and
    // their setters, are listed here.
    ok &= nullptr != CORVID_CLASS(image, LocalUser, social, "LocalUser")
                         .Parent<UserProfile>()
                         .Implements(ClassOf<ILocalUser>::Get())
                         .Field("m_Friends", &LocalUser::m_Friends, kFieldPrivate)
                         .Field("m_Authenticated", &LocalUser::m_Authenticated, kFieldPrivate)
                         .Field("m_Underage", &LocalUser::m_Underage, kFieldPrivate)
                         .Constructor<&LocalUser::ConstructDefault>()
                         .Method<&LocalUser::get_authenticated>("get_authenticated")
                         .Method<&LocalUser::get_underage>("get_underage")
                         .Method<&LocalUser::get_friends>("get_friends")
                         .Method<&LocalUser::SetFriends>("SetFriends")
                         .Method<&LocalUser::SetAuthenticated>("SetAuthenticated")
                         .Method<&LocalUser::SetUnderage>("SetUnderage")
                         .Register();
    // Two constructors are offered, without arguments and with ID and percentage. Achievement::New
    // is not registered, so it stays on the native side.
    ok &= nullptr != CORVID_CLASS(image, Achievement, social, "Achievement")
                         .Implements(ClassOf<IAchievement>::Get())
                         .Field("m_Completed", &Achievement::m_Completed, kFieldPrivate)
                         .Field("m_Hidden", &Achievement::m_Hidden, kFieldPrivate)
                         .Field("m_LastReportedDate", &Achievement::m_LastReportedDate, kFieldPrivate)
                         .Field("<id>k__BackingField", &Achievement::m_ID, kFieldPrivate)
                         .Field("<percentCompleted>k__BackingField", &Achievement::m_PercentCompleted, kFieldPrivate)
                         .Constructor<&Achievement::ConstructDefault>()
                         .Constructor<&Achievement::Construct>()
                         .Method<&Achievement::get_id>("get_id")
                         .Method<&Achievement::set_id>("set_id")
                         .Method<&Achievement::get_percentCompleted>("get_percentCompleted")
                         .Method<&Achievement::set_percentCompleted>("set_percentCompleted")
                         .Method<&Achievement::get_completed>("get_completed")
                         .Method<&Achievement::get_hidden>("get_hidden")
                         .Method<&Achievement::get_lastReportedDate>("get_lastReportedDate")
                         .Method<&Achievement::ToString>("ToString", kMethodVirtual)
                         .Register();
    // No constructor is registered, since descriptions come from
    // GcAchievementDescriptionData::ToAchievementDescription.
    ok &= nullptr !=
          CORVID_CLASS(image, AchievementDescription, social, "AchievementDescription")
              .Implements(ClassOf<IAchievementDescription>::Get())
              .Field("m_Title", &AchievementDescription::m_Title, kFieldPrivate)
              .Field("m_Image", &AchievementDescription::m_Image, kFieldPrivate)
              .Field("m_AchievedDescription", &AchievementDescription::m_AchievedDescription, kFieldPrivate)
              .Field("m_UnachievedDescription", &AchievementDescription::m_UnachievedDescription, kFieldPrivate)
              .Field("m_Hidden", &AchievementDescription::m_Hidden, kFieldPrivate)
              .Field("m_Points", &AchievementDescription::m_Points, kFieldPrivate)
              .Field("<id>k__BackingField", &AchievementDescription::m_ID, kFieldPrivate)
              .Method<&AchievementDescription::SetImage>("SetImage")
              .Method<&AchievementDescription::get_id>("get_id")
              .Method<&AchievementDescription::set_id>("set_id")
              .Method<&AchievementDescription::get_title>("get_title")
              .Method<&AchievementDescription::get_image>("get_image")
              .Method<&AchievementDescription::get_achievedDescription>("get_achievedDescription")
              .Method<&AchievementDescription::get_unachievedDescription>("get_unachievedDescription")
              .Method<&AchievementDescription::get_points>("get_points")
              .Method<&AchievementDescription::get_hidden>("get_hidden")
              .Method<&AchievementDescription::ToString>("ToString", kMethodVirtual)
              .Register();
    // Date, user ID and rank have no setter here: they are set by the constructor or by
    // GcScoreData::ToScore.
    ok &= nullptr != CORVID_CLASS(image, Score, social, "Score")
                         .Implements(ClassOf<IScore>::Get())
                         .Field("m_Date", &Score::m_Date, kFieldPrivate)
                         .Field("m_FormattedValue", &Score::m_FormattedValue, kFieldPrivate)
                         .Field("m_UserID", &Score::m_UserID, kFieldPrivate)
                         .Field("m_Rank", &Score::m_Rank, kFieldPrivate)
                         .Field("<leaderboardID>k__BackingField", &Score::m_LeaderboardID, kFieldPrivate)
                         .Field("<value>k__BackingField", &Score::m_Value, kFieldPrivate)
                         .Constructor<&Score::Construct>()
                         .Method<&Score::get_leaderboardID>("get_leaderboardID")
                         .Method<&Score::set_leaderboardID>("set_leaderboardID")
                         .Method<&Score::get_value>("get_value")
                         .Method<&Score::set_value>("set_value")
                         .Method<&Score::get_date>("get_date")
                         .Method<&Score::get_formattedValue>("get_formattedValue")
                         .Method<&Score::get_userID>("get_userID")
                         .Method<&Score::get_rank>("get_rank")
                         .Method<&Score::ToString>("ToString", kMethodVirtual)
                         .Register();
    ok &= nullptr != CORVID_CLASS(image, Leaderboard, social, "Leaderboard")
                         .Implements(ClassOf<ILeaderboard>::Get())
                         .Field("m_Loading", &Leaderboard::m_Loading, kFieldPrivate)
                         .Field("m_LocalUserScore", &Leaderboard::m_LocalUserScore, kFieldPrivate)
                         .Field("m_MaxRange", &Leaderboard::m_MaxRange, kFieldPrivate)
                         .Field("m_Scores", &Leaderboard::m_Scores, kFieldPrivate)
                         .Field("m_Title", &Leaderboard::m_Title, kFieldPrivate)
                         .Field("m_UserIDs", &Leaderboard::m_UserIDs, kFieldPrivate)
                         .Field("<id>k__BackingField", &Leaderboard::m_ID, kFieldPrivate)
                         .Field("<userScope>k__BackingField", &Leaderboard::m_UserScope, kFieldPrivate)
                         .Field("<range>k__BackingField", &Leaderboard::m_Range, kFieldPrivate)
                         .Field("<timeScope>k__BackingField", &Leaderboard::m_TimeScope, kFieldPrivate)
                         .Constructor<&Leaderboard::Construct>()
                         .Method<&Leaderboard::SetUserFilter>("SetUserFilter")
                         .Method<&Leaderboard::GetUserFilter>("GetUserFilter")
                         .Method<&Leaderboard::ToString>("ToString", kMethodVirtual)
                         .Method<&Leaderboard::get_id>("get_id")
                         .Method<&Leaderboard::set_id>("set_id")
                         .Method<&Leaderboard::get_userScope>("get_userScope")
                         .Method<&Leaderboard::set_userScope>("set_userScope")
                         .Method<&Leaderboard::get_range>("get_range")
                         .Method<&Leaderboard::set_range>("set_range")
                         .Method<&Leaderboard::get_timeScope>("get_timeScope")
                         .Method<&Leaderboard::set_timeScope>("set_timeScope")
                         .Method<&Leaderboard::get_loading>("get_loading")
                         .Method<&Leaderboard::get_localUserScore>("get_localUserScore")
                         .Method<&Leaderboard::get_maxRange>("get_maxRange")
                         .Method<&Leaderboard::get_scores>("get_scores")
                         .Method<&Leaderboard::get_title>("get_title")
                         .Method<&Leaderboard::SetLocalUserScore>("SetLocalUserScore")
                         .Method<&Leaderboard::SetMaxRange>("SetMaxRange")
                         .Method<&Leaderboard::SetScores>("SetScores")
                         .Method<&Leaderboard::SetTitle>("SetTitle")
                         .Register();

    // The rows below carry native data as plain public fields. Each one has a To... method that
    // turns it into the object scripts see.
    ok &= nullptr != CORVID_CLASS(image, GcUserProfileData, ns, "GcUserProfileData")
                         .Field("userName", &GcUserProfileData::userName)
                         .Field("userID", &GcUserProfileData::userID)
                         .Field("isFriend", &GcUserProfileData::isFriend)
                         .Field("image", &GcUserProfileData::image)
                         .Register();
    ok &= nullptr != CORVID_CLASS(image, GcAchievementDescriptionData, ns, "GcAchievementDescriptionData")
                         .Field("m_Identifier", &GcAchievementDescriptionData::m_Identifier)
                         .Field("m_Title", &GcAchievementDescriptionData::m_Title)
                         .Field("m_Image", &GcAchievementDescriptionData::m_Image)
                         .Field("m_AchievedDescription", &GcAchievementDescriptionData::m_AchievedDescription)
                         .Field("m_UnachievedDescription", &GcAchievementDescriptionData::m_UnachievedDescription)
                         .Field("m_Hidden", &GcAchievementDescriptionData::m_Hidden)
                         .Field("m_Points", &GcAchievementDescriptionData::m_Points)
                         .Register();
    ok &= nullptr != CORVID_CLASS(image, GcAchievementData, ns, "GcAchievementData")
                         .Field("m_Identifier", &GcAchievementData::m_Identifier)
                         .Field("m_PercentCompleted", &GcAchievementData::m_PercentCompleted)
                         .Field("m_Completed", &GcAchievementData::m_Completed)
                         .Field("m_Hidden", &GcAchievementData::m_Hidden)
                         .Field("m_LastReportedDate", &GcAchievementData::m_LastReportedDate)
                         .Register();
    // m_Date is a count of seconds, unlike the DateTime of the same name in Score; ToScore
    // converts it.
    ok &= nullptr != CORVID_CLASS(image, GcScoreData, ns, "GcScoreData")
                         .Field("m_Category", &GcScoreData::m_Category)
                         .Field("m_Value", &GcScoreData::m_Value)
                         .Field("m_Date", &GcScoreData::m_Date)
                         .Field("m_FormattedValue", &GcScoreData::m_FormattedValue)
                         .Field("m_PlayerID", &GcScoreData::m_PlayerID)
                         .Field("m_Rank", &GcScoreData::m_Rank)
                         .Register();
    // AuthenticateSuccessOnly looks up Invoke by this exact name, so renaming it here breaks
    // sign-in with a one-argument callback.
    ok &= nullptr != CORVID_CLASS(image, GcAuthenticateAdapter, ns, "GcAuthenticateAdapter")
                         .Sealed()
                         .Field("m_Callback", &GcAuthenticateAdapter::m_Callback, kFieldPrivate)
                         .Method<&GcAuthenticateAdapter::Invoke>("Invoke")
                         .Register();
    // The finalizer is attached here, so a collected loader is disposed without the script's help.
    // New is not registered, since loaders are made by LoadBoardScores.
    ok &= nullptr != CORVID_CLASS(image, GcLeaderboard, ns, "GcLeaderboard")
                         .Field("m_InternalLeaderboard", &GcLeaderboard::m_InternalLeaderboard, kFieldPrivate)
                         .Field("m_GenericLeaderboard", &GcLeaderboard::m_GenericLeaderboard, kFieldPrivate)
                         .Method<&GcLeaderboard::Contains>("Contains")
                         .Method<&GcLeaderboard::SetScores>("SetScores")
                         .Method<&GcLeaderboard::SetLocalScore>("SetLocalScore")
                         .Method<&GcLeaderboard::SetMaxRange>("SetMaxRange")
                         .Method<&GcLeaderboard::SetTitle>("SetTitle")
                         .Method<&GcLeaderboard::Internal_LoadScores>("Internal_LoadScores")
                         .Method<&GcLeaderboard::Loading>("Loading")
                         .Method<&GcLeaderboard::Dispose>("Dispose")
                         .Finalizer(&FinalizeGcLeaderboard)
                         .Register();
    // Authenticate and LoadScores each appear twice and differ by parameter types, so the name
    // alone does not identify them.
    ok &= nullptr != CORVID_CLASS(image, ISocialPlatform, social, "ISocialPlatform")
                         .Interface()
                         .AbstractMethod<void(ILocalUser*, AuthenticateCallback*)>("Authenticate")
                         .AbstractMethod<void(ILocalUser*, BoolCallback*)>("Authenticate")
                         .AbstractMethod<ILocalUser*()>("get_localUser")
                         .AbstractMethod<void(ILocalUser*, BoolCallback*)>("LoadFriends")
                         .AbstractMethod<void(corvid::ArrayOf<corvid::String*>*, ArrayCallback*)>("LoadUsers")
                         .AbstractMethod<void(ArrayCallback*)>("LoadAchievementDescriptions")
                         .AbstractMethod<void(ArrayCallback*)>("LoadAchievements")
                         .AbstractMethod<void(corvid::String*, double, BoolCallback*)>("ReportProgress")
                         .AbstractMethod<void(int64_t, corvid::String*, BoolCallback*)>("ReportScore")
                         .AbstractMethod<void(corvid::String*, ArrayCallback*)>("LoadScores")
                         .AbstractMethod<void(ILeaderboard*, BoolCallback*)>("LoadScores")
                         .AbstractMethod<bool(ILeaderboard*)>("GetLoading")
                         .AbstractMethod<ILeaderboard*()>("CreateLeaderboard")
                         .AbstractMethod<IAchievement*()>("CreateAchievement")
                         .AbstractMethod<void()>("ShowAchievementsUI")
                         .AbstractMethod<void()>("ShowLeaderboardUI")
                         .Register();
    // The static fields hold the state shared by all requests. AuthenticateSuccessOnly,
    // LoadBoardScores and ShowSpecificLeaderboardUI are registered as Authenticate, LoadScores and
    // ShowLeaderboardUI, overloads told apart by their parameters. The static_casts spell out the
    // exact function type to bind. ISocialPlatform has to be registered by now because Implements
    // reads its class.
    ok &=
        nullptr !=
        CORVID_CLASS(image, GameCenterPlatform, ns, "GameCenterPlatform")
            .StaticField("s_AuthenticateCallback", &GameCenterPlatform::s_AuthenticateCallback, kFieldPrivate)
            .StaticField("s_adCache", &GameCenterPlatform::s_adCache, kFieldPrivate)
            .StaticField("s_friends", &GameCenterPlatform::s_friends, kFieldPrivate)
            .StaticField("s_users", &GameCenterPlatform::s_users, kFieldPrivate)
            .StaticField("s_ResetAchievements", &GameCenterPlatform::s_ResetAchievements, kFieldPrivate)
            .StaticField("m_LocalUser", &GameCenterPlatform::m_LocalUser, kFieldPrivate)
            .StaticField("m_GcBoards", &GameCenterPlatform::m_GcBoards, kFieldPrivate)
            .Method<&GameCenterPlatform::Authenticate>("Authenticate")
            .Method<&GameCenterPlatform::AuthenticateSuccessOnly>("Authenticate")
            .Method<&GameCenterPlatform::CreateLeaderboard>("CreateLeaderboard")
            .Method<&GameCenterPlatform::CreateAchievement>("CreateAchievement")
            .Method<&GameCenterPlatform::get_localUser>("get_localUser")
            .Method<&GameCenterPlatform::LoadFriends>("LoadFriends")
            .Method<&GameCenterPlatform::LoadUsers>("LoadUsers")
            .Method<&GameCenterPlatform::LoadAchievementDescriptions>("LoadAchievementDescriptions")
            .Method<&GameCenterPlatform::LoadAchievements>("LoadAchievements")
            .Method<&GameCenterPlatform::ReportProgress>("ReportProgress")
            .Method<&GameCenterPlatform::ReportScore>("ReportScore")
            .Method<&GameCenterPlatform::LoadScores>("LoadScores")
            .Method<static_cast<void (*)(ILeaderboard*, BoolCallback*)>(&GameCenterPlatform::LoadBoardScores)>(
                "LoadScores")
            .Method<static_cast<bool (*)(ILeaderboard*)>(&GameCenterPlatform::GetLoading)>("GetLoading")
            .Method<&GameCenterPlatform::ShowAchievementsUI>("ShowAchievementsUI")
            .Method<&GameCenterPlatform::ShowLeaderboardUI>("ShowLeaderboardUI")
            .Method<&GameCenterPlatform::ShowSpecificLeaderboardUI>("ShowLeaderboardUI")
            .Method<&GameCenterPlatform::ShowDefaultAchievementCompletionBanner>(
                "ShowDefaultAchievementCompletionBanner")
            .Method<&GameCenterPlatform::ResetAllAchievements>("ResetAllAchievements")
            .Method<&GameCenterPlatform::AuthenticateCallbackWrapper>("AuthenticateCallbackWrapper")
            .Method<&GameCenterPlatform::ClearFriends>("ClearFriends")
            .Method<&GameCenterPlatform::SetFriends>("SetFriends")
            .Method<&GameCenterPlatform::SetFriendImage>("SetFriendImage")
            .Method<&GameCenterPlatform::TriggerFriendsCallbackWrapper>("TriggerFriendsCallbackWrapper")
            .Method<&GameCenterPlatform::ClearUsers>("ClearUsers")
            .Method<&GameCenterPlatform::SetUser>("SetUser")
            .Method<&GameCenterPlatform::SetUserImage>("SetUserImage")
            .Method<&GameCenterPlatform::TriggerUsersCallbackWrapper>("TriggerUsersCallbackWrapper")
            .Method<&GameCenterPlatform::ClearAchievementDescriptions>("ClearAchievementDescriptions")
            .Method<&GameCenterPlatform::SetAchievementDescription>("SetAchievementDescription")
            .Method<&GameCenterPlatform::SetAchievementDescriptionImage>("SetAchievementDescriptionImage")
            .Method<&GameCenterPlatform::TriggerAchievementDescriptionCallback>("TriggerAchievementDescriptionCallback")
            .Method<&GameCenterPlatform::AchievementCallbackWrapper>("AchievementCallbackWrapper")
            .Method<&GameCenterPlatform::ProgressCallbackWrapper>("ProgressCallbackWrapper")
            .Method<&GameCenterPlatform::ScoreCallbackWrapper>("ScoreCallbackWrapper")
            .Method<&GameCenterPlatform::LeaderboardCallbackWrapper>("LeaderboardCallbackWrapper")
            .Method<&GameCenterPlatform::ScoreLoaderCallbackWrapper>("ScoreLoaderCallbackWrapper")
            .Method<&GameCenterPlatform::TriggerResetAchievementCallback>("TriggerResetAchievementCallback")
            .Method<&GameCenterPlatform::PopulateLocalUser>("PopulateLocalUser")
            // The interface's members on the platform object.
            .Implements(ClassOf<ISocialPlatform>::Get())
            .Method<&GameCenterPlatform::InstanceAuthenticate>("Authenticate")
            .Method<&GameCenterPlatform::InstanceAuthenticateSuccessOnly>("Authenticate")
            .Method<&GameCenterPlatform::InstanceGetLocalUser>("get_localUser")
            .Method<&GameCenterPlatform::InstanceLoadFriends>("LoadFriends")
            .Method<&GameCenterPlatform::InstanceLoadUsers>("LoadUsers")
            .Method<&GameCenterPlatform::InstanceLoadAchievementDescriptions>("LoadAchievementDescriptions")
            .Method<&GameCenterPlatform::InstanceLoadAchievements>("LoadAchievements")
            .Method<&GameCenterPlatform::InstanceReportProgress>("ReportProgress")
            .Method<&GameCenterPlatform::InstanceReportScore>("ReportScore")
            .Method<&GameCenterPlatform::InstanceLoadScores>("LoadScores")
            .Method<&GameCenterPlatform::InstanceLoadBoardScores>("LoadScores")
            .Method<&GameCenterPlatform::InstanceGetLoading>("GetLoading")
            .Method<&GameCenterPlatform::InstanceCreateLeaderboard>("CreateLeaderboard")
            .Method<&GameCenterPlatform::InstanceCreateAchievement>("CreateAchievement")
            .Method<&GameCenterPlatform::InstanceShowAchievementsUI>("ShowAchievementsUI")
            .Method<&GameCenterPlatform::InstanceShowLeaderboardUI>("ShowLeaderboardUI")
            .Register();
    // True only if each class was registered. The caller learns that something failed, but not
    // which class.
    return ok;
}
} // namespace GameCenter
} // namespace SocialPlatforms
} // namespace OrreryEngine
