/*
 * Holds game-wide settings as statics and writes some of them through to the player preferences. A
 * persisting setter assigns the static first and then saves under its key; the music switch goes
 * on to call the sound player, which is found by name through the runtime instead of being linked.
 * Assigning a static directly skips both the save and the sound call.
 */
#include "Scripts/Game/Data/Global.h"

#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Game/Common/GameScriptSupport.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"

int32_t Global::hand = 1;
bool Global::checkPointGame = false;
bool Global::vrMode = false;
int32_t Global::sceneNumber = 0;
int32_t Global::checkPointNumber = 0;
int32_t Global::menuPage = 0;
bool Global::nextScene = false;
int32_t Global::money = 0;
int32_t Global::fishRodNum = 0;
int32_t Global::baitSwitchNum = 0;
bool Global::isPause = false;
bool Global::isSimulation = false;
bool Global::fshRodGsensorAction = false;
float Global::musicVolume = 0.55f;
float Global::soundVolume = 0.9f;
corvid::String* Global::musicClipName = nullptr;
bool Global::musicClick = false;

namespace
{
// Writes whole numbers only, so the music switch is passed in as 1 or 0.
void Save(const char* key, int32_t value)
{
    OrreryEngine::PlayerPrefs::SetInt(game_scripts::Text(key), value);
}

// SoundPlay's static entry `method` (one string argument, or none): the sound
// player lives in the game's assembly and publishes itself when its scene runs.
void CallSoundPlayer(const char* method, corvid::String* argument)
{
    // Global's own image stands for the game's assembly, so the sound player is looked up there by
    // name at each call.
    CorvidImage* game = corvid_class_get_image(const_cast<corvid::Class*>(corvid::ClassOf<Global>::Get()));
    CorvidClass* player = corvid_class_from_name(game, "", "SoundPlay");
    // The argument also selects the overload: null means the entry without parameters, anything
    // else the one with a single parameter.
    CorvidMethod* entry = player ? corvid_class_get_method_from_name(player, method, argument ? 1 : 0) : nullptr;
    if (!entry)
        corvid::RaiseException("System", "NullReferenceException", "Global: no sound player for %s", method);
    // The slot holds the string reference itself, not a pointer to a variable that holds it.
    void* arguments[1] = {argument};
    CorvidException* thrown = nullptr;
    corvid_runtime_invoke(entry, nullptr, argument ? arguments : nullptr, &thrown);
    // The invoke hands an exception back through `thrown`; raising it again here carries it on to
    // the caller of the setter.
    if (thrown)
        corvid_raise_exception(thrown);
}
} // namespace

void Global::set_TotalMoney(int32_t value)
{
    money = value;
    Save(kMoneyKey, value);
}

void Global::set_MusicClick(bool on)
{
    // Stored and saved before the sound player is called, so the new setting stays even when that
    // call raises an exception.
    musicClick = on;
    Save(kMusicKey, on ? 1 : 0);
    // A missing clip name becomes an empty text because a null argument would make CallSoundPlayer
    // look for a PlayMainSoundLoop without parameters.
    if (on)
        CallSoundPlayer("PlayMainSoundLoop", musicClipName ? musicClipName : game_scripts::Text(""));
    else
        CallSoundPlayer("StopSoundLoop", nullptr);
}

void Global::SetFishRodNum(int32_t value)
{
    // Changing fishRodNum without this setter lasts only as long as the process; the same holds
    // for the bait number below.
    fishRodNum = value;
    Save(kRodKey, value);
}

void Global::SetBaitSwitchNum(int32_t value)
{
    baitSwitchNum = value;
    Save(kBaitKey, value);
}

// Repeats the initial values of the definitions above, so the two must be changed together; a
// static left out here would keep its value from the previous run. The saved preferences are not
// touched.
void Global::ResetForNewProcess()
{
    hand = 1;
    checkPointGame = vrMode = nextScene = isPause = isSimulation = fshRodGsensorAction = musicClick = false;
    sceneNumber = checkPointNumber = menuPage = money = fishRodNum = baitSwitchNum = 0;
    musicVolume = 0.55f;
    soundVolume = 0.9f;
    musicClipName = nullptr;
}

void RegisterGlobal(corvid::Image* image)
{
    using namespace corvid;
    typedef Global G;
    // The statics marked private are the ones with a get_ and set_ pair registered below; the
    // others are open to direct access by managed code.
    CORVID_CLASS(image, G, "", "Global")
        .Sealed()
        .StaticField("hand", &G::hand, kFieldPrivate)
        .StaticField("checkPointGame", &G::checkPointGame)
        .StaticField("vrMode", &G::vrMode, kFieldPrivate)
        .StaticField("sceneNumber", &G::sceneNumber)
        .StaticField("checkPointNumber", &G::checkPointNumber)
        .StaticField("menuPage", &G::menuPage)
        .StaticField("nextScene", &G::nextScene)
        .StaticField("money", &G::money, kFieldPrivate)
        .StaticField("fishRodNum", &G::fishRodNum)
        .StaticField("baitSwitchNum", &G::baitSwitchNum)
        .StaticField("isPause", &G::isPause)
        .StaticField("isSimulation", &G::isSimulation)
        .StaticField("fshRodGsensorAction", &G::fshRodGsensorAction, kFieldPrivate)
        .StaticField("musicVolume", &G::musicVolume)
        .StaticField("soundVolume", &G::soundVolume)
        .StaticField("musicClipName", &G::musicClipName)
        .StaticField("musicClick", &G::musicClick, kFieldPrivate)
        .Method<&G::get_FishHand>("get_FishHand")
        .Method<&G::set_FishHand>("set_FishHand")
        .Method<&G::get_VRMode>("get_VRMode")
        .Method<&G::set_VRMode>("set_VRMode")
        .Method<&G::get_FshRodGsensorAction>("get_FshRodGsensorAction")
        .Method<&G::set_FshRodGsensorAction>("set_FshRodGsensorAction")
        .Method<&G::get_TotalMoney>("get_TotalMoney")
        .Method<&G::set_TotalMoney>("set_TotalMoney")
        .Method<&G::get_MusicClick>("get_MusicClick")
        .Method<&G::set_MusicClick>("set_MusicClick")
        .Method<&G::SetFishRodNum>("SetFishRodNum")
        .Method<&G::SetBaitSwitchNum>("SetBaitSwitchNum")
        .Register();
}
