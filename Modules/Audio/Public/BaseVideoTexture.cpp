/*
 * Keeps the video textures their owners have listed in one shared vector and passes an update,
 * pause, stop, suspend or resume to them in the order they were added. The walks call the
 * textures' own virtual methods, so an override that lists or unlists a texture would invalidate
 * the iterators of the loop it runs in.
 */
#include "Modules/Audio/Public/BaseVideoTexture.h"

#include "Runtime/Utilities/RuntimeStatic.h"

#include <algorithm>

namespace base_video_texture_detail
{
struct VideoList
{
    std::vector<BaseVideoTexture*> textures; // insertion order
};
RuntimeStatic<VideoList> gVideoList(kMemVideo, "Video", "VideoList", kInitializeOnRuntimeInitialize, 0, 16);

std::vector<BaseVideoTexture*>& VideoTextures()
{
    gVideoList.EnsureInitialized();
    return gVideoList->textures;
}
} // namespace base_video_texture_detail
using namespace base_video_texture_detail;

void BaseVideoTexture::AddToVideoList()
{
    std::vector<BaseVideoTexture*>& list = VideoTextures();
    // Listing a texture twice is a no-op, so one pass cannot update or pause it twice.
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
}

void BaseVideoTexture::RemoveFromVideoList()
{
    std::vector<BaseVideoTexture*>& list = VideoTextures();
    // Keeps the order of the remaining textures; one that was not listed changes nothing.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void BaseVideoTexture::UpdateVideoTextures()
{
    for (BaseVideoTexture* texture : VideoTextures())
    {
        // Cleared before the test below, so a texture with updates switched off also reads false
        // after the pass.
        texture->m_DidUpdateThisFrame = false;
        if (texture->m_EnableUpdates)
            texture->Update();
    }
}

void BaseVideoTexture::PauseVideoTextures()
{
    for (BaseVideoTexture* texture : VideoTextures())
        texture->Pause();
}

void BaseVideoTexture::StopVideoTextures()
{
    for (BaseVideoTexture* texture : VideoTextures())
    {
        texture->Stop();
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
}

void BaseVideoTexture::SuspendVideoTextures()
{
    for (BaseVideoTexture* texture : VideoTextures())
        texture->Suspend();
}

void BaseVideoTexture::ResumeVideoTextures()
{
    for (BaseVideoTexture* texture : VideoTextures())
        texture->Resume();
}

size_t BaseVideoTexture::GetVideoTextureCount()
{
    return VideoTextures().size();
}
