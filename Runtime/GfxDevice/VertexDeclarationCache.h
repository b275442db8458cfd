#pragma once
// The base of the back ends' vertex-declaration caches: one declaration per
// channel layout, created once even when several threads ask together. New
// declarations wait in a locked pending map until Commit moves them into the
// committed map, which is read without a lock:
//
//   class VertexDeclarationCacheGLES : public VertexDeclarationCache
//   {
//       VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override;
//       void DestroyVertexDeclaration(VertexDeclaration* decl) override;
//   };
//   VertexDeclaration* decl = cache.GetVertexDecl(info);
//   cache.Commit();     // where no other thread reads (frame boundary)
//   cache.Clear();      // the back end's destructor
//
// Layouts are compared as whole 32-byte keys.
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Threads/Mutex.h"

#include <map>

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    virtual VertexDeclaration* GetVertexDecl(const VertexChannelsInfo& info);
    void Commit();
    void Clear();
    size_t GetCommittedCount() const { return m_Committed.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* decl) = 0;

private:
    typedef std::map<VertexChannelsInfo, VertexDeclaration*> DeclMap;
    DeclMap m_Committed;
    DeclMap m_Pending;
    Mutex m_Lock;
};
