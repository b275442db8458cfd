/*
 * Eases wind strength and direction toward their aims and turns them into a table of shader
 * constants. SetDirectionAndStrength only records an aim and its starting point; Advance then
 * moves the time, blends, steps the oscillation clocks by the wind's strength and refreshes the
 * table. ComputeOscillationTimes passes the latest steps on to times kept by the caller, so it
 * belongs once after each advance.
 */
#include "Platform/SpeedTreeWind/SpeedTreeWind.h"

#include <algorithm>
#include <cmath>

namespace
{
// How far a transition begun at `start` has come at `now`, 0..1.
float Progress(double now, double start, float response)
{
    // No response time means an immediate change, and the division below is avoided.
    if (response <= 0.0f)
        return 1.0f;
    const double t = (now - start) / double(response);
    return float(std::clamp(t, 0.0, 1.0));
}

void SetVector(float* table, int index, float x, float y, float z, float w)
{
    table[index * 4 + 0] = x;
    table[index * 4 + 1] = y;
    table[index * 4 + 2] = z;
    table[index * 4 + 3] = w;
}
} // namespace

SpeedTreeWind::SpeedTreeWind()
{
    ComputeShaderTable();
}

void SpeedTreeWind::SetDirectionAndStrength(const float aim[4])
{
    const float strength = std::max(aim[3], 0.0f);
    // Compared with the aim, not the current value: repeating the same aim does not restart the
    // transition.
    if (strength != m_TargetStrength)
    {
        m_StrengthStart = m_Strength;
        m_TargetStrength = strength;
        m_StrengthChangeTime = m_Time;
    }
    if (aim[0] != m_TargetDirection[0] || aim[1] != m_TargetDirection[1] || aim[2] != m_TargetDirection[2])
    {
        std::copy(m_Direction, m_Direction + 3, m_DirectionStart);
        std::copy(aim, aim + 3, m_TargetDirection);
        m_DirectionChangeTime = m_Time;
    }
}

bool SpeedTreeWind::InTransition() const
{
    // Exact comparison works because a finished transition copies its aim unchanged.
    return m_Strength != m_TargetStrength || m_Direction[0] != m_TargetDirection[0] ||
           m_Direction[1] != m_TargetDirection[1] || m_Direction[2] != m_TargetDirection[2];
}

void SpeedTreeWind::UpdateTransitions()
{
    // For example, a change from 0 to 2 stands at 0.5 after a quarter of the response time.
    const float s = Progress(m_Time, m_StrengthChangeTime, m_Settings.strengthResponse);
    // A finished change starts from where it ended, so a settled model reads back its aim.
    m_Strength = s >= 1.0f ? m_TargetStrength : m_StrengthStart + (m_TargetStrength - m_StrengthStart) * s;
    if (s >= 1.0f)
        m_StrengthStart = m_TargetStrength;
    const float d = Progress(m_Time, m_DirectionChangeTime, m_Settings.directionResponse);
    if (d >= 1.0f)
    {
        std::copy(m_TargetDirection, m_TargetDirection + 3, m_Direction);
        std::copy(m_TargetDirection, m_TargetDirection + 3, m_DirectionStart);
        return;
    }
    float v[3];
    float length = 0.0f;
    for (int i = 0; i < 3; i++)
    {
        v[i] = m_DirectionStart[i] + (m_TargetDirection[i] - m_DirectionStart[i]) * d;
        length += v[i] * v[i];
    }
    // Blending shortens the vector: halfway from (1,0,0) to (0,1,0) its length is about 0.71, so
    // it is scaled back to 1.
    length = std::sqrt(length);
    // Turning through the opposite direction passes zero: keep the last direction there.
    if (length > 1e-6f)
        for (int i = 0; i < 3; i++)
            m_Direction[i] = v[i] / length;
}

void SpeedTreeWind::Advance(bool update, double time)
{
    // An earlier time gives a step of 0, and the clock never runs backwards.
    const float dt = float(std::max(time - m_Time, 0.0));
    m_Time = std::max(time, m_Time);
    if (update)
        UpdateTransitions();
    for (int i = 0; i < kOscillationCount; i++)
    {
        // Steps are summed, as multiplying the total time by a changing frequency would make the
        // phase jump with each change of strength.
        m_TimeSteps[i] = dt * (m_Settings.calmFrequency[i] + m_Settings.windFrequency[i] * m_Strength);
        m_AbsoluteTimes[i] += m_TimeSteps[i];
    }
    if (update)
        ComputeShaderTable();
}

void SpeedTreeWind::AdvanceWithoutUpdate(double time)
{
    m_Time = std::max(time, m_Time);
    // Zero steps keep the caller's times still, and the skipped span does not enter the next
    // advance.
    std::fill(m_TimeSteps, m_TimeSteps + kOscillationCount, 0.0f);
}

void SpeedTreeWind::ComputeOscillationTimes(SpeedTreeWindTimes& times) const
{
    // A reset adopts the absolute clocks, which already contain the latest step, so nothing is
    // added.
    if (times.reset)
    {
        std::copy(m_AbsoluteTimes, m_AbsoluteTimes + kOscillationCount, times.times);
        times.reset = false;
        return;
    }
    for (int i = 0; i < kOscillationCount; i++)
        times.times[i] += m_TimeSteps[i];
}

void SpeedTreeWind::ComputeShaderTable()
{
    const Settings& s = m_Settings;
    const float k = m_Strength;
    const float* t = m_AbsoluteTimes;
    float* table = m_ShaderTable;
    SetVector(table, 0, m_Direction[0], m_Direction[1], m_Direction[2], k);
    SetVector(table, 1, t[0], s.globalHeight, s.globalHeightExponent, s.globalDistance * k);
    SetVector(table, 2, t[1], s.branchDistance * k, t[2], s.branchElasticity * k);
    SetVector(table, 3, s.branchTwitch * k, 0.5f, 0.0f, 0.0f);
    SetVector(table, 4, s.branchWhip * k, 0.0f, 0.0f, 0.0f);
    SetVector(table, 5, m_Direction[0], m_Direction[1], m_Direction[2], s.branchAnchor * k);
    SetVector(table, 6, s.globalAdherence, s.branchAdherence, 0.0f, 0.0f);
    SetVector(table, 7, s.leafTurbulence * k, s.frondTurbulence * k, 0.0f, 0.0f);
    for (int leaf = 0; leaf < 2; leaf++)
    {
        // The two leaf groups fill vectors 8 to 10 and 11 to 13, from clocks 3 to 5 and 6 to 8.
        const int base = 8 + leaf * 3;
        SetVector(table, base, t[3 + leaf * 3], s.leafRipple * k, 0.0f, 0.0f);
        SetVector(table, base + 1, t[4 + leaf * 3], s.leafTumble * k, s.leafTumble * 0.5f * k, 0.5f);
        SetVector(table, base + 2, s.leafTwitch * k, 0.5f, t[5 + leaf * 3], 0.0f);
    }
    SetVector(table, 14, t[9], s.frondRipple * k, 2.0f, 0.5f);
}
