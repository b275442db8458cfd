/*
 * Runs colour and float tweens as coroutines on a host behaviour. A tween holds its start and
 * target values and a callback event, and TweenValue turns a fraction from 0 to 1 into a value and
 * sends it to the listeners. TweenRunner steps one tween at a time: StartTween stops the running
 * one, then either starts a coroutine that calls TweenValue over the duration or, on an inactive
 * host, reports the end value at once. Tweens are passed by value, so callbacks have to be added
 * before StartTween. The register functions describe these types to the runtime, the tweens before
 * the runners built on them.
 */
#include "Scripts/UI/Tweens.h"

#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

namespace OrreryEngine::UI::CoroutineTween
{
namespace tween_detail
{
// Allocates and constructs a callback event for either tween type; name is used only in the
// out-of-memory message.
template <class Event> Event* NewCallback(const char* name)
{
    auto* event = static_cast<Event*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<Event>::Get())));
    if (!event)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", name);
    event->Construct();
    return event;
}
// The generic definition the runner's two instances are made from.
class TweenRunnerDefinition : public corvid::Object
{
};
} // namespace tween_detail

// ColorTween.
void ColorTween::TweenValue(float floatPercentage)
{
    if (!ValidTarget())
        return;
    // All four channels are interpolated, then those the mode leaves out are put back to their
    // start values. From (1, 1, 1, 1) to (0, 0, 0, 0) at 0.25, AlphaChannel gives (1, 1, 1, 0.75),
    // ColorChannels gives (0.75, 0.75, 0.75, 1), and the remaining mode gives 0.75 in every
    // channel.
    Color color = Color::Lerp(m_StartColor, m_TargetColor, floatPercentage);
    if (m_TweenMode == AlphaChannel)
    {
        color.r = m_StartColor.r;
        color.g = m_StartColor.g;
        color.b = m_StartColor.b;
    }
    else if (m_TweenMode == ColorChannels)
        color.a = m_StartColor.a;
    m_Target->Invoke(color);
}

void ColorTween::AddOnChangedCallback(Events::OrreryAction1<Color>* callback)
{
    // The event is created with the first callback, and later ones join the same event. A copy of
    // the tween taken before that still has a null m_Target and does not see the event.
    if (!m_Target)
        m_Target = tween_detail::NewCallback<ColorTweenCallback>("ColorTweenCallback");
    m_Target->AddListener(callback);
}

// FloatTween.
void FloatTween::TweenValue(float floatPercentage)
{
    if (!ValidTarget())
        return;
    // A single number has no channels to hold back, so the interpolated value goes straight to the
    // listeners. From 10 to 20 at 0.25 they get 12.5.
    m_Target->Invoke(Mathf::Lerp(m_StartValue, m_TargetValue, floatPercentage));
}

void FloatTween::AddOnChangedCallback(Events::OrreryAction1<float>* callback)
{
    // Works as in ColorTween: the first callback creates the event, and copies made afterwards
    // point to the same one.
    if (!m_Target)
        m_Target = tween_detail::NewCallback<FloatTweenCallback>("FloatTweenCallback");
    m_Target->AddListener(callback);
}

// TweenRunner.
template <class T> TweenRunner<T>* TweenRunner<T>::New()
{
    // No host is set here; until the runner has one, StartTween only logs a warning.
    auto* runner =
        static_cast<TweenRunner*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TweenRunner>::Get())));
    if (!runner)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "TweenRunner");
    return runner;
}

template <class T> void TweenRunner<T>::StartTween(T info)
{
    // Tested through the engine's own conversion, not as a plain pointer, so that a destroyed host
    // counts as missing too.
    if (!OrreryEngine::Object::op_Implicit(m_Host))
    {
        Debug::LogWarning(corvid::NewString("A tween was started on a runner without a host behaviour; nothing runs."));
        return;
    }
    // Comes before the activity test, so the earlier tween is stopped even when the new one is
    // finished on the spot. Two tweens on one runner would otherwise write to their targets in
    // turn.
    StopTween();
    // Coroutines do not run on an inactive object, so the tween jumps to its end value and the
    // listeners are called once, before StartTween returns.
    if (!m_Host->get_gameObject()->get_activeInHierarchy())
    {
        info.TweenValue(1.0f);
        return;
    }
    // Stored before StartCoroutine, so code that runs inside that call already finds the tween in
    // the field and can stop it.
    m_RunningCoroutine = Start(info);
    m_Host->StartCoroutine(m_RunningCoroutine);
}

