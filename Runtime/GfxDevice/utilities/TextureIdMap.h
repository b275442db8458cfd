#pragma once
// The process-wide map from a texture id to the back end's native texture
// handle, read without a lock on every bind:
//
//   TextureIdMap::Initialize();                       // device start-up
//   TextureIdMap::UpdateTexture(id, nativeHandle);    // back ends, at creation
//   intptr_t handle = TextureIdMap::QueryNativeTexture(id);   // 0 when unknown
//   TextureIdMap::RemoveTexture(id);
//   TextureIdMap::Cleanup();                          // device destruction
//
// Lookups from any thread; a value must not be kept across frames.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace TextureIdMap
{
void Initialize();
void Cleanup();
bool IsInitialized();
// Ids 0xFEFEFEFE and 0xFFFFFFFF are the table's markers and are never stored.
void UpdateTexture(TextureID texture, intptr_t nativeTexture);
void RemoveTexture(TextureID texture);
intptr_t QueryNativeTexture(TextureID texture);
} // namespace TextureIdMap
