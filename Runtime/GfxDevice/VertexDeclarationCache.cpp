#include "Runtime/GfxDevice/VertexDeclarationCache.h"

VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelsInfo& info)
{
    // The committed map changes only in Commit and Clear, which run when no other thread reads.
    DeclMap::const_iterator it = m_Committed.find(info);
    if (it != m_Committed.end())
        return it->second;
    Mutex::AutoLock lock(m_Lock);
    it = m_Pending.find(info);
    if (it != m_Pending.end())
        return it->second;
    VertexDeclaration* decl = CreateVertexDeclaration(info);
    m_Pending.emplace(info, decl);
    return decl;
}

void VertexDeclarationCache::Commit()
{
    Mutex::AutoLock lock(m_Lock);
    for (const DeclMap::value_type& entry : m_Pending)
        m_Committed.insert(entry); // an entry already there keeps its value
    m_Pending.clear();
}

void VertexDeclarationCache::Clear()
{
    Commit();
    for (const DeclMap::value_type& entry : m_Committed)
        DestroyVertexDeclaration(entry.second);
    m_Committed.clear();
}
