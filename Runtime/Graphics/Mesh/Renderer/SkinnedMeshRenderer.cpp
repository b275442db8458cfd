/*
 * Deforms a mesh by bones and blend shapes and hands the result to the render queue as a vertex
 * buffer owned by the renderer. SkinPoseCount settles how many poses are needed, then
 * PrepareSkinGPU is tried and a null record sends the renderer to BeginCPUSkin, DeformSkinnedMesh
 * and EndCPUSkin. UpdateSkinnedMeshes runs those stages for many renderers with the CPU
 * deformation in jobs, while AddAsRenderNode skins on demand. Poses come from m_Bones through the
 * manager, or from an ancestor Animator through a cached binding. Setters tell the manager about
 * changes that break its preparation, and the device buffers are released in MainThreadCleanup.
 */
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Asset/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/Renderer/BlendShapePropertyBinding.h"
#include "Runtime/Graphics/Mesh/Renderer/BuiltinSkinningShader.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Mesh/Skinning/AnimatorSkinMatrices.h"
#include "Runtime/Graphics/Mesh/Skinning/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Skinning/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinnedBounds.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Compute/ComputeSkinningShader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace skinned_renderer_detail
{
// Mesh messages arrive with the receiver as a plain Object. The cast holds because InitializeClass
// registers this callback for the SkinnedMeshRenderer type.
void OnMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}

// The renderer keeps its mesh pointer here, since the mesh still exists. Only the manager is told,
// because what it prepared was based on the mesh as it was before the change.
void OnMeshModified(Object* receiver, int, MessageData&)
{
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(receiver);
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandlePreparationBreakingChange(renderer);
}

struct PostLateUpdateUpdateAllSkinnedMeshesRegistrator
{
    // Installed as a player loop callback, so it can be called while there is no manager or no
    // usable device. In those cases the whole update is skipped for that frame.
    static void Forward()
    {
        if (SkinnedMeshRendererManager::s_Instance == nullptr || !IsGfxDevice() || !GetGfxDevice().IsValidState())
            return;
        SkinnedMeshRendererManager::s_Instance->UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateRendering);
    }
};

// A null mesh counts as bone-skinned. UpdateTransformInfo relies on this: its branch for meshes
// without weights dereferences m_CachedMesh, and a null mesh must not get there.
bool HasBoneWeights(const Mesh* mesh)
{
    return mesh == nullptr || mesh->GetSkin().size() != 0;
}

// Poses below 32 on the stack.
struct PoseScratch
{
    // With 31 poses data points into the object itself, with 32 it points at the heap vector. A
    // bytewise or default copy would keep pointing at the source's storage, so an instance has to
    // stay where it was built.
    explicit PoseScratch(int count)
    {
        if (count > kStack)
            heap.resize(size_t(count));
        data = count > kStack ? heap.data() : stack;
        this->count = count;
    }
    enum
    {
        kStack = 31
    };
    alignas(16) Matrix4x4f stack[kStack]; // skin-matrix requests need 16-byte alignment
    std::vector<Matrix4x4f> heap;
    Matrix4x4f* data;
    int count;
};

// One renderer's deformation between its main-thread halves.
struct PendingSkin
{
    // Held through unique_ptr by UpdateSkinnedMeshes, so that the pose storage keeps its address
    // when the list of records grows. The deformation record and a running animator job both refer
    // to that storage.
    explicit PendingSkin(SkinnedMeshRenderer& r, int poseCount) : renderer(&r), poses(poseCount) {}
    SkinnedMeshRenderer* renderer;
    PoseScratch poses;
    SkinMeshInfo info;
    // Set from the result of BeginCPUSkin. A record that failed stays in the list but is passed
    // over by both the job and the upload.
    bool ready = false;
};

// A contiguous run of pending deformations for one job.
struct DeformJobData
{
    // Points into the list owned by UpdateSkinnedMeshes. That list must not grow or go away until
    // the job's fence is completed.
    std::unique_ptr<PendingSkin>* skins;
    int count;
};

// Goes through a function pointer that may be unset. PrepareSkinMatricesTask refuses to fill a
// task while it is null, so a scheduled job can call it without a check.
void CalculateAnimatorSkinMatricesJob(void* task)
{
    gCalculateAnimatorSkinMatricesFunc(static_cast<CalculateSkinMatricesTask*>(task));
}

// Touches just the records of its own range, and ranges do not overlap, so the jobs need no
// locking among themselves.
void DeformPendingSkinsJob(void* userData)
{
    const DeformJobData& job = *static_cast<DeformJobData*>(userData);
    for (int i = 0; i < job.count; i++)
        if (job.skins[i]->ready)
            DeformSkinnedMesh(job.skins[i]->info);
}
} // namespace skinned_renderer_detail

using namespace skinned_renderer_detail;

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_ManagerHandle(-1), m_CachedMesh(nullptr),
      m_BlendShapeChannelCount(0), m_BlendShapeWeights(label), m_AABB(AABB::zero), m_Quality(0),
      m_UpdateWhenOffscreen(false), m_SkinnedMotionVectors(true), m_DirtyAABB(true), m_SkinNeeded(false),
      m_SkinnedBuffer(nullptr), m_PreviousSkinnedBuffer(nullptr), m_SkinnedVertices(label), m_MeshNode(this),
      m_CachedAnimatorID(0), m_CachedAnimatorRootIndex(0), m_CachedAnimatorBones(label)
{
}

// Only unlinks the mesh node. The device buffers are not released here, so MainThreadCleanup has
// to run before destruction.
SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    m_MeshNode.RemoveFromList();
}

// The manager is created before the callbacks that use it are registered. CleanupClass takes the
// hooks away first and destroys the manager last.
void SkinnedMeshRenderer::InitializeClass()
{
    SkinnedMeshRendererManager::Initialize();
    MessageHandler& handler = MessageHandler::Get();
    handler.RegisterMessageCallback(TypeOf<SkinnedMeshRenderer>(), kDidDeleteMesh,
                                    &skinned_renderer_detail::OnMeshDeleted, nullptr);
    handler.RegisterMessageCallback(TypeOf<SkinnedMeshRenderer>(), kDidModifyMesh, &OnMeshModified, nullptr);
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    gPlayerLoopCallbacks.PostLateUpdate.UpdateAllSkinnedMeshes =
        &PostLateUpdateUpdateAllSkinnedMeshesRegistrator::Forward;
    InitializeBlendShapeAnimationBindingInterface();
    SetComputeSkinningShaderSource(&GetBuiltinSkinningShader);
}

