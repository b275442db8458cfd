#include "corvid/Toolkit/Coroutine.h"

#include "Runtime/Logging/LogAssert.h"
#include "corvid/Heap.h"
#include "corvid/ManagedException.h"
#include "corvid/Toolkit/ShadowStack.h"
#include "corvid/corvid.h"

namespace corvid
{
namespace coroutine_detail
{
typedef std::coroutine_handle<CoroutinePromise> Handle;

void* CoroutinePromise::operator new(size_t size) noexcept
{
    // Scanned memory: the frame holds the body's locals, managed references included.
    return heap::AllocateScanned(size);
}

void CoroutinePromise::operator delete(void* frame) noexcept
{
    heap::FreeScanned(frame);
}

IEnumerator* NewEnumerator(void* frame)
{
    const Class* klass = ClassOf<CoroutineEnumerator>::Get();
    if (!klass)
    {
        ErrorString("A coroutine was started before its enumerator class was registered");
        return nullptr;
    }
    Object* object = corvid_object_new(const_cast<Class*>(klass));
    if (!object)
        return nullptr;
    CoroutineEnumerator* enumerator = static_cast<CoroutineEnumerator*>(object);
    enumerator->m_Frame = frame;
    // The invoker of the coroutine method pushed its frame: the steps run under its name.
    const ShadowStackEntry owner = CurrentShadowFrame();
    enumerator->m_OwnerClass = owner.klass;
    enumerator->m_OwnerMethod = owner.method;
    return enumerator->AsEnumerator();
}

// Hands an exception that ended a body to the caller of MoveNext as a managed one.
[[noreturn]] void RethrowAsManaged(const std::exception_ptr& error)
{
    try
    {
        std::rethrow_exception(error);
    }
    catch (const ManagedException&)
    {
        throw;
    }
    catch (const std::exception& native)
    {
        RaiseException("System", "InvalidOperationException", "A native exception ended a coroutine: %s",
                       native.what());
    }
    catch (...)
    {
        RaiseException("System", "InvalidOperationException", "An unknown native exception ended a coroutine");
    }
}

void FinalizeCoroutine(Object* object)
{
    CoroutineEnumerator* enumerator = static_cast<CoroutineEnumerator*>(object);
    if (!enumerator->m_Frame || enumerator->m_State == CoroutineEnumerator::kRunning)
        return;
    // Runs the destructors of the suspended body's locals and frees the frame.
    Handle::from_address(enumerator->m_Frame).destroy();
    enumerator->m_Frame = nullptr;
    enumerator->m_State = CoroutineEnumerator::kFinished;
}
} // namespace coroutine_detail

bool CoroutineEnumerator::MoveNext()
{
    if (m_State == kRunning)
        RaiseException("System", "InvalidOperationException", "A coroutine cannot step itself while it runs");
    if (!m_Frame)
        return false;
    coroutine_detail::Handle handle = coroutine_detail::Handle::from_address(m_Frame);
    m_State = kRunning;
    {
        ShadowFrame frame(m_OwnerClass, m_OwnerMethod);
        handle.resume(); // the body's exceptions are caught into the promise
    }
    coroutine_detail::CoroutinePromise& promise = handle.promise();
    if (!handle.done())
    {
        m_Current = promise.current;
        m_State = kSuspended;
        return true;
    }
    const std::exception_ptr error = promise.exception;
    m_Frame = nullptr;
    m_State = kFinished;
    handle.destroy();
    if (error)
        coroutine_detail::RethrowAsManaged(error);
    return false;
}

void CoroutineEnumerator::Reset()
{
    RaiseException("System", "NotSupportedException", "Specified method is not supported.");
}
} // namespace corvid
