#pragma once
// The settings and small state that survive a change of scene: hand, view
// mode, rod orientation, music, money, the equipped rod and bait, the current
// location, check point and menu page. Scripts read and assign the statics
// directly; the money, the music switch and the rod and bait numbers are also
// written to the player preferences by their setters:
//
//   Global::set_TotalMoney(Global::get_TotalMoney() - price);   // saved under "TotalMoney"
//   Global::SetFishRodNum(2);                                    // saved under "FishRodNum"
//   Global::set_MusicClick(true);   // saved; starts SoundPlay's loop of musicClipName
//
// Nothing is loaded at start: the menu restores the saved values. No setter
// checks its value. Main thread.
#include "corvid/corvid.h"

#include <cstdint>

class Global : public corvid::Object
{
public:
    // The preference keys and the menu's music track.
    static constexpr const char* kMoneyKey = "TotalMoney";
    static constexpr const char* kMusicKey = "MusicClick";
    static constexpr const char* kRodKey = "FishRodNum";
    static constexpr const char* kBaitKey = "BaitSwitchNum";
    static constexpr const char* kMenuMusic = "MenuMusic";

    static int32_t hand;
    static bool checkPointGame;
    static bool vrMode;
    static int32_t sceneNumber;
    static int32_t checkPointNumber;
    static int32_t menuPage;
    static bool nextScene;
    static int32_t money;
    static int32_t fishRodNum;
    static int32_t baitSwitchNum;
    static bool isPause;
    static bool isSimulation;
    static bool fshRodGsensorAction;
    static float musicVolume;
    static float soundVolume;
    static corvid::String* musicClipName;
    static bool musicClick;

    static int32_t get_FishHand() { return hand; }
    static void set_FishHand(int32_t value) { hand = value; }
    static bool get_VRMode() { return vrMode; }
    static void set_VRMode(bool value) { vrMode = value; }
    static bool get_FshRodGsensorAction() { return fshRodGsensorAction; }
    static void set_FshRodGsensorAction(bool value) { fshRodGsensorAction = value; }
    static int32_t get_TotalMoney() { return money; }
    static void set_TotalMoney(int32_t value);
    static bool get_MusicClick() { return musicClick; }
    // Stores and saves the switch, then starts or stops the music loop through
    // the published sound player; NullReferenceException when there is none.
    static void set_MusicClick(bool on);
    static void SetFishRodNum(int32_t value);
    static void SetBaitSwitchNum(int32_t value);

    // The values a new process starts with.
    static void ResetForNewProcess();
};

void RegisterGlobal(corvid::Image* image);
