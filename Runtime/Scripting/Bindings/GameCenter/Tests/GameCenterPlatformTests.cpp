/*
 * Runs the managed Game Center platform against gksim, a simulated GameKit, and checks what a
 * script would see: the fields of the social values, the statics of GameCenterPlatform and the
 * callbacks. The fixture clears the stored state and leaves the callback invoker null, so results
 * go to the managed platform. A test then signs in, asks for an operation and calls Frames, which
 * lets GameKit finish and runs the queued deliveries. The callbacks are static methods of a probe
 * class registered with the runtime. They append text to the list behind Heard(), which the tests
 * compare as a whole, so order and number of calls count too.
 */
#include <gtest/gtest.h>

#include "Platform/GameKit/GameKit.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/GameCenter/GameCenter.h"
#include "Runtime/Scripting/Bindings/GameCenter/GameCenterBindings.h"
#include "Runtime/Scripting/Bindings/Texture/TextureBindings.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Scripts/Engine/GameCenter/GameCenterClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/Toolkit/Delegate.h"
#include "corvid/corvid.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace game_center_platform_tests
{
using namespace OrreryEngine::SocialPlatforms;
using namespace OrreryEngine::SocialPlatforms::GameCenter;

// Turns a missing string into the word null, so expectations can tell it from an empty one: "true
// null" means success without an error text, while "" is a real but empty string.
std::string Utf8(corvid::String* text)
{
    return text != nullptr ? std::string(corvid::ToUTF8(text).c_str()) : "null";
}

// What the scripts' callbacks heard.
std::vector<std::string>& Heard()
{
    // Lives as long as the process, so SetUp empties it before each test. A test with a second
    // round may also clear it halfway.
    static std::vector<std::string> s_Heard;
    return s_Heard;
}

// Registered by PopulateProbe so that managed delegates can point at its static methods. Each call
// adds exactly one entry to Heard(), which lets the number of entries stand for the number of
// calls.
class GameCenterProbe : public corvid::Object
{
public:
    static void OnBool(bool value) { Heard().push_back(value ? "true" : "false"); }
    // Joins flag and error in one entry, for example "true null" or "false GameCenter is not
    // supported".
    static void OnAuthenticate(bool value, corvid::String* error)
    {
        Heard().push_back(std::string(value ? "true " : "false ") + Utf8(error));
    }
    // The length, and an array of achievements by their values.
    static void OnArray(corvid::Array* array)
    {
        // A null array and an empty one both print as [0].
        std::string text = "[" + std::to_string(array != nullptr ? array->length : 0) + "]";
        // The null test sits in the loop condition because the length is read from the array
        // itself.
        for (uintptr_t i = 0; array != nullptr && i < array->length; ++i)
        {
            // The raw data is untyped. Reading it as object pointers is right for arrays of
            // reference types, which is what the platform's array callbacks pass.
            corvid::Object* element = static_cast<corvid::Object**>(array->RawData())[i];
            // Compares for the exact class. Elements of another class add no text but still count
            // in the length, so two achievement descriptions print as just "[2]".
            if (element != nullptr && element->klass == corvid::ClassOf<Achievement>::Get())
            {
                const Achievement* achievement = static_cast<const Achievement*>(element);
                // The cast drops the fraction: 12.5 would print as 12. A finished achievement
                // gives "[1] fish 100 completed".
                text += " " + Utf8(achievement->m_ID) + " " + std::to_string(int(achievement->m_PercentCompleted)) +
                        (achievement->m_Completed ? " completed" : "");
            }
        }
        Heard().push_back(text);
    }
};

// Another implementation of the leaderboard interface than the platform's.
class OtherBoard : public corvid::Object
{
};

// Fills the test assembly when AddAssembly calls it from SetUp. After that, ClassOf can be used
// for both test classes.
void PopulateProbe(corvid::Image* image)
{
    // Declares the interface but registers no members. That is enough for an object that counts as
    // an ILeaderboard without being the platform's Leaderboard.
    CORVID_CLASS(image, OtherBoard, "GameCenterTests", "OtherBoard")
        .Implements(corvid::ClassOf<ILeaderboard>::Get())
        .Register();
    // Handler finds these methods by the text given here, so a name changed on one side fails at
    // run time and not at compile time.
    CORVID_CLASS(image, GameCenterProbe, "GameCenterTests", "GameCenterProbe")
        .Method<&GameCenterProbe::OnBool>("OnBool")
        .Method<&GameCenterProbe::OnAuthenticate>("OnAuthenticate")
        .Method<&GameCenterProbe::OnArray>("OnArray")
        .Register();
}

// Makes a delegate of type D over a probe method. Name, parameter count and D have to agree:
// OnBool goes with BoolCallback and 1, OnAuthenticate with AuthenticateCallback and 2, OnArray
// with ArrayCallback and 1.
template <class D> D* Handler(const char* method, int parameters)
{
    CorvidMethod* found = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<GameCenterProbe>::Get()), method, parameters);
    // The target is null because the probe's methods are static.
    return corvid::Delegate::Create<D>(nullptr, found);
}

