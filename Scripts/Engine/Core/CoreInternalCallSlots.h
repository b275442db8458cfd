#pragma once
// The managed halves of the core classes' internal calls: one binding slot per
// line of CoreInternalCalls.def, resolved by its request text on first use.
//
//   float now = CORE_ICALL(Time_Get_Custom_PropTime)();   // MissingMethodException when unbound
//
// For the core classes' own sources only.
#include "corvid/ClassLibrary.h"
#include "corvid/InternalCall.h"

#include <cstdint>

namespace core_icalls
{
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void* Ptr;
typedef double* R8Ref;
typedef void Void;
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    extern corvid::InternalCall<Return(*) Parameters> NativeName;
#include "Scripts/Engine/Core/CoreInternalCalls.def"
#undef ORRERY_ICALL
} // namespace core_icalls

#define CORE_ICALL(NativeName) core_icalls::NativeName.Get()
