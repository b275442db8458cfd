#pragma once
// The renderer of type 2: a mesh deformed by bone transforms and blend shapes.
// It keeps its world matrix and bounds in step with its root bone (through the
// skinned-mesh manager's bounds update) and, in the PostLateUpdate step
// "UpdateAllSkinnedMeshes", deforms its mesh on the CPU into its own vertex
// buffer, which its render nodes draw.
//
//   SkinnedMeshRenderer& r = *static_cast<SkinnedMeshRenderer*>(AddComponent(*go, TypeOf<SkinnedMeshRenderer>()));
//   r.SetMesh(PPtr<Mesh>(mesh));
//   r.SetBones(bones);                      // one transform per bind pose
//   r.SetBlendShapeWeight(0, 50.0f);
//   r.SetUpdateWhenOffscreen(true);         // skinned and bounded by its bones even unseen
//
// Main thread; the manager's bounds jobs write only the renderer's transform info.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Jobs/JobTypes.h"

struct CalculateSkinMatricesTask;
class ComputeSkinPoseBuffer;
class GPUSkinPoseBuffer;
class GfxBuffer;
struct GfxBufferDesc;
class Mesh;
class Transform;

struct SkinMeshInfo;

class SkinnedMeshRenderer : public Renderer
{
    DECLARE_RUNTIME_CLASS(SkinnedMeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum UpdateType
    {
        kUpdateCloth = 0,
        kUpdateRendering = 1
    };

    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    void RendererAddedToScene() override;
    void RendererRemovedFromScene() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    void UpdatePreviousFrameData() override;

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void SetMesh(PPtr<Mesh> mesh);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    PPtr<Transform> GetRootBone() const { return m_RootBone; }
    void SetRootBone(PPtr<Transform> root);
    Transform& GetActualRootBone();
    // Resolves the root bone through the id map only: safe in jobs.
    Transform& GetActualRootBoneFromAnyThread() const;
    int GetBindposeCount() const;
    int GetBonesPerVertexCount() const;
    bool DoesQualifyForGPUSkinning() const;

    float GetBlendShapeWeight(int index) const;
    void SetBlendShapeWeight(int index, float weight);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    int GetBlendShapeChannelCount() const { return m_BlendShapeChannelCount; }

    const AABB& GetLocalAABBField() const { return m_AABB; }
    void SetLocalAABB(const AABB& box);
    bool GetDirtyAABB() const { return m_DirtyAABB; }
    int GetQuality() const { return m_Quality; }
    void SetQuality(int bonesPerVertex) { m_Quality = bonesPerVertex; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool value);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }
    void SetSkinnedMotionVectors(bool value) { m_SkinnedMotionVectors = value; }