// Follows a managed texture to its native one and gives its size, or "none" if there is no native
// texture behind it. In these tests 76x76 is the placeholder, while 32x32 is a loaded photo or the
// picture of a default profile.
std::string TextureSize(OrreryEngine::Texture2D* image)
{
    // The leading colons select the native engine class. OrreryEngine::Texture2D is its managed
    // counterpart, and the two are unrelated types in C++.
    auto* texture = dynamic_cast<::Texture2D*>(
        Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(image)));
    return texture != nullptr ? std::to_string(texture->GetDataWidth()) + "x" + std::to_string(texture->GetDataHeight())
                              : "none";
}

// A new Leaderboard of the board, as a script makes one.
Leaderboard* NewBoard(const char* id)
{
    auto* board =
        static_cast<Leaderboard*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<Leaderboard>::Get())));
    // The object is constructed by hand after allocation, and the id is written afterwards so that
    // the constructor cannot overwrite it.
    board->Construct();
    board->m_ID = corvid::NewString(id);
    return board;
}

// The real managed platform receives every result.
class GameCenterPlatformTest : public ScriptingLogFixture
{
protected:
    void SetUp() override
    {
        ScriptingLogFixture::SetUp();
        RegisterCoreBindings(); // the scripts' log
        // A static initializer runs once per process, so the assembly is added by the first test
        // and later ones only check the stored result.
        static bool s_Probe = corvid::AddAssembly("GameCenterTests.dll", &PopulateProbe);
        ASSERT_TRUE(s_Probe);
        RegisterGameCenterBindings();
        RegisterTextureBindings(); // default profiles make their pictures
        // mkdtemp writes the unique name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orrery-gcplatform-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        // The path is set before the reset, so that the reset already works with this test's own
        // store file.
        gksim::SetStorePath(m_Folder + "/GameKit.txt");
        gksim::Reset();
        ::GameCenter::ResetForTesting();
        ::GameCenter::SetCallbackInvoker(nullptr);
        // The platform keeps pending callbacks, loaded lists and the local user in statics. Left
        // in place, a user signed in by one test would still be there for the next.
        GameCenterPlatform::s_AuthenticateCallback = nullptr;
        GameCenterPlatform::s_adCache = nullptr;
        GameCenterPlatform::s_friends = nullptr;
        GameCenterPlatform::s_users = nullptr;
        GameCenterPlatform::s_ResetAchievements = nullptr;
        GameCenterPlatform::m_LocalUser = nullptr;
        GameCenterPlatform::m_GcBoards = nullptr;
        Heard().clear();
    }
    void TearDown() override
    {
        // Requests still under way finish here, before the objects their results are written to
        // are taken apart.
        gksim::Drain();
        // Each step delivers one queued entry, so this empties a queue of up to eight that a test
        // left behind.
        Frames(8);
        // The loaders' finalizers would dispose their records; the list keeps them alive.
        for (uintptr_t i = 0; GameCenterPlatform::m_GcBoards != nullptr && i < GameCenterPlatform::m_GcBoards->Length();
             ++i)
            (*GameCenterPlatform::m_GcBoards)[i]->Dispose();
        // Dropped only after the loop above, which needs the list to reach the loaders and destroy
        // their records.
        GameCenterPlatform::m_GcBoards = nullptr;
        ::GameCenter::ResetForTesting();
        // Pictures and photos are native objects that the managed values do not destroy. They are
        // collected first and destroyed afterwards, so the search does not run over a changing
        // set.
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<::Texture2D>(), textures);
        for (Object* texture : textures)
            DestroySingleObject(texture);
        gksim::Reset();
        // A result of 0 means that rm succeeded, so a folder that could not be removed shows up as
        // a failure.
        EXPECT_EQ(0, std::system(("rm -rf '" + m_Folder + "'").c_str()));
        ScriptingLogFixture::TearDown();
    }
    // Stands for a number of player frames. Since one queued result is delivered per step, a test
    // passes at least as many frames as it expects queued results.
    static void Frames(int frames)
    {
        // Without this, a result still on its way could miss the steps below and the outcome would
        // depend on timing.
        gksim::Drain();
        for (int i = 0; i < frames; ++i)
            ::GameCenter::ExecuteGameCenterCallbacks();
    }
    // Signs in through the platform, as a script does.
    static LocalUser* SignIn()
    {
        // Leaves "true null" as an entry in Heard(), which is why the lists expected after a
        // sign-in contain it.
        LocalUser* me = GameCenterPlatform::get_localUser();
        GameCenterPlatform::Authenticate(me, Handler<AuthenticateCallback>("OnAuthenticate", 2));
        // GameKit's answer comes after the request, so the callback above is already waiting when
        // it arrives.
        gksim::SignIn("Angler", "G:1");
        Frames(1);
        return me;
    }

    std::string m_Folder;
};

