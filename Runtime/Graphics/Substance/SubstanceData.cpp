/*
 * Manages the lifetime of the counted blocks behind procedural materials. Each block deletes
 * itself when its last reference is released and then gives up what it holds: a SubstanceData its
 * kit handle and linked binary, a package the binaries saved by prototype name. A binary can be
 * held by a package and by several SubstanceData at once, and its bytes are freed after the last
 * of them lets go.
 */
#include "Runtime/Graphics/Substance/SubstanceData.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Substance/SubstanceKit.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

// A size of 0 still allocates one byte, so a null result means only that memory ran out. The bytes
// are copied, so the caller keeps its own buffer.
SharedBinaryData* SharedBinaryData::Create(const void* bytes, size_t size)
{
    void* storage = malloc_internal(size != 0 ? size : 1, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory,
                                    __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    SharedBinaryData* binary = ORRERY_NEW(SharedBinaryData, kMemSubstance)();
    binary->m_Bytes = static_cast<uint8_t*>(storage);
    binary->m_Size = size;
    if (size != 0)
        std::memcpy(binary->m_Bytes, bytes, size);
    return binary;
}

void SharedBinaryData::Retain()
{
    // relaxed: a new reference is taken from one already held.
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void SharedBinaryData::Release()
{
    // acq_rel: the last releaser sees every holder's reads before freeing the bytes.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ORRERY_FREE(kMemSubstance, m_Bytes);
    {
        auto* self = this;
        ORRERY_DELETE(self, kMemSubstance);
    }
}

SubstanceData* SubstanceData::Create()
{
    return ORRERY_NEW(SubstanceData, kMemSubstance)();
}

void SubstanceData::Retain()
{
    // seq_cst: the system's counters and flags all use full barriers.
    referenceCount.fetch_add(1, std::memory_order_seq_cst);
}

int32_t SubstanceData::GetReferenceCount() const
{
    // seq_cst: see Retain.
    return referenceCount.load(std::memory_order_seq_cst);
}

void SubstanceData::Release()
{
    // seq_cst: the last releaser sees every other holder's use before the handle goes.
    if (referenceCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // The system is told to drop the handle and this holder before either goes away. With no
    // system, the kit releases the handle directly.
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        system->RemoveHandle(handle);
        system->ClearBudgetHolder(this);
        if (handle != nullptr)
            system->ReleaseSubstanceHandle(handle);
    }
    else if (handle != nullptr)
        GetSubstanceKit().handleRelease(handle);
    if (linkedBinary != nullptr)
        linkedBinary->Release();
    {
        auto* self = this;
        ORRERY_DELETE(self, kMemSubstance);
    }
}

// The new binary is retained before the old one is released: setting the same binary again at a
// count of 1 goes 1, 2, 1, where the other order would free it.
void SubstanceData::SetSubstanceData(SharedBinaryData* binary)
{
    if (binary != nullptr)
        binary->Retain();
    if (linkedBinary != nullptr)
        linkedBinary->Release();
    linkedBinary = binary;
}

SubstanceArchiveData::~SubstanceArchiveData()
{
    for (auto& saved : savedBinaries)
        saved.second->Release();
}

void SubstanceArchiveData::Retain()
{
    // relaxed: a new reference is taken from one already held.
    referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void SubstanceArchiveData::Release()
{
    // acq_rel: the last releaser sees every holder's use before freeing.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        auto* self = this;
        ORRERY_DELETE(self, kMemSubstance);
    }
}

bool SubstanceArchiveData::SaveLinkedBinaryData(const core::string& prototypeName, const void* bytes, size_t size)
{
    if (savedBinaries.count(prototypeName) != 0)
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    SharedBinaryData* binary = SharedBinaryData::Create(bytes, size);
    if (binary == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    // The map takes over the reference that came with Create, so there is no Retain here; the
    // destructor releases it.
    savedBinaries[prototypeName] = binary;
    return true;
}

// Returns null for an unknown name. No reference is added, so a caller that keeps the pointer
// beyond the package's life must retain it.
SharedBinaryData* SubstanceArchiveData::GetLinkedBinaryData(const core::string& prototypeName) const
{
    auto found = savedBinaries.find(prototypeName);
    return found != savedBinaries.end() ? found->second : nullptr;
}
