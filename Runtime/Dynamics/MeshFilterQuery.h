#pragma once
// The mesh of a game object's mesh filter, for mesh colliders reset beside one.
// The mesh filter lives above this module, so its module installs the query
// at its class initialisation; until then every game object has no filter.
// Header-only, so the installing module needs no link to the physics library.
//
//   SetMeshFilterQuery(&MeshOfFilter);   // mesh renderer module start-up
//   int mesh = GetMeshFilterQuery()(gameObject, hasFilter);
//   SetMeshFilterQuery(nullptr);         // clean-up: the no-filter query again
class GameObject;

// The instance id of the filter's mesh (0 for none); hasFilter tells whether
// the game object has a mesh filter at all.
typedef int (*MeshFilterQuery)(GameObject& gameObject, bool& hasFilter);

namespace mesh_filter_query_detail
{
inline int NoMeshFilter(GameObject&, bool& hasFilter)
{
    hasFilter = false;
    return 0;
}
inline MeshFilterQuery gQuery = &NoMeshFilter;
} // namespace mesh_filter_query_detail

inline void SetMeshFilterQuery(MeshFilterQuery query)
{
    mesh_filter_query_detail::gQuery = query != nullptr ? query : &mesh_filter_query_detail::NoMeshFilter;
}

inline MeshFilterQuery GetMeshFilterQuery()
{
    return mesh_filter_query_detail::gQuery;
}