TEST_F(GameCenterPlatformTest, SignInPopulatesTheLocalUserAndCallsTheCallbackOnce)
{
    LocalUser* me = SignIn();
    EXPECT_EQ((std::vector<std::string>{"true null"}), Heard());
    EXPECT_TRUE(me->get_authenticated());
    EXPECT_EQ("Angler", Utf8(me->get_userName()));
    EXPECT_EQ("G:1", Utf8(me->get_id()));
    // The size rules out the 76x76 placeholder. It does not tell the photo from a default
    // profile's picture, which is 32x32 as well.
    EXPECT_EQ("32x32", TextureSize(me->get_image()));
    // Signed in already: answered at once.
    GameCenterPlatform::Authenticate(me, Handler<AuthenticateCallback>("OnAuthenticate", 2));
    // No frame is run in between, so the second entry shows that the answer came inside the call.
    EXPECT_EQ((std::vector<std::string>{"true null", "true null"}), Heard());
    // The stored callback is cleared once it has been answered, so a later result cannot reach it
    // a second time.
    EXPECT_EQ(nullptr, GameCenterPlatform::s_AuthenticateCallback);
}

TEST_F(GameCenterPlatformTest, BeforeSignInTheLocalUserHasTheDefaultProfile)
{
    LocalUser* me = GameCenterPlatform::get_localUser();
    ASSERT_NE(nullptr, me);
    EXPECT_EQ(me, GameCenterPlatform::get_localUser()); // one local user
    EXPECT_EQ("Uninitialized", Utf8(me->get_userName()));
    EXPECT_EQ("0", Utf8(me->get_id()));
    EXPECT_EQ(3, me->get_state());
    EXPECT_FALSE(me->get_isFriend());
    EXPECT_FALSE(me->get_authenticated());
    EXPECT_FALSE(me->get_underage());
    // A script can loop over the friends before any are loaded, because the list is empty and not
    // null.
    ASSERT_NE(nullptr, me->get_friends());
    EXPECT_EQ(0u, me->get_friends()->Length());
    EXPECT_EQ("32x32", TextureSize(me->get_image()));
    // Each default profile has a picture of its own.
    UserProfile* other =
        static_cast<UserProfile*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<UserProfile>::Get())));
    other->ConstructDefault();
    EXPECT_EQ("32x32", TextureSize(other->get_image()));
    // Both pictures have the same size, so the references are compared to show that they are not
    // shared.
    EXPECT_NE(me->get_image(), other->get_image());
}

TEST_F(GameCenterPlatformTest, TheSuccessFlagFormHearsTheFlagAndALaterRequestReplacesIt)
{
    LocalUser* me = GameCenterPlatform::get_localUser();
    // Replaced before the answer: only the later request hears it.
    GameCenterPlatform::AuthenticateSuccessOnly(me, Handler<BoolCallback>("OnBool", 1));
    // Both forms use the same pending callback, and GameKit has not answered yet. This request
    // takes the slot, so the list below holds one entry and OnBool stays silent.
    GameCenterPlatform::Authenticate(me, Handler<AuthenticateCallback>("OnAuthenticate", 2));
    gksim::SignIn("Angler", "G:1");
    Frames(1);
    EXPECT_EQ((std::vector<std::string>{"true null"}), Heard());
    // The other way round; signed in already, so answered at once.
    Heard().clear();
    GameCenterPlatform::AuthenticateSuccessOnly(me, Handler<BoolCallback>("OnBool", 1));
    EXPECT_EQ((std::vector<std::string>{"true"}), Heard());
    EXPECT_EQ(nullptr, GameCenterPlatform::s_AuthenticateCallback);
    GameCenterPlatform::AuthenticateSuccessOnly(me, nullptr); // no callback: nothing heard
    // Still the one entry from before: the call without a callback added nothing.
    EXPECT_EQ(1u, Heard().size());
    EXPECT_TRUE(me->get_authenticated());
}

