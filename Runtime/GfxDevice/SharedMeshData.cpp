/*
 * Manages the lifetime of a counted mesh data block and derives its reduced bone weights. A writer
 * goes through Unshare, which either returns the block itself or copies it and gives up the
 * caller's reference through Release. GetBoneWeights builds the narrower forms from m_Skin on
 * first request and keeps them.
 */
#include "Runtime/GfxDevice/SharedMeshData.h"

SharedMeshData::SharedMeshData(MemLabelId label)
    : m_VertexData(label), m_IndexBuffer(kMemVertexData), m_SubMeshes(label), m_Label(label)
{
}

SharedMeshData::SharedMeshData(const SharedMeshData& other)
    : m_VertexData(other.m_VertexData, other.m_VertexData.GetChannelMask(), other.m_VertexData.GetMemLabel()),
      m_IndexBuffer(other.m_IndexBuffer), m_SubMeshes(other.m_SubMeshes), m_SkinningData(other.m_SkinningData),
      m_IndexFormat(other.m_IndexFormat), m_Label(other.m_Label)
{
}

void SharedMeshData::Release() const
{
    // acq_rel: the last holder's destruction happens after every other holder's reads.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedMeshData* self = const_cast<SharedMeshData*>(this);
        // Read before the destructor runs, because m_Label ends with the object and the free still
        // needs it.
        const MemLabelId label = m_Label;
        self->~SharedMeshData();
        ORRERY_FREE(label, self);
    }
}

SharedMeshData* SharedMeshData::Unshare()
{
    if (GetRefCount() == 1)
        return this;
    SharedMeshData* copy = ORRERY_NEW(SharedMeshData, m_Label)(*this);
    // Comes after the copy, since this may drop the last reference and free the source.
    Release();
    return copy;
}

const void* MeshSkinningData::GetBoneWeights(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
    case 4:
        return m_Skin.data();
    case 2:
        // Only a size mismatch triggers a rebuild, so changing m_Skin at the same length needs
        // ClearSkinCache.
        if (m_Skin2.size() != m_Skin.size())
        {
            m_Skin2.resize_initialized(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
            {
                const BoneWeights4& w = m_Skin[i];
                // Rescales the two kept weights to sum to 1: 0.6 and 0.2 become 0.75 and 0.25.
                const float sum = w.weight[0] + w.weight[1];
                BoneWeights2& out = m_Skin2[i];
                // Two zero weights keep the whole vertex on the first bone instead of NaN.
                if (sum > 0.0f)
                {
                    out.weight[0] = w.weight[0] / sum;
                    out.weight[1] = w.weight[1] / sum;
                }
                else
                {
                    out.weight[0] = 1.0f;
                    out.weight[1] = 0.0f;
                }
                out.boneIndex[0] = w.boneIndex[0];
                out.boneIndex[1] = w.boneIndex[1];
            }
        }
        return m_Skin2.data();
    case 1:
        if (m_Skin1.size() != m_Skin.size())
        {
            m_Skin1.resize_initialized(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
                m_Skin1[i] = m_Skin[i].boneIndex[0];
        }
        return m_Skin1.data();
    default:
        return nullptr;
    }
}
