#pragma once
// Textures a terrain database owns. The loading thread makes them without an
// instance id (registered later on the main thread), so destruction differs.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

inline Texture2D* ProduceUnregisteredTexture()
{
    return static_cast<Texture2D*>(TypeOf<Texture2D>()->GetFactory()(kMemTerrain, kCreateObjectFromNonMainThread));
}

inline void DestroyOwnedTexture(Texture2D*& texture)
{
    if (texture == nullptr)
        return;
    if (texture->GetInstanceID() != 0)
        DestroySingleObject(texture);
    else
        delete_object_internal(texture);
    texture = nullptr;
}