TEST_F(GameCenterPlatformTest, WithoutGameCenterTheCallbackHearsNotSupported)
{
    // Set before the platform is first asked, because the outcome of the search for GameKit is
    // remembered.
    gksim::SetFrameworkPresent(false);
    LocalUser* me = GameCenterPlatform::get_localUser();
    GameCenterPlatform::Authenticate(me, Handler<AuthenticateCallback>("OnAuthenticate", 2));
    // Nothing is drained and no frame is run, so the failure has to be reported inside the call.
    // The assertion also guards the index on the next line.
    ASSERT_EQ(1u, Heard().size());
    EXPECT_EQ("false GameCenter is not supported", Heard()[0]);
    EXPECT_FALSE(me->get_authenticated());
    EXPECT_EQ("", Utf8(me->get_userName())); // the empty text, not null
    // The failed request has filled in the local user: placeholder and empty name here, where an
    // untouched default profile has a 32x32 picture and the name Uninitialized.
    EXPECT_EQ("76x76", TextureSize(me->get_image()));
}

TEST_F(GameCenterPlatformTest, BeforeSignInEveryCheckedOperationGivesItsFallbackWithoutAskingGameKit)
{
    // Seven requests are answered on the spot, in the order they are made. The ones with a flag
    // hear false, and the ones with a list hear an empty array.
    GameCenterPlatform::LoadFriends(GameCenterPlatform::get_localUser(), Handler<BoolCallback>("OnBool", 1));
    GameCenterPlatform::LoadAchievements(Handler<ArrayCallback>("OnArray", 1));
    GameCenterPlatform::LoadAchievementDescriptions(Handler<ArrayCallback>("OnArray", 1));
    GameCenterPlatform::ReportProgress(corvid::NewString("fish"), 50.0, Handler<BoolCallback>("OnBool", 1));
    GameCenterPlatform::ReportScore(10, corvid::NewString("pike"), Handler<BoolCallback>("OnBool", 1));
    GameCenterPlatform::LoadScores(corvid::NewString("pike"), Handler<ArrayCallback>("OnArray", 1));
    GameCenterPlatform::LoadUsers(corvid::NewArray<corvid::String*>(0), Handler<ArrayCallback>("OnArray", 1));
    EXPECT_EQ((std::vector<std::string>{"false", "[0]", "[0]", "false", "false", "[0]", "[0]"}), Heard());
    // One message for each of the seven requests.
    EXPECT_EQ(7, CountLogged("GameCenter: the local user is not authenticated"));
    // Gives a request that did reach GameKit the time to queue a result or change the store, so
    // that the two checks below would notice it.
    gksim::Drain();
    EXPECT_EQ(0u, ::GameCenter::GetQueuedCallbackCount());
    EXPECT_TRUE(gksim::DescribeStore().empty());
}

TEST_F(GameCenterPlatformTest, FriendsBecomeTheLocalUsersFriendsWithTheirPhotos)
{
    LocalUser* me = SignIn();
    // One friend's photo loads and the other's fails, which covers both endings in a single load.
    gksim::AddPlayer("Pike", "G:2", true, gksim::kPhotoLoads, 3);
    gksim::AddPlayer("Perch", "G:3", true, gksim::kPhotoFails);
    GameCenterPlatform::LoadFriends(me, Handler<BoolCallback>("OnBool", 1));
    // The friends and their photos are written while GameKit drains. Only the closing callback
    // waits in the queue, so one frame is enough.
    Frames(1);
    EXPECT_EQ((std::vector<std::string>{"true null", "true"}), Heard());
    corvid::ArrayOf<UserProfile*>* friends = me->get_friends();
    ASSERT_NE(nullptr, friends);
    ASSERT_EQ(2u, friends->Length());
    EXPECT_EQ("Pike", Utf8((*friends)[0]->get_userName()));
    EXPECT_EQ("G:3", Utf8((*friends)[1]->get_id()));
    EXPECT_TRUE((*friends)[1]->get_isFriend());
    EXPECT_EQ(3, (*friends)[0]->get_state());
    EXPECT_EQ("32x32", TextureSize((*friends)[0]->get_image()));
    // Perch's photo failed, so the placeholder stays.
    EXPECT_EQ("76x76", TextureSize((*friends)[1]->get_image()));
}

