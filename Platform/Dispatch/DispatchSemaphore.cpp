#include "Platform/Dispatch/DispatchSemaphore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <semaphore.h>

namespace dispatch
{
// POSIX unnamed semaphores stay in user space when uncontended, like the platform's.
struct Semaphore
{
    sem_t sem;
};

Semaphore* SemaphoreCreate(long value)
{
    if (value < 0 || value > SEM_VALUE_MAX)
        return nullptr;
    // The platform layer sits below the engine's allocators, so it uses the system heap.
    Semaphore* semaphore = static_cast<Semaphore*>(std::malloc(sizeof(Semaphore)));
    if (semaphore == nullptr)
        return nullptr;
    if (sem_init(&semaphore->sem, 0, static_cast<unsigned>(value)) != 0)
    {
        std::free(semaphore);
        return nullptr;
    }
    return semaphore;
}

void SemaphoreRelease(Semaphore* semaphore)
{
    if (semaphore == nullptr)
        return;
    sem_destroy(&semaphore->sem);
    std::free(semaphore);
}

void SemaphoreWait(Semaphore* semaphore)
{
    if (semaphore == nullptr)
        return;
    // A signal handler interrupting the wait is not a wake-up.
    while (sem_wait(&semaphore->sem) != 0 && errno == EINTR)
    {
    }
}

void SemaphoreSignal(Semaphore* semaphore)
{
    if (semaphore == nullptr)
        return;
    sem_post(&semaphore->sem);
}
} // namespace dispatch