void SkinnedMeshRenderer::CleanupClass()
{
    // The slot is cleared only if it still holds this class's function, so a callback installed by
    // someone else survives the cleanup.
    if (gPlayerLoopCallbacks.PostLateUpdate.UpdateAllSkinnedMeshes ==
        &PostLateUpdateUpdateAllSkinnedMeshesRegistrator::Forward)
        gPlayerLoopCallbacks.PostLateUpdate.UpdateAllSkinnedMeshes = nullptr;
    CleanupBlendShapeAnimationBindingInterface();
    SetComputeSkinningShaderSource(nullptr);
    SkinnedMeshRendererManager::Cleanup();
}

// The order of the fields and the Align calls define the stored layout. Moving, adding or dropping
// one shifts everything behind it in binary data, so such a change needs a new version number and
// handling for the former one.
template <class TransferFunction> void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A remapping pass is concerned with object references only, so the plain values are left out.
    // A new PPtr field has to be added to both branches, or its references will not be remapped.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_Mesh, "m_Mesh");
        transfer.Transfer(m_Bones, "m_Bones");
        transfer.Transfer(m_RootBone, "m_RootBone");
    }
    else
    {
        transfer.Transfer(m_Quality, "m_Quality");
        transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
        transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors");
        transfer.Align();
        transfer.Transfer(m_Mesh, "m_Mesh");
        transfer.Transfer(m_Bones, "m_Bones", 0x1);
        transfer.Align();
        transfer.Align();
        transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
        transfer.Align();
        transfer.Transfer(m_RootBone, "m_RootBone");
        transfer.Transfer(m_AABB, "m_AABB");
        transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", 0x1);
        transfer.Align();
    }
}

// The cached mesh is refreshed before the manager is called, so the manager sees the renderer with
// its loaded mesh. The previous-frame buffer is dropped because its vertices belong to the state
// before the load and would not be a valid earlier position for motion.
void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateCachedMesh();
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandleAwakeFromLoad(*this);
    if (m_PreviousSkinnedBuffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteBuffer(m_PreviousSkinnedBuffer);
    m_PreviousSkinnedBuffer = nullptr;
}

void SkinnedMeshRenderer::MainThreadCleanup()
{
    m_MeshNode.RemoveFromList();
    DeleteSkinnedBuffers();
    Super::MainThreadCleanup();
}

// Releases the two vertex buffers and both kinds of pose buffer. Every pointer is nulled even when
// no device exists, so a repeated call does nothing and later skinning creates the buffers afresh.
void SkinnedMeshRenderer::DeleteSkinnedBuffers()
{
    // Iterates over the addresses of the members, not their values, so that the members themselves
    // are nulled.
    for (GfxBuffer** buffer : {&m_SkinnedBuffer, &m_PreviousSkinnedBuffer})
    {
        if (*buffer != nullptr && IsGfxDevice())
            GetGfxDevice().DeleteBuffer(*buffer);
        *buffer = nullptr;
    }
    if (m_GPUSkinPoseBuffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteGPUSkinPoseBuffer(m_GPUSkinPoseBuffer);
    m_GPUSkinPoseBuffer = nullptr;
    if (m_ComputeSkinPoseBuffer != nullptr && IsGfxDevice())
        ORRERY_DELETE(m_ComputeSkinPoseBuffer, kMemRenderer);
    m_ComputeSkinPoseBuffer = nullptr;
}

// The manager is notified while the fields still hold their former values. The mesh, bones, root
// bone and blend shape weights are not touched here.
void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandlePreparationBreakingChange(*this);
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = AABB::zero;
}

// The binding depends on which ancestor carries the Animator, and that can change while the
// renderer is inactive. Clearing it makes the next use search the hierarchy again.
void SkinnedMeshRenderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    ClearCachedAnimatorBinding();
}

// Marks the vertices as outdated, so AddAsRenderNode skins before it draws even if no batch update
// has reached this renderer.
void SkinnedMeshRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    m_SkinNeeded = true;
    // The transform update is requested only for a renderer that is in a scene (handle other than
    // -1) and whose bounds follow the poses or a separate root bone.
    if ((m_UpdateWhenOffscreen || !m_RootBone.IsNull()) && m_SceneHandle != -1)
        GetRendererUpdateManager().DirtyDispatchUpdate(kRendererSkinnedMesh, GetTransform().GetTransformAccess());
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandleRendererVisibilityChange(*this, true);
}

void SkinnedMeshRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandleRendererVisibilityChange(*this, false);
}

void SkinnedMeshRenderer::RendererAddedToScene()
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->AddRenderer(*this);
}

void SkinnedMeshRenderer::RendererRemovedFromScene()
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->RemoveRenderer(*this);
}

void SkinnedMeshRenderer::SetMesh(PPtr<Mesh> mesh)
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandlePreparationBreakingChange(*this);
    // Assigned after the manager has been notified, so the manager handles the change with the
    // former mesh still in place. UpdateCachedMesh then moves the user link, the bounds and the
    // channel count over to the new one.
    m_Mesh = mesh;
    UpdateCachedMesh();
}

// Explicit bones take precedence over the animator, so a non-empty list makes the cached animator
// binding useless and it is cleared. With an empty list the binding is kept, because the poses
// will come from it.
void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandlePreparationBreakingChange(*this);
    m_Bones = bones;
    if (!m_Bones.empty())
        ClearCachedAnimatorBinding();
}

