#pragma once
// Test support for the audio module: an audio manager started on the sound kit
// with on-demand mixing into a memory target, and WAV files written to the
// test's temporary folder (the manager opens files through the engine's file
// layer).
//
//   AudioManagerFixture: m_Audio is started; Mix(4) mixes four blocks; Output() is the mix.
//   std::string path = WriteTempWav("dc.wav", samples, 1, 48000);
//
// Main thread, plus the kit's mixer thread inside Mix.
#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/AudioKit/Tests/AudioKitTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <fstream>
#include <string>
#include <vector>

namespace audio_test
{
inline std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = testing::TempDir() + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::string WriteTempWav(const std::string& name, const std::vector<float>& samples, int channels, int rate)
{
    return WriteTempFile(name, audiokit_test::EncodeWav(samples, channels, rate));
}

inline StreamedResource WholeFile(const std::string& path)
{
    StreamedResource resource;
    resource.m_Source = path.c_str();
    return resource;
}

class AudioManagerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        FMOD_Kit_SetDefaultMixMode(FMOD_MIXMODE_ONDEMAND);
        if (GetFileSystem() == nullptr)
            m_StartedFileSystem = FileSystem::Start();
        m_Audio = Object::Produce<AudioManager>();
        ASSERT_NE(nullptr, m_Audio);
        m_Audio->Reset();
        SetManagerPtrInContext(ManagerContext::kAudioManager, m_Audio);
        if (StartOnSetUp())
            Start();
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kAudioManager, nullptr);
        DestroySingleObject(m_Audio);
        FMOD_Kit_SetDefaultMixMode(FMOD_MIXMODE_REALTIME);
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
    }
    virtual bool StartOnSetUp() const { return true; }
    void Start()
    {
        m_Audio->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, m_Audio->GetFMODSystem());
        m_Audio->GetFMODSystem()->setOutputTarget(&m_Target);
    }
    void Mix(unsigned int blocks) { m_Audio->GetFMODSystem()->mixBlocks(blocks); }
    std::vector<float> Output() { return m_Target.Samples(); }
    SoundManager& Sounds() { return *m_Audio->GetSoundManager(); }

    AudioManager* m_Audio = nullptr;
    audiokit_test::MemoryTarget m_Target;
    bool m_StartedFileSystem = false;
};
// Starts the managed runtime once per process, with the engine's script
// assemblies and the audio tests' scripts ("AudioTestScripts.dll").
void StartManagedRuntime();
} // namespace audio_test
