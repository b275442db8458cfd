#pragma once
// The renderer side of legacy material curves, installed by the renderer class at
// its class initialisation (until then material curves stay unbound): a game
// object's renderer, its material count and the material a curve writes at an index,
// instantiated for that renderer (null: nothing is written).
class GameObject;
class Material;
namespace Orrery
{
class Component;
}

struct LegacyRendererAccess
{
    Orrery::Component* (*findRenderer)(GameObject& gameObject);
    int (*materialCount)(Orrery::Component& renderer);
    Material* (*materialAt)(Orrery::Component& renderer, int index);
};
inline const LegacyRendererAccess* gLegacyRendererAccess = nullptr;
inline void SetLegacyRendererAccess(const LegacyRendererAccess* access)
{
    gLegacyRendererAccess = access;
}
