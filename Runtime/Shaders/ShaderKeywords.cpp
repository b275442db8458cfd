#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Threads/Mutex.h"

#include <string>
#include <vector>

namespace shader_keywords_detail
{
struct KeywordTable
{
    Mutex lock;
    std::vector<std::string> names; // by index; "" marks a reserved slot
};
KeywordTable& KeywordTableInstance()
{
    static KeywordTable s_Table;
    return s_Table;
}
int FindOrAdd(KeywordTable& table, const char* name)
{
    for (size_t i = 0; i < table.names.size(); ++i)
        if (!table.names[i].empty() && table.names[i] == name)
            return int(i);
    if (table.names.size() >= 256)
        return -1;
    table.names.emplace_back(name);
    return int(table.names.size() - 1);
}
} // namespace shader_keywords_detail

using namespace shader_keywords_detail;

void keywords::Initialize()
{
    KeywordTable& table = KeywordTableInstance();
    Mutex::AutoLock lock(table.lock);
    if (table.names.size() > size_t(kInstancingOnKeyword))
        return;
    table.names.resize(kInstancingOnKeyword);
    table.names.emplace_back("INSTANCING_ON");
}

int keywords::Create(const char* name)
{
    if (name == nullptr || *name == 0)
        return -1;
    KeywordTable& table = KeywordTableInstance();
    Mutex::AutoLock lock(table.lock);
    return FindOrAdd(table, name);
}