    // Pose-based bounds into a corner box: false without a mesh or when the poses
    // do not cover its bones; true with a possibly empty box.
    bool CalculateBoneBasedBounds(const Matrix4x4f* poses, int count, MinMaxAABB& out);
    bool CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* poses, int count);
    bool CalculateRootLocalSpaceBounds(MinMaxAABB& out);
    // The slow path of the bounds update: reads Transform components.
    void UpdateTransformInfo();

    // Deforms the mesh into the current skinned vertex buffer: on the GPU when the renderer
    // qualifies (bone-skinned, no active blend shapes, a device that can), else on the CPU.
    bool SkinMeshImmediate();
    // The skinned buffer for GPU or CPU deformation, made again only when its description
    // changes.
    void UpdateVertexBuffer(bool gpuSkinning);
    GPUSkinPoseBuffer* GetGPUSkinPoseBuffer() const { return m_GPUSkinPoseBuffer; }
    ComputeSkinPoseBuffer* GetComputeSkinPoseBuffer() const { return m_ComputeSkinPoseBuffer; }
    // A skinning record for deforming chosen vertices elsewhere (particles born on the
    // mesh): skinning matrices relative to worldToLocal and the active blend shapes,
    // without vertex buffers. Null without a mesh. The caller deallocates it.
    SkinMeshInfo* PrepareSkinCustom(const Matrix4x4f& worldToLocal);
    static void UpdateSkinnedMeshes(UpdateType type, SkinnedMeshRenderer** renderers, int count);

    void UpdateCachedMesh();

    // Bones posed by an ancestor animator without separate bone transforms: the
    // skeleton index of each of the mesh's bone name hashes and of its root. Made
    // when the renderer has no bone transforms; dropped with the mesh, the bones,
    // deactivation or the animator itself.
    bool CreateCachedAnimatorBinding();
    void ClearCachedAnimatorBinding();
    const dynamic_array<uint16_t>& GetCachedAnimatorBones() const { return m_CachedAnimatorBones; }
    int32_t GetCachedAnimatorRootIndex() const { return m_CachedAnimatorRootIndex; }
    // The animator's skin-matrix request for `count` bones; false without a binding or
    // without the animation module's function. The output stays null.
    bool PrepareSkinMatricesTask(CalculateSkinMatricesTask& task, int count, bool withSharedMeshData,
                                 bool rawPoseMatrices, bool freeAfterRun);
    // A request under "TempJobAlloc" that frees itself when run; null on failure.
    CalculateSkinMatricesTask* CreateSkinMatricesTask(Matrix4x4f* output, int count, bool withSharedMeshData,
                                                      bool rawPoseMatrices);
    static void ReadySkinMatricesTask(CalculateSkinMatricesTask& task, Matrix4x4f* output);
    void OnMeshDeleted();
    void SwapSkinnedBuffers();
    GfxBuffer* GetSkinnedBuffer() const { return m_SkinnedBuffer; }
    GfxBuffer* GetPreviousSkinnedBuffer() const { return m_PreviousSkinnedBuffer; }
    const dynamic_array<uint8_t>& GetSkinnedVertices() const { return m_SkinnedVertices; }
    bool GetSkinNeeded() const { return m_SkinNeeded; }
    // The cloth interface is never installed here, so no cloth is ever attached.
    bool HasCloth() const { return false; }

    int m_ManagerHandle;

private:
    void DeleteSkinnedBuffers();
    // CPU deformation in three steps: the pose count (0: not bone-skinned; -1,
    // logged: bone indices past the bind poses, not skinned at all), the poses and
    // the record (main thread), DeformSkinnedMesh on any thread, the upload (main thread).
    int SkinPoseCount();
    bool BeginCPUSkin(Matrix4x4f* poses, int poseCount, SkinMeshInfo& info);
    bool EndCPUSkin();
    // GPU deformation: the record (poses, source buffers, the destination), then the
    // device's call; `last` flushes the device's queued skinning.
    SkinMeshInfo* PrepareSkinGPU(int poseCount);
    void SkinMeshGPU(SkinMeshInfo* info, bool last);
    // Poses from the bones, or from the animator in a job under `animatorJob`.
    bool CalculatePoses(Matrix4x4f* poses, int poseCount, JobFence& animatorJob);
    GfxBufferDesc SkinnedBufferDesc(bool gpuSkinning) const;
    enum
    {
        kMaxDeformJobs = 16
    };

    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    int32_t m_BlendShapeChannelCount;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality;
    bool m_UpdateWhenOffscreen;
    bool m_SkinnedMotionVectors;
    bool m_DirtyAABB;
    bool m_SkinNeeded;
    GfxBuffer* m_SkinnedBuffer;
    GfxBuffer* m_PreviousSkinnedBuffer;
    GPUSkinPoseBuffer* m_GPUSkinPoseBuffer = nullptr;
    ComputeSkinPoseBuffer* m_ComputeSkinPoseBuffer = nullptr;
    dynamic_array<uint8_t> m_SkinnedVertices;
    ListNode<Object> m_MeshNode;
    // Held by id: a destroyed animator no longer resolves and the binding is made again.
    int32_t m_CachedAnimatorID;
    int32_t m_CachedAnimatorRootIndex;
    dynamic_array<uint16_t> m_CachedAnimatorBones;
};
