#include "Runtime/Misc/TimeManager.h"

#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace time_manager_detail
{
constexpr float kDefaultFixedTimestep = 0.02f;
constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
constexpr float kDefaultMaximumParticleTimestep = 0.03f;
// The step of the first frame after a pause, whatever the fixed timestep.
constexpr float kPauseStep = 0.02f;
constexpr float kMinimumStep = 0.00001f;
constexpr float kMinimumFixedTimestep = 0.0001f;
constexpr float kMaximumFixedTimestep = 10.0f;
constexpr float kMaximumTimeScale = 100.0f;
// Far above what a frame needs with settings in range; it only stops a catch-up
// that damaged clock values would make endless.
constexpr double kMaxFixedStepsPerFrame = 1 << 20;

// Behaviours and delayed calls read the clocks through FrameClock.h; this
// reader answers from whatever manager slot 7 holds at the time.
class ContextClockReader : public ITimeManagerClock
{
public:
    TimeManagerClock ReadClock() const override
    {
        const TimeManager* time = GetTimeManagerPtr();
        if (time == nullptr)
            return TimeManagerClock{0.0, 0.0, 0.0, 0};
        return TimeManagerClock{time->GetFixedTime(), time->GetFrameTime(), time->GetActiveTime(),
                                time->GetFrameCount()};
    }
    float ReadDeltaTime() const override
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetDeltaTime() : 0.0f;
    }
};
ContextClockReader s_ContextClockReader;

void ZeroClock(TimeClock& clock)
{
    std::memset(&clock, 0, sizeof(clock));
}
} // namespace time_manager_detail

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_FirstFrameAfterReset(false), m_FirstFrameAfterPause(false),
      m_FirstFixedFrameAfterReset(false), m_FrameCount(0), m_RenderFrameCount(0), m_ZeroTime(0.0), m_RealZeroTime(0.0),
      m_LevelLoadOffset(0.0), m_InFixedStep(false), m_FixedStepsThisFrame(0), m_TimeScale(1.0f),
      m_MaximumTimestep(time_manager_detail::kDefaultMaximumTimestep),
      m_MaximumParticleTimestep(time_manager_detail::kDefaultMaximumParticleTimestep)
{
    time_manager_detail::ZeroClock(m_FixedClock);
    time_manager_detail::ZeroClock(m_FrameClock);
    time_manager_detail::ZeroClock(m_ActiveClock);
    m_FixedClock.deltaTime = time_manager_detail::kDefaultFixedTimestep;
    ResetTime(IsWorldPlaying());
}

TimeManager::~TimeManager() {}

void TimeManager::InitializeClass()
{
    SetTimeManagerClock(&time_manager_detail::s_ContextClockReader);
}

void TimeManager::CleanupClass()
{
    if (GetTimeManagerClock() == &time_manager_detail::s_ContextClockReader)
        SetTimeManagerClock(nullptr);
}

template <class TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The manager holds no object references: remapping them visits the base only.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    transfer.Transfer(m_FixedClock.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedClock.deltaTime = time_manager_detail::kDefaultFixedTimestep;
    m_MaximumTimestep = time_manager_detail::kDefaultMaximumTimestep;
    m_TimeScale = 1.0f;
    m_MaximumParticleTimestep = time_manager_detail::kDefaultMaximumParticleTimestep;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    using namespace time_manager_detail;
    float& fixedStep = m_FixedClock.deltaTime;
    if (fixedStep > kMaximumFixedTimestep)
        fixedStep = kMaximumFixedTimestep;
    // Written as "not at least" so that a NaN from a damaged file is replaced too.
    if (!(fixedStep >= kMinimumFixedTimestep))
        fixedStep = kMinimumFixedTimestep;
    if (!(m_MaximumTimestep >= fixedStep))
        m_MaximumTimestep = fixedStep;
    if (!(m_MaximumParticleTimestep >= fixedStep))
        m_MaximumParticleTimestep = fixedStep;
    // A loaded time scale gets the range SetTimeScale keeps: outside it the
    // clocks would run backwards or the fixed clock would divide by NaN.
    if (std::isnan(m_TimeScale))
        m_TimeScale = 1.0f;
    else if (m_TimeScale < 0.0f)
        m_TimeScale = 0.0f;
    else if (m_TimeScale > kMaximumTimeScale)
        m_TimeScale = kMaximumTimeScale;
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_FixedClock.invDeltaTime = 1.0f / m_FixedClock.deltaTime;
    m_FixedClock.smoothDeltaTime = m_FixedClock.deltaTime;
}

void TimeManager::ResetTime(bool worldPlaying)
{
    m_FrameClock.time = 0.0;
    m_FrameClock.lastTime = 0.0;
    m_FrameClock.unscaledTime = 0.0;
    if (worldPlaying)
    {
        m_FrameClock.deltaTime = 0.02f;
        m_FrameClock.unscaledDeltaTime = 0.02f;
        m_FrameClock.invDeltaTime = 50.0f;
    }
    else
    {
        m_FrameClock.deltaTime = 0.0f;
        m_FrameClock.invDeltaTime = 0.0f;
    }
    m_FrameClock.smoothDeltaTime = 0.0f;
    m_FrameClock.smoothingWeight = 0.0f;

    m_FixedClock.time = 0.0;
    m_FixedClock.lastTime = 0.0;
    m_FixedClock.unscaledTime = 0.0;
    m_FixedClock.unscaledDeltaTime = m_FixedClock.deltaTime;
    m_FixedClock.invDeltaTime = 1.0f / m_FixedClock.deltaTime;

    m_ActiveClock = m_FrameClock;
    m_InFixedStep = false;

    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrameAfterReset = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    m_FixedStepsThisFrame = 0;

    m_ZeroTime = GetTimeSinceStartup();
    m_RealZeroTime = m_ZeroTime;
    m_LevelLoadOffset = 0.0;
}

