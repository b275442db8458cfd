#include "Scripts/Engine/Texture/TextureClasses.h"

namespace OrreryEngine
{
bool RegisterEngineTextureClasses(corvid::Image* image)
{
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, Texture, ns, "Texture").Parent<Object>().Register() != nullptr;
    ok &= CORVID_CLASS(image, Texture2D, ns, "Texture2D").Parent<Texture>().Sealed().Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine
