#pragma once
// A managed enumerator that a behaviour steps across frames; the value it
// yields decides when the next step runs:
//
//   Coroutine* coroutine = nullptr;
//   behaviour->TryCreateAndRunCoroutine(enumerator, method, &coroutine);   // first step now
//   // null -> next frame; WaitForSeconds -> after its seconds (engine clock);
//   // WaitForFixedUpdate, WaitForEndOfFrame, another enumerator or Coroutine,
//   // an AsyncOperation (resumed by the operation when it completes)
//
// Continuations are delayed calls on the behaviour, so a destroyed behaviour
// drops them. Records are plain heap memory touched only on the main thread
// (the managed Coroutine's finaliser runs there too); counts are not atomic.
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncOperation;
class MonoBehaviour;

class Coroutine
{
public:
    Coroutine();
    ~Coroutine();

    // Steps once; 0 when the coroutine was stopped and freed during the step.
    int Run(bool* threw = nullptr);
    void ProcessCoroutineCurrent();
    void HandleIEnumerableCurrentReturnValue(ScriptingObjectPtr current);

    static CallObjectState ContinueCoroutine(Object* object, void* userData);
    static CallObjectState CleanupCoroutine(void* userData);
    static void CleanupCoroutineGC(Coroutine* coroutine);
    static bool CompareCoroutineEnumerator(void* callData, void* cancelData);
    static bool CompareCoroutineDirect(void* callData, void* cancelData);
    void DoStopCoroutine();
    void Retain() { ++m_RefCount; }

    ListNode<Coroutine> m_Node;
    ScriptingGCHandle m_CoroutineEnumeratorGCHandle;
    ScriptingMethodPtr m_StartedByMethod;
    ScriptingMethodPtr m_MoveNext;
    ScriptingMethodPtr m_Current;
    MonoBehaviour* m_Behaviour;
    int32_t m_RefCount;
    int32_t m_IsReferencedByMono;
    uint8_t m_DoneRunning;
    Coroutine* m_ContinueWhenFinished;
    Coroutine* m_WaitingFor;
    uint8_t m_IsNested;
    // The operation this coroutine waits on, with one reference of the operation's own.
    AsyncOperation* m_AsyncOperation;
};
