#pragma once
// The managed halves of the input classes' internal calls: one binding slot per
// line of InputInternalCalls.def, resolved by its request on first use.
//
//   bool held = input_icalls::Input_CUSTOM_GetKeyInt.Get()(key) != 0;
//
// Get raises MissingMethodException naming the request when nothing is bound.
#include "Scripts/Engine/Input/Input.h"
#include "corvid/InternalCall.h"

#include <cstdint>

namespace OrreryEngine
{
namespace input_icalls
{
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void* Ptr;
typedef void Void;
typedef Vector2* Vector2Ref;
typedef Vector3* Vector3Ref;
typedef Quaternion* QuaternionRef;
typedef Touch* TouchRef;
typedef int32_t* I4Ref;
typedef TouchScreenKeyboard_InternalConstructorHelperArguments* KeyboardArgsRef;
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    extern corvid::InternalCall<Return(*) Parameters> NativeName;
#include "Scripts/Engine/Input/InputInternalCalls.def"
#undef ORRERY_ICALL
} // namespace input_icalls
} // namespace OrreryEngine