template <class T> void TweenRunner<T>::StopTween()
{
    if (!m_RunningCoroutine)
        return;
    // Stopping leaves the target at the last value reported; the end value is not sent. The field
    // also stays set after a tween has run out by itself, so the enumerator passed here may
    // already be finished.
    m_Host->StopCoroutine(m_RunningCoroutine);
    m_RunningCoroutine = nullptr;
}

// The coroutine body. The tween is taken by value and so lives in the coroutine's own frame across
// the yields, whatever the caller does with its copy.
template <class T> corvid::IEnumerator* TweenRunner<T>::Start(T tweenInfo)
{
    if (!tweenInfo.ValidTarget())
        co_return;
    float elapsedTime = 0.0f;
    // With a duration of zero or less the loop is skipped, which also keeps the division below
    // from ever dividing by zero.
    while (elapsedTime < tweenInfo.get_duration())
    {
        // Time is added before the value is worked out, so the first report is already one step
        // in. With a duration of 0.1 and steps of 0.04, elapsedTime goes 0.04, 0.08, 0.12 and the
        // fractions are 0.4, 0.8 and, clamped from 1.2, 1.
        elapsedTime += tweenInfo.get_ignoreTimeScale() ? Time::get_unscaledDeltaTime() : Time::get_deltaTime();
        const float percentage = Mathf::Clamp01(elapsedTime / tweenInfo.get_duration());
        tweenInfo.TweenValue(percentage);
        // Hands control back until the next frame.
        co_yield nullptr;
    }
    // Gives a tween that skipped the loop its end value. After a normal run the last step has
    // usually reported 1 already, so listeners should expect the end value twice.
    tweenInfo.TweenValue(1.0f);
}

// The member templates are defined in this source file, so other sources can link only to the
// instances made here. A runner for another tween type needs its own line here and its own
// RegisterRunner call below.
template class TweenRunner<ColorTween>;
template class TweenRunner<FloatTween>;

namespace tween_detail
{
// Registers one closed instance of the runner. Both the generic definition and the class of T have
// to be registered by then, since the instance is built from the two.
template <class T> bool RegisterRunner(corvid::Image* image, const corvid::Class* definition)
{
    using namespace corvid;
    // The 1 at the end of the name follows the CLI convention for a generic type with one type
    // parameter.
    return ClassBuilder<TweenRunner<T>>(image, "OrreryEngine.UI.CoroutineTween", "TweenRunner`1")
               .GenericInstanceOf(definition, {ClassOf<T>::Get()})
               .Field("m_Host", &TweenRunner<T>::m_Host, kFieldFamily)
               .Field("m_RunningCoroutine", &TweenRunner<T>::m_RunningCoroutine, kFieldFamily)
               .template Method<&TweenRunner<T>::Init>("Init")
               .template Method<&TweenRunner<T>::StartTween>("StartTween")
               .template Method<&TweenRunner<T>::StopTween>("StopTween")
               .template Method<&TweenRunner<T>::Start>("Start")
               .Register() != nullptr;
}
} // namespace tween_detail

