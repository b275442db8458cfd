#pragma once
// Camera-facing billboards made on the CPU: every instance copies a small
// billboard shape at its world position with its four values; the shader turns
// it towards the camera with the built-in vectors set once per camera.
//
//   BillboardBatchManager::SetBillboardShaderProps(keywords, builtins, faceCameraPos, view, cameraPosition);
//   std::vector<BillboardBatch> batches = PlanBillboardBatches(instances);   // same-asset runs, jobs of 512
//   BillboardBatchManager::TransformBillboards(vertices, indices, shape, instances, first, end, baseVertex);
//
// Shapes and instance buffers are shared by geometry jobs: their reference
// counts are atomic and the last release frees them, on whichever thread.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <atomic>
#include <cstdint>
#include <vector>

class BuiltinShaderParamValues;
class MeshVertexFormat;
class ShaderPropertySheet;

// The built-in vectors of the billboard camera values.
enum : int32_t
{
    kShaderVecBillboardNormal = 106,
    kShaderVecBillboardTangent = 107,
    kShaderVecBillboardCameraParams = 108
};

struct SharedBillboardData
{
    explicit SharedBillboardData(MemLabelId label)
        : memLabel(label), imageTexCoords(label), vertices(label), indices(label)
    {
    }
    static SharedBillboardData* Create(MemLabelId label);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block with its label at zero.
    void Release();

    MemLabelId memLabel;
    std::atomic<int> refCount{1};
    float width = 1.0f;
    float height = 1.0f;
    float bottom = 0.0f;
    dynamic_array<Vector4f> imageTexCoords;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
};

// What the manager needs of a billboard asset: its shared shape and bounds.
class BillboardAsset
{
public:
    explicit BillboardAsset(MemLabelId label = kMemRenderer) : m_Data(SharedBillboardData::Create(label)) {}
    ~BillboardAsset() { m_Data->Release(); }
    BillboardAsset(const BillboardAsset&) = delete;
    BillboardAsset& operator=(const BillboardAsset&) = delete;
    SharedBillboardData* AcquireBillboardData()
    {
        m_Data->AddRef();
        return m_Data;
    }
    SharedBillboardData& GetData() { return *m_Data; }
    AABB GetBounds() const;

private:
    SharedBillboardData* m_Data;
};

// A render node's custom data: the acquired shape and the four instance values.
struct BillboardNodeData
{
    SharedBillboardData* data;
    float values[4]; // width, height and two values for the shader
};

class BillboardBatchManager
{
public:
    struct BillboardInstance
    {
        SharedBillboardData* data;
        Vector3f position;
        float values[4];
    };

    struct SharedInstanceBuffer
    {
        explicit SharedInstanceBuffer(MemLabelId label) : instances(label) {}
        static SharedInstanceBuffer* Create(size_t count);
        void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
        void Release();
        std::atomic<int> refCount{1};
        dynamic_array<BillboardInstance> instances;
    };

    // One geometry job of a batch.
    struct BatchJobData
    {
        SharedBillboardData* data;
        SharedInstanceBuffer* buffer;
        uint32_t firstInstance;
        uint32_t endInstance;
        uint32_t baseVertex;
    };

    static constexpr uint32_t kVertexStride = 36;
    static constexpr uint32_t kInstancesPerJob = 512;

    static void StaticInitialize(void* = nullptr);
    static void StaticCleanup(void* = nullptr);
    static MeshVertexFormat* GetVertexFormat();
    static int GetFaceCameraPositionKeyword();

    static void SetBillboardShaderProps(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values,
                                        bool faceCameraPosition, const Matrix4x4f& view,
                                        const Vector3f& cameraPosition);
    static void FillBatchProperties(ShaderPropertySheet& sheet, const SharedBillboardData& data);
    // Instances [first, end) of the array, each the shape's vertices and its
    // indices plus the running base vertex.
    static void TransformBillboards(uint8_t* vertices, uint16_t* indices, const SharedBillboardData& data,
                                    const BillboardInstance* instances, uint32_t first, uint32_t end,
                                    uint32_t baseVertex);
    // Writes the job's range when the device gave memory, then drops its references.
    static void BillboardBatchJob(const BatchJobData& job, uint8_t* vertices, uint16_t* indices);

    // Restores the keyword and the three camera vectors when applied.
    class AutoBillboardShaderProps
    {
    public:
        AutoBillboardShaderProps(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values);
        ~AutoBillboardShaderProps();
        AutoBillboardShaderProps(const AutoBillboardShaderProps&) = delete;
        AutoBillboardShaderProps& operator=(const AutoBillboardShaderProps&) = delete;
        void Apply(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& cameraPosition);

    private:
        ShaderKeywordSet& m_Keywords;
        BuiltinShaderParamValues& m_Values;
        bool m_KeywordWasEnabled;
        Vector4f m_Saved[3];
        bool m_Applied = false;
    };
};

// The camera's billboard axes from its view matrix; the angle is in [0, 2 pi).
void CalculateBillboardProperties(const Matrix4x4f& view, Vector3f& tangent, Vector3f& normal, float& angle);

// One draw of same-shape instances and the geometry jobs that write it.
struct BillboardBatch
{
    SharedBillboardData* data;
    uint32_t firstInstance; // into the batched instance array
    uint32_t instanceCount;
    std::vector<BillboardBatchManager::BatchJobData> jobs;
};

// Groups the nodes' instances by shape in list order (nodes of non-positive
// size are dropped), at most 65535 / V to a batch, into `instances`; jobs get
// a reference on the shape and on the buffer each.
std::vector<BillboardBatch> PlanBillboardBatches(const BillboardBatchManager::BillboardInstance* nodes, size_t count,
                                                 BillboardBatchManager::SharedInstanceBuffer& instances);