// Two manager calls enclose the assignment: the preparation is broken while the former root is
// still set, and the once-per-frame decision is recomputed after the new root is in place. Without
// a manager the field is simply stored.
void SkinnedMeshRenderer::SetRootBone(PPtr<Transform> root)
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
    {
        manager->HandlePreparationBreakingChange(*this);
        m_RootBone = root;
        manager->RecalcUpdateOncePerFrame(*this);
        return;
    }
    m_RootBone = root;
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool value)
{
    m_UpdateWhenOffscreen = value;
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandleAwakeFromLoad(*this);
}

// Brings everything derived from m_Mesh up to date. Bounds and the user link change only when the
// pointer does, but the channel count and the animator binding are renewed on each call, because a
// reload can alter the content behind the same pointer.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        BoundsChanged();
        // The node can be linked to one mesh's user list at a time, so it leaves the former list
        // before it joins the new one.
        m_MeshNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshNode);
    }
    m_BlendShapeChannelCount = mesh != nullptr ? int(mesh->GetBlendShapeData().channels.size()) : 0;
    ClearCachedAnimatorBinding();
}

// Resolves the mesh's bone name hashes to skeleton indices of the nearest Animator found from this
// object upward. It starts from a cleared binding and stores the animator id and root index only
// after every lookup has succeeded, so a failure leaves the renderer unbound.
bool SkinnedMeshRenderer::CreateCachedAnimatorBinding()
{
    ClearCachedAnimatorBinding();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return false;
    const std::vector<uint32_t>& hashes = mesh->GetBoneNameHashes();
    // Hashes and bind poses are paired by position: hash i names the bone that bind pose i belongs
    // to. With unequal counts the pairing is meaningless, so no binding is made.
    if (hashes.size() != mesh->GetBindposes().size())
    {
        ErrorStringObject("Bones do not match bindpose.", mesh->GetInstanceID());
        return false;
    }
    GameObject* go = GetGameObjectPtr();
    const Orrery::Type* animatorType = Orrery::Type::FindTypeByName("Animator");
    Orrery::Component* animator =
        go != nullptr && animatorType != nullptr ? FindAncestorComponentImpl(*go, animatorType) : nullptr;
    IAnimation* animation = GetIAnimation();
    if (animator == nullptr || animation == nullptr)
        return false;
    // Index 0 stands when the Animator sits on this very object. Otherwise the root is looked up
    // by hash, taken from the mesh or, if that is 0, computed as the CRC of the transform path
    // from the animator down to this object.
    int32_t rootIndex = 0;
    if (animator->GetGameObjectPtr() != go)
    {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            const core::string path = CalculateTransformPath(GetTransform(), animator->QueryComponent<Transform>());
            rootHash = CRCDone(CRCFeed(CRCBegin(), path.c_str(), path.size()));
            if (rootHash == 0)
                return false;
        }
        uint16_t index = 0;
        if (!animation->PathHashesToIndices(*animator, &rootHash, 1, &index))
            return false;
        rootIndex = index;
    }
    m_CachedAnimatorBones.resize_initialized(hashes.size());
    if (!animation->PathHashesToIndices(*animator, hashes.data(), int(hashes.size()), m_CachedAnimatorBones.data()))
    {
        m_CachedAnimatorBones.clear();
        return false;
    }
    m_CachedAnimatorID = animator->GetInstanceID();
    m_CachedAnimatorRootIndex = rootIndex;
    return !m_CachedAnimatorBones.empty();
}

// Returns early when nothing is bound, so the manager is not told of a breaking change that did
// not happen. UpdateCachedMesh and CreateCachedAnimatorBinding call this freely because of that.
void SkinnedMeshRenderer::ClearCachedAnimatorBinding()
{
    if (m_CachedAnimatorID == 0 && m_CachedAnimatorBones.empty())
        return;
    m_CachedAnimatorBones.clear();
    m_CachedAnimatorID = 0;
    m_CachedAnimatorRootIndex = 0;
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandlePreparationBreakingChange(*this);
}

// Fills a request for the animator's skin matrices, binding to an Animator first if needed. It
// returns false without touching the task if there is no animator, no matrix function or fewer
// bound bones than requested. The task borrows the bone index array, so the binding has to stay
// unchanged until the request has run.
bool SkinnedMeshRenderer::PrepareSkinMatricesTask(CalculateSkinMatricesTask& task, int count, bool withSharedMeshData,
                                                  bool rawPoseMatrices, bool freeAfterRun)
{
    if (m_CachedAnimatorBones.empty())
        CreateCachedAnimatorBinding();
    if (m_CachedAnimatorBones.empty() || gCalculateAnimatorSkinMatricesFunc == nullptr)
        return false;
    // The animator is looked up by id because it may have been destroyed since it was bound. A
    // null result leads to one attempt to bind again, which may find another Animator.
    Orrery::Component* animator = dynamic_cast<Orrery::Component*>(Object::IDToPointer(m_CachedAnimatorID));
    if (animator == nullptr)
    {
        if (!CreateCachedAnimatorBinding())
            return false;
        animator = dynamic_cast<Orrery::Component*>(Object::IDToPointer(m_CachedAnimatorID));
    }
    // The matrices read one skeleton index per bone.
    if (animator == nullptr || count < 0 || size_t(count) > m_CachedAnimatorBones.size())
        return false;
    Transform* animatorTransform = animator->QueryComponent<Transform>();
    if (animatorTransform == nullptr)
        return false;
    task.animator = animator;
    task.bonesIndices = m_CachedAnimatorBones.data();
    task.rootBoneIndex = m_CachedAnimatorRootIndex;
    task.boneCount = count;
    // Acquired after the last early return, so a refused request never holds on to the mesh data.
    task.sharedMeshData =
        withSharedMeshData && m_CachedMesh != nullptr ? m_CachedMesh->AcquireSharedMeshData() : nullptr;
    task.globalMatrices = rawPoseMatrices;
    const TransformAccess access = animatorTransform->GetTransformAccess();
    task.hierarchy = access.hierarchy;
    task.hierarchyIndex = access.index;
    task.ownsTask = freeAfterRun;
    // Left null on purpose: ReadySkinMatricesTask supplies the output, which lets a caller prepare
    // the request before the memory for the matrices is known.
    task.outPose = nullptr;
    return true;
}

