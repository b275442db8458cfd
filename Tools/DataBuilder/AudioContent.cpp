/*
 * Turns named sounds into clips while a level is being built and writes their bytes afterwards.
 * AddSource gets its clip from ClipFor, which encodes a sound on first use and gives it the next
 * local id in the order of m_Order. WriteClips walks the same list, so records land under the ids
 * the level already refers to; it therefore has to follow the last AddSource. The clips belong to
 * SceneAudio, which must live until the shared assets file is written. MakeAudioSettings is
 * separate and serves the global managers.
 */
#include "Tools/DataBuilder/AudioContent.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <fstream>
#include <sstream>

ORRERY_DECLARE_BUILD_PATH(ORRERY_DATA_SOUND_SOURCES);

namespace
{
// Compression formats of the clip record: PCM and Vorbis.
const int kClipFormatPCM = 0;
const int kClipFormatVorbis = 1;

core::string ResourceFileName(int scene)
{
    return Format("sharedassets%d.resource", scene);
}

core::string SharedAssetsName(int scene)
{
    return Format("sharedassets%d.assets", scene);
}
} // namespace

SceneAudio::SceneAudio(const DataBuilderOptions& options, int sceneIndex) : m_Options(options), m_Scene(sceneIndex) {}

SceneAudio::~SceneAudio()
{
    for (auto& entry : m_Clips)
        if (entry.second.clip != nullptr)
            DestroySingleObject(entry.second.clip);
}

AudioClip* SceneAudio::ClipFor(SerializedFileWriter& level, const core::string& sound)
{
    // Sources that name the same sound share one clip, one id and one stretch of the resource
    // file.
    auto found = m_Clips.find(sound);
    if (found != m_Clips.end())
        return found->second.clip;
    if (!m_Parsed)
    {
        // Set before reading, so a list that fails is tried once; later sounds are then reported
        // as not in the empty list.
        m_Parsed = true;
        const std::string path =
            m_Options.soundSources.empty() ? std::string(ORRERY_DATA_SOUND_SOURCES) : m_Options.soundSources.c_str();
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!in || !ParseSoundSources(text.str(), m_Sounds, error))
        {
            ErrorStringMsg("Data builder: the sound list %s cannot be read (%s)", path.c_str(), error.c_str());
            m_Sounds.clear();
        }
    }
    const SoundSource* source = nullptr;
    // The search runs to the end, so of two entries with one name the last is taken.
    for (const SoundSource& candidate : m_Sounds)
        if (candidate.name == sound.c_str())
            source = &candidate;
    if (source == nullptr)
    {
        ErrorStringMsg("Data builder: the sound %s is not in the sound list", sound.c_str());
        return nullptr;
    }
    Clip made;
    // Bytes given in the options take the place of the encoder's, while rate, channels and format
    // still come from the list entry.
    auto replaced = m_Options.soundBytes.find(sound);
    made.bytes = replaced != m_Options.soundBytes.end() ? replaced->second : EncodeSound(*source);
    made.clip = made.bytes.empty() ? nullptr : Object::Produce<AudioClip>();
    if (made.clip == nullptr)
    {
        ErrorStringMsg("Data builder: the sound %s cannot be encoded", sound.c_str());
        return nullptr;
    }
    AudioClip& clip = *made.clip;
    clip.Reset();
    clip.SetName(sound.c_str());
    clip.m_Settings.m_Frequency = source->rate;
    clip.m_Settings.m_Channels = source->channels;
    // Samples are interleaved, so dividing by the channels gives frames: 88200 samples in 2
    // channels at 44100 Hz are 44100 frames, or 1 second. The length comes from the synthesised
    // source even when the bytes were replaced.
    clip.m_Settings.m_Length = float(SynthesizeSound(*source).size() / size_t(source->channels)) / float(source->rate);
    clip.m_Settings.m_LoadType = 0;
    clip.m_Settings.m_CompressionFormat = source->format == "ogg" ? kClipFormatVorbis : kClipFormatPCM;
    clip.m_BitsPerSample = 16;
    clip.m_PreloadAudioData = true;
    // The first sound gets 50, the second 51. WriteClips counts the same way, so m_Order may grow
    // but not be reordered.
    const int64_t localID = kFirstSceneClipLocalID + int64_t(m_Order.size());
    level.MapExternalObject(clip.GetInstanceID(), level.AddExternal(SharedAssetsName(m_Scene).c_str()), localID);
    m_Order.push_back(sound);
    // The bytes wait in the map until WriteClips; moving them leaves the AudioClip pointer
    // unchanged.
    return (m_Clips[sound] = std::move(made)).clip;
}

bool SceneAudio::AddSource(SerializedFileWriter& level, GameObject& go, const DataBuilderAudioSource& description,
                           int64_t& id)
{
    AudioClip* clip = ClipFor(level, description.sound);
    AudioSource* source = static_cast<AudioSource*>(AddComponent(go, TypeOf<AudioSource>()));
    if (clip == nullptr || source == nullptr)
        return false;
    source->m_AudioClip = PPtr<AudioClip>(clip);
    source->m_PlayOnAwake = description.playOnAwake;
    source->m_Loop = description.loop;
    source->m_Settings.m_Volume = description.volume;
    source->m_Settings.m_MinDistance = description.minDistance;
    // One key: the blend between 2D (0) and 3D (1) at every distance.
    source->m_PanLevelCustomCurve.Assign(nullptr, nullptr);
    source->m_PanLevelCustomCurve.AddKey(KeyframeTpl<float>(0.0f, description.spatialBlend));
    source->CheckConsistency();
    return level.AddObject(id++, *source);
}

bool SceneAudio::AddListener(SerializedFileWriter& level, GameObject& camera, int64_t& id)
{
    Orrery::Component* listener = AddComponent(camera, TypeOf<AudioListener>());
    return listener != nullptr && level.AddObject(id++, *listener);
}

bool SceneAudio::WriteClips(const core::string& folder, SerializedFileWriter& assets)
{
    if (m_Order.empty())
        return true;
    const core::string resourceName = ResourceFileName(m_Scene);
    std::ofstream out(AppendPathName(folder, resourceName).c_str(), std::ios::binary);
    uint64_t offset = 0;
    bool ok = static_cast<bool>(out);
    for (size_t i = 0; ok && i < m_Order.size(); ++i)
    {
        Clip& made = m_Clips[m_Order[i]];
        out.write(reinterpret_cast<const char*>(made.bytes.data()), std::streamsize(made.bytes.size()));
        // The record names the file as the player finds it: beside the assets in the Data folder.
        made.clip->m_Resource.m_Source = resourceName;
        // Clips lie end to end: with sizes 1000 and 500 the offsets are 0 and 1000.
        made.clip->m_Resource.m_Offset = offset;
        made.clip->m_Resource.m_Size = made.bytes.size();
        offset += made.bytes.size();
        ok = static_cast<bool>(out) && assets.AddObject(kFirstSceneClipLocalID + int64_t(i), *made.clip);
    }
    // Closing flushes what is still buffered, so the stream is tested once more after it.
    out.close();
    if (!ok)
        ErrorStringMsg("Data builder: the clips of scene %d could not be written to %s", m_Scene, folder.c_str());
    return ok && !out.fail();
}

Object* MakeAudioSettings()
{
    AudioManager* audio = Object::Produce<AudioManager>();
    if (audio != nullptr)
        audio->Reset();
    return audio;
}
