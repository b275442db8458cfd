/*
 * Maps file index and local identifier pairs to even instance ids and back. Ordinary objects get
 * the next free id, stored in two maps that must change together. While a preallocated range is
 * active, identifiers of its file that fit are computed from the base instead and take no map
 * entry. Both paths advance the same highest id, which keeps their ids apart.
 */
#include "Runtime/Serialize/Remapper.h"

#include "Runtime/Logging/LogAssert.h"

#include <limits>

namespace remapper_detail
{
// Ids are even and must stay positive: the last one that can be handed out.
constexpr int64_t kHighestUsableInstanceID = std::numeric_limits<int32_t>::max() - 1;
} // namespace remapper_detail

int Remapper::PreallocatedInstanceID(int64_t localIdentifier) const
{
    // Identifiers outside [0, highest local identifier] would compute ids outside
    // the reserved range, aliasing objects of other files.
    const int64_t offset = localIdentifier * 2;
    if (localIdentifier < 0 || offset > int64_t(m_PreallocatedEnd) - m_PreallocatedBase)
        return 0;
    return int(m_PreallocatedBase + offset);
}

int Remapper::GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;

    if (m_PreallocatedFileIndex != -1 && identifier.serializedFileIndex == m_PreallocatedFileIndex)
    {
        // A result of 0 means the identifier lies outside the range, so control falls through to
        // the maps.
        const int preallocated = PreallocatedInstanceID(identifier.localIdentifierInFile);
        if (preallocated != 0)
            return preallocated;
    }

    // One insert both searches and claims the slot; the 0 is a placeholder until an id is assigned
    // below.
    std::pair<IdentifierToID::iterator, bool> inserted = m_IdentifierToID.insert(std::make_pair(identifier, 0));
    if (!inserted.second)
        return inserted.first->second;

    if (m_HighestInstanceID >= remapper_detail::kHighestUsableInstanceID)
    {
        // Without this erase, the next request would find the placeholder and return 0 as a known
        // id, with no error reported.
        m_IdentifierToID.erase(inserted.first);
        ErrorStringMsg("Out of instance ids for objects in serialized files (file index %d, local identifier %lld)",
                       identifier.serializedFileIndex, (long long)identifier.localIdentifierInFile);
        return 0;
    }
    m_HighestInstanceID += 2;
    inserted.first->second = m_HighestInstanceID;
    m_IDToIdentifier[m_HighestInstanceID] = identifier;
    return m_HighestInstanceID;
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const
{
    // Computed ids have no map entry, so the range is tested first. With base 12, id 18 gives
    // local identifier 3.
    if (m_PreallocatedFileIndex != -1 && instanceID >= m_PreallocatedBase && instanceID <= m_PreallocatedEnd)
    {
        identifier = SerializedObjectIdentifier(m_PreallocatedFileIndex, (instanceID - m_PreallocatedBase) / 2);
        return true;
    }
    IDToIdentifier::const_iterator found = m_IDToIdentifier.find(instanceID);
    if (found == m_IDToIdentifier.end())
    {
        identifier = SerializedObjectIdentifier();
        return false;
    }
    identifier = found->second;
    return true;
}

void Remapper::Remove(int instanceID)
{
    IDToIdentifier::iterator found = m_IDToIdentifier.find(instanceID);
    if (found == m_IDToIdentifier.end())
        return;
    // The reverse entry supplies the forward key, so it has to be erased last.
    m_IdentifierToID.erase(found->second);
    m_IDToIdentifier.erase(found);
}

bool Remapper::SetPreallocatedRange(int32_t fileIndex, int64_t highestLocalIdentifier)
{
    if (highestLocalIdentifier < 0)
        highestLocalIdentifier = 0;
    const int64_t base = int64_t(m_HighestInstanceID) + 2;
    // Checked before multiplying: a hostile file's identifiers may be near 2^63.
    if (fileIndex < 0 || base > remapper_detail::kHighestUsableInstanceID ||
        highestLocalIdentifier > (remapper_detail::kHighestUsableInstanceID - base) / 2)
        return false;
    const int64_t end = base + 2 * highestLocalIdentifier;
    m_PreallocatedBase = int(base);
    m_PreallocatedEnd = int(end);
    m_PreallocatedFileIndex = fileIndex;
    // Later mapped ids start beyond the range. From a highest id of 10 and local identifiers up to
    // 3, the range is 12 to 18 and the next mapped id is 20.
    m_HighestInstanceID = int(end);
    return true;
}

void Remapper::ClearPreallocatedRange()
{
    // The highest id is left as it is, so new ids don't reuse the range, but its computed ids no
    // longer translate back.
    m_PreallocatedBase = 0;
    m_PreallocatedEnd = 0;
    m_PreallocatedFileIndex = -1;
}
