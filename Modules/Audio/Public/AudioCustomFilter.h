#pragma once
// A script filter: the kit calls its DSP on the mixer thread for every block,
// and the block is handed to the script's "OnAudioFilterRead" as a float array
// (interleaved, in-channel count) through the script buffer manager's managed array.
//
//   AudioCustomFilter* filter = new AudioCustomFilter(script, system, buffers);
//   FMOD::DSP* dsp = filter->GetOrCreateDSP();   // created bypassed
//   dsp->setBypass(false);                       // the component enables it
//   group->addDSP(dsp, nullptr);
//
// The script side is reached through AudioFilterScript (IAudio.h), which the
// scripting bridge implements for a behaviour (attaching the mixer thread to
// the managed runtime for the call).
//
// Threading: construction, Init, Cleanup and GetDSP on the main thread;
// readCallback on the kit's mixer thread, under the buffer manager's
// DSP-filter lock (always taken before its PCM-read lock).
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class AudioListener;
class AudioSource;

// The managed float arrays through which the mixer thread hands samples to
// scripts, kept alive by strong handles between calls.
class AudioScriptBufferManager
{
public:
    ~AudioScriptBufferManager();
    // Makes both arrays ahead of the mixer thread (4096 floats for sample
    // reads, a DSP block of the wider channel count for filters); nothing
    // without a sound system or a managed runtime. Takes the DSP-filter lock,
    // then the PCM-read lock.
    void Init(FMOD::System* system);
    // The arrays belonged to the old domain: made anew.
    void DidReloadDomain(FMOD::System* system) { Init(system); }
    Mutex& GetDSPFilterLock() { return m_DSPFilterLock; }
    Mutex& GetPCMReadLock() { return m_PCMReadLock; }
    // The kept array when it has `length` floats, else a new one of that length
    // holding the kept one's first values; null without a runtime. Call and
    // use it with the matching lock held, on a thread attached to the runtime.
    ScriptingArrayPtr GetDSPFilterArray(uint32_t length);
    ScriptingArrayPtr GetPCMReadArray(uint32_t length);

private:
    struct KeptArray
    {
        ScriptingGCHandle handle;
        uint32_t length = 0;
    };
    static void Remake(KeptArray& kept, uint32_t length);
    static ScriptingArrayPtr Get(KeptArray& kept, uint32_t length);

    Mutex m_DSPFilterLock;
    Mutex m_PCMReadLock;
    KeptArray m_DSPFilterArray;
    KeptArray m_PCMReadArray;
};

class AudioCustomFilter
{
public:
    AudioCustomFilter(AudioFilterScript* behaviour, FMOD::System* system, AudioScriptBufferManager* buffers);
    virtual ~AudioCustomFilter();

    void Init();
    void Cleanup();
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }

    static FMOD_RESULT readCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length,
                                    int inchannels, int outchannels);

    FMOD::DSP* m_DSP = nullptr;
    AudioFilterScript* m_Behaviour;
    bool m_InScriptCallback = false;
    bool m_SavedBypassState = false;
    // The source that plays this filter as its sound (it clears the link when it
    // stops), and the listener that runs it on everything heard.
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;

private:
    FMOD::System* m_System;
    AudioScriptBufferManager* m_Buffers;
    // Captured on the main thread; the mixer thread attaches to it for each block.
    ScriptingDomainPtr m_ScriptDomain;
};
