#pragma once
// The package asset of procedural materials: the kit package bytes in a record
// of our own ("m_PackageData", a byte vector), held as counted native data
// (SubstanceArchiveData) that materials and their snapshots share.
//
//   SubstanceArchiveData* data = archive->GetArchiveData();   // never null
//
// Main thread; the native data is shared with the worker by its count.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Graphics/Substance/SubstanceData.h"

class SubstanceArchive : public NamedObject
{
    DECLARE_RUNTIME_CLASS(SubstanceArchive, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SubstanceArchive(MemLabelId label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    SubstanceArchiveData* GetArchiveData() const { return m_ArchiveData; }
    void SetPackageBytes(const std::vector<uint8_t>& bytes);

private:
    SubstanceArchiveData* m_ArchiveData;
};
