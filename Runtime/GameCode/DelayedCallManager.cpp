/*
 * Keeps callbacks in a queue sorted by due time and runs them from several points of the player
 * loop, each of which starts Update with one mode bit. Update walks from the earliest record and
 * stops at the first that is not yet due. A record is taken out before its call or clean-up runs,
 * and a repeating one is put back first, because that code may queue, cancel, clear or start
 * another pass. Passes and cancels therefore chain their next position into the manager, where
 * Remove and ClearAll correct it.
 */
#include "Runtime/GameCode/DelayedCallManager.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace delayed_call_detail
{
// The object of a record, looked up without loading anything; null when gone.
Object* FindAliveObject(PPtr<Object> object)
{
    if (Object::ms_IDToPointer == nullptr)
        return nullptr;
    return Object::IDToPointer(object.GetInstanceID());
}

// A due time that is not a number would break the queue's ordering; such a
// call waits forever instead (scripts are told so when they pass one).
double SanitizeDueTime(double time)
{
    return std::isnan(time) ? std::numeric_limits<double>::infinity() : time;
}
} // namespace delayed_call_detail

// Chains a walk's position into the manager for the walk's lifetime.
class DelayedCallManager::ScopedWalk
{
public:
    // Walks form a stack: the newest becomes the head and remembers the one it interrupted. The
    // manager keeps a pointer into this object, so it must stay where it was built, hence no
    // copying.
    ScopedWalk(DelayedCallManager& manager, Container::iterator start) : m_Manager(manager)
    {
        m_Position.next = start;
        m_Position.outer = manager.m_Walks;
        manager.m_Walks = &m_Position;
    }
    ~ScopedWalk() { m_Manager.m_Walks = m_Position.outer; }
    ScopedWalk(const ScopedWalk&) = delete;
    ScopedWalk& operator=(const ScopedWalk&) = delete;

    Container::iterator& Next() { return m_Position.next; }

private:
    DelayedCallManager& m_Manager;
    WalkPosition m_Position;
};

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Walks(nullptr), m_TimeStamp(0)
{
}

// Freeing the records runs no clean-ups; user data is released by the ClearAll in
// MainThreadCleanup.
DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::MainThreadCleanup()
{
    ClearAll();
    Super::MainThreadCleanup();
}

DelayedCallManager::Container::iterator DelayedCallManager::Remove(Container::iterator it)
{
    Container::iterator next = it;
    ++next;
    for (WalkPosition* walk = m_Walks; walk != nullptr; walk = walk->outer)
    {
        // Erasing from a multiset invalidates only iterators to the erased element, so only walks
        // about to visit it need to move on.
        if (walk->next == it)
            walk->next = next;
    }
    m_CallObjects.erase(it);
    return next;
}

void DelayedCallManager::CallDelayed(DelayedCall* call, PPtr<Object> object, float delay, void* userData,
                                     float repeatRate, CleanupUserData* cleanup, int mode)
{
    const TimeManagerClock clock = ReadTimeManagerClock();

    // Start value for the minimum below, so that the frame time wins when the fixed-step bit is
    // not set. With fixed time 10.00, frame time 10.015, both bits and a delay of 2, the call is
    // due at 12.00.
    double base = DBL_MAX;
    if ((mode & kDelayedFixedStep) != 0)
        base = clock.fixedTime;
    if ((mode & kDelayedFrameStep) != 0)
        base = std::min(base, clock.frameTime);
    if ((mode & (kDelayedFixedStep | kDelayedFrameStep)) == 0)
        base = clock.currentTime;

    Callback record;
    record.time = delayed_call_detail::SanitizeDueTime(base + double(delay));
    // Queued in frame 41 this gives 42, and Update skips the record while the frame count is
    // lower. The -1 never holds a call back.
    record.frame = (mode & kDelayedNextFrameOnly) != 0 ? clock.frameCount + 1 : -1;
    record.repeatRate = repeatRate;
    record.repeat = repeatRate != 0.0f;
    record.userData = userData;
    record.call = call;
    record.cleanup = cleanup;
    record.object = object;
    record.mode = mode;
    // Equals the running pass's stamp when queued from inside that pass, which is how Update
    // leaves new calls for later. Between passes it holds the previous stamp, so the next pass
    // accepts it.
    record.timeStamp = m_TimeStamp;
    m_CallObjects.insert(record);
}

