#pragma once
// A fixture for the game's data scripts on the managed runtime without the
// player: the player preferences, the resources (text assets by path) and the
// engine log are bound to in-memory recorders.
//
//   class MyTest : public GameDataFixture {};
//   TEST_F(MyTest, X) { Resource("Tables/Fish") = "id,name\n..."; Prefs()["TotalMoney"] = 5; }
#include "Scripts/Engine/Math/Mathf.h"
#include "corvid/corvid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace game_data_tests
{
typedef std::variant<int32_t, float, std::string> Pref; // as in_memory_services::Pref
std::map<std::string, Pref>& Prefs();
std::map<std::string, std::string>& Resources();
// Every log line, errors prefixed "error: ". The hook, when set, sees each
// message after it is recorded (type, message), as the engine's log event would.
std::function<void(int32_t, corvid::String*)>& LogHook();
std::vector<std::string>& Logged();
bool LoggedContaining(const char* text);
// The script random numbers: the engine's generator, seeded 1 at every SetUp;
// queued values are handed out first (Random.Range(float, float) and (int, int)).
void SeedRandom(uint32_t seed);
std::deque<float>& QueuedFloats();
std::deque<int32_t>& QueuedInts();
// Every table of Content/Tables as its resource "Tables/<Name>"; false when one is missing.
bool LoadGameContent();
// UTF-8 of a managed text, "<null>" for null.
std::string U(const corvid::String* text);
// A managed object of a registered class, without its constructor.
template <class T> T* New()
{
    return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
}

// Stands in for a UI text or text mesh: what "set_text" and "set_color" were given.
class TextStandIn : public corvid::Object
{
public:
    corvid::String* text = nullptr;
    OrreryEngine::Color color{1.0f, 1.0f, 1.0f, 1.0f};

    void set_text(corvid::String* value) { text = value; }
    void set_color(OrreryEngine::Color value) { color = value; }
};
} // namespace game_data_tests

class GameDataFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    static std::string& Resource(const char* path) { return game_data_tests::Resources()[path]; }

    CorvidDomain* m_Domain = nullptr;
};
