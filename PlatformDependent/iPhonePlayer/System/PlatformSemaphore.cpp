/*
 * Wraps a dispatch semaphore whose handle is null until Create succeeds and again after Destroy;
 * waiting and signalling test for that null before they use it.
 */
#include "PlatformDependent/iPhonePlayer/System/PlatformSemaphore.h"

#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Runtime/Logging/LogAssert.h"

void PlatformSemaphore::Create()
{
    Destroy();
    m_Semaphore = dispatch::SemaphoreCreate(0);
    if (m_Semaphore == nullptr)
        ErrorString("Failed to create a semaphore");
}

void PlatformSemaphore::Destroy()
{
    // The first Create also arrives here, with a null handle.
    dispatch::SemaphoreRelease(m_Semaphore);
    m_Semaphore = nullptr;
}

void PlatformSemaphore::WaitForSignal()
{
    if (m_Semaphore == nullptr)
    {
        ErrorString("Waiting on a semaphore that was not created");
        return;
    }
    dispatch::SemaphoreWait(m_Semaphore);
}

void PlatformSemaphore::Signal()
{
    if (m_Semaphore == nullptr)
    {
        ErrorString("Signalling a semaphore that was not created");
        return;
    }
    dispatch::SemaphoreSignal(m_Semaphore);
}

void PlatformSemaphore::Reset()
{
    // Pending signals are lost and the handle is replaced, so no other thread may be waiting or
    // signalling during this call.
    Destroy();
    Create();
}
