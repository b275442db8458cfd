/*
 * Recycles reference-counted fence records and notices when the device has passed them.
 * AcquireFence puts each record on the current one of two pending stacks; ClearCompleted swaps the
 * stacks, drains the old one, drops the pool's reference on passed fences and carries the rest
 * over. Whichever holder releases last frees the device fence and returns the record to the free
 * list. The device reaches the pool through a table of function pointers.
 */
#include "Runtime/Graphics/ImmediateDrawing/GPUFencePool.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/AtomicStack.h"

GPUFencePool* GPUFencePool::s_FencePool = nullptr;

namespace
{
bool FencePoolExists()
{
    return GPUFencePool::Get() != nullptr;
}

void AddFenceReference(GPUFenceInternals* fence)
{
    fence->AddRef();
}

void ReleaseFenceReference(GPUFenceInternals* fence)
{
    fence->Release();
}

bool HasFencePassed(void* deviceFence)
{
    // Without a device every fence counts as passed, so pending records can still drain.
    return !IsGfxDevice() || GetGfxDevice().HasGPUFencePassed(deviceFence);
}
} // namespace

void GPUFenceInternals::Release()
{
    // acq_rel: the releasing thread must see the holders' writes before the record is reused.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The handle is null when no device fence was ever attached to the record.
    if (deviceFence != nullptr && IsGfxDevice())
        GetGfxDevice().ReleaseGPUFence(deviceFence);
    deviceFence = nullptr;
    if (GPUFencePool* pool = GPUFencePool::s_FencePool)
        pool->m_Free.Free(this);
}

GPUFencePool::GPUFencePool() : m_Free(32, kMemGfxDevice)
{
    m_Pending[0] = CreateAtomicStack();
    m_Pending[1] = CreateAtomicStack();
    m_CurrentPending.store(m_Pending[0], std::memory_order_relaxed);
}

GPUFencePool::~GPUFencePool()
{
    // The pool's references on records still pending go now.
    for (AtomicStack* stack : m_Pending)
    {
        while (AtomicNode* node = stack->Pop())
            reinterpret_cast<GPUFenceInternals*>(node)->Release();
        DestroyAtomicStack(stack);
    }
}

void GPUFencePool::Initialize()
{
    if (s_FencePool == nullptr)
        s_FencePool = ORRERY_NEW(GPUFencePool, kMemGfxDevice)();
}

void GPUFencePool::Cleanup()
{
    if (s_FencePool == nullptr)
        return;
    GPUFencePool* pool = s_FencePool;
    // The global pointer stays set during the delete, because the destructor's Release calls use
    // it to return records to m_Free, which outlives the destructor body.
    ORRERY_DELETE(pool, kMemGfxDevice);
    s_FencePool = nullptr;
}

GPUFenceInternals* GPUFencePool::AcquireFence()
{
    GPUFenceInternals* fence = m_Free.Allocate();
    fence->deviceFence = nullptr;
    fence->completionCount.store(1, std::memory_order_relaxed);
    fence->refCount.store(2, std::memory_order_relaxed); // the caller's and the pool's
    // Pushed last: once on the stack the record can be popped by a clearing pass, so its counts
    // must already be set.
    m_CurrentPending.load(std::memory_order_acquire)->Push(&fence->node);
    return fence;
}

void GPUFencePool::ClearCompletedFencesInternal()
{
    if (s_FencePool != nullptr)
        s_FencePool->ClearCompleted();
}

void GPUFencePool::ClearCompleted()
{
    AtomicStack* current = m_CurrentPending.load(std::memory_order_acquire);
    AtomicStack* other = current == m_Pending[0] ? m_Pending[1] : m_Pending[0];
    // New fences go to the other stack from here on, so this pass ends.
    m_CurrentPending.store(other, std::memory_order_release);
    while (AtomicNode* node = current->Pop())
    {
        GPUFenceInternals* fence = reinterpret_cast<GPUFenceInternals*>(node);
        if (HasFencePassed(fence->deviceFence))
        {
            // The count goes from 1 to 2, which holders read as done. It must precede Release,
            // which may recycle the record if the caller has already let go.
            fence->completionCount.fetch_add(1, std::memory_order_acq_rel);
            fence->Release();
        }
        else
            other->Push(node);
    }
}

void GPUFencePool::InstallDeviceSteps()
{
    GPUFencePoolSteps& steps = GetGPUFencePoolSteps();
    steps.initialize = &GPUFencePool::Initialize;
    steps.cleanup = &GPUFencePool::Cleanup;
    steps.clearCompletedFences = &GPUFencePool::ClearCompletedFencesInternal;
    steps.exists = &FencePoolExists;
    steps.addFenceReference = &AddFenceReference;
    steps.releaseFenceReference = &ReleaseFenceReference;
}

void GPUFencePool::RemoveDeviceSteps()
{
    // Assigning a default-constructed table drops all the installed steps at once.
    GetGPUFencePoolSteps() = GPUFencePoolSteps();
}
