/*
 * Runs the splash screen against a clock the tests set by hand and checks the state, logo, colour
 * and timing it reports. The fixture installs fresh player settings and three sources: the clock,
 * the sprite lookup and the engine logo. A test edits those settings, normally begins the splash,
 * and then moves g_Now and updates the timer, mostly through StatesAt. States appear as plain
 * numbers: 1 while logos show, 2 while fading out and 3 when finished. The splash state is global,
 * so the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/SplashScreen.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SplashScreenServices.h"
#include "Runtime/PreloadManager/AsyncOperation.h"

#include <vector>

namespace splash_tests
{
using namespace splash;
// Now takes no argument that could carry state, so the clock is a global. SetUp puts it back to 0.
double g_Now = 0.0;
double Now()
{
    return g_Now;
}

// Sprites are textures here: a sprite id resolves to the texture of that id.
bool ResolveSprite(int id, SplashSprite& out)
{
    // An id that finds no texture, as 0 does in these tests, makes the lookup fail and leaves the
    // output untouched.
    Texture* texture = PPtr<Texture>(id);
    if (texture == nullptr)
        return false;
    out.texture = texture;
    out.textureRect = Rectf(0, 0, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    return true;
}
// Read when the splash asks for the logo, so a test can still set it to 0 after SetUp to stand for
// a logo that is missing.
int g_EngineLogo = 0;
int LoadEngineLogo()
{
    return g_EngineLogo;
}

class SplashScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_Settings = Object::Produce<PlayerSettings>();
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
        m_Engine = Texture(64, 32);
        g_EngineLogo = m_Engine->GetInstanceID();
        g_Now = 0.0;
        SplashScreenSources sources;
        sources.now = Now;
        sources.resolveSprite = ResolveSprite;
        sources.loadEngineLogo = LoadEngineLogo;
        SetSplashScreenSources(sources);
        ResetSplashScreen();
        Splash().SetShowOrrerySplashScreen(true);
        Splash().SetShowOrrerySplashLogo(true);
    }
    void TearDown() override
    {
        // The order matters: the splash is reset while its sources and settings still exist, then
        // the sources are cleared, and the settings are destroyed only once the context no longer
        // points at them.
        ResetSplashScreen();
        SetSplashScreenSources(SplashScreenSources());
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Previous);
        DestroySingleObject(m_Settings);
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
    }
    PlayerSettingsSplashScreen& Splash() { return m_Settings->GetSplashScreen(); }
    // Inside the fixture this name hides the Texture type. The fixture owns what it returns and
    // destroys it in TearDown, so tests must not.
    Texture2D* Texture(int width, int height)
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 1));
        m_Textures.push_back(texture);
        return texture;
    }
    void AddLogo(int id, float duration)
    {
        SplashScreenLogo logo;
        logo.logo = PlayerSettingsSpriteRef(id);
        logo.duration = duration;
        Splash().GetSplashScreenLogos().push_back(logo);
    }
    // The state at each of the times, advancing the clock.
    std::vector<int> StatesAt(const std::vector<double>& times)
    {
        // One timer update is made for each listed time. The clock stays at the last one, so later
        // calls and checks carry on from there.
        std::vector<int> states;
        for (double t : times)
        {
            g_Now = t;
            UpdateTimer();
            states.push_back(GetSplashState());
        }
        return states;
    }

    PlayerSettings* m_Settings = nullptr;
    Object* m_Previous = nullptr;
    Texture2D* m_Engine = nullptr;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(SplashScreenTest, AnEmptyListShowsTheEngineLogoAloneForTwoSecondsThenFadesForHalfASecond)
{
    BeginSplashScreen();
    EXPECT_FALSE(GetSplashShowsLogoCombined());
    EXPECT_EQ(m_Engine, GetSplashCurrentLogo());
    // Each boundary belongs to the later state: at exactly 2.0 the fade has begun, and at exactly
    // 2.5 it is over.
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2, 3}), StatesAt({1.0, 1.99, 2.0, 2.49, 2.5}));
    EXPECT_TRUE(IsSplashScreenFadeComplete());
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, ShortLogosShowForTwoSecondsAndAPauseDelaysEveryTransition)
{
    Texture2D* project = Texture(16, 16);
    AddLogo(project->GetInstanceID(), 0.5f);
    AddLogo(0, 3.0f); // a missing sprite keeps its slot and draws nothing
    BeginSplashScreen();
    EXPECT_TRUE(GetSplashShowsLogoCombined());
    // The first logo's 0.5 s is raised to the minimum of 2 s and the second keeps its 3 s, which
    // gives 5 s.
    EXPECT_FLOAT_EQ(5.0f, GetSplashTotalDuration());
    EXPECT_EQ(project, GetSplashCurrentLogo());
    EXPECT_EQ(2.0, GetSplashStateDuration());
    g_Now = 1.0;
    SetSplashScreenStatePaused(true);
    EXPECT_EQ((std::vector<int>{1}), StatesAt({3.5}));
    g_Now = 4.0;
    SetSplashScreenStatePaused(false);
    // 3 s paused: the first logo ends at 5, the second at 8, the fade at 8.5.
    EXPECT_EQ((std::vector<int>{1, 1}), StatesAt({4.99, 5.0}));
    // The state stays 1 at 5.0 because another logo follows; only the current logo changes, to
    // null, since id 0 has no sprite.
    EXPECT_EQ(nullptr, GetSplashCurrentLogo());
    EXPECT_EQ((std::vector<int>{1, 2, 2, 3}), StatesAt({7.99, 8.0, 8.49, 8.5}));
}

TEST_F(SplashScreenTest, AListWithTheEngineLogoShowsOneAfterAnotherInTheStylesColour)
{
    Texture2D* project = Texture(16, 16);
    AddLogo(project->GetInstanceID(), 2.0f);
    AddLogo(m_Engine->GetInstanceID(), 2.5f);
    Splash().SetSplashScreenLogoStyle(0);
    BeginSplashScreen();
    // The engine logo is an entry of its own in this list, so it is not drawn together with the
    // others.
    EXPECT_FALSE(GetSplashShowsLogoCombined());
    // The returned states are not needed; the call only moves the clock to the end of the first
    // logo.
    StatesAt({2.0});
    EXPECT_EQ(m_Engine, GetSplashCurrentLogo());
    EXPECT_EQ(2.5, GetSplashStateDuration());
    const ColorRGBAf dark = GetSplashCurrentLogoColor();
    EXPECT_EQ(0.0f, dark.r);
    EXPECT_EQ(1.0f, dark.a);
}

TEST_F(SplashScreenTest, WithoutTheEngineLogoAnEmptyListFadesAtTheFirstUpdate)
{
    Splash().SetShowOrrerySplashLogo(false);
    // BeginSplashScreen is not called: the first update alone reaches the fade, as there is no
    // logo to wait for.
    EXPECT_EQ((std::vector<int>{2}), StatesAt({0.0}));
}

TEST_F(SplashScreenTest, AMissingEngineLogoStartsTheSequenceWithoutIt)
{
    g_EngineLogo = 0;
    BeginSplashScreen();
    EXPECT_EQ(kSplashShowingLogos, GetSplashState());
    EXPECT_EQ(nullptr, GetSplashCurrentLogo());
    // The slot still lasts its full 2 s although there is nothing to draw in it.
    EXPECT_EQ((std::vector<int>{2, 3}), StatesAt({2.0, 2.5}));
}

// The first scene's load as the shell holds it: activation waits for permission.
class HeldSceneLoad : public AsyncOperation
{
public:
    explicit HeldSceneLoad(MemLabelId label) : AsyncOperation(label) {}
    bool IsDone() override { return done; }
    float GetProgress() override { return 0.9f; }
    bool GetAllowSceneActivation() override { return allow; }
    void SetAllowSceneActivation(bool value) override { allow = value; }
    bool done = false;
    bool allow = false;
};

TEST_F(SplashScreenTest, TheFirstSceneActivatesAfterTheLogosAndTheFadeWaitsUntilItHas)
{
    ISplashScreenServices& services = GetSplashServices();
    EXPECT_TRUE(services.GetShouldShowSplashScreen());
    services.BeginSplashScreen();
    HeldSceneLoad* load = ORRERY_NEW(HeldSceneLoad, kMemDefault)(kMemDefault);
    load->Retain(); // the test's own, to look at it after the hold lets go
    AsyncOperation* operation = load;
    // Each frame: the overlay advances the splash, then the shell's step.
    const auto frame = [&](double now)
    {
        g_Now = now;
        EXPECT_FALSE(services.IsSplashScreenFinished()) << now;
        UpdateFirstSceneActivation(operation, services);
    };
    frame(1.9);
    EXPECT_FALSE(load->allow);
    frame(2.0); // the engine logo's 2 s are over
    EXPECT_TRUE(load->allow);
    // This already holds once the logos are over, while the state is still fading out; the scene
    // may activate from here on.
    EXPECT_TRUE(services.IsSplashScreenFadeComplete());
    frame(3.0); // paused: the fade does not end while the scene activates
    EXPECT_EQ(kSplashFadingOut, GetSplashState());
    load->done = true;
    // The fade was paused from 2.0 to 3.2, so its end moves by 1.2 s, from 2.5 to 3.7.
    frame(3.2);
    EXPECT_EQ(nullptr, operation);
    // Letting go dropped the operation's own reference, and the one left is the test's.
    EXPECT_EQ(1, load->GetReferenceCount());
    load->Release();
    // The fade's half second runs from the resume.
    EXPECT_EQ((std::vector<int>{2, 3}), StatesAt({3.69, 3.7}));
    EXPECT_TRUE(services.IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, TheBackgroundMovesAwayFromTheLogoColourByTheOpacity)
{
    struct Case
    {
        ColorRGBAf color;
        int style;
        float opacity;
        ColorRGBAf expected;
    };
    // Style 0 draws black logos, so a black background is lifted to 0.5; with style 1 a white one
    // is lowered to 0.5. The third colour is dark enough already and stays as it is, and an
    // opacity of -2 acts like 0.
    const Case cases[] = {
        {ColorRGBAf(1, 1, 1, 1), 1, 1.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1)},
        {ColorRGBAf(0, 0, 0, 1), 0, 1.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1)},
        {ColorRGBAf(0.2f, 0.3f, 0.4f, 1), 1, 1.0f, ColorRGBAf(0.2f, 0.3f, 0.4f, 1)},
        {ColorRGBAf(1, 1, 1, 1), 1, -2.0f, ColorRGBAf(1, 1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        Splash().SetSplashScreenBackgroundColor(c.color);
        Splash().SetSplashScreenLogoStyle(c.style);
        Splash().SetSplashScreenOverlayOpacity(c.opacity);
        const ColorRGBAf got = GetSplashScreenBackgroundColor();
        EXPECT_FLOAT_EQ(c.expected.r, got.r);
        EXPECT_FLOAT_EQ(c.expected.g, got.g);
        EXPECT_FLOAT_EQ(c.expected.b, got.b);
        EXPECT_FLOAT_EQ(c.expected.a, got.a);
    }
}

TEST(SplashScreenLogo, LogosFadeOverTheirIntervalAndFitTheirAspectInTheBox)
{
    struct Case
    {
        double now;
        float alpha;
    };
    // The values fit a straight ramp of 0.8 s at each end: 0.4 / 0.8 = 0.5 on the way in, and 0.2
    // s before the end 0.2 / 0.8 = 0.25 on the way out.
    for (const Case& c : {Case{0.0, 0.0f}, Case{0.4, 0.5f}, Case{1.0, 1.0f}, Case{2.8, 0.25f}, Case{3.0, 0.0f}})
        EXPECT_FLOAT_EQ(c.alpha, CalculateLogoAlpha(c.now, 0.0, 3.0)) << c.now;
    // A 2:1 logo in a 100 x 100 box at scale 0.8: 80 x 40, centred; aligned to the top it sits at the top.
    const Rectf centred = CalculateAnimatedLogoRect(Rectf(0, 0, 100, 100), 2.0f, 0.8f, false, 1, 0, 3, false);
    // Centring leaves (100 - 80) / 2 = 10 at the sides and (100 - 40) / 2 = 30 above and below.
    EXPECT_FLOAT_EQ(10.0f, centred.x);
    EXPECT_FLOAT_EQ(30.0f, centred.y);
    EXPECT_FLOAT_EQ(80.0f, centred.width);
    EXPECT_FLOAT_EQ(40.0f, centred.height);
    const Rectf top = CalculateAnimatedLogoRect(Rectf(0, 0, 100, 100), 2.0f, 0.8f, false, 1, 0, 3, true);
    EXPECT_FLOAT_EQ(40.0f, top.y);
}
} // namespace splash_tests
