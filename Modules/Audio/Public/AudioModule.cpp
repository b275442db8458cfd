/*
 * Connects the engine's IAudio interface and the player loop to the audio manager, clips, filters
 * and video textures. RegisterModule_Audio hands three callbacks to the module manager; the
 * initialise one creates the single AudioModule, publishes it through SetIAudio and fills three
 * player loop slots. When the loop runs those slots, the static Forward functions fetch IAudio
 * afresh and call into AudioModule, which passes the work on to the manager or to
 * BaseVideoTexture. The clean-up callback undoes the set-up in reverse: slots first, then the
 * interface, then the object.
 */
#include "Modules/Audio/Public/AudioModule.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioParameters.h"
#include "Modules/Audio/Public/AudioScriptBindings.h"
#include "Modules/Audio/Public/BaseVideoTexture.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Modules/ModuleManager.h"

#include <new>

namespace audio_module_detail
{
// Counts calls of AudioModule::UpdateVideoTextures, not textures, so it grows even when there is
// nothing to update. Neither initialisation nor clean-up resets it; compare two readings rather
// than expect a start from zero.
int s_VideoTextureUpdates = 0;

// Slots 0 to 6 and 22 need a manager: without one they do nothing and answer 0.
class AudioModule final : public IAudio
{
public:
    void SetListenerPause(bool pause) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetListenerPause(pause);
    }
    void SetApplicationPause(bool pause) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetApplicationPause(pause);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    }
    // The sound manager is fetched only after the manager's own update and may be null, in which
    // case just the first half runs.
    void Update() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return;
        manager->Update();
        if (SoundManager* sounds = manager->GetSoundManager())
            sounds->Update();
    }
    uint64_t GetDSPClock() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetDSPClock() : 0;
    }
    int GetDSPSampleRate() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetDSPSampleRate() : 0;
    }
    int GetDSPBlockSize() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetDSPBlockSize() : 0;
    }
    void StopVideoTextures() override { BaseVideoTexture::StopVideoTextures(); }
    void UpdateVideoTextures() override
    {
        ++s_VideoTextureUpdates;
        BaseVideoTexture::UpdateVideoTextures();
    }
    void PauseVideoTextures() override { BaseVideoTexture::PauseVideoTextures(); }
    void SuspendVideoTextures() override { BaseVideoTexture::SuspendVideoTextures(); }
    void ResumeVideoTextures() override { BaseVideoTexture::ResumeVideoTextures(); }
    // Returns a clip set up from the stream, or null when either the allocation or InitStream
    // fails. A half-initialised clip never reaches the caller.
    Object* CreateAudioClipFromWWW(IWWWStream* stream, const char* url, bool streaming, bool compressed,
                                   int type) override
    {
        AudioClip* clip = Object::Produce<AudioClip>(0, kMemBaseObject);
        if (clip == nullptr)
            return nullptr;
        // Legacy mode and Reset come before InitStream, so the stream is attached to an object
        // that is already set up.
        clip->EnableLegacyMode();
        clip->Reset();
        if (!clip->InitStream(stream, url, nullptr, streaming, compressed, type))
        {
            // The clip is an engine Object, so it goes through DestroySingleObject and not a plain
            // delete.
            DestroySingleObject(clip);
            return nullptr;
        }
        return clip;
    }
    bool IsFormatSupportedByPlatform(const char* extension) override
    {
        // The leading :: selects the free function from AudioParameters. Without it the name would
        // resolve to this method, which would call itself without end.
        return ::IsFormatSupportedByPlatform(extension);
    }
    FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) override
    {
        return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
    }
    // A filter is made even when there is no manager; it then gets a null system and a null script
    // buffer manager. The caller owns the result and gives it back through
    // DeleteAudioCustomFilter.
    AudioCustomFilter* CreateAudioCustomFilter(AudioFilterScript* behaviour) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return new AudioCustomFilter(behaviour, manager != nullptr ? manager->GetFMODSystem() : nullptr,
                                     manager != nullptr ? manager->GetScriptBufferManager() : nullptr);
    }
    void DeleteAudioCustomFilter(AudioCustomFilter* filter) override { delete filter; }
    FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) override
    {
        return filter != nullptr ? filter->GetDSP() : nullptr;
    }
    void SetBypassOnDSP(FMOD::DSP* dsp, bool bypass) override
    {
        if (dsp != nullptr)
            dsp->setBypass(bypass);
    }
    void GetProfilerStats(AudioStats&) override {}
    void CaptureFrame() override {}
    void SetProfilerCaptureFlags(int) override {}
    void AudioManagerAwakeFromLoad(int mode) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->AwakeFromLoad(static_cast<AwakeFromLoadMode>(mode));
    }
    // The pointer must refer to an FMOD_GUID, since the cast cannot check it. Without a manager
    // the answer is false, the same as for a refused driver.
    bool SetActiveOutputDriver(const void* guid) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr && manager->SetActiveOutputDriver(static_cast<const FMOD_GUID*>(guid));
    }
    void SetDefaultMicrophoneDriver(const void* guid) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetDefaultMicrophoneDriver(static_cast<const FMOD_GUID*>(guid));
    }
    int GetNumDevices() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetNumDevices() : 0;
    }
    // Having no manager counts as disabled, so a caller that gets false knows that a manager
    // exists.
    bool IsAudioDisabled() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager == nullptr || manager->IsAudioDisabled();
    }
};

