#pragma once
// Test doubles of the director's tests: an output that records its process
// calls and connection-hash notices, a playable that records its prepare
// calls and play-state changes, an audio double with a scripted clock, and a
// fixture that leaves the manager without graphs.
#include <gtest/gtest.h>

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Interfaces/IAudio.h"

#include <string>
#include <vector>

namespace corvid
{
struct Image;
}

namespace director_test
{
std::vector<std::string>& Events();

// The engine's classes, types and modules, started once for the whole program
// (the start-up cannot run twice); true once started.
bool StartEngineOnce();

// Names a test script assembly for StartScriptingOnce; call before it, from a
// static initializer. Answers true.
bool AddTestScriptAssembly(const char* name, void (*populate)(corvid::Image*));
// The managed runtime, started once after the engine with the engine's script
// assemblies and every named test assembly, opened by a script manager in its
// context slot; true once started.
bool StartScriptingOnce();

class RecordingPlayable : public Playable
{
public:
    explicit RecordingPlayable(DirectorPlayerType type = kDirectorPlayerAny, const char* name = "p")
        : Playable(nullptr, type), m_Name(name)
    {
    }
    bool IsMultithreadable() const override { return m_Multithreadable && Playable::IsMultithreadable(); }
    void PrepareData(const DirectorVisitorInfo& info) override
    {
        ++m_PrepareDataCalls;
        Playable::PrepareData(info);
    }
    void PrepareFrame(const DirectorVisitorInfo& info) override
    {
        ++m_PrepareFrameCalls;
        m_LastThreadContext = info.m_Data->m_ThreadContext;
        Playable::PrepareFrame(info);
    }
    void OnEffectivePlaystateChanged(PlayState state) override
    {
        Events().push_back(m_Name + (state == kPlayStatePlaying  ? " playing"
                                     : state == kPlayStatePaused ? " paused"
                                                                 : " delayed"));
    }
    void OnApplicationPause(bool paused) override { m_Paused = paused; }

    std::string m_Name;
    bool m_Multithreadable = true;
    bool m_Paused = false;
    int m_PrepareDataCalls = 0;
    int m_PrepareFrameCalls = 0;
    int m_LastThreadContext = -1;
};

class TestOutput : public PlayableOutput
{
public:
    TestOutput(uint32_t nameHash, PlayableGraph* graph) : PlayableOutput(nameHash, graph) {}
    DirectorPlayerType GetPlayerType() const override { return kDirectorPlayerAnimation; }
    void GetStages(dynamic_array<StageDescription>& stages) const override
    {
        for (DirectorStage stage : m_Stages)
            stages.push_back(StageDescription{m_Callback, stage});
    }
    void OnConnectionHashChange() override { ++m_HashChanges; }

    std::vector<DirectorStage> m_Stages;
    PlayableOutputProcessCallback m_Callback = nullptr;
    int m_HashChanges = 0;
};

class ScriptedAudio final : public IAudio
{
public:
    void SetListenerPause(bool) override {}
    void SetApplicationPause(bool) override {}
    void FixedUpdate() override {}
    void Update() override {}
    uint64_t GetDSPClock() override { return m_Clock; }
    int GetDSPSampleRate() override { return m_SampleRate; }
    int GetDSPBlockSize() override { return m_BlockSize; }
    void StopVideoTextures() override {}
    void UpdateVideoTextures() override {}
    void PauseVideoTextures() override {}
    void SuspendVideoTextures() override {}
    void ResumeVideoTextures() override {}
    Object* CreateAudioClipFromWWW(IWWWStream*, const char*, bool, bool, int) override { return nullptr; }
    bool IsFormatSupportedByPlatform(const char*) override { return false; }
    FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter*) override { return nullptr; }
    AudioCustomFilter* CreateAudioCustomFilter(AudioFilterScript*) override { return nullptr; }
    void DeleteAudioCustomFilter(AudioCustomFilter*) override {}
    FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter*) override { return nullptr; }
    void SetBypassOnDSP(FMOD::DSP*, bool) override {}
    void GetProfilerStats(AudioStats&) override {}
    void CaptureFrame() override {}
    void SetProfilerCaptureFlags(int) override {}
    void AudioManagerAwakeFromLoad(int) override {}
    bool SetActiveOutputDriver(const void*) override { return false; }
    void SetDefaultMicrophoneDriver(const void*) override {}
    int GetNumDevices() override { return 0; }
    bool IsAudioDisabled() override { return false; }

    uint64_t m_Clock = 0;
    int m_SampleRate = 48000;
    int m_BlockSize = 1024;
};

// Applies what earlier tests left queued and destroys the graphs a test made.
class DirectorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        Events().clear();
        GetDirectorManager().ProcessPlayStateChanges();
    }
    void TearDown() override
    {
        DirectorManager& director = GetDirectorManager();
        for (PlayableGraph* graph : m_Graphs)
            director.ScheduleGraphDestroy(graph->Handle());
        director.ProcessPlayStateChanges();
        m_Graphs.clear();
    }
    PlayableGraph* NewGraph()
    {
        PlayableGraph* graph = GetDirectorManager().ConstructPlayableGraph();
        m_Graphs.push_back(graph);
        return graph;
    }
    // A graph whose one output has root as its source.
    PlayableGraph* NewGraphWithOutput(Playable*& root, TestOutput*& output)
    {
        PlayableGraph* graph = NewGraph();
        root = graph->ConstructPlayable<RecordingPlayable>(kDirectorPlayerAny, "root");
        output = graph->CreateOutput<TestOutput>("Output");
        output->SetSourcePlayable(root);
        return graph;
    }
    // Forgets a graph the test destroyed itself.
    void Forget(PlayableGraph* graph) { std::erase(m_Graphs, graph); }

    std::vector<PlayableGraph*> m_Graphs;
};
} // namespace director_test
