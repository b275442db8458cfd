#pragma once
// The managed halves of the script services' internal calls: one binding slot
// per line of ServiceInternalCalls.def, resolved by its request on first use.
//
//   int32_t coins = service_icalls::PlayerPrefs_CUSTOM_GetInt.Get()(key, 0);
//
// Get raises MissingMethodException naming the request when nothing is bound.
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/InternalCall.h"

#include <cstdint>

namespace OrreryEngine
{
namespace service_icalls
{
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void* Ptr;
typedef void Void;
typedef Vector3* Vector3Ref;
typedef int32_t* I4Ref;
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    extern corvid::InternalCall<Return(*) Parameters> NativeName;
#include "Scripts/Engine/Services/ServiceInternalCalls.def"
#undef ORRERY_ICALL
} // namespace service_icalls
} // namespace OrreryEngine