TEST_F(GameCenterPlatformTest, TheValuesImplementTheirInterfacesAndOnlyALeaderboardLoads)
{
    const struct
    {
        const corvid::Class* klass;
        const corvid::Class* implemented;
    } pairs[] = {
        {corvid::ClassOf<UserProfile>::Get(), corvid::ClassOf<IUserProfile>::Get()},
        {corvid::ClassOf<LocalUser>::Get(), corvid::ClassOf<ILocalUser>::Get()},
        {corvid::ClassOf<LocalUser>::Get(), corvid::ClassOf<IUserProfile>::Get()},
        {corvid::ClassOf<Achievement>::Get(), corvid::ClassOf<IAchievement>::Get()},
        {corvid::ClassOf<AchievementDescription>::Get(), corvid::ClassOf<IAchievementDescription>::Get()},
        {corvid::ClassOf<Score>::Get(), corvid::ClassOf<IScore>::Get()},
        {corvid::ClassOf<Leaderboard>::Get(), corvid::ClassOf<ILeaderboard>::Get()},
    };
    // LocalUser is listed twice because it has to pass both as an ILocalUser and as a plain
    // IUserProfile.
    for (const auto& pair : pairs)
    {
        ASSERT_NE(nullptr, pair.implemented);
        EXPECT_TRUE(corvid_class_is_subclass_of(const_cast<corvid::Class*>(pair.klass),
                                                const_cast<corvid::Class*>(pair.implemented), 1))
            << pair.klass->name;
    }
    // A script reading the interface's member reaches the leaderboard's.
    Leaderboard* board = NewBoard("pike");
    // Looks the member up on the interface and then asks for the board's version, as a virtual
    // call would. Getting the interface's own method back would mean that no implementation was
    // found, so that is ruled out before the invoke.
    CorvidMethod* id = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<ILeaderboard>::Get()), "get_id", 0);
    ASSERT_NE(nullptr, id);
    CorvidMethod* implementation = corvid_object_get_virtual_method(board, id);
    ASSERT_NE(id, implementation);
    EXPECT_EQ("pike",
              Utf8(static_cast<corvid::String*>(corvid_runtime_invoke(implementation, board, nullptr, nullptr))));

    // OtherBoard has no C++ relation to ILeaderboard. Only its registration makes it one, hence
    // the reinterpret_cast.
    auto* other = reinterpret_cast<ILeaderboard*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<OtherBoard>::Get())));
    // Before sign-in the fallback comes first.
    GameCenterPlatform::LoadBoardScores(other, Handler<BoolCallback>("OnBool", 1));
    // The sign-in check runs before the cast to Leaderboard, so the foreign board gives false here
    // and no exception.
    EXPECT_EQ((std::vector<std::string>{"false"}), Heard());
    SignIn();
    std::string raised;
    // The same call now gets past the sign-in check and fails at the cast. The class name is
    // compared after the block, so a call that raises nothing leaves an empty text and fails the
    // test.
    try
    {
        GameCenterPlatform::LoadBoardScores(other, Handler<BoolCallback>("OnBool", 1));
    }
    catch (const corvid::ManagedException& exception)
    {
        raised = exception.Get()->klass->name;
    }
    EXPECT_EQ("InvalidCastException", raised);
    EXPECT_EQ(nullptr, GameCenterPlatform::m_GcBoards); // nothing was started
    EXPECT_FALSE(GameCenterPlatform::GetLoading(other));
}

TEST_F(GameCenterPlatformTest, AScriptHoldingTheSocialPlatformInterfaceReachesThePlatform)
{
    const corvid::Class* platformInterface = corvid::ClassOf<ISocialPlatform>::Get();
    ASSERT_NE(nullptr, platformInterface);
    corvid::Object* platform =
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<GameCenterPlatform>::Get()));
    ASSERT_TRUE(corvid_class_is_subclass_of(const_cast<corvid::Class*>(platform->klass),
                                            const_cast<corvid::Class*>(platformInterface), 1));
    // The interface's member as the platform object answers it.
    auto member = [&](const char* name, int parameters)
    {
        // The name is resolved in two steps, first on the interface and then for the platform
        // object. The expectations do not stop the test, since gtest's ASSERT macros cannot be
        // used in a lambda that returns a value.
        CorvidMethod* declared =
            corvid_class_get_method_from_name(const_cast<corvid::Class*>(platformInterface), name, parameters);
        EXPECT_NE(nullptr, declared) << name;
        CorvidMethod* implementation =
            declared != nullptr ? corvid_object_get_virtual_method(platform, declared) : nullptr;
        EXPECT_NE(declared, implementation) << name;
        return implementation;
    };
    // Entry i here belongs to entry i of counts: LoadFriends takes 2 parameters, ReportProgress 3,
    // GetLoading 1. Both lists have to grow together and in the same order.
    const char* members[] = {"LoadFriends",        "LoadUsers",         "ReportProgress",
                             "ReportScore",        "GetLoading",        "CreateLeaderboard",
                             "ShowAchievementsUI", "ShowLeaderboardUI", "LoadAchievementDescriptions",
                             "LoadAchievements"};
    const int counts[] = {2, 2, 3, 3, 1, 0, 0, 0, 1, 1};
    for (size_t i = 0; i < sizeof(counts) / sizeof(counts[0]); ++i)
        member(members[i], counts[i]);

    CorvidException* exception = nullptr;
    corvid::Object* user = corvid_runtime_invoke(member("get_localUser", 0), platform, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    // The interface on a new platform object gives the same local user as the static call, so both
    // ways share one state.
    EXPECT_EQ(static_cast<corvid::Object*>(GameCenterPlatform::get_localUser()), user);
    // Not signed in: the scores' fallback.
    void* scoresArgs[] = {corvid::NewString("pike"), Handler<ArrayCallback>("OnArray", 1)};
    corvid_runtime_invoke(member("LoadScores", 2), platform, scoresArgs, &exception);
    ASSERT_EQ(nullptr, exception);
    void* signInArgs[] = {user, Handler<AuthenticateCallback>("OnAuthenticate", 2)};
    corvid_runtime_invoke(member("Authenticate", 2), platform, signInArgs, &exception);
    ASSERT_EQ(nullptr, exception);
    gksim::SignIn("Angler", "G:1");
    Frames(1);
    // The empty array came from LoadScores before the sign-in, and the second entry is the answer
    // to Authenticate.
    EXPECT_EQ((std::vector<std::string>{"[0]", "true null"}), Heard());
    corvid::Object* achievement = corvid_runtime_invoke(member("CreateAchievement", 0), platform, nullptr, &exception);
    ASSERT_NE(nullptr, achievement);
    EXPECT_EQ(corvid::ClassOf<Achievement>::Get(), achievement->klass);
}

