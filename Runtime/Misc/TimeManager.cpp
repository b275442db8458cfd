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

// numerator / divisor, reusing the quotient remembered for the same divisor.
// The cache starts with a divisor no caller passes, and NaN never matches.
float DivideRemembered(float numerator, float divisor, float& lastDivisor, float& lastQuotient)
{
    if (divisor != lastDivisor)
    {
        lastDivisor = divisor;
        lastQuotient = numerator / divisor;
    }
    return lastQuotient;
}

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
      m_MaximumParticleTimestep(time_manager_detail::kDefaultMaximumParticleTimestep), m_InvDeltaTimeOf(0.0f),
      m_InvDeltaTime(0.0f), m_SmoothingFactorOf(0.0f), m_SmoothingFactor(0.0f), m_InvTimeScaleOf(-1.0f),
      m_InvTimeScaleIsExact(false), m_InvTimeScale(0.0)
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
    // Built in a copy and stored whole into both clocks: copying the active
    // clock from fields stored just before stalls on the store buffer.
    TimeClock clock = m_FrameClock;
    clock.unscaledDeltaTime = float(real - clock.unscaledTime);
    clock.unscaledTime = real;

    if (m_FirstFrameAfterReset)
    {
        m_FrameClock = clock;
        m_FirstFrameAfterReset = false;
        return;
    }

    const double previous = clock.time;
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

    clock.lastTime = previous;
    clock.time = next;
    clock.deltaTime = float(next - previous);
    // Weights start at 0 and steps above the minimum are positive: neither
    // cache's start value 0 is ever a divisor here.
    clock.invDeltaTime = clock.deltaTime > kMinimumStep
                             ? DivideRemembered(1.0f, clock.deltaTime, m_InvDeltaTimeOf, m_InvDeltaTime)
                             : 1.0f;
    clock.smoothingWeight = clock.smoothingWeight * 0.8f + 0.2f;
    const float k = DivideRemembered(0.2f, clock.smoothingWeight, m_SmoothingFactorOf, m_SmoothingFactor);
    clock.smoothDeltaTime = clock.deltaTime * k + clock.smoothDeltaTime * (1.0f - k);

    m_ActiveClock = clock;
    m_FrameClock = clock;

    // Real time lost to clamping, the minimum step or scaling is dropped here.
    m_ZeroTime = now - next;

    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        m_FrameClock.smoothingWeight = 0.0f;
    }
}

// Inline in StepFixedTime: a frame asks it twice, and the call would cost
// about as much as the test.
[[gnu::always_inline]] inline bool TimeManager::FixedStepIsDue(double& next) const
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
        // Built in a copy, as in Update.
        TimeClock clock = m_FixedClock;
        clock.lastTime = clock.time;
        if (!m_FirstFixedFrameAfterReset)
            clock.time = next;
        if (m_TimeScale != 0.0f)
        {
            // The time scale is written by loading, the consistency pass and
            // SetTimeScale; the reciprocal follows whatever value it has now.
            if (m_TimeScale != m_InvTimeScaleOf)
            {
                int exponent = 0;
                m_InvTimeScaleOf = m_TimeScale;
                m_InvTimeScaleIsExact = std::frexp(m_TimeScale, &exponent) == 0.5f;
                m_InvTimeScale = 1.0 / double(m_TimeScale);
            }
            const double offset = clock.time - m_FrameClock.time;
            // A power of two has an exact reciprocal, and then both forms round
            // the same real quotient; other scales keep the division.
            const double scaledBack = m_InvTimeScaleIsExact ? offset * m_InvTimeScale : offset / double(m_TimeScale);
            const double unscaled = m_FrameClock.unscaledTime + scaledBack;
            clock.unscaledDeltaTime = float(unscaled - clock.unscaledTime);
            clock.unscaledTime = unscaled;
        }
        m_FixedClock = clock;
        m_ActiveClock = clock;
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

TimeManager* GetTimeManager()
{
    TimeManager* manager = GetTimeManagerPtr();
    if (manager == nullptr)
        ErrorString("There is no time manager: the global managers are not loaded.");
    return manager;
}

IMPLEMENT_REGISTER_CLASS(TimeManager)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)
