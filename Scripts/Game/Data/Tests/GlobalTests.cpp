// The cross-scene settings: initial values, the saving setters, and the music
// switch without a sound player.
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"
#include "corvid/ManagedException.h"

using game_data_tests::Prefs;

class GlobalTest : public GameDataFixture
{
};

// Relies on SetUp having emptied the preferences and reset Global. Prefs() is checked last, so it
// also shows that the getters above write nothing.
TEST_F(GlobalTest, ANewProcessStartsWithTheDocumentedValues)
{
    EXPECT_EQ(Global::get_FishHand(), 1);
    EXPECT_FALSE(Global::get_VRMode());
    EXPECT_FALSE(Global::get_FshRodGsensorAction());
    EXPECT_EQ(Global::get_TotalMoney(), 0);
    EXPECT_EQ(Global::checkPointNumber, 0);
    EXPECT_FLOAT_EQ(Global::musicVolume, 0.55f);
    EXPECT_FLOAT_EQ(Global::soundVolume, 0.9f);
    EXPECT_EQ(Global::musicClipName, nullptr);
    EXPECT_TRUE(Prefs().empty()) << "nothing is loaded or saved at start";
}

TEST_F(GlobalTest, SavingSettersWriteTheirKeysUnchecked)
{
    Global::set_TotalMoney(-25); // no setter checks its value
    Global::SetFishRodNum(7);
    Global::SetBaitSwitchNum(2);
    Global::set_FishHand(2); // not saved
    EXPECT_EQ(Global::get_TotalMoney(), -25);
    EXPECT_EQ(Global::fishRodNum, 7);
    EXPECT_EQ(Global::baitSwitchNum, 2);
    EXPECT_EQ(std::get<int32_t>(Prefs().at(Global::kMoneyKey)), -25);
    EXPECT_EQ(std::get<int32_t>(Prefs().at(Global::kRodKey)), 7);
    EXPECT_EQ(std::get<int32_t>(Prefs().at(Global::kBaitKey)), 2);
    // Three keys after four setter calls: the count shows that set_FishHand wrote no preference.
    EXPECT_EQ(Prefs().size(), 3u);
}

// The exception leaves set_MusicClick after the static and the stored 1 or 0 have both changed, so
// calling the sound player earlier in the setter would break these checks.
TEST_F(GlobalTest, MusicSwitchIsSavedBeforeTheMissingSoundPlayerFails)
{
    EXPECT_THROW(Global::set_MusicClick(true), corvid::ManagedException);
    EXPECT_TRUE(Global::get_MusicClick());
    EXPECT_EQ(std::get<int32_t>(Prefs().at(Global::kMusicKey)), 1);
    EXPECT_THROW(Global::set_MusicClick(false), corvid::ManagedException);
    EXPECT_FALSE(Global::get_MusicClick());
    EXPECT_EQ(std::get<int32_t>(Prefs().at(Global::kMusicKey)), 0);
}

TEST_F(GlobalTest, StaticsAreReachableThroughTheRuntime)
{
    // Other scripts call the accessors by name.
    CorvidClass* global = const_cast<corvid::Class*>(corvid::ClassOf<Global>::Get());
    ASSERT_NE(global, nullptr);
    // The 1 is the number of parameters, which the lookup matches together with the name.
    CorvidMethod* set = corvid_class_get_method_from_name(global, "set_TotalMoney", 1);
    ASSERT_NE(set, nullptr);
    int32_t amount = 300;
    // An int argument is passed as the address of its storage, so amount has to stay alive until
    // the invoke returns.
    void* arguments[1] = {&amount};
    CorvidException* thrown = nullptr;
    // A static method has no instance, hence the null second argument. A managed exception comes
    // back through thrown, so it has to be checked before the results mean anything.
    corvid_runtime_invoke(set, nullptr, arguments, &thrown);
    EXPECT_EQ(thrown, nullptr);
    EXPECT_EQ(Global::get_TotalMoney(), 300);
    EXPECT_EQ(std::get<int32_t>(Prefs().at(Global::kMoneyKey)), 300);
}
