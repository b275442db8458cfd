/*
 * Holds the asset references and bundle names of a PreloadData, serializes both in a fixed order,
 * and flattens the references into instance ids.
 */
#include "Runtime/Serialize/PreloadData.h"

#include "Runtime/Serialize/ConstantStringSerializeTraits.h"
#include "Runtime/Serialize/TransferKinds.h"

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(label), m_Dependencies(label)
{
}

PreloadData::~PreloadData() {}

void PreloadData::GetInstanceIDArray(dynamic_array<int>& instanceIDs) const
{
    // Entries already in the array are kept, so 3 existing ids plus 5 assets reserve room for 8.
    instanceIDs.reserve(instanceIDs.size() + m_Assets.size());
    for (const PPtr<Object>& asset : m_Assets)
        instanceIDs.push_back(asset.GetInstanceID());
}

template <class TransferFunction> void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Assets);
    transfer.Align();
    TRANSFER(m_Dependencies);
    transfer.Align();
}

IMPLEMENT_REGISTER_CLASS(PreloadData)
IMPLEMENT_OBJECT_SERIALIZE(PreloadData)
