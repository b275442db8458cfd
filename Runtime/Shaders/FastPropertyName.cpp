/*
 * Maps property names to integer indices and back. Init first tries the built-in vector, matrix
 * and texture tables, and gives other names the next free id in a shared table guarded by a mutex.
 * GetName reverses this from the index alone.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Threads/Mutex.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace fast_property_name_detail
{
struct NameTable
{
    // Guards both containers, which must change together: ids maps a text to its position in
    // names.
    Mutex lock;
    std::unordered_map<std::string, int32_t> ids;
    std::deque<std::string> names; // by id; a deque keeps the texts in place
};

NameTable& PropertyNameTable()
{
    // Built on first use, so names can be initialised from other static objects.
    static NameTable s_Table;
    return s_Table;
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
    int builtin;
    if (IsVectorBuiltinParam(name, &builtin))
    {
        // The kind sits in the top two bits and the table index in the lower 30, so GetName can
        // pick the table without a search.
        index = static_cast<int32_t>((kBuiltinKindVector << 30) | uint32_t(builtin));
        return;
    }
    if (IsMatrixBuiltinParam(name, &builtin))
    {
        index = static_cast<int32_t>((kBuiltinKindMatrix << 30) | uint32_t(builtin));
        return;
    }
    if (IsTexEnvBuiltinParam(name, &builtin))
    {
        index = static_cast<int32_t>((kBuiltinKindTexEnv << 30) | uint32_t(builtin));
        return;
    }
    NameTable& table = PropertyNameTable();
    Mutex::AutoLock lock(table.lock);
    auto it = table.ids.find(name);
    if (it != table.ids.end())
    {
        index = it->second;
        return;
    }
    // Ids count up from 0 in order of first use, matching the position of the text appended next.
    index = static_cast<int32_t>(table.names.size());
    table.names.emplace_back(name);
    table.ids.emplace(table.names.back(), index);
}

const char* FastPropertyName::GetName() const
{
    // Tested before the kind, because -1 has every bit set, including the kind bits.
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
    Mutex::AutoLock lock(table.lock);
    return size_t(index) < table.names.size() ? table.names[size_t(index)].c_str() : "<noninit>";
}

// Ids start again at 0 afterwards, so table names initialised earlier must be initialised again.
// Built-in names are unaffected.
void CleanupFastPropertyNames()
{
    NameTable& table = PropertyNameTable();
    Mutex::AutoLock lock(table.lock);
    table.ids.clear();
    table.names.clear();
}
} // namespace Tintwork
