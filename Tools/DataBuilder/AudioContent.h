#pragma once
// Audio for the player's Data folder: the audio settings of the global
// managers, clips made from the sound list (Tools/SoundBuilder's text form,
// Content/Sounds/Sounds.txt unless the options name another), sources on
// scene game objects and the camera's listener.
//
//   SceneAudio audio(options, 0);                          // scene 0
//   audio.AddSource(level, *go, {"reel_click"}, id);       // a source and its clip
//   audio.AddListener(level, *camera, id);
//   ... level.WriteToFile(...) ...
//   audio.WriteClips(folder, sharedAssets);                // records, and bytes in "sharedassets0.resource"
//
// Each clip's bytes lie in "sharedassetsN.resource" beside the scene's shared
// assets, its record at kFirstSceneClipLocalID on in "sharedassetsN.assets".
//
// Main thread (makes objects), while nothing loads.
#include "Runtime/Core/Containers/String.h"
#include "Tools/SoundBuilder/SoundBuilder.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class AudioClip;
class GameObject;
class Object;
class SerializedFileWriter;
struct DataBuilderAudioSource;
struct DataBuilderOptions;

constexpr int64_t kFirstSceneClipLocalID = 50;

class SceneAudio
{
public:
    SceneAudio(const DataBuilderOptions& options, int sceneIndex);
    ~SceneAudio();
    SceneAudio(const SceneAudio&) = delete;
    SceneAudio& operator=(const SceneAudio&) = delete;

    // False (logged) when the sound is not in the list or cannot be encoded.
    bool AddSource(SerializedFileWriter& level, GameObject& go, const DataBuilderAudioSource& description, int64_t& id);
    bool AddListener(SerializedFileWriter& level, GameObject& camera, int64_t& id);
    // The clip records into the shared assets, their bytes into the resource
    // file in `folder`; nothing is written without clips.
    bool WriteClips(const core::string& folder, SerializedFileWriter& assets);

private:
    struct Clip
    {
        AudioClip* clip = nullptr;
        std::vector<uint8_t> bytes;
    };
    // Null (logged) when the sound cannot be made.
    AudioClip* ClipFor(SerializedFileWriter& level, const core::string& sound);

    const DataBuilderOptions& m_Options;
    int m_Scene;
    bool m_Parsed = false;
    std::vector<SoundSource> m_Sounds;
    std::map<core::string, Clip> m_Clips;
    std::vector<core::string> m_Order;
};

// The audio settings with this engine's defaults, for the global managers
// (at the audio manager's slot); the caller destroys it after writing.
Object* MakeAudioSettings();
