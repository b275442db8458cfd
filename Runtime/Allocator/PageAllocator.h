#pragma once
// Pages handed out lock-free to per-thread cursors; all pages are freed together.
//
//   AtomicPageAllocator pages("RenderNodeQueue", kMemTempJobAlloc);
//   PerThreadPageAllocator cursor(pages);        // takes a first 32 KiB page
//   if (cursor.GetUsed() + 64 > cursor.GetPageSize())
//       cursor.AcquireNewPage(32 * 1024);
//   void* mine = cursor.GetPage() + cursor.GetUsed();   // callers bump-allocate
//   cursor.AddUsed(64);
//   pages.Clear();                               // every page, all cursors
#include "Runtime/Allocator/MemoryMacros.h"
#include <atomic>
#include <cstddef>
#include <cstdint>

class AtomicPageAllocator
{
public:
    enum
    {
        kMaxPages = 8192,
        kPageAlignment = 64
    };
    static const size_t kMaxAllowedMemory = 0x10000000;

    AtomicPageAllocator(const char* name, MemLabelId label);
    ~AtomicPageAllocator();
    AtomicPageAllocator(const AtomicPageAllocator&) = delete;
    AtomicPageAllocator& operator=(const AtomicPageAllocator&) = delete;

    // Null (and an error) once kMaxPages pages are out.
    void* AllocatePage(size_t size);
    void Clear();

    int GetPageCount() const;
    const char* GetName() const { return m_Name; }
    MemLabelId GetLabel() const { return m_Label; }

private:
    const char* m_Name;
    MemLabelId m_Label;
    std::atomic<int> m_PageCount;
    std::atomic<void*> m_Pages[kMaxPages];
};

class PerThreadPageAllocator
{
public:
    enum
    {
        kDefaultPageSize = 0x8000
    };

    PerThreadPageAllocator() : m_Owner(nullptr), m_Page(nullptr), m_Used(0), m_PageSize(0) {}
    explicit PerThreadPageAllocator(AtomicPageAllocator& owner) : PerThreadPageAllocator() { Initialize(owner); }

    void Initialize(AtomicPageAllocator& owner);
    // A fresh page of size bytes; false (and the cursor empty) when none is left.
    bool AcquireNewPage(uint32_t size);

    uint8_t* GetPage() const { return m_Page; }
    uint32_t GetUsed() const { return m_Used; }
    uint32_t GetPageSize() const { return m_PageSize; }
    void AddUsed(uint32_t bytes) { m_Used += bytes; }

private:
    AtomicPageAllocator* m_Owner;
    uint8_t* m_Page;
    uint32_t m_Used;
    uint32_t m_PageSize;
};
