/*
 * Turns lists of billboard instances into batches of vertices and 16-bit indices, and sets the
 * shader values needed to draw them. PlanBillboardBatches groups the drawable instances by their
 * shared data, copies them into one buffer and splits each batch into jobs. Each job later runs
 * through BillboardBatchJob, which writes its range and gives back the references the plan took
 * for it. The vertex format and the keyword index are file-wide state that is valid only between
 * StaticInitialize and StaticCleanup.
 */
#include "Runtime/Graphics/Mesh/Billboard/BillboardBatchManager.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cmath>
#include <cstring>

namespace
{
MeshVertexFormat* s_BillboardVertexFormat = nullptr;
// Stays -1 while no keyword exists. Check it before using it as an index, since -1 cast to size_t
// becomes a huge number.
int s_KeywordBillboardsFaceCameraPosition = -1;

struct BillboardPropertyNames
{
    Tintwork::FastPropertyName info, size, imageTexCoords;
    // Lets Init be called repeatedly, as both StaticInitialize and FillBatchProperties do.
    bool initialized = false;
    void Init()
    {
        if (initialized)
            return;
        info.Init("orrery_BillboardInfo");
        size.Init("orrery_BillboardSize");
        imageTexCoords.Init("orrery_BillboardImageTexCoords");
        initialized = true;
    }
};
BillboardPropertyNames s_Names;

RegisterRuntimeInitializeAndCleanup s_BillboardRegistration(BillboardBatchManager::StaticInitialize,
                                                            BillboardBatchManager::StaticCleanup);

// Takes the cursor by reference, so successive calls append one after the other. Copying bytes
// means the destination needs no alignment.
inline void Put(uint8_t*& out, const void* data, size_t bytes)
{
    std::memcpy(out, data, bytes);
    out += bytes;
}
} // namespace

SharedBillboardData* SharedBillboardData::Create(MemLabelId label)
{
    return ORRERY_NEW(SharedBillboardData, label)(label);
}

void SharedBillboardData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the object is
    // destroyed.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is copied out because it lives in the object being deleted.
        const MemLabelId label = memLabel;
        SharedBillboardData* self = this;
        ORRERY_DELETE(self, label);
    }
}

AABB BillboardAsset::GetBounds() const
{
    const SharedBillboardData& d = *m_Data;
    // Centre and half extents: width 2, height 4 and bottom -1 give centre y = 1 and a y range of
    // -1 to 3. Half the width serves for z as well, since the billboard may face any way around
    // the vertical axis.
    return AABB(Vector3f(0, d.bottom + d.height * 0.5f, 0), Vector3f(d.width * 0.5f, d.height * 0.5f, d.width * 0.5f));
}

BillboardBatchManager::SharedInstanceBuffer* BillboardBatchManager::SharedInstanceBuffer::Create(size_t count)
{
    SharedInstanceBuffer* buffer = ORRERY_NEW(SharedInstanceBuffer, kMemTempJobAlloc)(kMemTempJobAlloc);
    // Reserving up front avoids reallocation while up to count instances are appended.
    buffer->instances.reserve(count);
    return buffer;
}

void BillboardBatchManager::SharedInstanceBuffer::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedInstanceBuffer* self = this;
        ORRERY_DELETE(self, kMemTempJobAlloc);
    }
}

