#pragma once
// General-purpose allocator: one system block per allocation behind an 8-byte
// header, and an address registry so that Contains never walks a list.
//
//   OrreryDefaultAllocator<LowLevelAllocator> allocator("ALLOC_DEFAULT");
//   void* p = allocator.Allocate(100, 16);
//   allocator.Contains(p);          // true
//   allocator.GetPtrSize(p);        // 100
//   p = allocator.Reallocate(p, 400, 64);
//   allocator.Deallocate(p);
//
// Thread-safe: statistics and registry are guarded by one mutex, the system
// heap does its own locking.
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/AllocationRegistry.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include <mutex>

template <class LLAlloc> class OrreryDefaultAllocator : public BaseAllocator
{
public:
    // Header (8) plus the system slack of a 16-byte-aligned request (15).
    static const size_t kBookKeepingPerAllocation = 23;

    explicit OrreryDefaultAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, size_t align) override
    {
        size_t systemSize = AllocationHeader::GetSystemSize(size, align);
        if (systemSize == 0)
            return nullptr;
        void* systemBlock = LLAlloc::Malloc(systemSize);
        if (!systemBlock)
            return nullptr;
        void* user = AllocationHeader::Init(systemBlock, size, align);
        if (!RegisterAllocation(user))
        {
            LLAlloc::Free(systemBlock, systemSize);
            return nullptr;
        }
        AllocationHeader::PoisonTail(user, size, systemBlock, systemSize);
        return user;
    }

    void* Reallocate(void* p, size_t size, size_t align) override
    {
        if (!p)
            return Allocate(size, align);
        if (!Contains(p))
        {
            ErrorString("OrreryDefaultAllocator::Reallocate: the pointer was not allocated by this allocator");
            return nullptr;
        }
        size_t systemSize = AllocationHeader::GetSystemSize(size, align);
        if (systemSize == 0)
            return nullptr;
        size_t oldSize = AllocationHeader::GetRequestedSize(p);
        size_t oldOffset = AllocationHeader::GetPadding(p) + AllocationHeader::kHeaderSize;
        void* oldSystem = AllocationHeader::GetSystemBlock(p);
        // The system heap knows the real size; this counts the bytes that hold data.
        size_t oldSystemSize = oldOffset + oldSize;
        size_t keep = oldSize < size ? oldSize : size;

        void* newSystem = nullptr;
        if (oldOffset + keep <= systemSize)
        {
            newSystem = LLAlloc::Realloc(oldSystem, systemSize, oldSystemSize);
            if (!newSystem)
                return nullptr; // the old block is untouched and still registered
        }
        else
        {
            // A smaller system block would cut off data that sits behind a large old pad.
            newSystem = LLAlloc::Malloc(systemSize);
            if (!newSystem)
                return nullptr;
            size_t pad = AllocationHeader::GetPadFor(newSystem, align);
            memcpy(static_cast<char*>(newSystem) + pad + AllocationHeader::kHeaderSize,
                   static_cast<char*>(oldSystem) + oldOffset, keep);
            LLAlloc::Free(oldSystem, oldSystemSize);
            oldOffset = pad + AllocationHeader::kHeaderSize;
        }
        size_t newPad = AllocationHeader::GetPadFor(newSystem, align);
        char* user = static_cast<char*>(newSystem) + newPad + AllocationHeader::kHeaderSize;
        if (newPad + AllocationHeader::kHeaderSize != oldOffset)
            memmove(user, static_cast<char*>(newSystem) + oldOffset, keep);
        AllocationHeader::WriteHeader(user, size, newPad);

        bool registered;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            UnregisterLocked(p, oldSize);
            registered = RegisterLocked(user, size);
        }
        AllocationHeader::PoisonTail(user, size, newSystem, systemSize);
        // The data lives only in the new block now, so it is returned even unrecorded.
        if (!registered)
            ErrorString("OrreryDefaultAllocator::Reallocate: out of memory for the address registry; the block "
                        "cannot be freed");
        return user;
    }

    void Deallocate(void* p) override
    {
        if (!p)
            return;
        if (!TryDeallocate(p))
            ErrorString("OrreryDefaultAllocator::Deallocate: the pointer was not allocated by this allocator");
    }

    // One registry look-up decides and unregisters, so a foreign pointer is never freed.
    bool TryDeallocate(void* p) override
    {
        if (!p)
            return true;
        size_t size;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Registry.Contains(p))
                return false;
            size = AllocationHeader::GetRequestedSize(p);
            UnregisterLocked(p, size);
        }
        size_t pad = AllocationHeader::GetPadding(p);
        LLAlloc::Free(AllocationHeader::GetSystemBlock(p), size + pad + AllocationHeader::kHeaderSize);
        return true;
    }

    bool Contains(const void* p) const override
    {
        if (!p)
            return false;
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Registry.Contains(p);
    }

    size_t GetPtrSize(const void* p) const override { return AllocationHeader::GetRequestedSize(p); }

    // Statistics and registry bit for a block whose header is written; false when
    // the registry could not record it (the caller then frees the block).
    bool RegisterAllocation(const void* p)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return RegisterLocked(p, AllocationHeader::GetRequestedSize(p));
    }

    void RegisterDeallocation(const void* p)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Registry.Contains(p))
            UnregisterLocked(p, AllocationHeader::GetRequestedSize(p));
    }

    ptrdiff_t AllocationPage(const void* p, AllocationRegistry::RequestType request)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Registry.AllocationPage(p, request);
    }

private:
    bool RegisterLocked(const void* p, size_t size)
    {
        ptrdiff_t tables = m_Registry.AllocationPage(p, AllocationRegistry::kRegister);
        if (tables < 0)
            return false;
        RegisterAllocationData(size, kBookKeepingPerAllocation + static_cast<size_t>(tables));
        AddReservedBytes(size + kBookKeepingPerAllocation);
        return true;
    }

    // The address only is used: the block may already have moved.
    void UnregisterLocked(const void* p, size_t size)
    {
        ptrdiff_t tables = m_Registry.AllocationPage(p, AllocationRegistry::kUnregister);
        if (tables > 0)
            return;
        RegisterDeallocationData(size, kBookKeepingPerAllocation + static_cast<size_t>(-tables));
        RemoveReservedBytes(size + kBookKeepingPerAllocation);
    }

    mutable std::mutex m_Mutex;
    AllocationRegistry m_Registry;
};
