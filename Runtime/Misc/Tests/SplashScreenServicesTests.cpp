// The platform layer's seam onto the start-up splash and the hold of the first
// scene's activation behind it.
#include "Runtime/Misc/SplashScreenServices.h"
#include "Runtime/PreloadManager/AsyncOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace splash_screen_services_tests
{
// Logs "begin", "fade", "pause" and "resume" in call order, so a test can compare the whole
// sequence and catch a missing, repeated or swapped call. The answer a test can change is
// fadeComplete.
class RecordingSplash : public ISplashScreenServices
{
public:
    bool GetShouldShowSplashScreen() override { return true; }
    void BeginSplashScreen() override { calls.push_back("begin"); }
    bool IsSplashScreenFinished() override { return false; }
    bool IsSplashScreenFadeComplete() override { return fadeComplete; }
    void BeginSplashScreenFade() override { calls.push_back("fade"); }
    void SetSplashScreenStatePaused(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }

    bool fadeComplete = false;
    std::vector<std::string> calls;
};

// A load the tests steer by hand through done and allow. Its destructor reports through a
// reference to the test's own bool, because the object itself can no longer be read once it has
// been released.
class SceneLoad : public AsyncOperation
{
public:
    SceneLoad(MemLabelId label, bool& destroyed) : AsyncOperation(label), m_Destroyed(destroyed) {}
    ~SceneLoad() override { m_Destroyed = true; }
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.9f; }
    bool GetAllowSceneActivation() override { return allow; }
    void SetAllowSceneActivation(bool value) override { allow = value; }

    bool done = false;
    bool allow = false;

private:
    // The bool must outlive the load, so each test declares it before creating one.
    bool& m_Destroyed;
};

TEST(SplashScreenServices, TheCameraModuleInstallsTheSplashAndNullPutsBackOneThatNeverShows)
{
    // Kept so that the last line can put it back; the services are shared by the whole process and
    // later tests would otherwise see a changed splash.
    ISplashScreenServices& installed = GetSplashScreenServices();
    SetSplashScreenServices(nullptr);
    ISplashScreenServices& absent = GetSplashScreenServices();
    EXPECT_NE(&installed, &absent) << "the engine's camera module installs the splash at its initialisation";
    EXPECT_FALSE(absent.GetShouldShowSplashScreen());
    EXPECT_TRUE(absent.IsSplashScreenFinished());
    EXPECT_TRUE(absent.IsSplashScreenFadeComplete());

    RecordingSplash splash;
    SetSplashScreenServices(&splash);
    EXPECT_EQ(&splash, &GetSplashScreenServices());
    // The recording splash is a local, so it has to be taken out before it goes out of scope.
    SetSplashScreenServices(&installed);
}

TEST(SplashScreenServices, TheFirstSceneActivatesOnlyOnceTheLogosAreDoneAndIsReleasedWhenLoaded)
{
    RecordingSplash splash;
    bool destroyed = false;
    SceneLoad* load = ORRERY_NEW(SceneLoad, kMemDefault)(kMemDefault, destroyed);
    // The update takes this pointer by reference and clears it on release. The typed pointer,
    // load, still refers to the same object, but dangles once destroyed is true.
    AsyncOperation* operation = load;

    UpdateFirstSceneActivation(operation, splash); // logos still showing
    EXPECT_FALSE(load->allow);
    EXPECT_TRUE(splash.calls.empty());

    // The finished fade is the only change since the previous call, so it alone lets the scene
    // activate.
    splash.fadeComplete = true;
    UpdateFirstSceneActivation(operation, splash);
    EXPECT_TRUE(load->allow);
    EXPECT_EQ((std::vector<std::string>{"fade", "pause"}), splash.calls);

    UpdateFirstSceneActivation(operation, splash); // activating: nothing more
    EXPECT_EQ(2u, splash.calls.size());
    EXPECT_EQ(load, operation);
    EXPECT_FALSE(destroyed);

    // Completion brings the release: the held operation is destroyed, the caller's pointer becomes
    // null and the paused splash state is resumed.
    load->done = true;
    UpdateFirstSceneActivation(operation, splash);
    EXPECT_EQ(nullptr, operation);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ((std::vector<std::string>{"fade", "pause", "resume"}), splash.calls);

    UpdateFirstSceneActivation(operation, splash); // nothing held any more
    EXPECT_EQ(3u, splash.calls.size());
}

TEST(SplashScreenServices, ALoadAlreadyAllowedToActivateStartsNoFade)
{
    RecordingSplash splash;
    splash.fadeComplete = true;
    bool destroyed = false;
    SceneLoad* load = ORRERY_NEW(SceneLoad, kMemDefault)(kMemDefault, destroyed);
    // With the fade complete, the allow flag is the only thing left to keep this call from logging
    // "fade" and "pause".
    load->allow = true;
    AsyncOperation* operation = load;
    UpdateFirstSceneActivation(operation, splash);
    EXPECT_TRUE(splash.calls.empty());
    // The load never became done, so the update kept it; this explicit release destroys an
    // unfinished load and clears the pointer.
    ReleaseFirstSceneOperation(operation);
    EXPECT_EQ(nullptr, operation);
    EXPECT_TRUE(destroyed);
}
} // namespace splash_screen_services_tests