// The task lives in job memory and is flagged as owning itself, so after scheduling the caller
// must not free it. If preparation fails it is freed here and null is returned, meaning that no
// job may be scheduled.
CalculateSkinMatricesTask* SkinnedMeshRenderer::CreateSkinMatricesTask(Matrix4x4f* output, int count,
                                                                       bool withSharedMeshData, bool rawPoseMatrices)
{
    void* memory = ORRERY_MALLOC(kMemTempJobAlloc, sizeof(CalculateSkinMatricesTask));
    CalculateSkinMatricesTask* task = new (memory) CalculateSkinMatricesTask();
    if (!PrepareSkinMatricesTask(*task, count, withSharedMeshData, rawPoseMatrices, true))
    {
        ORRERY_FREE(kMemTempJobAlloc, task);
        return nullptr;
    }
    ReadySkinMatricesTask(*task, output);
    return task;
}

void SkinnedMeshRenderer::ReadySkinMatricesTask(CalculateSkinMatricesTask& task, Matrix4x4f* output)
{
    AssertMsg((reinterpret_cast<uintptr_t>(output) & 15u) == 0, "Skin matrices must be 16-byte aligned");
    task.outPose = output;
}

// The cached raw pointer has to be cleared here, as it would otherwise dangle. The manager is
// called first, while the pointer is still set. With it null, GetBindposeCount gives 0 and
// skinning and node creation refuse to run.
void SkinnedMeshRenderer::OnMeshDeleted()
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandlePreparationBreakingChange(*this);
    m_CachedMesh = nullptr;
    m_BlendShapeChannelCount = 0;
}

Transform& SkinnedMeshRenderer::GetActualRootBone()
{
    Transform* root = m_RootBone;
    return root != nullptr ? *root : GetTransform();
}

// Resolves the root bone by instance id alone, without the PPtr conversion that GetActualRootBone
// uses. Both fall back to the renderer's own transform when there is no root bone.
Transform& SkinnedMeshRenderer::GetActualRootBoneFromAnyThread() const
{
    Transform* root = dynamic_cast<Transform*>(Object::IDToPointer(m_RootBone.GetInstanceID()));
    return root != nullptr ? *root : GetTransform();
}

int SkinnedMeshRenderer::GetBindposeCount() const
{
    return m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindposes().size()) : 0;
}

// A quality of 0 means that the project's quality settings decide. Without settings a single bone
// per vertex is used.
int SkinnedMeshRenderer::GetBonesPerVertexCount() const
{
    if (m_Quality != 0)
        return m_Quality;
    QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetCurrent().blendWeights : 1;
}

bool SkinnedMeshRenderer::DoesQualifyForGPUSkinning() const
{
    // The pose buffers exist only where the device can skin; OpenGL ES reports it cannot.
    const GraphicsCaps& caps = GetGraphicsCaps();
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return !HasCloth() && (caps.m_HasGPUSkinning || caps.m_HasComputeSkinning) && settings != nullptr &&
           settings->GetGPUSkinning();
}

// The index is checked against both the stored weights and the mesh's channels, as the two sizes
// can differ. With 5 channels and 2 stored weights, index 3 reads as 0 instead of failing.
float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    if (index >= 0 && index < int(m_BlendShapeWeights.size()) && index < m_BlendShapeChannelCount)
        return m_BlendShapeWeights[size_t(index)];
    return 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight)
{
    if (index < 0 || index >= m_BlendShapeChannelCount)
    {
        ErrorStringObject(
            Format("Array index (%d) is out of bounds (size=%d)", index, m_BlendShapeChannelCount).c_str(),
            GetInstanceID());
        return;
    }
    // The array grows only when a weight beyond its end is set, and then straight to the full
    // channel count. With 5 channels and 2 stored weights, setting index 3 resizes it to 5.
    if (index >= int(m_BlendShapeWeights.size()))
        m_BlendShapeWeights.resize_initialized(size_t(m_BlendShapeChannelCount));
    m_BlendShapeWeights[size_t(index)] = weight;
}

// Clearing the dirty flag keeps UpdateTransformInfo from replacing the given box with a computed
// one.
void SkinnedMeshRenderer::SetLocalAABB(const AABB& box)
{
    m_AABB = box;
    m_DirtyAABB = false;
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance)
        manager->HandleLocalAABBChange(*this, m_AABB);
}

bool SkinnedMeshRenderer::CalculateBoneBasedBounds(const Matrix4x4f* poses, int count, MinMaxAABB& out)
{
    return m_CachedMesh != nullptr && ::CalculateBoneBasedBounds(*m_CachedMesh, poses, count, out);
}

// Brings the manager's animated poses into the space given by root, by multiplying it in from the
// left. On failure the content of poses must not be used.
bool SkinnedMeshRenderer::CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* poses, int count)
{
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance;
    if (manager == nullptr || !manager->CalculateAnimatedPoses(*this, poses, count))
        return false;
    for (int i = 0; i < count; i++)
    {
        // Copied first because the product is written back to the same element, and the
        // multiplication must not read what it is overwriting.
        const Matrix4x4f pose = poses[i];
        MultiplyMatrices4x4(root, pose, poses[i]);
    }
    return true;
}

// Yields bounds relative to the root bone, the space in which m_AABB is stored. False means that
// there is no manager, no mesh or no usable pose.
bool SkinnedMeshRenderer::CalculateRootLocalSpaceBounds(MinMaxAABB& out)
{
    const int count = GetBindposeCount();
    PoseScratch poses(count);
    const Matrix4x4f root = GetActualRootBone().GetWorldToLocalMatrix();
    return CalculateAnimatedPosesWithRoot(root, poses.data, count) && CalculateBoneBasedBounds(poses.data, count, out);
}

