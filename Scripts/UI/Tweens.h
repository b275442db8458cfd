#pragma once
// Small time-based animations of UI values. A tween holds a start and target
// value, a duration and a callback event fed every new value; a runner steps
// one tween at a time as a coroutine of its host behaviour, once per frame,
// and stops the running one before it starts the next.
//
//   ColorTween tween;
//   tween.set_startColor(from); tween.set_targetColor(to); tween.set_duration(0.1f);
//   tween.AddOnChangedCallback(setColor);
//   runner->StartTween(tween);   // an inactive host jumps to the target at once
//
// Main thread only, inside the engine's coroutine scheduling.
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Events/Events.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/Toolkit/Coroutine.h"

#include <cstdint>

namespace OrreryEngine::UI::CoroutineTween
{
// What the runner asks of a tween kind (implemented by both value types).
struct ITweenValue : corvid::ReferenceTag
{
};

struct ColorTween
{
    enum ColorTweenMode : int32_t
    {
        AllChannels = 0,
        ColorChannels = 1,
        AlphaChannel = 2
    };
    class ColorTweenCallback : public Events::OrreryEvent1<Color>
    {
    };

    ColorTweenCallback* m_Target = nullptr;
    Color m_StartColor;
    Color m_TargetColor;
    int32_t m_TweenMode = AllChannels;
    float m_Duration = 0.0f;
    bool m_IgnoreTimeScale = false;

    Color get_startColor() { return m_StartColor; }
    void set_startColor(Color value) { m_StartColor = value; }
    Color get_targetColor() { return m_TargetColor; }
    void set_targetColor(Color value) { m_TargetColor = value; }
    int32_t get_tweenMode() { return m_TweenMode; }
    void set_tweenMode(int32_t value) { m_TweenMode = value; }
    float get_duration() { return m_Duration; }
    void set_duration(float value) { m_Duration = value; }
    bool get_ignoreTimeScale() { return m_IgnoreTimeScale; }
    void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }
    float GetDuration() { return m_Duration; }
    bool GetIgnoreTimescale() { return m_IgnoreTimeScale; }

    // The colour at the percentage, with the channels the mode keeps from the start.
    void TweenValue(float floatPercentage);
    void AddOnChangedCallback(Events::OrreryAction1<Color>* callback);
    bool ValidTarget() { return m_Target != nullptr; }
};

struct FloatTween
{
    class FloatTweenCallback : public Events::OrreryEvent1<float>
    {
    };

    FloatTweenCallback* m_Target = nullptr;
    float m_StartValue = 0.0f;
    float m_TargetValue = 0.0f;
    float m_Duration = 0.0f;
    bool m_IgnoreTimeScale = false;

    float get_startValue() { return m_StartValue; }
    void set_startValue(float value) { m_StartValue = value; }
    float get_targetValue() { return m_TargetValue; }
    void set_targetValue(float value) { m_TargetValue = value; }
    float get_duration() { return m_Duration; }
    void set_duration(float value) { m_Duration = value; }
    bool get_ignoreTimeScale() { return m_IgnoreTimeScale; }
    void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }
    float GetDuration() { return m_Duration; }
    bool GetIgnoreTimescale() { return m_IgnoreTimeScale; }

    void TweenValue(float floatPercentage);
    void AddOnChangedCallback(Events::OrreryAction1<float>* callback);
    bool ValidTarget() { return m_Target != nullptr; }
};

// Runs one tween of kind T at a time on its host's coroutines.
template <class T> class TweenRunner : public corvid::Object
{
public:
    MonoBehaviour* m_Host = nullptr;
    corvid::IEnumerator* m_RunningCoroutine = nullptr;

    static TweenRunner* New();
    void Init(MonoBehaviour* coroutineContainer) { m_Host = coroutineContainer; }
    void StartTween(T info);
    void StopTween();
    // Steps the copy once per frame until its duration has passed; the last step applies 1.
    static corvid::IEnumerator* Start(T tweenInfo);
};

bool RegisterTweens(corvid::Image* image);
} // namespace OrreryEngine::UI::CoroutineTween
