#pragma once
// AnimationCurve and Gradient, managed objects that own an engine object, and
// Keyframe, the value of one curve key (time, value, in- and out-tangent,
// laid out like the engine's float keyframe).
//
//   corvid::ArrayOf<Keyframe>* keys = corvid::NewArray<Keyframe>(2);
//   (*keys)[0] = Keyframe(0.0f, 0.0f);
//   (*keys)[1] = Keyframe(1.0f, 2.0f);
//   AnimationCurve* curve = AnimationCurve::New(keys);  // the engine sorts the keys by time
//   float v = curve->Evaluate(0.5f);
//   Keyframe first = curve->get_Item(0);                // IndexOutOfRangeException outside 0..length-1
//
// The managed objects hold only the engine object's address (at byte 16, set
// by the engine inside Init); construction, sampling, key access and clean-up
// are internal calls. The finalisers free the engine object (on the main
// thread, where the collector runs finalisers). Main thread.
#include "corvid/ClassLibrary.h"

#include <cstdint>

namespace OrreryEngine
{
struct Keyframe
{
    float m_Time = 0.0f;
    float m_Value = 0.0f;
    float m_InTangent = 0.0f;
    float m_OutTangent = 0.0f;

    constexpr Keyframe() = default;
    constexpr Keyframe(float time, float value) : m_Time(time), m_Value(value) {}
    void Construct(float time, float value) { *this = Keyframe(time, value); }
    float get_time() const { return m_Time; }
};
static_assert(sizeof(Keyframe) == 16, "Keyframe matches the engine's float keyframe");

class AnimationCurve : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;

    // new AnimationCurve(keys): allocates and runs the constructor.
    static AnimationCurve* New(corvid::ArrayOf<Keyframe>* keys);
    void Construct(corvid::ArrayOf<Keyframe>* keys);
    void ConstructEmpty() { Construct(nullptr); }

    float Evaluate(float time);
    corvid::ArrayOf<Keyframe>* get_keys() { return GetKeys(); }
    corvid::ArrayOf<Keyframe>* GetKeys();
    Keyframe get_Item(int32_t index) { return GetKey_Internal(index); }
    Keyframe GetKey_Internal(int32_t index);
    int32_t get_length();

    static void Finalize(corvid::Object* object);
};

class Gradient : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;

    static Gradient* New();
    void Construct();

    static void Finalize(corvid::Object* object);
};

// Registers Keyframe, AnimationCurve and Gradient.
bool RegisterCurveTypes(corvid::Image* image);
} // namespace OrreryEngine