// Computes the world matrix, transform type and both bounds that the renderer is drawn and culled
// with. CalculatePoses inverts this same world matrix to place the vertices, so a change to how it
// is built here also changes the skinning.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    TransformInfo& info = GetTransformInfo();
    Transform& root = GetActualRootBone();
    const TransformAccessReadOnly access = root.GetTransformAccess();
    Vector3f p;
    Quaternionf q;
    CalculateGlobalPositionAndRotation(access, p, q);
    const uint32_t type = uint32_t(CalculateHierarchyTransformType(access));
    const bool boneSkinned = HasBoneWeights(m_CachedMesh);
    const Matrix4x4f full = CalculateGlobalMatrix(access);
    // In these cases the world matrix holds only position and rotation. Any scale of the root must
    // then be put into the bounds separately, which the end of this method does.
    const bool withoutScale = boneSkinned || type == 0 || HasCloth();
    if (withoutScale)
    {
        info.worldMatrix.SetTR(p, q);
        info.transformType = type & 4u;
    }
    else
    {
        info.worldMatrix = full;
        info.transformType = type;
    }
    if (GetBonesPerVertexCount() != 1)
        info.transformType |= 2u;

    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance;
    // Bounds taken from the current poses are exact for this moment. They come out in world space
    // and are turned back to local, and m_AABB is left alone because the result is valid for this
    // pose only.
    if (m_UpdateWhenOffscreen && boneSkinned && manager != nullptr)
    {
        const int count = GetBindposeCount();
        PoseScratch poses(count);
        MinMaxAABB box;
        // Every bone box skipped leaves the box empty: the local box path below stands in.
        if (manager->CalculateAnimatedPoses(*this, poses.data, count) &&
            CalculateBoneBasedBounds(poses.data, count, box) && box.IsValid())
        {
            info.worldAABB = AABB(box);
            InverseTransformAABB(info.worldAABB, p, q, info.localAABB);
            return;
        }
    }
    // The stored box is computed once and then kept. If the poses give no valid box, a zero box is
    // used for now and the flag stays set, so the next call tries again.
    if (m_DirtyAABB)
    {
        if (boneSkinned)
        {
            MinMaxAABB box;
            if (CalculateRootLocalSpaceBounds(box) && box.IsValid())
            {
                m_AABB = AABB(box);
                m_DirtyAABB = false;
                if (manager != nullptr)
                    manager->HandleLocalAABBChange(*this, m_AABB);
            }
            else
                m_AABB = AABB::zero;
        }
        else
        {
            m_AABB = m_CachedMesh->GetBounds();
            m_DirtyAABB = false;
            if (manager != nullptr)
                manager->HandleLocalAABBChange(*this, m_AABB);
        }
    }
    info.localAABB = m_AABB;
    if (type == 0)
        TransformAABB(m_AABB, p, q, info.worldAABB);
    else
    {
        TransformAABB(m_AABB, full, info.worldAABB);
        if (withoutScale)
        {
            // The stored box is relative to the scaled root, while the world matrix has no scale.
            // Inverse(world) * full leaves just the difference: with a root scale of 2 it is a
            // scale by 2, so a box of extent 1 becomes a local box of extent 2.
            Matrix4x4f inverse;
            InvertMatrix4x4_Full(info.worldMatrix.GetPtr(), inverse.GetPtr());
            Matrix4x4f local;
            MultiplyMatrices4x4(inverse, full, local);
            TransformAABB(m_AABB, local, info.localAABB);
        }
    }
}

// A negative result means that the mesh must not be skinned at all, 0 means that there are no
// bones and only blend shapes apply, and a positive value is the number of matrices to provide.
// Callers have to test for the negative case before sizing any storage with it.
int SkinnedMeshRenderer::SkinPoseCount()
{
    Mesh* mesh = m_CachedMesh;
    int poseCount = mesh != nullptr && HasBoneWeights(mesh) ? GetBindposeCount() : 0;
    if (poseCount > 0 && !mesh->VerifyBoneIndices(unsigned(poseCount)))
    {
        // Indices past the bind poses would read poses that do not exist.
        ErrorStringObject("Bone weights do not match bones.", GetInstanceID());
        return -1;
    }
    if (poseCount > 0 && m_Bones.empty() && m_CachedAnimatorBones.empty())
    {
        // Without bones and without an animator to pose it the mesh is not bone-skinned:
        // its blend shapes still apply to the bind-pose vertices.
        CreateCachedAnimatorBinding();
        if (m_CachedAnimatorBones.empty())
            poseCount = 0;
    }
    return poseCount;
}

// Fills poses from one of two sources. With bones assigned the matrices are complete on return;
// without them a job is scheduled and they are valid only after animatorJob is completed. The
// storage must outlive that job. A count of 0 succeeds and writes nothing.
bool SkinnedMeshRenderer::CalculatePoses(Matrix4x4f* poses, int poseCount, JobFence& animatorJob)
{
    Mesh* mesh = m_CachedMesh;
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance;
    if (mesh == nullptr || manager == nullptr)
        return false;
    if (poseCount <= 0)
        return true;
    if (m_Bones.empty())
    {
        // Posed by the animator, relative to the root bone the nodes draw with, in a job whose
        // fence the record completes before it reads the pose; the request frees itself.
        CalculateSkinMatricesTask* task = CreateSkinMatricesTask(poses, poseCount, true, false);
        if (task == nullptr)
            return false;
        ScheduleJobInternal(animatorJob, &CalculateAnimatorSkinMatricesJob, task);
        return true;
    }
    // Vertices in the space of the world matrix the nodes draw with.
    Matrix4x4f base;
    InvertMatrix4x4_Full(GetTransformInfoAndUpdateSlow().worldMatrix.GetPtr(), base.GetPtr());
    return manager->CalculateSkinningMatrices(*this, base, mesh->GetBindposes().data(), poses, poseCount);
}

// First half of CPU skinning, on the main thread: it gathers the poses and fills the record that
// DeformSkinnedMesh works from. After a true result the poses must stay alive until the
// deformation is done, and EndCPUSkin uploads the vertices.
bool SkinnedMeshRenderer::BeginCPUSkin(Matrix4x4f* poses, int poseCount, SkinMeshInfo& info)
{
    Mesh* mesh = m_CachedMesh;
    JobFence animatorJob;
    if (mesh == nullptr || !CalculatePoses(poses, poseCount, animatorJob))
        return false;
    if (!PrepareMeshDeformationOnCPU(*mesh, GetBonesPerVertexCount(), poses, poseCount, m_BlendShapeWeights.data(),
                                     int(m_BlendShapeWeights.size()), m_SkinnedVertices, info))
    {
        // The animator job may still be writing into poses, which the caller is free to release
        // after a false result. It is therefore waited for before returning.
        CompleteFenceInternal(animatorJob);
        return false;
    }
    info.dependsOn = animatorJob;
    return true;
}

