#pragma once
// Whether a game object's renderer draws from a statically combined mesh, for
// box colliders fitted to it. Renderers live above this module, so the mesh
// renderer module installs the query at its class initialisation; until then
// no game object has a renderer. Header-only, like the mesh filter query.
//
//   SetRendererStaticBatchQuery(&StaticBatchOfRenderer);   // mesh renderer module start-up
//   bool batched = GetRendererStaticBatchQuery()(gameObject) != 0;
//   SetRendererStaticBatchQuery(nullptr);                  // clean-up: the no-renderer query again
class GameObject;

// The static batch index of the game object's renderer; 0 without a renderer or batch.
typedef int (*RendererStaticBatchQuery)(GameObject& gameObject);

namespace renderer_static_batch_query_detail
{
inline int NoRenderer(GameObject&)
{
    return 0;
}
inline RendererStaticBatchQuery gQuery = &NoRenderer;
} // namespace renderer_static_batch_query_detail

inline void SetRendererStaticBatchQuery(RendererStaticBatchQuery query)
{
    renderer_static_batch_query_detail::gQuery =
        query != nullptr ? query : &renderer_static_batch_query_detail::NoRenderer;
}

inline RendererStaticBatchQuery GetRendererStaticBatchQuery()
{
    return renderer_static_batch_query_detail::gQuery;
}
