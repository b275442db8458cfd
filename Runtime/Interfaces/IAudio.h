#pragma once
// What the rest of the engine needs of the audio module: the player's pause
// and quit notices, the frame steps, the mixer clock for the director's timing,
// the script filters of behaviours that implement "OnAudioFilterRead", and the
// video-texture operations of scene loading. The module publishes it through
// SetIAudio while it is initialised; callers check GetIAudio() for null.
//
//   if (IAudio* audio = GetIAudio())
//       audio->SetApplicationPause(true);
//   uint64_t clock = audio->GetDSPClock();              // samples of the mixer
//
// Main thread only. IAudio declares no destructor: the module owns the object.
#include "Runtime/Interfaces/ModuleInterfaces.h"

#include <cstdint>

class AudioCustomFilter;
class IWWWStream;
class MonoBehaviour;
class Object;
struct AudioStats;
struct ScriptingArray;
namespace FMOD
{
class DSP;
}

// The script side of a custom filter: the scripting bridge implements it for a
// behaviour with "OnAudioFilterRead". Called on the kit's mixer thread.
class AudioFilterScript
{
public:
    virtual ~AudioFilterScript() {}
    virtual bool IsEnabled() const = 0;
    virtual bool HasScriptObject() const = 0;
    // "OnAudioFilterRead" with the managed float array of the block, on a thread
    // attached to the runtime. False when the script raised an exception: the
    // block is then not written.
    virtual bool InvokeOnAudioFilterRead(ScriptingArray* data, int channels) = 0;
};

class IAudio
{
public:
    virtual void SetListenerPause(bool pause) = 0;
    virtual void SetApplicationPause(bool pause) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual uint64_t GetDSPClock() = 0;
    virtual int GetDSPSampleRate() = 0;
    virtual int GetDSPBlockSize() = 0;
    virtual void StopVideoTextures() = 0;
    virtual void UpdateVideoTextures() = 0;
    virtual void PauseVideoTextures() = 0;
    virtual void SuspendVideoTextures() = 0;
    virtual void ResumeVideoTextures() = 0;
    virtual Object* CreateAudioClipFromWWW(IWWWStream* stream, const char* url, bool stream3D, bool compressed,
                                           int audioType) = 0;
    virtual bool IsFormatSupportedByPlatform(const char* extension) = 0;
    virtual FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) = 0;
    // The behaviour's script side; the bridge implements AudioFilterScript for it.
    virtual AudioCustomFilter* CreateAudioCustomFilter(AudioFilterScript* behaviour) = 0;
    virtual void DeleteAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual void SetBypassOnDSP(FMOD::DSP* dsp, bool bypass) = 0;
    virtual void GetProfilerStats(AudioStats& stats) = 0;
    virtual void CaptureFrame() = 0;
    virtual void SetProfilerCaptureFlags(int flags) = 0;
    virtual void AudioManagerAwakeFromLoad(int mode) = 0;
    virtual bool SetActiveOutputDriver(const void* guid) = 0;
    virtual void SetDefaultMicrophoneDriver(const void* guid) = 0;
    virtual int GetNumDevices() = 0;
    virtual bool IsAudioDisabled() = 0;
};