// Describes the buffer for the chosen path. CPU skinning gets a dynamic vertex buffer, transform
// feedback a GPU-written one, and compute skinning an immutable one that can also be bound raw. A
// stream of 40 bytes and 1000 vertices gives 40000 bytes. The mesh must not be null.
GfxBufferDesc SkinnedMeshRenderer::SkinnedBufferDesc(bool gpuSkinning) const
{
    const StreamInfo& stream = m_CachedMesh->GetVertexData().GetStream(0);
    GfxBufferDesc desc;
    desc.stride = stream.stride;
    desc.size = uint64_t(stream.stride) * m_CachedMesh->GetVertexCount();
    desc.target = kGfxBufferTargetVertex;
    // Written by the GPU (transform feedback); rewritten from the CPU every frame otherwise.
    desc.mode = kGfxBufferModeGPUWritten;
    const bool compute = IsComputeSkinningPossible();
    if (compute || !gpuSkinning)
        desc.mode = kGfxBufferModeDynamic;
    if (compute && gpuSkinning)
    {
        desc.target = kGfxBufferTargetVertex | kGfxBufferTargetRaw;
        desc.mode = kGfxBufferModeImmutable;
        // The existing id is carried over so that UpdateVertexBuffer finds the descriptions equal.
        // Without it the comparison would differ on the id alone and the buffer would be recreated
        // on each update.
        if (m_SkinnedBuffer != nullptr)
            desc.computeBufferID = m_SkinnedBuffer->GetDesc().computeBufferID;
    }
    return desc;
}

// Recreates the buffer only if its description has changed, for instance after a new mesh or a
// switch between CPU and GPU skinning. Afterwards m_SkinnedBuffer is null if the mesh has no
// vertex data, so callers have to test it.
void SkinnedMeshRenderer::UpdateVertexBuffer(bool gpuSkinning)
{
    if (m_CachedMesh == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    GfxBufferDesc desc = SkinnedBufferDesc(gpuSkinning);
    if (m_SkinnedBuffer != nullptr && m_SkinnedBuffer->GetDesc() == desc)
        return;
    if (m_SkinnedBuffer != nullptr)
        device.DeleteBuffer(m_SkinnedBuffer);
    m_SkinnedBuffer = nullptr;
    if (desc.size == 0)
        return;
    // A newly created raw buffer gets an id of its own, replacing the one copied from the buffer
    // that was just deleted.
    if (desc.target & kGfxBufferTargetRaw)
        desc.computeBufferID = GetRealGfxDevice().CreateComputeBufferID();
    m_SkinnedBuffer = device.CreateBuffer(desc, nullptr, 0);
}

// Second half of CPU skinning, to be called on the main thread after the deformation has finished.
// Without a device there is nothing to upload and the call counts as a success.
bool SkinnedMeshRenderer::EndCPUSkin()
{
    m_SkinNeeded = false;
    if (!IsGfxDevice())
        return true;
    UpdateVertexBuffer(false);
    if (m_SkinnedBuffer != nullptr)
        GetGfxDevice().UpdateBuffer(m_SkinnedBuffer, m_SkinnedVertices.data(), 1);
    return m_SkinnedBuffer != nullptr;
}

namespace skinned_renderer_detail
{
constexpr ShaderChannelMask kGPUSkinnedChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);

// The GPU paths read and write position, normal and tangent packed in that order as
// floats: stream 0 must hold exactly those.
ShaderChannelMask GPUSkinnableStream(const VertexData& data)
{
    const StreamInfo& stream = data.GetStream(0);
    if ((stream.channelMask & ~kGPUSkinnedChannels) != 0 || !(stream.channelMask & (1u << kShaderChannelVertex)))
        return 0;
    // Walks the channels in the expected order and adds up their sizes. Position, normal and
    // tangent must lie at 0, 12 and 24 with a stride of 40; without the tangent the stride must be
    // 24. A gap, padding or another format gives 0, which means not skinnable on the GPU.
    uint32_t offset = 0;
    for (ShaderChannel channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTangent})
    {
        if (!(stream.channelMask & (1u << channel)))
            continue;
        const ChannelInfo& info = data.GetChannel(channel);
        const int dimension = channel == kShaderChannelTangent ? 4 : 3;
        if (info.stream != 0 || info.offset != offset || info.format != kVertexFormatFloat ||
            info.dimension != dimension)
            return 0;
        offset += uint32_t(dimension) * 4;
    }
    return offset == stream.stride ? ShaderChannelMask(stream.channelMask) : 0;
}
} // namespace skinned_renderer_detail