void DelayedCallManager::Update(int modeMask)
{
    // Read once, so time spent in the calls does not make further records due in this pass.
    const TimeManagerClock clock = ReadTimeManagerClock();
    const double now = clock.currentTime;
    const int32_t frameCount = clock.frameCount;
    // Wraps instead of overflowing after 2^31 passes; only equality is tested.
    m_TimeStamp = int32_t(uint32_t(m_TimeStamp) + 1u);
    // Kept locally because a call may start a nested pass, which advances m_TimeStamp.
    const int32_t passStamp = m_TimeStamp;

    ScopedWalk walk(*this, m_CallObjects.begin());
    Container::iterator it = walk.Next();
    while (it != m_CallObjects.end() && it->time <= now)
    {
        // Step past the record before running anything. From here on Remove keeps this position
        // valid, whereas the local iterator dies with its record.
        walk.Next() = it;
        ++walk.Next();

        const Callback& record = *it;
        if ((record.mode & modeMask) == 0 || record.timeStamp == passStamp || record.frame > frameCount)
        {
            it = walk.Next();
            continue;
        }

        // Everything the call needs, taken before the record goes.
        DelayedCall* const call = record.call;
        CleanupUserData* const cleanup = record.cleanup;
        void* const userData = record.userData;
        Object* const object = delayed_call_detail::FindAliveObject(record.object);

        // A missing object is noticed only when its record is due in a matching pass; until then
        // the record stays queued.
        if (object == nullptr)
        {
            Remove(it);
            if (cleanup != nullptr)
                cleanup(userData);
        }
        else if (record.repeat)
        {
            // Elements of a multiset are const, so a new due time needs a changed copy. It counts
            // from the old due time, not from now: due at 10.0 with rate 0.5 and run at 10.02, the
            // next is due at 10.5, so lateness does not add up.
            Callback again = record;
            again.time = delayed_call_detail::SanitizeDueTime(again.time + double(again.repeatRate));
            if ((again.mode & kDelayedNextFrameOnly) != 0)
                again.frame = ReadTimeManagerClock().frameCount + 1;
            Remove(it);
            // Back in the queue before the call, so the call can cancel its own repetition. Its
            // result is ignored; the clean-up runs on cancel, on clear or once the object is gone.
            m_CallObjects.insert(again);
            if (call != nullptr)
                call(object, userData);
        }
        else
        {
            // Out of the queue first, so a cancel made inside the call cannot find this record and
            // release its user data a second time.
            Remove(it);
            const CallObjectState state = call != nullptr ? call(object, userData) : kCallObjectFinished;
            if (cleanup != nullptr && state == kCallObjectFinished)
                cleanup(userData);
        }
        it = walk.Next();
    }
}

// Walks the whole queue, due or not. A matching record that a clean-up queues beyond the walk's
// position is cancelled as well.
template <class Matches> void DelayedCallManager::CancelMatching(Matches matches)
{
    ScopedWalk walk(*this, m_CallObjects.begin());
    for (Container::iterator it = walk.Next(); it != m_CallObjects.end(); it = walk.Next())
    {
        walk.Next() = it;
        ++walk.Next();
        if (!matches(*it))
            continue;
        CleanupUserData* const cleanup = it->cleanup;
        void* const userData = it->userData;
        Remove(it);
        // The clean-up may queue or cancel records; the walk's position follows.
        if (cleanup != nullptr)
            cleanup(userData);
    }
}

void DelayedCallManager::CancelCallDelayed(PPtr<Object> object, DelayedCall* call, ShouldCancelCall* shouldCancel,
                                           void* cancelUserData)
{
    CancelMatching(
        [&](const Callback& record)
        {
            // The predicate comes last, so it sees only user data queued for this object and call.
            return record.object == object && record.call == call &&
                   (shouldCancel == nullptr || shouldCancel(record.userData, cancelUserData));
        });
}

void DelayedCallManager::CancelCallDelayed2(PPtr<Object> object, DelayedCall* callA, DelayedCall* callB)
{
    CancelMatching([&](const Callback& record)
                   { return record.object == object && (record.call == callA || record.call == callB); });
}

