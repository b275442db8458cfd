#pragma once
// The counted blocks that procedural materials share across threads: a linked
// kit binary (SharedBinaryData), the linked data of materials linked together
// with its kit handle (SubstanceData), and a package's native data with the
// binaries linked from it (SubstanceArchiveData).
//
//   SubstanceData* data = SubstanceData::Create();     // count 1
//   data->SetSubstanceData(binary);                     // takes a reference on it
//   data->Retain(); ... data->Release();                // the last release frees handle and binary
//
// Counts change atomically: snapshots are released on the main thread and on
// the procedural-texture worker. Everything else is used by one thread at a time.
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

struct SharedBinaryData
{
    // Null when the bytes cannot be had.
    static SharedBinaryData* Create(const void* bytes, size_t size);
    void Retain();
    void Release();
    const uint8_t* GetBytes() const { return m_Bytes; }
    size_t GetSize() const { return m_Size; }

private:
    SharedBinaryData() = default;
    std::atomic<int32_t> m_ReferenceCount{1};
    uint8_t* m_Bytes = nullptr;
    size_t m_Size = 0;
};

struct SubstanceData
{
    static SubstanceData* Create();
    void Retain();
    // At 0: leaves the system's handle users and budget, releases the kit handle
    // through the system and the binary, and frees itself.
    void Release();
    void SetSubstanceData(SharedBinaryData* binary);
    int32_t GetReferenceCount() const;

    SharedBinaryData* linkedBinary = nullptr;
    SubstanceHandle_* handle = nullptr;
    std::atomic<int32_t> referenceCount{1};
    std::atomic<int32_t> awaitingFirstOutputs{0};
    int budgetLevel = 0;
    int idleBudgetLevel = 4;

private:
    SubstanceData() = default;
};

struct SubstanceArchiveData
{
    SubstanceArchiveData() = default;
    ~SubstanceArchiveData();
    SubstanceArchiveData(const SubstanceArchiveData&) = delete;
    SubstanceArchiveData& operator=(const SubstanceArchiveData&) = delete;
    void Retain();
    void Release();
    // False (with a warning) when a binary is saved under the name already.
    bool SaveLinkedBinaryData(const core::string& prototypeName, const void* bytes, size_t size);
    SharedBinaryData* GetLinkedBinaryData(const core::string& prototypeName) const;

    std::atomic<int32_t> referenceCount{1};
    std::map<core::string, SharedBinaryData*> savedBinaries;
    std::vector<uint8_t> packageBytes;
    bool pushedInThisPack = false;
    std::set<core::string> namesPushedInThisPack;
};