TEST_F(GameCenterPlatformTest, ABoardLoadWritesScoresLocalScoreSizeAndTitleIntoTheLeaderboard)
{
    SignIn();
    gksim::AddScore("pike", 700, "G:2");
    gksim::AddScore("pike", 900, "G:3");
    gksim::AddScore("pike", 800, "G:1");
    gksim::SetLeaderboardTitle("pike", "Pike");
    Leaderboard* board = NewBoard("pike");
    // The board holds 900, 800 and 700 points. A count of 2 leaves out the 700, while m_MaxRange
    // still reports all 3 scores.
    board->m_Range.count = 2;
    GameCenterPlatform::LoadBoardScores(board, Handler<BoolCallback>("OnBool", 1));
    Frames(1);
    EXPECT_EQ((std::vector<std::string>{"true null", "true"}), Heard());
    ASSERT_NE(nullptr, board->m_Scores);
    ASSERT_EQ(2u, board->m_Scores->Length());
    EXPECT_EQ(900, (*board->m_Scores)[0]->m_Value);
    EXPECT_EQ("G:3", Utf8((*board->m_Scores)[0]->m_UserID));
    // Ranks start at 1, so the score at index 1 has rank 2.
    EXPECT_EQ(2, (*board->m_Scores)[1]->m_Rank);
    EXPECT_EQ("pike", Utf8((*board->m_Scores)[1]->m_LeaderboardID));
    ASSERT_NE(nullptr, board->m_LocalUserScore);
    // The signed-in player is G:1, whose score is 800.
    EXPECT_EQ(800, board->m_LocalUserScore->m_Value);
    EXPECT_EQ(3u, board->m_MaxRange);
    EXPECT_EQ("Pike", Utf8(board->m_Title));
    EXPECT_FALSE(GameCenterPlatform::GetLoading(board));

    // A filter GameKit cannot resolve falls back to the whole board.
    Leaderboard* filtered = NewBoard("pike");
    corvid::ArrayOf<corvid::String*>* ids = corvid::NewArray<corvid::String*>(1);
    (*ids)[0] = corvid::NewString("G:404");
    filtered->SetUserFilter(ids);
    GameCenterPlatform::LoadBoardScores(filtered, Handler<BoolCallback>("OnBool", 1));
    Frames(1);
    ASSERT_NE(nullptr, filtered->m_Scores);
    // G:404 was never added as a player. The filter is dropped, and all three scores come back.
    EXPECT_EQ(3u, filtered->m_Scores->Length());

    // A resolvable filter keeps those players' best scores only.
    gksim::AddPlayer("Perch", "G:3", false);
    // G:3 already had a score but was not yet a known player. Adding it is what lets the filter
    // below resolve.
    Leaderboard* mine = NewBoard("pike");
    ids = corvid::NewArray<corvid::String*>(1);
    (*ids)[0] = corvid::NewString("G:3");
    mine->SetUserFilter(ids);
    GameCenterPlatform::LoadBoardScores(mine, Handler<BoolCallback>("OnBool", 1));
    Frames(1);
    ASSERT_NE(nullptr, mine->m_Scores);
    ASSERT_EQ(1u, mine->m_Scores->Length());
    EXPECT_EQ(900, (*mine->m_Scores)[0]->m_Value);
    // One entry from the sign-in and one for each of the three board loads, including the one
    // whose filter was dropped.
    EXPECT_EQ((std::vector<std::string>{"true null", "true", "true", "true"}), Heard());

    // Disposing twice destroys the record once and leaves the field clear.
    GcLeaderboard* loader = (*GameCenterPlatform::m_GcBoards)[0];
    // Loaders are kept in the order the loads were started, so the first one belongs to the first
    // board.
    ASSERT_TRUE(loader->Contains(board));
    EXPECT_NE(nullptr, loader->m_InternalLeaderboard.value);
    loader->Dispose();
    EXPECT_EQ(nullptr, loader->m_InternalLeaderboard.value);
    loader->Dispose();
    EXPECT_EQ(nullptr, loader->m_InternalLeaderboard.value);
    // Asking is still allowed after the record is gone, and the answer is false.
    EXPECT_FALSE(loader->Loading());
}

