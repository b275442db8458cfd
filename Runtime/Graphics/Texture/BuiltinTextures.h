#pragma once
// The small textures the engine makes in code at start-up: constant colours
// shaders fall back to, lighting lookup tables, a random-rotation texture, the
// level-of-detail dither masks and the default texture per dimension, bound to
// the device's built-in texture properties.
//
//   builtintex::GenerateBuiltinTextures();      // once; later calls return at once
//   TextureID black = builtintex::GetBlackTextureID();
//   builtintex::CleanupBuiltinTextures();       // forgets the set; the objects stay registered
//
// Main thread.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Cubemap;
class Texture;
class Texture2D;

namespace builtintex
{
void GenerateBuiltinTextures();
// Binds the textures to the device's built-in texture properties.
void ReinitBuiltinTextures();
void CleanupBuiltinTextures();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Texture2D* GetTextureByName(const char* name);
// Any texture of the set by name, cubes, volumes and arrays included.
Texture* FindBuiltinTexture(const char* name);
TextureID GetBlackTextureID();
Cubemap* GetBlackCube();
TextureID GetBlackCubeTextureID();
// The binding used for a dimension when nothing is bound; the device's property
// sheets ask it through their default-binding seam (builtintex::GetDefaultTexture).
const Tintwork::TexEnv& GetDefaultTexEnv(TextureDimension dimension, bool multisampled);
} // namespace builtintex

// The light's attenuation at a distance given as a fraction of its range.
float LightAttenuateNormalized(float distanceSqr);
