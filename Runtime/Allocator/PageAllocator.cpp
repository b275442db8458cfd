#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Logging/LogAssert.h"

AtomicPageAllocator::AtomicPageAllocator(const char* name, MemLabelId label)
    : m_Name(name), m_Label(label), m_PageCount(0)
{
    for (std::atomic<void*>& page : m_Pages)
        page.store(nullptr, std::memory_order_relaxed); // published by the constructor's completion
}

AtomicPageAllocator::~AtomicPageAllocator()
{
    Clear();
}

void* AtomicPageAllocator::AllocatePage(size_t size)
{
    // Relaxed: the counter only hands out distinct slot indices.
    int index = m_PageCount.fetch_add(1, std::memory_order_relaxed);
    if (index >= kMaxPages)
    {
        m_PageCount.fetch_sub(1, std::memory_order_relaxed); // relaxed: as above, a count only
        // The limit is fixed, so its text is too ("%01.1f MB" of 256 MiB).
        ErrorStringMsg("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, "256.0 MB");
        return nullptr;
    }
    void* page = malloc_internal(size, kPageAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    // Relaxed: Clear runs only when no cursor is using the allocator (the owner's job boundary orders it).
    m_Pages[index].store(page, std::memory_order_relaxed);
    return page;
}

void AtomicPageAllocator::Clear()
{
    int count = m_PageCount.load(std::memory_order_relaxed); // relaxed: no cursor runs during Clear
    if (count > kMaxPages)
        count = kMaxPages;
    for (int i = 0; i < count; ++i)
    {
        // Relaxed: see AllocatePage; no cursor runs concurrently with Clear.
        void* page = m_Pages[i].exchange(nullptr, std::memory_order_relaxed);
        free_alloc_internal(page, m_Label);
    }
    m_PageCount.store(0, std::memory_order_relaxed); // relaxed: as above
}

int AtomicPageAllocator::GetPageCount() const
{
    int count = m_PageCount.load(std::memory_order_relaxed); // statistics only
    return count > kMaxPages ? kMaxPages : count;
}

void PerThreadPageAllocator::Initialize(AtomicPageAllocator& owner)
{
    m_Owner = &owner;
    AcquireNewPage(kDefaultPageSize);
}

bool PerThreadPageAllocator::AcquireNewPage(uint32_t size)
{
    m_Used = 0;
    m_Page = m_Owner ? static_cast<uint8_t*>(m_Owner->AllocatePage(size)) : nullptr;
    m_PageSize = m_Page ? size : 0;
    return m_Page != nullptr;
}