TEST_F(GameCenterPlatformTest, AchievementsAndDescriptionsArriveAsTheirSocialValues)
{
    SignIn();
    // Progress is reported first, so that the achievement load has something to return.
    GameCenterPlatform::ReportProgress(corvid::NewString("fish"), 100.0, Handler<BoolCallback>("OnBool", 1));
    Frames(1);
    // The two flags on the second description make it hidden and make its image fail to load.
    gksim::AddAchievementDescription("fish", "Fish", 10);
    gksim::AddAchievementDescription("secret", "Secret", 5, true, true);

    GameCenterPlatform::LoadAchievements(Handler<ArrayCallback>("OnArray", 1));
    GameCenterPlatform::LoadAchievementDescriptions(Handler<ArrayCallback>("OnArray", 1));
    Frames(1);
    EXPECT_EQ((std::vector<std::string>{"true null", "true", "[1] fish 100 completed", "[2]"}), Heard());
    // The platform keeps the loaded descriptions here, which lets the test read their fields
    // without going through the callback.
    ASSERT_NE(nullptr, GameCenterPlatform::s_adCache);
    ASSERT_EQ(2u, GameCenterPlatform::s_adCache->Length());
    AchievementDescription* first = (*GameCenterPlatform::s_adCache)[0];
    EXPECT_EQ("Fish", Utf8(first->m_Title));
    EXPECT_EQ("32x32", TextureSize(first->m_Image));
    EXPECT_EQ(10, first->m_Points);
    AchievementDescription* second = (*GameCenterPlatform::s_adCache)[1];
    EXPECT_TRUE(second->m_Hidden);
    EXPECT_EQ(nullptr, second->m_Image); // its image failed
}
TEST_F(GameCenterPlatformTest, SocialValuesPrintTheirFieldsInOrder)
{
    // Allocates without running a constructor, so a field the test does not set stays zero. That
    // is why the description prints False for its hidden flag.
    auto make = [](const corvid::Class* klass) { return corvid_object_new(const_cast<corvid::Class*>(klass)); };
    auto* description = static_cast<AchievementDescription*>(make(corvid::ClassOf<AchievementDescription>::Get()));
    description->m_ID = corvid::NewString("fish");
    description->m_Title = corvid::NewString("Fish");
    description->m_AchievedDescription = corvid::NewString("Caught");
    description->m_UnachievedDescription = corvid::NewString("Not yet");
    description->m_Points = 10;
    auto* score = static_cast<Score*>(make(corvid::ClassOf<Score>::Get()));
    score->m_Rank = 2;
    score->m_Value = 800;
    score->m_LeaderboardID = corvid::NewString("pike");
    score->m_UserID = corvid::NewString("G:1");
    // Sixty seconds after the start of 1970, which prints as 01/01/1970 00:01:00.
    score->m_Date = corvid::AddSeconds(corvid::NewDateTime(1970, 1, 1), 60);
    Leaderboard* board = GameCenterPlatform::CreateLeaderboard();
    // The elements stay null. That is enough, because the text form gives only their number, "user
    // ids 2".
    board->SetUserFilter(corvid::NewArray<corvid::String*>(2));

    // Two forms are easy to misread. A missing user name prints as nothing, which leaves two
    // spaces in "G:2 -  - False - 0". The achievement's 86400 seconds are one day, and the month
    // comes first, so its date is 01/02/1970.
    const struct
    {
        corvid::String* text;
        const char* expected;
    } forms[] = {
        {UserProfile::New(corvid::NewString("Angler"), corvid::NewString("G:1"), true, 3, nullptr)->ToString(),
         "G:1 - Angler - True - 3"},
        {UserProfile::New(nullptr, corvid::NewString("G:2"), false, 0, nullptr)->ToString(), "G:2 -  - False - 0"},
        {Achievement::New(corvid::NewString("fish"), 12.5, true, false,
                          corvid::AddSeconds(corvid::NewDateTime(1970, 1, 1), 86400))
             ->ToString(),
         "fish - 12.5 - True - False - 01/02/1970 00:00:00"},
        {description->ToString(), "fish - Fish - Caught - Not yet - 10 - False"},
        {score->ToString(), "rank 2, value 800, leaderboard pike, user G:1, date 01/01/1970 00:01:00"},
        {board->ToString(), "id Invalid, title Invalid, loading False, range from 1, count 10, max range 0, scores 0, "
                            "user scope 0, time scope 2, user ids 2"},
    };
    for (const auto& form : forms)
        EXPECT_EQ(form.expected, Utf8(form.text));
    // Scripts reach them as the override of the object's text form.
    for (const corvid::Class* klass : {corvid::ClassOf<UserProfile>::Get(), corvid::ClassOf<Achievement>::Get(),
                                       corvid::ClassOf<AchievementDescription>::Get(), corvid::ClassOf<Score>::Get(),
                                       corvid::ClassOf<Leaderboard>::Get()})
        EXPECT_NE(nullptr, corvid_class_get_method_from_name(const_cast<corvid::Class*>(klass), "ToString", 0));
}

