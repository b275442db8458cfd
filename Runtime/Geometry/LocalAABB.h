#pragma once
// A game object's renderer bounds expressed in the game object's own space. The core layer
// knows neither game objects nor renderers, so the rendering module installs the query that
// reads them; until it does, every game object counts as having no renderer.
//
//   SetRendererTransformInfoQuery(&MyRendererQuery);   // rendering module start-up
//   AABB local;
//   if (CalculateLocalAABB(gameObject, local)) ...     // false and a zero box: no bounds
//   SetRendererTransformInfoQuery(nullptr);            // module clean-up
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class GameObject;

// What Renderer::GetTransformInfoAndUpdateSlow hands back: the renderer's world matrix and its
// bounds in the renderer's local space.
struct RendererTransformInfo
{
    Matrix4x4f worldMatrix;
    AABB localAABB;
};

// False when the game object has no renderer. Otherwise fills the renderer's transform info,
// brought up to date, and the game object's world-to-local matrix.
typedef bool (*RendererTransformInfoQuery)(GameObject& gameObject, RendererTransformInfo& outInfo,
                                           Matrix4x4f& outWorldToLocal);

void SetRendererTransformInfoQuery(RendererTransformInfoQuery query);
RendererTransformInfoQuery GetRendererTransformInfoQuery();

// True with the renderer's local bounds taken through (world-to-local x renderer world) when
// the game object has a renderer whose bounds have a nonzero extent on some axis; otherwise
// false with a zero box.
bool CalculateLocalAABB(GameObject& gameObject, AABB& outBox);