void TimeManager::Update()
{
    using namespace time_manager_detail;
    ++m_FrameCount;
    ++m_RenderFrameCount;
    m_FixedStepsThisFrame = 0;

    const double now = GetTimeSinceStartup();
    const double real = now - m_RealZeroTime;
    m_FrameClock.unscaledDeltaTime = float(real - m_FrameClock.unscaledTime);
    m_FrameClock.unscaledTime = real;

    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }

    const double previous = m_FrameClock.time;
    double next;
    if (m_FirstFrameAfterPause)
        next = previous + double(kPauseStep * m_TimeScale);
    else
    {
        const double elapsed = (now - m_ZeroTime) - previous;
        if (elapsed > double(m_MaximumTimestep))
            next = previous + double(m_MaximumTimestep * m_TimeScale);
        else if (elapsed < double(kMinimumStep))
            next = previous + double(kMinimumStep * m_TimeScale);
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            // Scaled time follows real time without accumulating float error.
            next = now - m_ZeroTime;
        else
            next = previous + double(float(elapsed) * m_TimeScale);
    }

    m_FrameClock.lastTime = previous;
    m_FrameClock.time = next;
    m_FrameClock.deltaTime = float(next - previous);
    m_FrameClock.invDeltaTime = m_FrameClock.deltaTime > kMinimumStep ? 1.0f / m_FrameClock.deltaTime : 1.0f;
    m_FrameClock.smoothingWeight = m_FrameClock.smoothingWeight * 0.8f + 0.2f;
    const float k = 0.2f / m_FrameClock.smoothingWeight;
    m_FrameClock.smoothDeltaTime = m_FrameClock.deltaTime * k + m_FrameClock.smoothDeltaTime * (1.0f - k);

    m_ActiveClock = m_FrameClock;

    // Real time lost to clamping, the minimum step or scaling is dropped here.
    m_ZeroTime = now - next;

    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        m_FrameClock.smoothingWeight = 0.0f;
    }
}

bool TimeManager::FixedStepIsDue(double& next) const
{
    using namespace time_manager_detail;
    next = m_FixedClock.time + double(m_FixedClock.deltaTime);
    if (m_FirstFixedFrameAfterReset)
        return true;
    // A step that cannot move the fixed clock (a time so large that adding the
    // step rounds it away, or NaN) would run forever without catching up.
    if (!(next > m_FixedClock.time) || !(next <= m_FrameClock.time))
        return false;
    // The limit below is at least 1, so a frame's first step needs no division.
    if (m_FixedStepsThisFrame == 0)
        return true;
    // The most steps one frame can need with these settings: its clamped step
    // (or the pause step) over the fixed step, plus the carried remainder.
    const double frameStep = std::max(double(m_MaximumTimestep), double(kPauseStep)) * double(m_TimeScale);
    const double needed = std::ceil(frameStep / double(m_FixedClock.deltaTime)) + 2.0;
    const double limit = needed >= 1.0 && needed < kMaxFixedStepsPerFrame ? needed : kMaxFixedStepsPerFrame;
    return double(m_FixedStepsThisFrame) < limit;
}

bool TimeManager::HasFixedTimeStep() const
{
    double next;
    return FixedStepIsDue(next);
}

bool TimeManager::StepFixedTime()
{
    double next;
    if (FixedStepIsDue(next))
    {
        m_FixedClock.lastTime = m_FixedClock.time;
        if (!m_FirstFixedFrameAfterReset)
            m_FixedClock.time = next;
        if (m_TimeScale != 0.0f)
        {
            const double unscaled =
                m_FrameClock.unscaledTime + (m_FixedClock.time - m_FrameClock.time) / double(m_TimeScale);
            m_FixedClock.unscaledDeltaTime = float(unscaled - m_FixedClock.unscaledTime);
            m_FixedClock.unscaledTime = unscaled;
        }
        m_ActiveClock = m_FixedClock;
        m_InFixedStep = true;
        m_FirstFixedFrameAfterReset = false;
        ++m_FixedStepsThisFrame;
        return true;
    }
    // A lag this frame could not work off is dropped, as the frame clock drops
    // real time lost to clamping; the fixed clock still never passes it.
    if (next <= m_FrameClock.time && next > m_FixedClock.time)
        m_FixedClock.time = m_FrameClock.time;
    m_ActiveClock = m_FrameClock;
    m_InFixedStep = false;
    return false;
}

void TimeManager::SetPause(bool)
{
    m_FirstFrameAfterPause = true;
}

void TimeManager::DidFinishLoadingScene()
{
    m_LevelLoadOffset = -m_FrameClock.time;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
}

void TimeManager::SetTimeScale(float scale)
{
    // Written so that NaN fails the test.
    if (scale >= 0.0f && scale <= time_manager_detail::kMaximumTimeScale)
        m_TimeScale = scale;
    else
        DebugStringToFile("Time.timeScale is out of range. Needs to be between 0 and 100.", 0, __FILE__, __LINE__,
                          kLogModeError, GetInstanceID());
}

double TimeManager::GetRealtime() const
{
    return GetTimeSinceStartup() - m_RealZeroTime;
}

TimeManager* GetTimeManagerPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (manager == nullptr || !manager->Is<TimeManager>())
        return nullptr;
    return static_cast<TimeManager*>(manager);
}

TimeManager* GetTimeManager()
{
    TimeManager* manager = GetTimeManagerPtr();
    if (manager == nullptr)
        ErrorString("There is no time manager: the global managers are not loaded.");
    return manager;
}

IMPLEMENT_REGISTER_CLASS(TimeManager)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)
