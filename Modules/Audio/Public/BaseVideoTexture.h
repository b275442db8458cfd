#pragma once
// The texture kind whose pixels come from a video source, and the list of all
// of them that the audio module's video-texture operations walk: update once
// per rendered frame, pause before a loaded scene replaces the game scene,
// stop (and reload on the device) when the player quits, suspend and resume.
//
//   class MovieTexture : public BaseVideoTexture { void Update() override { ... } };
//   texture->AddToVideoList();           // its owner lists it
//   BaseVideoTexture::UpdateVideoTextures();
//   texture->RemoveFromVideoList();      // before it is destroyed
//
// No kind registers itself in this system, so the list stays empty unless a
// test lists one. Main thread only; the operations neither add nor remove
// textures while the list is walked.
#include "Runtime/Graphics/Texture/Texture.h"

#include <vector>

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

    virtual void Update() {}
    virtual void Pause() {}
    virtual void Stop() {}
    virtual void Suspend() {}
    virtual void Resume() {}

    void AddToVideoList();
    void RemoveFromVideoList();

    bool m_EnableUpdates = true;
    // Cleared by each update pass; the kind sets it when it has taken this frame.
    bool m_DidUpdateThisFrame = false;

    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    static void StopVideoTextures();
    static void SuspendVideoTextures();
    static void ResumeVideoTextures();
    static size_t GetVideoTextureCount();
};