TEST_F(GameCenterPlatformTest, CreatedValuesHaveTheirDefaultsAndScriptsReachTheirMembers)
{
    Achievement* achievement = GameCenterPlatform::CreateAchievement();
    ASSERT_NE(nullptr, achievement);
    EXPECT_EQ("unknown", Utf8(achievement->get_id()));
    EXPECT_EQ(0.0, achievement->get_percentCompleted());
    EXPECT_FALSE(achievement->get_completed());
    EXPECT_FALSE(achievement->get_hidden());
    EXPECT_EQ(0, achievement->get_lastReportedDate().ticks);
    Leaderboard* board = GameCenterPlatform::CreateLeaderboard();
    ASSERT_NE(nullptr, board);
    EXPECT_EQ("Invalid", Utf8(board->get_id()));
    EXPECT_EQ(1, board->get_range().from);
    EXPECT_EQ(10, board->get_range().count);
    EXPECT_EQ(2, board->get_timeScope());
    Score* score = static_cast<Score*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<Score>::Get())));
    // Takes only the board and the value. The checks below cover what the constructor fills in by
    // itself, such as rank -1 and user "0".
    score->Construct(corvid::NewString("lake"), 42);
    EXPECT_EQ("lake", Utf8(score->get_leaderboardID()));
    EXPECT_EQ(42, score->get_value());
    EXPECT_EQ(-1, score->get_rank());
    EXPECT_EQ("0", Utf8(score->get_userID()));
    EXPECT_EQ("", Utf8(score->get_formattedValue()));
    EXPECT_GT(score->get_date().ticks, 0); // now

    // The members scripts call are registered under their names.
    struct Member
    {
        const corvid::Class* klass;
        const char* name;
        int parameters;
    };
    const Member members[] = {
        {corvid::ClassOf<Achievement>::Get(), ".ctor", 0},
        {corvid::ClassOf<Achievement>::Get(), ".ctor", 2},
        {corvid::ClassOf<Achievement>::Get(), "set_percentCompleted", 1},
        {corvid::ClassOf<Achievement>::Get(), "get_lastReportedDate", 0},
        {corvid::ClassOf<AchievementDescription>::Get(), "get_points", 0},
        {corvid::ClassOf<AchievementDescription>::Get(), "set_id", 1},
        {corvid::ClassOf<Score>::Get(), ".ctor", 2},
        {corvid::ClassOf<Score>::Get(), "set_value", 1},
        {corvid::ClassOf<Leaderboard>::Get(), "set_range", 1},
        {corvid::ClassOf<Leaderboard>::Get(), "SetScores", 1},
        {corvid::ClassOf<GameCenterPlatform>::Get(), "CreateLeaderboard", 0},
        {corvid::ClassOf<GameCenterPlatform>::Get(), "CreateAchievement", 0},
        {corvid::ClassOf<GameCenterPlatform>::Get(), "Authenticate", 2},
        {corvid::ClassOf<UserProfile>::Get(), ".ctor", 0},
        {corvid::ClassOf<LocalUser>::Get(), ".ctor", 0},
    };
    // Looks members up by name and parameter count, as overloads share a name: Achievement has a
    // .ctor without parameters and one with 2.
    for (const Member& member : members)
        EXPECT_NE(nullptr, corvid_class_get_method_from_name(const_cast<corvid::Class*>(member.klass), member.name,
                                                             member.parameters))
            << member.name << "/" << member.parameters;
}
} // namespace game_center_platform_tests
