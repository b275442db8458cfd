/*
 * Creates the counted package block together with the object and fills it from the asset or from
 * SetPackageBytes, so the pointer is there from construction on.
 */
#include "Runtime/Graphics/Substance/SubstanceArchive.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/TransferKinds.h"

SubstanceArchive::SubstanceArchive(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ArchiveData(ORRERY_NEW(SubstanceArchiveData, kMemSubstance)())
{
}

// Gives up this object's reference only; the block lives on while another holder keeps one.
SubstanceArchive::~SubstanceArchive()
{
    m_ArchiveData->Release();
}

void SubstanceArchive::SetPackageBytes(const std::vector<uint8_t>& bytes)
{
    m_ArchiveData->packageBytes = bytes;
}

template <class TransferFunction> void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ArchiveData->packageBytes, "m_PackageData");
    transfer.Align();
}

IMPLEMENT_REGISTER_CLASS(SubstanceArchive)
IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)
