#pragma once
// The audio module: registers from RegisterModule_Audio, publishes IAudio at
// its initialisation and puts its three frame steps into the player loop's
// slots (FixedUpdate AudioFixedUpdate, PostLateUpdate UpdateAudio and
// UpdateVideoTextures); its clean-up takes them out again.
//
//   RegisterModule_Audio();                         // from the static module list
//   ModuleManager::Get().GetModuleInitializeCallbacks().Invoke();
//   GetIAudio()->Update();                          // what the UpdateAudio step does
//
// Main thread only.
#include "Runtime/Interfaces/IAudio.h"

void RegisterModule_Audio();
void InitializeModule_Audio();
void CleanupModule_Audio();

// The steps the module stores in the player loop.
struct FixedUpdateAudioFixedUpdateRegistrator
{
    static void Forward();
};
struct PostLateUpdateUpdateAudioRegistrator
{
    static void Forward();
};
struct PostLateUpdateUpdateVideoTexturesRegistrator
{
    static void Forward();
};

// Video textures are a later subsystem: their list stays empty until it
// lands, and this seam counts the calls for the tests.
int GetVideoTextureUpdateCount();
