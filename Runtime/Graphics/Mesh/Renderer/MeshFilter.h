#pragma once
// Names the mesh of a game object and hands it to the mesh renderer beside it.
//
//   MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*go, TypeOf<MeshFilter>()));
//   filter->SetSharedMesh(PPtr<Mesh>(cube));      // the renderer's cached mesh follows
//
// Main thread only.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"

class Mesh;

class MeshFilter : public Orrery::Component
{
    DECLARE_RUNTIME_CLASS(MeshFilter, Orrery::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode);
    ~MeshFilter() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void WillDestroyComponent() override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    // Gives the mesh to the game object's mesh renderer and sends "OnMeshFilterChanged".
    void AssignMeshToRenderer();

private:
    PPtr<Mesh> m_Mesh;
};