void BillboardBatchManager::StaticInitialize(void*)
{
    // Position, texture coordinate 0 and a four-float texture coordinate 1, one stream of 36 bytes.
    VertexChannelsInfo info;
    // These offsets must match the order in which TransformBillboards writes its fields: 12 bytes,
    // then 8, then 16.
    info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    info.channels[kShaderChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
    info.channels[kShaderChannelTexCoord1] = {0, 20, kVertexFormatFloat, 4};
    s_BillboardVertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(info);
    s_KeywordBillboardsFaceCameraPosition = keywords::Create("BILLBOARD_FACE_CAMERA_POS");
    s_Names.Init();
}

void BillboardBatchManager::StaticCleanup(void*)
{
    s_BillboardVertexFormat = nullptr;
    s_KeywordBillboardsFaceCameraPosition = -1;
}

MeshVertexFormat* BillboardBatchManager::GetVertexFormat()
{
    return s_BillboardVertexFormat;
}

int BillboardBatchManager::GetFaceCameraPositionKeyword()
{
    return s_KeywordBillboardsFaceCameraPosition;
}

// Derives a horizontal frame from the view matrix, so billboards turn about the vertical axis and
// never tilt. For an identity view z is (0, 0, 1), the tangent (-1, 0, 0), the normal (0, 0, 1)
// and the angle pi / 2.
void CalculateBillboardProperties(const Matrix4x4f& view, Vector3f& tangent, Vector3f& normal, float& angle)
{
    const Vector3f z(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
    const Vector3f c(-z.z, 0.0f, z.x); // z x (0, 1, 0)
    // When the view looks straight up or down, z is parallel to the vertical axis and the cross
    // product vanishes. Dividing by its length would then fail, so the view's x row is used.
    if (SqrMagnitude(c) > 1e-6f)
        tangent = c / Magnitude(c);
    else
        tangent = Vector3f(view.Get(0, 0), view.Get(0, 1), view.Get(0, 2));
    // (0, 1, 0) x tangent
    normal = Normalize(Vector3f(tangent.z, 0.0f, -tangent.x));
    // Equals atan2(normal.z, normal.x), the heading of the normal in the xz plane. The result of
    // atan2 reaches down to -pi, so negative angles move up a full turn: -pi / 2 becomes 3 pi / 2.
    angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += 2.0f * float(M_PI);
}

void BillboardBatchManager::SetBillboardShaderProps(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values,
                                                    bool faceCameraPosition, const Matrix4x4f& view,
                                                    const Vector3f& cameraPosition)
{
    if (s_KeywordBillboardsFaceCameraPosition >= 0)
        keywords.set(size_t(s_KeywordBillboardsFaceCameraPosition), faceCameraPosition);
    Vector3f tangent, normal;
    float angle;
    CalculateBillboardProperties(view, tangent, normal, angle);
    values.SetVectorParam(BuiltinShaderVectorParam(kShaderVecBillboardNormal),
                          Vector4f(normal.x, normal.y, normal.z, 0));
    values.SetVectorParam(BuiltinShaderVectorParam(kShaderVecBillboardTangent),
                          Vector4f(tangent.x, tangent.y, tangent.z, 0));
    // The camera position leaves w free, which carries the angle.
    values.SetVectorParam(BuiltinShaderVectorParam(kShaderVecBillboardCameraParams),
                          Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle));
    values.SetDirty(true);
}

BillboardBatchManager::AutoBillboardShaderProps::AutoBillboardShaderProps(ShaderKeywordSet& keywords,
                                                                          BuiltinShaderParamValues& values)
    : m_Keywords(keywords), m_Values(values),
      m_KeywordWasEnabled(s_KeywordBillboardsFaceCameraPosition >= 0 &&
                          keywords.test(size_t(s_KeywordBillboardsFaceCameraPosition)))
{
    // Saves three consecutive parameters starting at the normal. This covers what
    // SetBillboardShaderProps writes only as long as the tangent and camera parameters directly
    // follow the normal.
    for (int i = 0; i < 3; ++i)
        m_Saved[i] = values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecBillboardNormal + i));
}

// Puts back the state found at construction, and does nothing if Apply never ran.
BillboardBatchManager::AutoBillboardShaderProps::~AutoBillboardShaderProps()
{
    if (!m_Applied)
        return;
    if (s_KeywordBillboardsFaceCameraPosition >= 0)
        m_Keywords.set(size_t(s_KeywordBillboardsFaceCameraPosition), m_KeywordWasEnabled);
    for (int i = 0; i < 3; ++i)
        m_Values.SetVectorParam(BuiltinShaderVectorParam(kShaderVecBillboardNormal + i), m_Saved[i]);
    m_Values.SetDirty(true);
}

// May be called more than once: the saved values date from construction, so the destructor still
// returns to the state before the first call.
void BillboardBatchManager::AutoBillboardShaderProps::Apply(bool faceCameraPosition, const Matrix4x4f& view,
                                                            const Vector3f& cameraPosition)
{
    SetBillboardShaderProps(m_Keywords, m_Values, faceCameraPosition, view, cameraPosition);
    m_Applied = true;
}

void BillboardBatchManager::FillBatchProperties(ShaderPropertySheet& sheet, const SharedBillboardData& data)
{
    s_Names.Init();
    const int n = int(data.imageTexCoords.size());
    // One slot for each image rectangle plus the two vectors.
    sheet.ReservePropertyCount(n + 2);
    // The second component is n / (2 pi), the number of images per radian: with 8 images an angle
    // of pi maps to 4. With no images the inner division gives infinity and the outer one 0, so
    // the value stays finite.
    sheet.SetVector(s_Names.info, Vector4f(float(n), 1.0f / (2.0f * float(M_PI) / float(n)), 0, 0));
    sheet.SetVector(s_Names.size, Vector4f(data.width, data.height, data.bottom, 0));
    if (n > 0)
        sheet.SetVectorArray(s_Names.imageTexCoords, data.imageTexCoords.data(), n);
}

