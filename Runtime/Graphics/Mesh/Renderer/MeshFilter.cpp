/*
 * Holds a mesh reference on a game object and pushes it into the mesh renderer beside it. Adding
 * the component, loading it and calling SetSharedMesh all end in AssignMeshToRenderer, while
 * destruction pushes an empty reference instead. Class set-up also hands out two functions as
 * hooks, through which a game object can be asked for its filter's mesh or its static batch, and
 * class clean-up takes them back.
 */
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Dynamics/MeshFilterQuery.h"
#include "Runtime/Dynamics/RendererStaticBatchQuery.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"

namespace mesh_filter_detail
{
void OnDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

// hasFilter tells the two zero results apart: no filter at all, or a filter whose mesh reference
// is empty.
int MeshOfFilter(GameObject& gameObject, bool& hasFilter)
{
    MeshFilter* filter = gameObject.QueryComponent<MeshFilter>();
    hasFilter = filter != nullptr;
    return hasFilter ? filter->GetSharedMesh().GetInstanceID() : 0;
}

int StaticBatchOfRenderer(GameObject& gameObject)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    return renderer != nullptr ? renderer->GetStaticBatchIndex() : 0;
}
} // namespace mesh_filter_detail

MeshFilter::MeshFilter(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

MeshFilter::~MeshFilter() {}

void MeshFilter::InitializeClass()
{
    // Data saved under the field name m_LodMesh still loads into m_Mesh.
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    MessageHandler::Get().RegisterMessageCallback(TypeOf<MeshFilter>(), kDidAddComponent,
                                                  &mesh_filter_detail::OnDidAddComponent, nullptr);
    SetMeshFilterQuery(&mesh_filter_detail::MeshOfFilter);
    SetRendererStaticBatchQuery(&mesh_filter_detail::StaticBatchOfRenderer);
}

void MeshFilter::CleanupClass()
{
    SetMeshFilterQuery(nullptr);
    SetRendererStaticBatchQuery(nullptr);
}

template <class TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    AssignMeshToRenderer();
}

void MeshFilter::AssignMeshToRenderer()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = QueryComponent<MeshRenderer>();
    // Skipping an equal reference saves a bounds recomputation. The message below goes out either
    // way, even when there is no mesh renderer.
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
    MessageData data;
    SendMessageAny(kMeshFilterChanged, data);
}

void MeshFilter::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = QueryComponent<MeshRenderer>();
    // Whatever mesh the renderer holds is cleared, without comparing it to m_Mesh; ID 0 means it
    // is already empty.
    if (renderer != nullptr && renderer->GetSharedMesh().GetInstanceID() != 0)
        renderer->SetSharedMesh(PPtr<Mesh>());
    MessageData data;
    SendMessageAny(kMeshFilterChanged, data);
}

IMPLEMENT_REGISTER_CLASS(MeshFilter)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)