// Returns null whenever the GPU cannot do the work, and the caller then deforms on the CPU. All
// cheap checks come before the record is allocated. A returned record belongs to the caller and
// has to be passed to SkinMeshGPU, with no change to the mesh in between.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinGPU(int poseCount)
{
    // Blend shapes are applied on the CPU only.
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || poseCount <= 0 || !IsGfxDevice() || !DoesQualifyForGPUSkinning())
        return nullptr;
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    if (!shapes.vertices.empty() &&
        CalculateActiveBlendShapeCount(m_BlendShapeWeights.data(), int(m_BlendShapeWeights.size()),
                                       int(shapes.channels.size())) > 0)
        return nullptr;
    const int bonesPerVertex = GetBonesPerVertexCount();
    const VertexData& data = mesh->GetVertexData();
    if (GPUSkinnableStream(data) == 0 || !mesh->VerifyBoneIndices(unsigned(poseCount)))
        return nullptr;
    GfxBuffer* source = mesh->QueryGpuSkinSourceBuffer(bonesPerVertex);
    if (source == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const bool compute = IsComputeSkinningPossible();
    if (compute)
    {
        // The kernels bind the mesh's first stream and the weights as raw buffers: buffers
        // made before compute skinning could run have no ids, and the CPU deforms instead.
        MeshBuffers buffers;
        if (!source->GetDesc().computeBufferID.IsValid() || !mesh->GetMeshBuffers(buffers, GPUSkinnableStream(data)) ||
            buffers.vertexStreamCount == 0 || !buffers.vertexStreams[0].buffer->GetDesc().computeBufferID.IsValid())
            return nullptr;
    }
    // Pose buffers are created on first use and kept for later frames, one kind for compute
    // skinning and one for transform feedback. DeleteSkinnedBuffers releases them.
    if (compute && m_ComputeSkinPoseBuffer == nullptr)
        m_ComputeSkinPoseBuffer = ORRERY_NEW(ComputeSkinPoseBuffer, kMemRenderer)();
    if (!compute && m_GPUSkinPoseBuffer == nullptr)
        m_GPUSkinPoseBuffer = device.CreateGPUSkinPoseBuffer();
    if (!compute && m_GPUSkinPoseBuffer == nullptr)
        return nullptr;
    SkinMeshInfo* info = SkinMeshInfo::Allocate(poseCount, 0);
    if (!CalculatePoses(info->cachedPose, poseCount, info->dependsOn))
    {
        SkinMeshInfo::Deallocate(info);
        return nullptr;
    }
    info->boneCount = poseCount;
    info->bonesPerVertex = bonesPerVertex;
    info->vertexCount = int32_t(data.GetVertexCount());
    info->inStride = info->outStride = data.GetStream(0).stride;
    info->memExport = true;
    info->sourceBuffer = source;
    UpdateVertexBuffer(true);
    if (m_SkinnedBuffer == nullptr)
    {
        SkinMeshInfo::Deallocate(info);
        return nullptr;
    }
    return info;
}

// Consumes the record: it goes either to a pose buffer or, if the mesh has no usable buffers, back
// to the allocator. The flag for the last record matters only on the transform feedback path.
void SkinnedMeshRenderer::SkinMeshGPU(SkinMeshInfo* info, bool last)
{
    m_SkinNeeded = false;
    GfxDevice& device = GetGfxDevice();
    const ShaderChannelMask channels = GPUSkinnableStream(m_CachedMesh->GetVertexData());
    MeshBuffers buffers;
    if (!m_CachedMesh->GetMeshBuffers(buffers, channels) || buffers.vertexStreamCount == 0)
    {
        SkinMeshInfo::Deallocate(info);
        return;
    }
    // Read out of the record now, because it is handed over before the draw parameters are needed
    // and must not be accessed after that.
    GfxBuffer* source = info->sourceBuffer;
    const int vertexCount = info->vertexCount, bonesPerVertex = info->bonesPerVertex;
    // The pose buffer takes the record.
    if (m_ComputeSkinPoseBuffer != nullptr && IsComputeSkinningPossible())
    {
        m_ComputeSkinPoseBuffer->Update(info);
        device.ComputeSkinning(buffers.vertexStreams[0], source, m_ComputeSkinPoseBuffer, m_SkinnedBuffer, vertexCount,
                               bonesPerVertex, channels);
        return;
    }
    device.UpdateSkinPoseBuffer(m_GPUSkinPoseBuffer, info);
    device.SkinOnGPU(buffers.vertexStreams[0], source, m_GPUSkinPoseBuffer, m_SkinnedBuffer, vertexCount,
                     bonesPerVertex, channels, last);
}

// Runs the whole sequence for one renderer on the calling thread. The GPU record is flagged as
// last, since no other follows it. On the CPU path the poses stay in scope until DeformSkinnedMesh
// has returned, as the record refers to them.
bool SkinnedMeshRenderer::SkinMeshImmediate()
{
    if (m_CachedMesh == nullptr || SkinnedMeshRendererManager::s_Instance == nullptr)
        return false;
    const int poseCount = SkinPoseCount();
    if (poseCount < 0)
        return false;
    if (SkinMeshInfo* gpu = PrepareSkinGPU(poseCount))
    {
        SkinMeshGPU(gpu, true);
        return m_SkinnedBuffer != nullptr;
    }
    PoseScratch poses(poseCount);
    SkinMeshInfo info;
    if (!BeginCPUSkin(poses.data, poses.count, info))
        return false;
    DeformSkinnedMesh(info);
    return EndCPUSkin();
}

// Builds a record for a caller that skins into a space of its own choice. Unusable weights do not
// fail the call: they reduce the pose count to 0 and leave a record with blend shapes at most.
// Null is returned only without a mesh, and the record belongs to the caller.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinCustom(const Matrix4x4f& worldToLocal)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    const VertexData& data = mesh->GetVertexData();
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::s_Instance;
    const int bonesPerVertex = GetBonesPerVertexCount();
    int poseCount = 0;
    // Needs one weight entry per vertex and a supported count of 1, 2 or 4 bones. The manager is
    // tested here too, so a positive pose count below also proves that it exists.
    if (manager != nullptr && HasBoneWeights(mesh) && mesh->GetSkin().size() == data.GetVertexCount() &&
        (bonesPerVertex == 1 || bonesPerVertex == 2 || bonesPerVertex == 4))
        poseCount = GetBindposeCount();
    if (poseCount > 0 && !mesh->VerifyBoneIndices(unsigned(poseCount)))
        poseCount = 0;
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    const int active = shapes.vertices.empty()
                           ? 0
                           : CalculateActiveBlendShapeCount(m_BlendShapeWeights.data(), int(m_BlendShapeWeights.size()),
                                                            int(shapes.channels.size()));
    SkinMeshInfo* info = SkinMeshInfo::Allocate(poseCount, active);
    info->vertexCount = int32_t(data.GetVertexCount());
    info->skinNormals = data.GetChannel(kShaderChannelNormal).IsValid();
    // The bone fields are set only once the matrices have been computed, so a record whose
    // matrices failed does not claim any bones.
    if (poseCount > 0 && manager->CalculateSkinningMatrices(*this, worldToLocal, mesh->GetBindposes().data(),
                                                            info->cachedPose, poseCount))
    {
        info->boneCount = poseCount;
        info->bonesPerVertex = bonesPerVertex;
        info->compactSkin = mesh->GetBoneWeights(bonesPerVertex);
    }
    if (active > 0)
    {
        // The weights are copied into the record, but the shapes are referred to in the mesh. The
        // mesh must therefore outlive the record, while later weight changes do not affect it.
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + active, info->blendshapeWeights);
        info->blendshapes = &shapes;
        info->blendshapeCount = active;
    }
    return info;
}

