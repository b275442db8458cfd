#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"

#include "Runtime/Math/Random.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/GameAssembly.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"

#include <fstream>
#include <sstream>

namespace game_data_tests
{
std::map<std::string, Pref>& Prefs()
{
    static std::map<std::string, Pref> s_Prefs;
    return s_Prefs;
}
std::map<std::string, std::string>& Resources()
{
    static std::map<std::string, std::string> s_Resources;
    return s_Resources;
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
        std::ifstream file(std::string(ORRERY_GAME_CONTENT_DIR) + "/Tables/" + name + ".csv", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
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
std::string Key(corvid::Object* key)
{
    return corvid::ToUTF8(static_cast<corvid::String*>(key)).c_str();
}
template <class T> uint8_t Set(corvid::Object* key, T value)
{
    Prefs()[Key(key)] = value;
    return 1;
}
uint8_t SetString(corvid::Object* key, corvid::Object* value)
{
    Prefs()[Key(key)] = std::string(corvid::ToUTF8(static_cast<corvid::String*>(value)).c_str());
    return 1;
}
template <class T> T Get(corvid::Object* key, T fallback)
{
    auto found = Prefs().find(Key(key));
    if (found == Prefs().end() || !std::holds_alternative<T>(found->second))
        return fallback;
    return std::get<T>(found->second);
}
corvid::Object* GetString(corvid::Object* key, corvid::Object* fallback)
{
    auto found = Prefs().find(Key(key));
    if (found == Prefs().end() || !std::holds_alternative<std::string>(found->second))
        return fallback;
    return corvid::NewString(std::get<std::string>(found->second).c_str());
}
uint8_t HasKey(corvid::Object* key)
{
    return Prefs().count(Key(key)) ? 1 : 0;
}
// The text itself stands in for its text asset.
corvid::Object* Load(corvid::Object* path, corvid::Object*)
{
    auto found = Resources().find(Key(path));
    return found == Resources().end() ? nullptr : corvid::NewString(found->second.c_str());
}
corvid::Object* Text(corvid::Object* self)
{
    return self;
}
void LogLine(int32_t type, corvid::Object* message, corvid::Object*)
{
    Logged().push_back((type == 0 ? "error: " : "") + Key(message));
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
    static const bool s_TestAssembly = corvid::AddAssembly("GameDataTests.dll", &PopulateTestAssembly);
    ASSERT_TRUE(s_TestAssembly);
    m_Domain = corvid_init("CORVID Root Domain");
    ASSERT_NE(m_Domain, nullptr);
    Bind("OrreryEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&Set<int32_t>));
    Bind("OrreryEngine.PlayerPrefs::TrySetFloat", reinterpret_cast<const void*>(&Set<float>));
    Bind("OrreryEngine.PlayerPrefs::TrySetSetString", reinterpret_cast<const void*>(&SetString));
    Bind("OrreryEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&Get<int32_t>));
    Bind("OrreryEngine.PlayerPrefs::GetFloat", reinterpret_cast<const void*>(&Get<float>));
    Bind("OrreryEngine.PlayerPrefs::GetString", reinterpret_cast<const void*>(&GetString));
    Bind("OrreryEngine.PlayerPrefs::HasKey", reinterpret_cast<const void*>(&HasKey));
    Bind("OrreryEngine.Resources::Load", reinterpret_cast<const void*>(&Load));
    Bind("OrreryEngine.TextAsset::get_text", reinterpret_cast<const void*>(&Text));
    Bind("OrreryEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&LogLine));
    Bind("OrreryEngine.Random::Range(System.Single,System.Single)", reinterpret_cast<const void*>(&RangeFloat));
    Bind("OrreryEngine.Random::RandomRangeInt(System.Int32,System.Int32)", reinterpret_cast<const void*>(&RangeInt));
    SeedRandom(1);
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
