#pragma once
// The managed faces of the engine's textures in their least form: Texture and
// Texture2D, wrappers of the native objects (the native address at 16, as for
// every engine object). Scripts receive them (a player's photo) and hand them
// on; nothing here reads texels yet.
//
//   OrreryEngine::Texture2D* photo = profile->get_image();   // null-equal once the native texture is gone
//
// Registered by RegisterEngineTextureClasses. Main thread.
#include "Scripts/Engine/EngineClasses.h"

namespace OrreryEngine
{
class Texture : public Object
{
};

class Texture2D : public Texture
{
};

// Registers the two classes in the image ("OrreryEngine.CoreModule.dll"). False when one is refused.
bool RegisterEngineTextureClasses(corvid::Image* image);
} // namespace OrreryEngine