// Writes the instances from first up to but not including end, starting at the very beginning of
// both output pointers. The caller must therefore pass pointers to this range's own part of the
// buffers, with baseVertex being the index of its first vertex.
void BillboardBatchManager::TransformBillboards(uint8_t* vertices, uint16_t* indices, const SharedBillboardData& data,
                                                const BillboardInstance* instances, uint32_t first, uint32_t end,
                                                uint32_t baseVertex)
{
    const uint32_t V = uint32_t(data.vertices.size());
    const uint32_t I = uint32_t(data.indices.size());
    const uint16_t* source = data.indices.data();
    for (uint32_t k = first; k < end; ++k, baseVertex += V)
    {
        // Two indices to a 32-bit word; an odd count's last index goes alone.
        uint32_t i = 0;
        for (; i + 1 < I; i += 2)
        {
            // The earlier index goes in the low half, which comes first in little-endian memory.
            // Source indices 0 and 1 with baseVertex 4 give 0x00050004. Each sum is cut to 16 bits
            // before merging, so the lower one can't spill into the upper.
            const uint32_t word =
                uint32_t(uint16_t(source[i] + baseVertex)) | uint32_t(uint16_t(source[i + 1] + baseVertex)) << 16;
            std::memcpy(indices, &word, 4);
            indices += 2;
        }
        if (i < I)
            *indices++ = uint16_t(source[i] + baseVertex);
    }
    for (uint32_t k = first; k < end; ++k)
    {
        const BillboardInstance& instance = instances[k];
        for (uint32_t v = 0; v < V; ++v)
        {
            // All vertices of an instance carry the same position and the same four values; only
            // the 8 bytes from the shared data differ from vertex to vertex.
            Put(vertices, &instance.position, 12);
            Put(vertices, &data.vertices[v], 8);
            Put(vertices, instance.values, 16);
        }
    }
}

void BillboardBatchManager::BillboardBatchJob(const BatchJobData& job, uint8_t* vertices, uint16_t* indices)
{
    // Without both output buffers nothing is written, but the releases below still have to happen.
    if (vertices != nullptr && indices != nullptr)
        TransformBillboards(vertices, indices, *job.data, job.buffer->instances.data(), job.firstInstance,
                            job.endInstance, job.baseVertex);
    // Matches the two AddRef calls made for this job in PlanBillboardBatches. They come last
    // because either one may free what the transform reads, and a job must run only once.
    job.data->Release();
    job.buffer->Release();
}

// Appends each batch's instances to the buffer as one contiguous run, in node order. For nodes
// with data A, B, A the buffer gets both A instances first, giving batches of 2 from index 0 and 1
// from index 2. Jobs read the buffer when they run, so they must not start while it can still
// grow.
std::vector<BillboardBatch> PlanBillboardBatches(const BillboardBatchManager::BillboardInstance* nodes, size_t count,
                                                 BillboardBatchManager::SharedInstanceBuffer& buffer)
{
    std::vector<BillboardBatch> batches;
    std::vector<bool> done(count, false);
    // Instances whose first or second value is zero, negative or NaN are left out and never reach
    // the buffer.
    auto drawable = [&](size_t i) { return nodes[i].values[0] > 0.0f && nodes[i].values[1] > 0.0f; };
    for (size_t start = 0; start < count; ++start)
    {
        if (done[start] || !drawable(start))
            continue;
        SharedBillboardData* data = nodes[start].data;
        // Data without vertices counts as one here, to avoid dividing by zero.
        const uint32_t V = std::max<uint32_t>(1, uint32_t(data->vertices.size()));
        // Keeps vertex numbers within 16 bits: 4 vertices allow 16383 instances, so the highest
        // index is 65531. Instances beyond that stay unmarked and start another batch on a later
        // pass.
        const uint32_t capacity = 65535 / V;
        BillboardBatch batch{data, uint32_t(buffer.instances.size()), 0, {}};
        for (size_t i = start; i < count && batch.instanceCount < capacity; ++i)
        {
            if (done[i] || !drawable(i) || nodes[i].data != data)
                continue;
            done[i] = true;
            buffer.instances.push_back(nodes[i]);
            ++batch.instanceCount;
        }
        // Rounds down but never below one job, so a small batch still gets its job.
        const uint32_t jobs = std::max(1u, batch.instanceCount / BillboardBatchManager::kInstancesPerJob);
        const uint32_t perJob = batch.instanceCount / jobs;
        for (uint32_t j = 0; j < jobs; ++j)
        {
            const uint32_t first = batch.firstInstance + j * perJob;
            // The last job also takes the remainder: 10 instances over 3 jobs split into 3, 3 and
            // 4.
            const uint32_t end = j + 1 == jobs ? batch.firstInstance + batch.instanceCount : first + perJob;
            // One reference to each object per job, given back by BillboardBatchJob. A planned job
            // that never runs would keep both alive.
            data->AddRef();
            buffer.AddRef();
            // The last field counts vertices from the start of the batch and not of the buffer: a
            // job starting 3 instances in, with 4 vertices each, gets 12.
            batch.jobs.push_back(
                {data, &buffer, first, end, (first - batch.firstInstance) * uint32_t(data->vertices.size())});
        }
        batches.push_back(std::move(batch));
    }
    return batches;
}