// Owned here: made by InitializeModule_Audio and deleted by CleanupModule_Audio. Other code
// reaches it through GetIAudio.
AudioModule* s_Module = nullptr;
} // namespace audio_module_detail

using namespace audio_module_detail;

// Runs only in frames where the world is playing, unlike the UpdateAudio step below, which has no
// such test and so keeps the manager updated while the world stands still.
void FixedUpdateAudioFixedUpdateRegistrator::Forward()
{
    if (IsWorldPlayingThisFrame())
        if (IAudio* audio = GetIAudio())
            audio->FixedUpdate();
}

void PostLateUpdateUpdateAudioRegistrator::Forward()
{
    if (IAudio* audio = GetIAudio())
        audio->Update();
}

// Skipped when nothing will be rendered or no graphics device exists; the update count does not
// move in those frames either.
void PostLateUpdateUpdateVideoTexturesRegistrator::Forward()
{
    if (NeedToPerformRendering() && IsGfxDevice())
        if (IAudio* audio = GetIAudio())
            audio->UpdateVideoTextures();
}

int GetVideoTextureUpdateCount()
{
    return s_VideoTextureUpdates;
}

void InitializeModule_Audio()
{
    // A second call while the module exists keeps the same object and only publishes it and fills
    // the slots again.
    if (s_Module == nullptr)
        s_Module = ORRERY_NEW_ALIGNED(AudioModule, kMemAudio, 16)();
    SetIAudio(s_Module);
    gPlayerLoopCallbacks.FixedUpdate.AudioFixedUpdate = &FixedUpdateAudioFixedUpdateRegistrator::Forward;
    gPlayerLoopCallbacks.PostLateUpdate.UpdateAudio = &PostLateUpdateUpdateAudioRegistrator::Forward;
    gPlayerLoopCallbacks.PostLateUpdate.UpdateVideoTextures = &PostLateUpdateUpdateVideoTexturesRegistrator::Forward;
}

void CleanupModule_Audio()
{
    // The order matters: with the slots empty and IAudio null, nothing in the loop can reach the
    // module by the time it is deleted.
    gPlayerLoopCallbacks.FixedUpdate.AudioFixedUpdate = nullptr;
    gPlayerLoopCallbacks.PostLateUpdate.UpdateAudio = nullptr;
    gPlayerLoopCallbacks.PostLateUpdate.UpdateVideoTextures = nullptr;
    SetIAudio(nullptr);
    if (s_Module != nullptr)
        ORRERY_DELETE(s_Module, kMemAudio);
}

namespace
{
// The audio internal calls are registered by name with the scripting bridge.
void RegisterModuleICalls_Audio()
{
    RegisterAudioInternalCalls();
}
} // namespace

void RegisterModule_Audio()
{
    // Only stores the callbacks. The module object does not exist until the manager invokes the
    // initialise list.
    ModuleManager& manager = ModuleManager::Get();
    manager.GetModuleInitializeCallbacks().Register(InitializeModule_Audio);
    manager.GetRegisterInternalCallsCallbacks().Register(RegisterModuleICalls_Audio);
    manager.GetModuleCleanupCallbacks().Register(CleanupModule_Audio);
}
ORRERY_REGISTER_STATIC_MODULE(Audio)
