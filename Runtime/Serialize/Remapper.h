#pragma once
// The two-way map between instance ids and objects' places in serialized files.
//
//   Remapper remapper;
//   int id = remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(fileIndex, 5));   // 2, 4, ...
//   SerializedObjectIdentifier where;
//   if (remapper.InstanceIDToSerializedObjectIdentifier(id, where)) ...                   // (fileIndex, 5)
//
//   // A file loaded completely computes its objects' ids instead of storing them:
//   if (remapper.SetPreallocatedRange(fileIndex, highestLocalIdentifier))
//       id = remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(fileIndex, 3));   // base + 6
//   remapper.ClearPreallocatedRange();
//
// Not thread-safe: the persistent manager's mutex guards it.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/StlAllocator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// An object's global place: (index into the persistent manager's stream table,
// local identifier in that file). (-1, 0) is none.
struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex = -1;
    int64_t localIdentifierInFile = 0;

    SerializedObjectIdentifier() = default;
    SerializedObjectIdentifier(int32_t fileIndex, int64_t localIdentifier)
        : serializedFileIndex(fileIndex), localIdentifierInFile(localIdentifier)
    {
    }

    friend bool operator<(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        if (a.serializedFileIndex != b.serializedFileIndex)
            return a.serializedFileIndex < b.serializedFileIndex;
        return a.localIdentifierInFile < b.localIdentifierInFile;
    }
    friend bool operator==(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        return a.serializedFileIndex == b.serializedFileIndex && a.localIdentifierInFile == b.localIdentifierInFile;
    }
    friend bool operator!=(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        return !(a == b);
    }
};

class Remapper
{
public:
    Remapper() = default;
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // 0 for file index -1. Ids of new identifiers are the highest id so far + 2;
    // 0 (with an error) once the positive id range is used up.
    int GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier);
    // False and (-1, 0) for an id that was never handed out.
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const;
    // Ids of a preallocated range are not stored and stay unaffected.
    void Remove(int instanceID);

    // Reserves base = highest + 2 to end = base + 2 x highestLocalIdentifier for the
    // file and raises the highest id to end. False, with nothing reserved, when the
    // range would leave the positive 32-bit ids: the file's ids then come from the maps.
    bool SetPreallocatedRange(int32_t fileIndex, int64_t highestLocalIdentifier);
    void ClearPreallocatedRange();
    bool IsPreallocatedRangeActive() const { return m_PreallocatedFileIndex != -1; }
    int GetPreallocatedBase() const { return m_PreallocatedBase; }
    int GetPreallocatedEnd() const { return m_PreallocatedEnd; }
    int32_t GetPreallocatedFileIndex() const { return m_PreallocatedFileIndex; }

    int GetHighestInstanceID() const { return m_HighestInstanceID; }
    // For tests and start-up code that must continue after a known id.
    void SetHighestInstanceID(int instanceID) { m_HighestInstanceID = instanceID; }

    size_t GetMappedCount() const { return m_IDToIdentifier.size(); }

private:
    typedef std::map<SerializedObjectIdentifier, int, std::less<SerializedObjectIdentifier>,
                     stl_allocator<std::pair<const SerializedObjectIdentifier, int>, kMemSerialization>>
        IdentifierToID;
    typedef std::map<int, SerializedObjectIdentifier, std::less<int>,
                     stl_allocator<std::pair<const int, SerializedObjectIdentifier>, kMemSerialization>>
        IDToIdentifier;

    // The computed id of a local identifier inside the active range, or 0 when it
    // lies outside it (such identifiers are mapped like any other).
    int PreallocatedInstanceID(int64_t localIdentifier) const;

    IdentifierToID m_IdentifierToID;
    IDToIdentifier m_IDToIdentifier;
    int m_HighestInstanceID = 0;
    int m_PreallocatedBase = 0;
    int m_PreallocatedEnd = 0;
    int32_t m_PreallocatedFileIndex = -1;
};
