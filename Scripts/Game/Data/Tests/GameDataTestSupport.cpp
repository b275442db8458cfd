/*
 * Runs the game's data scripts on the managed runtime with random numbers, preferences, resources
 * and log lines under the test's control. SetUp registers the assemblies, starts a runtime domain,
 * binds the replacement calls and then empties the shared stores; TearDown shuts the runtime down.
 * The stores are function-local statics that outlive a single test, which is why SetUp has to
 * clear them. A script's random call takes a queued value if there is one and otherwise draws from
 * the shared generator.
 */
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"

#include "Runtime/Math/Random.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Scripts/Game/Data/Tests/InMemoryServices.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/GameAssembly.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"

#include <fstream>
#include <sstream>

ORRERY_DECLARE_BUILD_PATH(ORRERY_GAME_CONTENT_DIR);

namespace game_data_tests
{
std::map<std::string, Pref>& Prefs()
{
    return in_memory_services::Prefs();
}
std::map<std::string, std::string>& Resources()
{
    return in_memory_services::Resources();
}
std::vector<std::string>& Logged()
{
    static std::vector<std::string> s_Logged;
    return s_Logged;
}
std::function<void(int32_t, corvid::String*)>& LogHook()
{
    static std::function<void(int32_t, corvid::String*)> s_Hook;
    return s_Hook;
}
bool LoggedContaining(const char* text)
{
    for (const std::string& line : Logged())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

namespace
{
Rand& Generator()
{
    static Rand s_Rand(1);
    return s_Rand;
}
// A queued value is returned as it is, without a check against min and max, and the generator
// doesn't advance for it.
float RangeFloat(float min, float max)
{
    if (!QueuedFloats().empty())
    {
        const float value = QueuedFloats().front();
        QueuedFloats().pop_front();
        return value;
    }
    return RangedRandom(Generator(), min, max);
}
int32_t RangeInt(int32_t min, int32_t max)
{
    if (!QueuedInts().empty())
    {
        const int32_t value = QueuedInts().front();
        QueuedInts().pop_front();
        return value;
    }
    return RangedRandom(Generator(), int(min), int(max));
}
} // namespace

void SeedRandom(uint32_t seed)
{
    Generator().SetSeed(seed);
}
std::deque<float>& QueuedFloats()
{
    static std::deque<float> s_Floats;
    return s_Floats;
}
std::deque<int32_t>& QueuedInts()
{
    static std::deque<int32_t> s_Ints;
    return s_Ints;
}

bool LoadGameContent()
{
    for (const char* name : {"FishTable", "BaitTable", "RodTable", "Harbour0", "Harbour1", "Harbour2", "Harbour3"})
    {
        // Binary mode keeps the file's line ends as they are on platforms that would translate
        // them.
        std::ifstream file(std::string(ORRERY_GAME_CONTENT_DIR) + "/Tables/" + name + ".csv", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        // A file that can't be opened and an empty file both leave the text empty, so both end the
        // load; tables read before it stay in Resources().
        if (text.str().empty())
            return false;
        Resources()["Tables/" + std::string(name)] = text.str();
    }
    return true;
}

std::string U(const corvid::String* text)
{
    return text ? std::string(corvid::ToUTF8(text).c_str()) : std::string("<null>");
}

namespace
{
void LogLine(int32_t type, corvid::Object* message, corvid::Object*)
{
    // Recorded before the hook runs, so a hook that looks at Logged() finds its own message there.
    Logged().push_back((type == 0 ? "error: " : "") + in_memory_services::Utf8(message));
    if (LogHook())
        LogHook()(type, static_cast<corvid::String*>(message));
}

void PopulateTestAssembly(corvid::Image* image)
{
    CORVID_CLASS(image, TextStandIn, "GameDataTests", "TextStandIn")
        .Field("text", &TextStandIn::text)
        .Field("color", &TextStandIn::color)
        .Method<&TextStandIn::set_text>("set_text")
        .Method<&TextStandIn::set_color>("set_color")
        .Register();
}

void Bind(const char* name, const void* function)
{
    corvid_add_internal_call(name, function);
}
} // namespace
} // namespace game_data_tests

void GameDataFixture::SetUp()
{
    using namespace game_data_tests;
    ASSERT_TRUE(RegisterEngineScriptAssemblies());
    ASSERT_TRUE(RegisterGameScriptAssembly());
    // A static initialiser runs once per process, so later SetUps reuse the first result instead
    // of adding the assembly again.
    static const bool s_TestAssembly = corvid::AddAssembly("GameDataTests.dll", &PopulateTestAssembly);
    ASSERT_TRUE(s_TestAssembly);
    m_Domain = corvid_init("CORVID Root Domain");
    ASSERT_NE(m_Domain, nullptr);
    in_memory_services::Bind(&LogLine);
    Bind("OrreryEngine.Random::Range(System.Single,System.Single)", reinterpret_cast<const void*>(&RangeFloat));
    Bind("OrreryEngine.Random::RandomRangeInt(System.Int32,System.Int32)", reinterpret_cast<const void*>(&RangeInt));
    // The generator lives as long as the process; without a new seed the numbers would depend on
    // which tests ran before.
    SeedRandom(1);
    // Values a previous test queued but never drew would otherwise go to this test's first draws.
    QueuedFloats().clear();
    QueuedInts().clear();
    Prefs().clear();
    Resources().clear();
    Logged().clear();
    LogHook() = nullptr;
    Global::ResetForNewProcess();
}

void GameDataFixture::TearDown()
{
    corvid_shutdown();
}
