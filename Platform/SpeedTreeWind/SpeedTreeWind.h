#pragma once
// The tree wind kit: a wind model that turns towards the direction and strength
// it is aimed at over a response time, keeps ten oscillation clocks running at
// strength-dependent rates and describes its state as a table of fifteen
// shader vectors ("_ST_WindVector" ... "_ST_WindFrondRipple", four floats each).
//
//   SpeedTreeWind wind;                                   // calm, pointing along +X
//   const float aim[4] = {0, 0, 1, 0.8f};                 // xyz direction, w strength
//   wind.SetDirectionAndStrength(aim);
//   wind.Advance(true, time);                             // moves, recomputes the table
//   SpeedTreeWindTimes times;                             // reset: starts from the absolute clocks
//   wind.ComputeOscillationTimes(times);
//   const float* table = wind.GetShaderTable();           // 60 floats
//
// A model is trivially copyable: a copy is a complete model. No engine header;
// one model is used by one thread at a time.
#include <cstdint>
#include <type_traits>

struct SpeedTreeWindTimes
{
    enum
    {
        kCount = 10
    };
    float timeStamp = 0.0f;
    bool reset = false;
    float times[kCount] = {};
};

class SpeedTreeWind
{
public:
    enum
    {
        kShaderVectorCount = 15,
        kShaderTableSize = kShaderVectorCount * 4,
        kOscillationCount = SpeedTreeWindTimes::kCount
    };

    // What a wind asset authors; everything else is state.
    struct Settings
    {
        // Seconds a change of strength or direction takes to complete.
        float strengthResponse = 1.0f;
        float directionResponse = 1.0f;
        // Radians per second of each oscillation at strength 0 and added at strength 1.
        float calmFrequency[kOscillationCount] = {0.5f, 1.0f, 1.3f, 2.0f, 1.5f, 3.0f, 2.2f, 1.7f, 3.5f, 1.2f};
        float windFrequency[kOscillationCount] = {1.5f, 2.5f, 3.0f, 5.0f, 4.0f, 7.0f, 5.5f, 4.5f, 8.0f, 3.0f};
        // Amplitudes the table scales by the current strength.
        float globalHeight = 0.3f;
        float globalHeightExponent = 2.0f;
        float globalDistance = 0.2f;
        float branchDistance = 0.3f;
        float branchElasticity = 0.5f;
        float branchTwitch = 0.2f;
        float branchWhip = 0.1f;
        float branchAnchor = 0.2f;
        float globalAdherence = 0.7f;
        float branchAdherence = 0.5f;
        float leafTurbulence = 0.4f;
        float frondTurbulence = 0.3f;
        float leafRipple = 0.05f;
        float leafTumble = 0.2f;
        float leafTwitch = 0.1f;
        float frondRipple = 0.1f;
    };

    SpeedTreeWind();

    void CopySettingsFrom(const SpeedTreeWind& other) { m_Settings = other.m_Settings; }
    Settings& GetSettings() { return m_Settings; }
    const Settings& GetSettings() const { return m_Settings; }

    // xyz direction (normalised by the caller), w strength (0 and above).
    void SetDirectionAndStrength(const float directionAndStrength[4]);
    // Still turning towards the last aim.
    bool InTransition() const;

    // Advances the clocks to `time`; with `update` also the transitions and the table.
    void Advance(bool update, double time);
    // Moves the clock to `time` without computing anything: no oscillation steps.
    void AdvanceWithoutUpdate(double time);

    // Reset times (and clear the flag) to the absolute clocks, else add this advance's steps.
    void ComputeOscillationTimes(SpeedTreeWindTimes& times) const;

    const float* GetShaderTable() const { return m_ShaderTable; }
    const float* GetTargetDirection() const { return m_TargetDirection; }
    float GetTargetStrength() const { return m_TargetStrength; }
    // The strength the last change of strength started from.
    float GetStrengthChangeStart() const { return m_StrengthStart; }
    const float* GetCurrentDirection() const { return m_Direction; }
    float GetCurrentStrength() const { return m_Strength; }
    double GetTime() const { return m_Time; }

private:
    void UpdateTransitions();
    void ComputeShaderTable();

    Settings m_Settings;
    double m_Time = 0.0;
    double m_StrengthChangeTime = 0.0;
    double m_DirectionChangeTime = 0.0;
    float m_Direction[3] = {1.0f, 0.0f, 0.0f};
    float m_DirectionStart[3] = {1.0f, 0.0f, 0.0f};
    float m_TargetDirection[3] = {1.0f, 0.0f, 0.0f};
    float m_Strength = 0.0f;
    float m_StrengthStart = 0.0f;
    float m_TargetStrength = 0.0f;
    float m_AbsoluteTimes[kOscillationCount] = {};
    float m_TimeSteps[kOscillationCount] = {};
    float m_ShaderTable[kShaderTableSize] = {};
};

static_assert(std::is_trivially_copyable<SpeedTreeWind>::value, "a wind model is copied as one block");
