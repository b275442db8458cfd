/*
 * Runs script enumerators step by step and arranges each next step from what the last one yielded.
 * TryCreateAndRunCoroutine makes the object and runs its first step; Run calls MoveNext, and
 * HandleIEnumerableCurrentReturnValue turns the yielded object into a delayed call, a link to
 * another coroutine or a callback on an asynchronous operation. Such a wait holds a reference to
 * the coroutine, and CleanupCoroutine gives one back and takes the coroutine apart at zero. A step
 * that arranges no wait leaves nothing to resume it. Stopping cancels delayed calls first, then
 * undoes the other waits through DoStopCoroutine.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"

#include <cmath>
#include <cstring>

// The count starts at 1 for the creator; TryCreateAndRunCoroutine gives that reference back after
// the first step.
Coroutine::Coroutine()
    : m_Node(this), m_StartedByMethod(nullptr), m_MoveNext(nullptr), m_Current(nullptr), m_Behaviour(nullptr),
      m_RefCount(1), m_IsReferencedByMono(0), m_DoneRunning(0), m_ContinueWhenFinished(nullptr), m_WaitingFor(nullptr),
      m_IsNested(0), m_AsyncOperation(nullptr)
{
}

Coroutine::~Coroutine() = default;

namespace coroutine_detail
{
void ScheduleContinuation(Coroutine* coroutine, float delay, int mode)
{
    // This reference belongs to the pending call; CleanupCoroutine, passed along as its clean-up
    // function, is what gives it back.
    coroutine->Retain();
    CallDelayed(&Coroutine::ContinueCoroutine, PPtr<Object>(coroutine->m_Behaviour), delay, coroutine, 0.0f,
                &Coroutine::CleanupCoroutine, mode);
}

const int kNextFrame = DelayedCallManager::kDelayedFrameStep | DelayedCallManager::kDelayedNextFrameOnly;

// The operation's callback pair: its results are the coroutine's own business.
void ContinueFromOperation(Object* object, void* userData)
{
    Coroutine::ContinueCoroutine(object, userData);
}
void CleanupFromOperation(void* userData)
{
    Coroutine::CleanupCoroutine(userData);
}

void DropOperation(Coroutine* coroutine)
{
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        // Emptied before the release, so a second DropOperation finds nothing and the operation is
        // released once.
        coroutine->m_AsyncOperation = nullptr;
        // Forgets this waiter unless the operation already handed its callback on.
        if (operation->HasCoroutineCallback())
            operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
}
} // namespace coroutine_detail

using namespace coroutine_detail;

// Returns 0 when the reference taken here turned out to be the last: the object may then be
// deleted and must not be touched. Otherwise returns 1, even when the step threw.
int Coroutine::Run(bool* threw)
{
    MonoBehaviour* behaviour = m_Behaviour;
    // Script code may stop this coroutine during the step and so drop other references; this one
    // keeps the object until MoveNext is back.
    Retain();
    uint8_t keepGoing = 0;
    ScriptingInvocation invocation(GetCoreScriptingClasses().setupCoroutine_InvokeMoveNext);
    invocation.AddObject(m_CoroutineEnumeratorGCHandle.Resolve());
    invocation.AddIntPtr(&keepGoing);
    invocation.m_LogContextInstanceID = behaviour ? behaviour->GetInstanceID() : 0;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (threw)
        *threw = exception != nullptr;
    // Read before the release, which may delete the object. In a first step the count is 2 here,
    // the creator's and this one, so the code goes on; 1 means the other holders went during the
    // call.
    const int countBefore = m_RefCount;
    CleanupCoroutine(this);
    if (countBefore == 1)
        return 0;
    // No wait is arranged after an exception, so this coroutine gets no further step, and its
    // waiter is not run from here.
    if (exception)
        return 1;
    // DoStopCoroutine empties m_Behaviour, so a coroutine stopped during its own step asks for no
    // further one although MoveNext returned true.
    if (keepGoing && m_Behaviour)
    {
        ProcessCoroutineCurrent();
        return 1;
    }
    if (!keepGoing && m_ContinueWhenFinished)
    {
        Coroutine* waiter = m_ContinueWhenFinished;
        // Both ends of the link are emptied before the waiter runs: its step may begin a new wait,
        // which clearing m_WaitingFor afterwards would erase.
        waiter->m_WaitingFor = nullptr;
        m_ContinueWhenFinished = nullptr;
        if (waiter->m_Behaviour)
        {
            // Set before the waiter runs. If the waiter yields this same coroutine again, it goes
            // straight on instead of waiting for one that has ended.
            m_DoneRunning = 1;
            waiter->Run();
        }
        // Gives back the reference the waiter took for this wait, whether or not it still had a
        // behaviour to run on.
        CleanupCoroutine(waiter);
    }
    return 1;
}

// Reads the enumerator's Current and waits on the result. Null means a wait until the next frame;
// a getter that throws arranges no wait, so the coroutine is not resumed.
void Coroutine::ProcessCoroutineCurrent()
{
    ScriptingInvocation invocation(m_CoroutineEnumeratorGCHandle.Resolve(), m_Current);
    invocation.m_LogContextInstanceID = m_Behaviour ? m_Behaviour->GetInstanceID() : 0;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr current = invocation.Invoke(&exception);
    if (exception)
        return;
    if (!current)
    {
        ScheduleContinuation(this, 0.0f, kNextFrame);
        return;
    }
    HandleIEnumerableCurrentReturnValue(current);
}

void Coroutine::HandleIEnumerableCurrentReturnValue(ScriptingObjectPtr current)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingClassPtr klass = scripting_object_get_class(current);
    if (scripting_class_is_subclass_of(klass, core.waitForSeconds))
    {
        float seconds = 0;
        // The float is copied from the start of the object's data, so the seconds must stay the
        // first field of the script class.
        std::memcpy(&seconds, scripting_object_unbox(current), sizeof(seconds));
        // NaN is only reported; the call below is still scheduled with it.
        if (std::isnan(seconds))
            ErrorStringObject(
                "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.",
                m_Behaviour->GetInstanceID());
        ScheduleContinuation(this, seconds, kNextFrame);
        return;
    }
    if (scripting_class_is_subclass_of(klass, core.waitForFixedUpdate))
    {
        ScheduleContinuation(this, 0.0f, DelayedCallManager::kDelayedFixedStep);
        return;
    }
    if (scripting_class_is_subclass_of(klass, core.waitForEndOfFrame))
    {
        ScheduleContinuation(this, -1.0f, DelayedCallManager::kDelayedFrameEnd);
        return;
    }
    if (scripting_class_is_subclass_of(klass, common.iEnumerator))
    {
        // Taken before the child starts, because its first step runs inside
        // TryCreateAndRunCoroutine. The three outcomes below keep this reference for the wait,
        // hand it to a delayed call, or give it back.
        Retain();
        Coroutine* child = nullptr;
        const bool started = m_Behaviour->TryCreateAndRunCoroutine(current, nullptr, &child);
        if (started && child)
        {
            // The flags let a cancel aimed at this coroutine also find the child's pending call;
            // see CompareCoroutineDirect.
            m_IsNested = 1;
            child->m_IsNested = 1;
            child->m_ContinueWhenFinished = this;
            m_WaitingFor = child;
            return;
        }
        if (started)
        {
            // The child finished in its first step: the reference taken for the
            // wait carries the next-frame continuation.
            CallDelayed(&Coroutine::ContinueCoroutine, PPtr<Object>(m_Behaviour), 0.0f, this, 0.0f,
                        &Coroutine::CleanupCoroutine, kNextFrame);
            return;
        }
        // The child could not start or threw: give the wait's reference back.
        CleanupCoroutine(this);
        return;
    }
    if (scripting_class_is_subclass_of(klass, core.coroutine))
    {
        Coroutine* target = nullptr;
        std::memcpy(&target, scripting_object_unbox(current), sizeof(target));
        if (!target || target->m_DoneRunning)
        {
            // There is nothing to wait for, so the next step runs at once, within the current
            // call.
            Run();
            return;
        }
        // A coroutine has room for one waiter. A second one is logged and gets no wait, so it is
        // not resumed.
        if (target->m_ContinueWhenFinished)
        {
            DebugStringToFile("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                              "can wait for another coroutine!",
                              0, __FILE__, __LINE__, kLogModeLog, m_Behaviour->GetInstanceID());
            return;
        }
        // One reference keeps this coroutine during the wait, the other keeps the target while
        // m_WaitingFor points at it. DoStopCoroutine gives both back.
        Retain();
        target->Retain();
        target->m_ContinueWhenFinished = this;
        m_WaitingFor = target;
        return;
    }
    ScriptingClassPtr asyncOperationClass = core.asyncOperation;
    if (asyncOperationClass && scripting_class_is_subclass_of(klass, asyncOperationClass))
    {
        AsyncOperation* operation = nullptr;
        std::memcpy(&operation, scripting_object_unbox(current), sizeof(operation));
        if (operation)
        {
            if (operation->IsDone())
            {
                ScheduleContinuation(this, 0.0f, kNextFrame);
                return;
            }
            if (operation->HasCoroutineCallback())
            {
                ErrorStringObject("This asynchronous operation is already being yielded from another coroutine. An "
                                  "asynchronous operation can only be yielded once.",
                                  m_Behaviour->GetInstanceID());
                ScheduleContinuation(this, 0.0f, kNextFrame);
                return;
            }
            // This reference belongs to the callback pair and comes back through
            // CleanupFromOperation.
            Retain();
            operation->SetCoroutineCallback(&ContinueFromOperation, m_Behaviour, this, &CleanupFromOperation);
            // The operation needs a reference of its own because m_AsyncOperation outlasts the
            // wait: a resume does not empty it. DropOperation therefore lets go of the operation
            // left from an earlier wait before the new one is stored.
            operation->Retain();
            DropOperation(this);
            m_AsyncOperation = operation;
            return;
        }
    }
    // Other yielded objects, such as a boxed number or an operation wrapper holding a null
    // pointer, wait for the next frame.
    ScheduleContinuation(this, 0.0f, kNextFrame);
}

CallObjectState Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    // After DoStopCoroutine m_Behaviour is null, so a call that still arrives for the old
    // behaviour is refused here.
    if (object != coroutine->m_Behaviour)
    {
        ErrorString("Coroutine continue failure");
        return kCallObjectFinished;
    }
    return coroutine->Run() ? kCallObjectFinished : kCallObjectNotFinished;
}

// Gives back one reference and takes the coroutine apart at zero. If A waits for B and B for C,
// the last release of C also releases B's wait, which may in turn release A's; neither gets
// another step.
CallObjectState Coroutine::CleanupCoroutine(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->m_RefCount > 0)
        return kCallObjectFinished;
    coroutine->m_DoneRunning = 1;
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        coroutine->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        CleanupCoroutine(waiter);
    }
    // In this direction the link is only cut; the coroutine waited for keeps its reference count.
    if (Coroutine* waited = coroutine->m_WaitingFor)
    {
        waited->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->m_Node.RemoveFromList();
    DropOperation(coroutine);
    coroutine->m_CoroutineEnumeratorGCHandle.ReleaseAndClear();
    // The script wrapper still points here, so the memory stays, with m_DoneRunning set for a
    // later yield, until CleanupCoroutineGC.
    if (coroutine->m_IsReferencedByMono)
        return kCallObjectFinished;
    delete coroutine;
    return kCallObjectNotFinished;
}

// Ends the wrapper's hold on the object. Whichever side lets go second deletes it: this method if
// the count is already 0, otherwise the last CleanupCoroutine, once the flag is cleared.
void Coroutine::CleanupCoroutineGC(Coroutine* coroutine)
{
    if (!coroutine || !coroutine->m_IsReferencedByMono)
        return;
    if (coroutine->m_RefCount <= 0)
    {
        if (coroutine->m_Node.IsInList())
            ErrorString("coroutine->IsInList()");
        delete coroutine;
        return;
    }
    coroutine->m_IsReferencedByMono = 0;
}

// Also matches a nested child by the enumerator of the coroutine waiting for it, since the pending
// call is then the child's.
bool Coroutine::CompareCoroutineEnumerator(void* callData, void* cancelData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(callData);
    ScriptingObjectPtr enumerator = static_cast<ScriptingObjectPtr>(cancelData);
    if (coroutine->m_CoroutineEnumeratorGCHandle.Resolve() == enumerator)
        return true;
    return coroutine->m_IsNested && coroutine->m_ContinueWhenFinished &&
           coroutine->m_ContinueWhenFinished->m_CoroutineEnumeratorGCHandle.Resolve() == enumerator;
}

// If A yields an enumerator that runs as child B, and B waits 2 seconds, the pending call is B's,
// so stopping A has to match it through m_ContinueWhenFinished. This looks one level up only: a
// call of B's own child does not match A.
bool Coroutine::CompareCoroutineDirect(void* callData, void* cancelData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(callData);
    return coroutine == cancelData || (coroutine->m_IsNested && coroutine->m_ContinueWhenFinished == cancelData);
}

// Undoes the waits that are not delayed calls; callers cancel those beforehand. The coroutine may
// be deleted in here, so it must not be used afterwards.
void Coroutine::DoStopCoroutine()
{
    m_Node.RemoveFromList();
    m_Behaviour = nullptr;
    if (Coroutine* waited = m_WaitingFor)
    {
        // The link is cut first. Otherwise the last release of the other coroutine would release
        // this one as its waiter, and the call below would do so again.
        waited->m_ContinueWhenFinished = nullptr;
        m_WaitingFor = nullptr;
        CleanupCoroutine(waited);
        CleanupCoroutine(this);
    }
    else if (AsyncOperation* operation = m_AsyncOperation)
    {
        // The wait's reference goes through the operation's clean-up; the last
        // reference then drops the operation too.
        if (operation->HasCoroutineCallback())
            operation->CleanupCoroutine();
    }
}

// The behaviour's side.

bool MonoBehaviour::TryCreateAndRunCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out)
{
    *out = nullptr;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingMethodPtr moveNext = scripting_object_get_virtual_method(enumerator, common.iEnumerator_MoveNext);
    ScriptingMethodPtr current = scripting_object_get_virtual_method(enumerator, common.iEnumerator_Current);
    if (!moveNext || !current)
    {
        if (method)
            DebugStringToFile(Format("Coroutine '%s' couldn't be started!", scripting_method_get_name(method)).c_str(),
                              0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        else
            DebugStringToFile("Coroutine couldn't be started!", 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        return false;
    }
    Coroutine* coroutine = new Coroutine();
    // The strong handle keeps the enumerator from being collected between steps, when script code
    // may hold no reference to it.
    coroutine->m_CoroutineEnumeratorGCHandle.AcquireStrong(enumerator);
    coroutine->m_StartedByMethod = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = this;
    // Listed before the first step, so that a StopAllCoroutines called from within that step finds
    // it.
    m_ActiveCoroutines.push_back(coroutine->m_Node);
    bool threw = false;
    coroutine->Run(&threw);
    // Read before the release, which may delete the object. A first step that yields null leaves
    // 2, the creator's reference and the delayed call's, so the coroutine is handed out. With 1
    // nothing waits: *out stays null and the result only tells whether the step threw.
    const int count = coroutine->m_RefCount;
    Coroutine::CleanupCoroutine(coroutine);
    if (count > 1)
    {
        *out = coroutine;
        return true;
    }
    return !threw;
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineManaged2(ScriptingObjectPtr enumerator)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive())
    {
        ErrorStringObject(
            (Format("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName())).c_str(),
            GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    TryCreateAndRunCoroutine(enumerator, nullptr, &coroutine);
    // Also null when the coroutine ended in its first step, so the script gets no wrapper for it.
    if (!coroutine)
        return nullptr;
    ScriptingObjectPtr wrapper = scripting_object_new(GetCoreScriptingClasses().coroutine);
    if (!wrapper)
        return nullptr;
    // From here on the last release no longer deletes the object. The pointer goes to the start of
    // the wrapper's data, where a later yield of the wrapper reads it.
    coroutine->m_IsReferencedByMono = 1;
    std::memcpy(scripting_object_unbox(wrapper), &coroutine, sizeof(coroutine));
    return wrapper;
}

void MonoBehaviour::StopCoroutineManaged(Coroutine* coroutine)
{
    if (!coroutine)
        return;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(this), &Coroutine::ContinueCoroutine,
                                   &Coroutine::CompareCoroutineDirect, coroutine);
    // A coroutine that was already stopped has no behaviour, and one of another behaviour is left
    // alone.
    if (coroutine->m_Behaviour == this)
        coroutine->DoStopCoroutine();
}

void MonoBehaviour::StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr enumerator)
{
    if (!enumerator)
        return;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(this), &Coroutine::ContinueCoroutine,
                                   &Coroutine::CompareCoroutineEnumerator, enumerator);
    for (ListNode<Coroutine>& node : m_ActiveCoroutines)
    {
        if (node->m_CoroutineEnumeratorGCHandle.Resolve() == enumerator)
        {
            // The walk must end here: the stop takes the node out of the list being walked and may
            // delete it.
            node->DoStopCoroutine();
            return;
        }
    }
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines.empty())
        return;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(this), &Coroutine::ContinueCoroutine, nullptr, nullptr);
    // Each stop unlinks its node first, so the list shrinks even if the object lives on. Starting
    // from the front again matters because one stop can also remove the coroutine it was waiting
    // for.
    while (!m_ActiveCoroutines.empty())
        m_ActiveCoroutines.front()->DoStopCoroutine();
}
