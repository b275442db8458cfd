#pragma once
// The engine's clocks: the frame clock advances once per frame from the real
// clock (scaled and clamped), the fixed clock catches up with it in equal fixed
// steps, and the active clock is a copy of whichever of the two is current.
// A global manager in context slot 7, loaded from the global managers file.
//
//   TimeManager* time = GetTimeManagerPtr();           // null when the context has none
//   time->ResetTime(true);                              // the first scene starts
//   time->Update();                                     // once per frame, Initialization phase
//   while (time->StepFixedTime())                       // FixedUpdate phase
//       RunFixedUpdateSteps();                          // GetDeltaTime() is the fixed step here
//   float dt = time->GetDeltaTime();                    // the active clock's delta
//   time->SetTimeScale(0.5f);                           // 0 to 100; other values are logged
//
// Every reading of "now" is GetTimeSinceStartup(); tests replace its source.
// Main thread only; jobs get copies of the values they need.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"

#include <cstdint>

// One clock; copied field by field into the active clock.
struct TimeClock
{
    double time;             // seconds, scaled by the time scale
    double lastTime;         // time before the last advance
    double unscaledTime;     // real seconds since the last reset, at the last advance
    float deltaTime;         // time - lastTime; the fixed clock keeps the fixed timestep here
    float unscaledDeltaTime; // real seconds between the last two advances
    float smoothDeltaTime;   // exponentially smoothed deltaTime
    float smoothingWeight;   // warm-up weight of the smoothing (0 after a reset or pause)
    float invDeltaTime;      // 1 / deltaTime, or 1 when deltaTime is not above 0.00001
};

class TimeManager : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    TimeManager(MemLabelId label, ObjectCreationMode mode);
    ~TimeManager() override;

    // Installs the frame-clock reader of behaviours and delayed calls (it reads
    // the manager of slot 7), and removes it again.
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Advances the frame clock by one frame.
    virtual void Update();

    // Advances the fixed clock by one step when it lags the frame clock; true
    // when a fixed step is to run. The first call after a reset runs one step
    // at fixed time 0. Never endless: a frame runs at most the steps its clamped
    // step needs (the rest of the lag is dropped), and a step too small to move
    // the fixed clock does not run.
    bool StepFixedTime();
    // Whether the next StepFixedTime would return true; changes nothing.
    bool HasFixedTimeStep() const;
    // Restarts every clock at 0.
    void ResetTime(bool worldPlaying);
    // The next advancing frame takes the pause step (0.02 x time scale).
    void SetPause(bool pause);
    // The load time never shows as a frame step; timeSinceLevelLoad restarts at 0.
    void DidFinishLoadingScene();

    // Values between 0 and 100; others (and NaN) are logged and ignored.
    void SetTimeScale(float scale);
    float GetTimeScale() const { return m_TimeScale; }

    // Real seconds since the last reset.
    double GetRealtime() const;

    // What scripts read, from the active clock.
    float GetCurTime() const { return float(m_ActiveClock.time); }
    float GetTimeSinceLevelLoad() const { return float(m_ActiveClock.time + m_LevelLoadOffset); }
    float GetDeltaTime() const { return m_ActiveClock.deltaTime; }
    float GetUnscaledTime() const { return float(m_ActiveClock.unscaledTime); }
    float GetUnscaledDeltaTime() const { return m_ActiveClock.unscaledDeltaTime; }
    float GetFixedDeltaTime() const { return m_FixedClock.deltaTime; }
    int GetFrameCount() const { return m_FrameCount; }

    // What engine systems read.
    float GetSmoothDeltaTime() const { return m_ActiveClock.smoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveClock.invDeltaTime; }
    float GetFrameUnscaledDeltaTime() const { return m_FrameClock.unscaledDeltaTime; }
    double GetActiveTime() const { return m_ActiveClock.time; }
    double GetFixedTime() const { return m_FixedClock.time; }
    double GetFrameTime() const { return m_FrameClock.time; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    bool IsUsingFixedTimeStep() const { return m_InFixedStep; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    float GetMaximumParticleTimestep() const { return m_MaximumParticleTimestep; }

    const TimeClock& GetFrameClock() const { return m_FrameClock; }
    const TimeClock& GetFixedClock() const { return m_FixedClock; }
    const TimeClock& GetActiveClock() const { return m_ActiveClock; }

private:
    // Whether a fixed step runs now; `next` is the fixed time after it.
    bool FixedStepIsDue(double& next) const;

    TimeClock m_FixedClock;
    TimeClock m_FrameClock;
    TimeClock m_ActiveClock;
    bool m_FirstFrameAfterReset;
    bool m_FirstFrameAfterPause;
    bool m_FirstFixedFrameAfterReset;
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount;
    double m_ZeroTime;
    double m_RealZeroTime;
    double m_LevelLoadOffset;
    bool m_InFixedStep;
    int32_t m_FixedStepsThisFrame; // bounds one frame's catch-up whatever the clock values
    float m_TimeScale;
    float m_MaximumTimestep;
    float m_MaximumParticleTimestep;
    // Quotients of the frame remembered with the value they came from: steady
    // frames repeat those values, and a division costs more than the rest of the
    // clock work. A remembered value is only used for exactly its own input.
    float m_InvDeltaTimeOf; // the deltaTime m_InvDeltaTime = 1 / it belongs to
    float m_InvDeltaTime;
    float m_SmoothingFactorOf; // the smoothing weight m_SmoothingFactor = 0.2 / it belongs to
    float m_SmoothingFactor;
    float m_InvTimeScaleOf;     // the time scale m_InvTimeScale belongs to
    bool m_InvTimeScaleIsExact; // the scale is a power of two, so x * 1/scale == x / scale
    double m_InvTimeScale;
};

// The time manager of context slot 7. GetTimeManager logs an error when the
// slot is empty; both return null then. Inline: a frame asks several times.
TimeManager* GetTimeManager();
inline TimeManager* GetTimeManagerPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (manager == nullptr || !manager->Is<TimeManager>())
        return nullptr;
    return static_cast<TimeManager*>(manager);
}
