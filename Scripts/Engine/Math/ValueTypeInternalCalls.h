#pragma once
// The managed halves of the value types' internal calls: one binding slot per
// line of ValueTypeInternalCalls.def, resolved by its request text on first use.
//
//   Quaternion result;
//   value_icalls::Quaternion_CUSTOM_INTERNAL_CALL_Inverse.Get()(&rotation, &result);
//
// Get raises MissingMethodException naming the request when nothing is registered.
#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "corvid/InternalCall.h"

#include <cstdint>

namespace OrreryEngine
{
namespace value_icalls
{
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
typedef Vector3* Vector3Ref;
typedef Quaternion* QuaternionRef;
typedef Matrix4x4* Matrix4x4Ref;
typedef Keyframe* KeyframeRef;
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    extern corvid::InternalCall<Return(*) Parameters> NativeName;
#include "Scripts/Engine/Math/ValueTypeInternalCalls.def"
#undef ORRERY_ICALL
} // namespace value_icalls
} // namespace OrreryEngine
