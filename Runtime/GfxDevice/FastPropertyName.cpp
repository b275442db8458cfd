/*
 * Interns shader property names into 32-bit ids through one process-wide table guarded by a
 * reader-writer lock. Init looks a name up under the read lock and, on a miss, registers it under
 * the write lock, having first asked the built-in tables for a fixed id. GetName goes back from id
 * to text, and InitBy28BitHash finds an already registered name from its CRC. The clean-up empties
 * the table, after which plain ids are handed out again from the start.
 */
#include "Runtime/GfxDevice/FastPropertyName.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/Checksum.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace fast_property_name_detail
{
struct ByteOrder
{
    bool operator()(const std::string& a, const std::string& b) const { return std::strcmp(a.c_str(), b.c_str()) < 0; }
};

struct NameTable
{
    ReadWriteLock lock;
    std::map<std::string, int32_t, ByteOrder> ids; // built-in names too, with their built-in ids
    std::deque<std::string> names;                 // by plain id; a deque keeps the texts in place
};

NameTable& PropertyNameTable()
{
    static NameTable s_Table;
    return s_Table;
}

// Under the write lock: the empty name owns plain id 0 of every fresh table.
void AddEmptyNameIfFresh(NameTable& table)
{
    if (!table.names.empty())
        return;
    table.names.emplace_back();
    table.ids.emplace(std::string(), 0);
}

int32_t BuiltinId(const char* name)
{
    // Example: vector parameter 5 becomes (1 << 30) | 5 = 0x40000005. The variable is read only
    // after a lookup has returned true.
    int builtin;
    if (IsVectorBuiltinParam(name, &builtin))
        return static_cast<int32_t>((Tintwork::kBuiltinKindVector << 30) | uint32_t(builtin));
    if (IsMatrixBuiltinParam(name, &builtin))
        return static_cast<int32_t>((Tintwork::kBuiltinKindMatrix << 30) | uint32_t(builtin));
    if (IsTexEnvBuiltinParam(name, &builtin))
        return static_cast<int32_t>((Tintwork::kBuiltinKindTexEnv << 30) | uint32_t(builtin));
    return -1;
}
} // namespace fast_property_name_detail

using namespace fast_property_name_detail;

namespace Tintwork
{
void FastPropertyName::Init(const char* name)
{
    if (name == nullptr || std::strcmp(name, "<noninit>") == 0)
    {
        index = -1;
        return;
    }
    // The built-in tables are part of the common names: ready before the first lookup.
    static std::once_flag s_BuiltinsReady;
    std::call_once(s_BuiltinsReady, InitializeBuiltinShaderParamNames);
    NameTable& table = PropertyNameTable();
    std::string key(name);
    {
        AutoReadLock lock(table.lock);
        auto it = table.ids.find(key);
        if (it != table.ids.end())
        {
            index = it->second;
            return;
        }
    }
    // Done between the two locks, so other threads are not held off while the built-in tables are
    // searched.
    const int32_t builtin = BuiltinId(name);
    AutoWriteLock lock(table.lock);
    AddEmptyNameIfFresh(table);
    // A second search is needed: another thread may have registered the same name after the read
    // lock was dropped, and registering it again would give one text two ids.
    auto it = table.ids.find(key);
    if (it != table.ids.end())
    {
        index = it->second;
        return;
    }
    if (builtin != -1)
        index = builtin;
    else
    {
        index = static_cast<int32_t>(table.names.size());
        table.names.push_back(key);
    }
    table.ids.emplace(std::move(key), index);
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return "<noninit>";
    if (IsBuiltin())
    {
        switch (BuiltinKind())
        {
        case kBuiltinKindVector:
            return GetBuiltinVectorParamName(BuiltinIndex());
        case kBuiltinKindMatrix:
            return GetBuiltinMatrixParamName(BuiltinIndex());
        default:
            return GetBuiltinTexEnvParamName(BuiltinIndex());
        }
    }
    NameTable& table = PropertyNameTable();
    AutoReadLock lock(table.lock);
    // The pointer stays good after the lock is released, since appending to the deque does not
    // move its strings; it ends when the clean-up clears them.
    return size_t(index) < table.names.size() ? table.names[size_t(index)].c_str() : "<noninit>";
}

void FastPropertyName::InitBy28BitHash(uint32_t hash)
{
    index = -1;
    // Hashes have 28 bits, so a value with any of the top four set can match no name and the scan
    // is spared.
    if ((hash & 0xF0000000u) != 0)
        return;
    NameTable& table = PropertyNameTable();
    AutoReadLock lock(table.lock);
    for (const auto& entry : table.ids)
        if (GenerateFastPropertyName28BitHash(entry.first.c_str()) == hash)
            index = entry.second;
}

uint32_t GenerateFastPropertyName28BitHash(const char* name)
{
    return CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name))) & 0x0FFFFFFFu;
}

int32_t GetFastPropertyIndexByName(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

void CleanupFastPropertyNames()
{
    NameTable& table = PropertyNameTable();
    AutoWriteLock lock(table.lock);
    table.ids.clear();
    table.names.clear();
}
} // namespace Tintwork