// This scan is not chained as a walk, so the predicate must not remove records.
bool DelayedCallManager::HasDelayedCall(PPtr<Object> object, DelayedCall* call, ShouldCancelCall* shouldCancel,
                                        void* cancelUserData) const
{
    for (Container::const_iterator it = m_CallObjects.begin(); it != m_CallObjects.end(); ++it)
    {
        if (it->object == object && it->call == call &&
            (shouldCancel == nullptr || shouldCancel(it->userData, cancelUserData)))
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    // The calls and clean-ups run here may queue or cancel records. The queue is
    // taken out first, so they work on the (empty) live queue, and what they
    // queue is cleared in the next round instead of being dropped unreleased.
    while (!m_CallObjects.empty())
    {
        Container cleared;
        cleared.swap(m_CallObjects);
        // Open walks pointed into the records taken out; they end.
        for (WalkPosition* walk = m_Walks; walk != nullptr; walk = walk->outer)
            walk->next = m_CallObjects.end();

        // Due time, frame and pass bits no longer matter here. A repeating call runs at most once,
        // and the clean-up follows whatever the call returned.
        for (Container::iterator it = cleared.begin(); it != cleared.end(); ++it)
        {
            if ((it->mode & kDelayedFireOnClear) != 0 && it->call != nullptr)
            {
                // Looked up record by record, since an earlier call in this round may have
                // destroyed the object.
                if (Object* object = delayed_call_detail::FindAliveObject(it->object))
                    it->call(object, it->userData);
            }
            if (it->cleanup != nullptr)
                it->cleanup(it->userData);
        }
    }
}

DelayedCallManager* GetDelayedCallManager()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
    if (manager == nullptr || !manager->Is<DelayedCallManager>())
        return nullptr;
    return static_cast<DelayedCallManager*>(manager);
}

// The caller hands over the user data in either case: to the queued record, or straight to the
// clean-up on failure.
void CallDelayed(DelayedCallManager::DelayedCall* call, PPtr<Object> object, float delay, void* userData,
                 float repeatRate, DelayedCallManager::CleanupUserData* cleanup, int mode)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr || call == nullptr)
    {
        ErrorStringObject(manager == nullptr ? "A delayed call was requested but there is no delayed call manager."
                                             : "A delayed call was requested without a function to call.",
                          object.GetInstanceID());
        // Nobody will run it, so its user data is released now.
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    manager->CallDelayed(call, object, delay, userData, repeatRate, cleanup, mode);
}

CallObjectState DelayedDestroyCallback(Object* object, void*)
{
    DestroyObjectHighLevel(object, false);
    // DestroyObjectDelayed queues this without user data or clean-up, so the result changes
    // nothing.
    return kCallObjectNotFinished;
}

void DestroyObjectDelayed(Object* object, float delay)
{
    CallDelayed(DelayedDestroyCallback, PPtr<Object>(object), delay, nullptr, 0.0f, nullptr,
                DelayedCallManager::kDelayedFireOnClear | DelayedCallManager::kDelayedFixedStep |
                    DelayedCallManager::kDelayedFrameStep);
}

namespace delayed_call_detail
{
void RunPass(int mask)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(mask);
}
} // namespace delayed_call_detail

void EarlyUpdateScriptRunDelayedStartupFrameRegistrator::Forward()
{
    delayed_call_detail::RunPass(DelayedCallManager::kDelayedStartupFrame);
}

void FixedUpdateScriptRunDelayedFixedFrameRateRegistrator::Forward()
{
    if (IsWorldPlayingThisFrame())
        delayed_call_detail::RunPass(DelayedCallManager::kDelayedFixedStep);
}

void UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward()
{
    delayed_call_detail::RunPass(DelayedCallManager::kDelayedFrameStep);
}

void PostLateUpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward()
{
    // Serves the same bit as the update step. A call queued during that step's pass carries an
    // older stamp by now, so it can run here in the same frame if it is due and not held for the
    // next frame.
    delayed_call_detail::RunPass(DelayedCallManager::kDelayedFrameStep);
}

void RunDelayedFrameEndCalls()
{
    delayed_call_detail::RunPass(DelayedCallManager::kDelayedFrameEnd);
}

void RunDelayedAfterSceneLoadCalls()
{
    delayed_call_detail::RunPass(DelayedCallManager::kDelayedAfterSceneLoad);
}

IMPLEMENT_REGISTER_CLASS(DelayedCallManager)
