#pragma once
// The renderer module's answer, for modules below it, to whether a renderer
// component was seen by a camera in the last culling. The renderer class sets
// it at its class initialisation; null without the renderer module.
namespace Orrery
{
class Component;
}

using RendererVisibleInSceneFunc = bool (*)(const Orrery::Component& renderer);
inline RendererVisibleInSceneFunc gRendererVisibleInScene = nullptr;