bool RegisterTweens(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI.CoroutineTween";
    // The interface comes first because both tween classes name it in Implements.
    const Class* tweenValue = CORVID_CLASS(image, ITweenValue, ns, "ITweenValue").Interface().Register();
    bool ok = tweenValue != nullptr;
    // Kept in a variable because the mode enum and the callback class below are nested in it.
    const Class* color = CORVID_CLASS(image, ColorTween, ns, "ColorTween")
                             .Implements(tweenValue)
                             .Field("m_Target", &ColorTween::m_Target, kFieldPrivate)
                             .Field("m_StartColor", &ColorTween::m_StartColor, kFieldPrivate)
                             .Field("m_TargetColor", &ColorTween::m_TargetColor, kFieldPrivate)
                             .Field("m_TweenMode", &ColorTween::m_TweenMode, kFieldPrivate)
                             .Field("m_Duration", &ColorTween::m_Duration, kFieldPrivate)
                             .Field("m_IgnoreTimeScale", &ColorTween::m_IgnoreTimeScale, kFieldPrivate)
                             .Method<&ColorTween::get_startColor>("get_startColor")
                             .Method<&ColorTween::set_startColor>("set_startColor")
                             .Method<&ColorTween::get_targetColor>("get_targetColor")
                             .Method<&ColorTween::set_targetColor>("set_targetColor")
                             .Method<&ColorTween::get_tweenMode>("get_tweenMode")
                             .Method<&ColorTween::set_tweenMode>("set_tweenMode")
                             .Method<&ColorTween::get_duration>("get_duration")
                             .Method<&ColorTween::set_duration>("set_duration")
                             .Method<&ColorTween::get_ignoreTimeScale>("get_ignoreTimeScale")
                             .Method<&ColorTween::set_ignoreTimeScale>("set_ignoreTimeScale")
                             .Method<&ColorTween::GetDuration>("GetDuration")
                             .Method<&ColorTween::GetIgnoreTimescale>("GetIgnoreTimescale")
                             .Method<&ColorTween::TweenValue>("TweenValue")
                             .Method<&ColorTween::AddOnChangedCallback>("AddOnChangedCallback")
                             .Method<&ColorTween::ValidTarget>("ValidTarget")
                             .Register();
    ok = ok && color != nullptr;
    ok = ok && CORVID_CLASS(image, ColorTween::ColorTweenMode, "", "ColorTweenMode")
                       .NestedIn(color)
                       .EnumValue("AllChannels", ColorTween::AllChannels)
                       .EnumValue("ColorChannels", ColorTween::ColorChannels)
                       .EnumValue("AlphaChannel", ColorTween::AlphaChannel)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ColorTween::ColorTweenCallback, "", "ColorTweenCallback")
                       .Parent<Events::OrreryEvent1<Color>>()
                       .NestedIn(color)
                       .Register() != nullptr;
    const Class* floatTween = CORVID_CLASS(image, FloatTween, ns, "FloatTween")
                                  .Implements(tweenValue)
                                  .Field("m_Target", &FloatTween::m_Target, kFieldPrivate)
                                  .Field("m_StartValue", &FloatTween::m_StartValue, kFieldPrivate)
                                  .Field("m_TargetValue", &FloatTween::m_TargetValue, kFieldPrivate)
                                  .Field("m_Duration", &FloatTween::m_Duration, kFieldPrivate)
                                  .Field("m_IgnoreTimeScale", &FloatTween::m_IgnoreTimeScale, kFieldPrivate)
                                  .Method<&FloatTween::get_startValue>("get_startValue")
                                  .Method<&FloatTween::set_startValue>("set_startValue")
                                  .Method<&FloatTween::get_targetValue>("get_targetValue")
                                  .Method<&FloatTween::set_targetValue>("set_targetValue")
                                  .Method<&FloatTween::get_duration>("get_duration")
                                  .Method<&FloatTween::set_duration>("set_duration")
                                  .Method<&FloatTween::get_ignoreTimeScale>("get_ignoreTimeScale")
                                  .Method<&FloatTween::set_ignoreTimeScale>("set_ignoreTimeScale")
                                  .Method<&FloatTween::GetDuration>("GetDuration")
                                  .Method<&FloatTween::GetIgnoreTimescale>("GetIgnoreTimescale")
                                  .Method<&FloatTween::TweenValue>("TweenValue")
                                  .Method<&FloatTween::AddOnChangedCallback>("AddOnChangedCallback")
                                  .Method<&FloatTween::ValidTarget>("ValidTarget")
                                  .Register();
    ok = ok && floatTween != nullptr;
    ok = ok && CORVID_CLASS(image, FloatTween::FloatTweenCallback, "", "FloatTweenCallback")
                       .Parent<Events::OrreryEvent1<float>>()
                       .NestedIn(floatTween)
                       .Register() != nullptr;
    // The open generic type has no fields or methods of its own here; they are added on each
    // instance by RegisterRunner.
    const Class* definition =
        CORVID_CLASS(image, tween_detail::TweenRunnerDefinition, ns, "TweenRunner`1").GenericDefinition().Register();
    ok = ok && definition != nullptr;
    // Last in order, as each runner needs the definition and its tween class. A failure anywhere
    // above skips these calls and makes the result false.
    ok = ok && tween_detail::RegisterRunner<ColorTween>(image, definition);
    ok = ok && tween_detail::RegisterRunner<FloatTween>(image, definition);
    return ok;
}
} // namespace OrreryEngine::UI::CoroutineTween
