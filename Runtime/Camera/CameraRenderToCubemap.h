#pragma once
// The pooled texture a cube face rendered at a size multiple is shrunk into
// before its pixels are read back. Replaceable so that tests can refuse it.
//
//   camera_cubemap_detail::g_FaceReadTextureSource = [](int, RenderTextureFormat) -> RenderTexture* { return nullptr;
//   };
//
// Main thread only.
#include "Runtime/Graphics/Texture/RenderTexture.h"

namespace camera_cubemap_detail
{
typedef RenderTexture* (*FaceReadTextureSource)(int size, RenderTextureFormat format);
// A size x size temporary of the format, released by the caller; null when none can be had.
RenderTexture* GetFaceReadTexture(int size, RenderTextureFormat format);
extern FaceReadTextureSource g_FaceReadTextureSource;
} // namespace camera_cubemap_detail
