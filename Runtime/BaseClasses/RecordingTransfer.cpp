/*
 * Records a transfer as a flat list of entries in depth-first order, each with its depth, flags,
 * version and text value. BeginNode and EndNode must be paired around a field, since the stack of
 * open nodes decides where a version, value or alignment lands. Find, ValueOf and Dump read the
 * finished list.
 */
#include "Runtime/BaseClasses/RecordingTransfer.h"

#include "Runtime/Utilities/Format.h"

#include <cinttypes>
#include <cstring>

RecordingTransfer::RecordingTransfer(uint32_t instructionFlags)
    : m_Flags(instructionFlags), m_Entries(kMemSerialization), m_OpenNodes(kMemSerialization)
{
}

void RecordingTransfer::BeginNode(const char* name, const char* typeName, uint32_t metaFlags)
{
    Entry entry(kMemSerialization);
    entry.name = name != nullptr ? name : "";
    entry.typeName = typeName != nullptr ? typeName : "";
    // Taken before the push, so a root gets depth 0 and its fields 1.
    entry.depth = int(m_OpenNodes.size());
    // Children inherit their parent's flags, except the alignment summary bit.
    uint32_t inherited = m_OpenNodes.empty() ? 0u : m_Entries[m_OpenNodes.back()].metaFlags;
    // The summary bit is stripped from the caller's flags too; only Align and EndNode set it.
    entry.metaFlags = (metaFlags | inherited) & ~uint32_t(kAnyChildUsesAlignBytesFlag);
    entry.version = 1;
    m_Entries.push_back(entry);
    // An index stays valid when m_Entries grows, where a pointer could dangle.
    m_OpenNodes.push_back(int(m_Entries.size() - 1));
}

void RecordingTransfer::EndNode()
{
    if (m_OpenNodes.empty())
        return;
    int closed = m_OpenNodes.back();
    m_OpenNodes.pop_back();
    // The bit climbs one level per close, so the root has it only after the nodes between have
    // ended.
    if (!m_OpenNodes.empty() && (m_Entries[closed].metaFlags & kAnyChildUsesAlignBytesFlag) != 0)
        m_Entries[m_OpenNodes.back()].metaFlags |= kAnyChildUsesAlignBytesFlag;
}

void RecordingTransfer::SetVersion(int version)
{
    if (!m_OpenNodes.empty())
        m_Entries[m_OpenNodes.back()].version = version;
}

void RecordingTransfer::Align()
{
    if (m_OpenNodes.empty())
        return;
    int parent = m_OpenNodes.back();
    // The last direct child of the open node is the field that gets padded after.
    for (int i = int(m_Entries.size()) - 1; i > parent; --i)
    {
        // Entries after the innermost open node are all its descendants. With the parent at depth
        // 1 and later depths 2, 3, 3, the scan skips both 3s and marks the 2.
        if (m_Entries[i].depth == m_Entries[parent].depth + 1)
        {
            m_Entries[i].metaFlags |= kAlignBytesFlag;
            m_Entries[parent].metaFlags |= kAnyChildUsesAlignBytesFlag;
            return;
        }
    }
}

void RecordingTransfer::SetValue(const char* text)
{
    if (!m_OpenNodes.empty())
        m_Entries[m_OpenNodes.back()].value = text;
}

void RecordingTransfer::SetSignedValue(int64_t value)
{
    SetValue(Format("%" PRId64, value).c_str());
}

void RecordingTransfer::SetUnsignedValue(uint64_t value)
{
    SetValue(Format("%" PRIu64, value).c_str());
}

void RecordingTransfer::SetFloatValue(double value)
{
    // Nine significant digits restore any 32-bit float exactly, though not every double: 0.1f
    // becomes 0.100000001.
    SetValue(Format("%.9g", value).c_str());
}

const RecordingTransfer::Entry* RecordingTransfer::Find(const char* name) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        // With repeated names the earliest recorded entry wins, whatever its depth.
        if (std::strcmp(m_Entries[i].name.c_str(), name) == 0)
            return &m_Entries[i];
    }
    return nullptr;
}

const char* RecordingTransfer::ValueOf(const char* name) const
{
    const Entry* entry = Find(name);
    // A missing field and one without a value both give "".
    return entry != nullptr ? entry->value.c_str() : "";
}

core::string RecordingTransfer::Dump() const
{
    core::string text(kMemSerialization);
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry& entry = m_Entries[i];
        for (int d = 0; d < entry.depth; ++d)
            text += "  ";
        text += entry.name;
        text += " (";
        text += entry.typeName;
        text += ")";
        if (!entry.value.empty())
        {
            text += " = ";
            text += entry.value;
        }
        text += "\n";
    }
    return text;
}