void SkinnedMeshRenderer::UpdateSkinnedMeshes(UpdateType, SkinnedMeshRenderer** renderers, int count)
{
    if (count <= 1)
    {
        for (int i = 0; i < count; i++)
            renderers[i]->SkinMeshImmediate();
        return;
    }
    // Poses and records on the main thread, the deformation in jobs (each writes only its
    // renderer's vertices), the uploads on the main thread once every job is done.
    // GPU records are all prepared before any is handed over, so that the last one
    // handed over is known and flushes the device's queue.
    std::vector<std::unique_ptr<PendingSkin>> skins;
    std::vector<std::pair<SkinnedMeshRenderer*, SkinMeshInfo*>> gpu;
    skins.reserve(size_t(count));
    for (int i = 0; i < count; i++)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        if (renderer.m_CachedMesh == nullptr || SkinnedMeshRendererManager::s_Instance == nullptr)
            continue;
        const int poseCount = renderer.SkinPoseCount();
        if (poseCount < 0)
            continue;
        if (SkinMeshInfo* info = renderer.PrepareSkinGPU(poseCount))
        {
            gpu.emplace_back(&renderer, info);
            continue;
        }
        skins.emplace_back(new PendingSkin(renderer, poseCount));
        PendingSkin& skin = *skins.back();
        skin.ready = renderer.BeginCPUSkin(skin.poses.data, skin.poses.count, skin.info);
    }
    for (size_t i = 0; i < gpu.size(); i++)
        gpu[i].first->SkinMeshGPU(gpu[i].second, i + 1 == gpu.size());
    const int total = int(skins.size());
    // No more jobs than records, so each job gets at least one. With no CPU records the count is
    // 0, the loops below do nothing and the division is never reached.
    const int jobCount = std::min(total, int(kMaxDeformJobs));
    DeformJobData jobs[kMaxDeformJobs];
    JobFence fences[kMaxDeformJobs];
    for (int j = 0; j < jobCount; j++)
    {
        // Integer bounds split the records evenly and without gaps, since each range ends where
        // the next begins. For instance, 10 records over 4 jobs start at 0, 2, 5 and 7 and hold 2,
        // 3, 2 and 3.
        const int first = total * j / jobCount;
        jobs[j] = {skins.data() + first, total * (j + 1) / jobCount - first};
        ScheduleJobInternal(fences[j], DeformPendingSkinsJob, &jobs[j]);
    }
    // The jobs read the local arrays and the records, so every fence has to be completed before
    // the uploads and before this function returns.
    for (int j = jobCount - 1; j >= 0; j--)
        CompleteFenceInternal(fences[j]);
    for (const std::unique_ptr<PendingSkin>& skin : skins)
        if (skin->ready)
            skin->renderer->EndCPUSkin();
}

// The latest result becomes the previous one, and the next skinning writes into the buffer that is
// now free. Before a second buffer exists m_SkinnedBuffer turns null, and UpdateVertexBuffer
// creates it.
void SkinnedMeshRenderer::SwapSkinnedBuffers()
{
    std::swap(m_SkinnedBuffer, m_PreviousSkinnedBuffer);
}

void SkinnedMeshRenderer::UpdatePreviousFrameData()
{
    Super::UpdatePreviousFrameData();
    // Keeping last frame's vertices costs a second buffer, so the swap happens only if the
    // renderer wants motion vectors from its deformation.
    if (m_SkinnedMotionVectors)
        SwapSkinnedBuffers();
}

// Adds the renderer to the queue and returns the node's index, or -1 if there is no mesh or
// skinning failed. The mesh's own buffers are brought up to date first, because GPU skinning reads
// from them and the index data is drawn from them.
int SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return -1;
    if (mesh->GetVerticesDirty() || mesh->GetIndicesDirty())
        mesh->CreateMesh();
    // Catches renderers that the batch update did not skin, such as one that has just become
    // visible or has no buffer yet. Failing here, before a node exists, leaves the queue
    // unchanged.
    if ((m_SkinNeeded || m_SkinnedBuffer == nullptr) && !SkinMeshImmediate())
        return -1;
    const int index = FlattenToRenderQueue(*this, queue, source);
    RenderNode& node = queue.GetNode(uint32_t(index));
    node.meshID = mesh->GetMeshID();
    // Placed in the queue's allocator, so it is not deleted directly. The cleanup function set
    // below is what ends its use, and it has to be set along with the data.
    MeshRenderingData* data = new (source.allocator->Allocate(sizeof(MeshRenderingData))) MeshRenderingData();
    data->Init(*mesh, nullptr, GetInstanceID(), m_SkinnedBuffer, m_PreviousSkinnedBuffer);
    node.rendererData = data;
    node.drawFunction = DrawUtil::DrawMeshRawFromNodeQueue;
    // Each skinned renderer draws from a vertex buffer of its own, so there is no geometry shared
    // between nodes that could be merged into one draw.
    node.renderMultipleFunction = nullptr;
    node.cleanupFunction = DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    const uint32_t flags = node.GetFlags();
    // Bit 9 is set or cleared explicitly, so the node follows m_SkinnedMotionVectors whatever
    // flags it got when it was flattened. The other bits are kept.
    node.SetFlags(m_SkinnedMotionVectors ? (flags | (1u << 9)) : (flags & ~(1u << 9)));
    return index;
}

IMPLEMENT_REGISTER_CLASS(SkinnedMeshRenderer)
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)
