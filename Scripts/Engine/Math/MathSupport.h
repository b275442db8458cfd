#pragma once
// Helpers shared by the engine's script-side value types: the float rules of
// the class library (bit-pattern hash, value equality with NaN equal to NaN),
// the exact-type test of Equals(object), index errors and ToString formatting.
//
//   int32_t h = math_support::FloatHash(x) ^ (math_support::FloatHash(y) << 2);
//   if (!math_support::IsBoxOf<Vector3>(other)) return false;
//   math_support::RaiseIndexOutOfRange("Vector3 index out of range");
//   return math_support::Format("({0:F1}, {1:F1})", {x, y});
//
// Pure functions; any thread that may touch managed objects.
#include "corvid/ClassLibrary.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace OrreryEngine
{
namespace math_support
{
// The class library's float hash: the bit pattern as a signed 32-bit integer.
inline int32_t FloatHash(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The class library's float Equals: equal values, or both not-a-number.
inline bool FloatEquals(float a, float b)
{
    return a == b || (a != a && b != b);
}

// Equals(object) accepts only a boxed value of exactly this type.
template <class T> bool IsBoxOf(const corvid::Object* object)
{
    return object && object->klass && object->klass == corvid::ClassOf<T>::Get();
}
template <class T> const T& Unboxed(const corvid::Object* object)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(object) + corvid::kObjectHeaderSize);
}

[[noreturn]] void RaiseIndexOutOfRange(const char* message);

// A new object of a registered managed class with only its C++ default
// constructor run (the caller runs the managed one); null (logged) when the
// class is not registered or memory ran out.
corvid::Object* AllocateInstance(const corvid::Class* klass);
template <class T> T* AllocateManaged()
{
    const corvid::Class* klass = corvid::ClassOf<T>::Get();
    return klass ? static_cast<T*>(AllocateInstance(klass)) : nullptr;
}

// A finaliser of a class that owns an engine object: the release, then the
// root finaliser (which has nothing to do here), also when the release
// raised; that exception then goes on.
inline void RootFinalize(corvid::Object*) {}
template <class Release> void FinalizeOwner(corvid::Object* object, Release&& release)
{
    try
    {
        release(object);
    }
    catch (...)
    {
        RootFinalize(object);
        throw;
    }
    RootFinalize(object);
}

// Annotations the value types carry; their data (a header, a member name)
// travels in the attribute record.
class UsedByNativeCodeAttribute : public corvid::Attribute
{
};
class RequiredByNativeCodeAttribute : public corvid::Attribute
{
};
class NativeTypeAttribute : public corvid::Attribute
{
};
class DefaultMemberAttribute : public corvid::Attribute
{
};
struct Annotations
{
    const corvid::Class* usedByNativeCode = nullptr;
    const corvid::Class* requiredByNativeCode = nullptr;
    const corvid::Class* nativeType = nullptr;
    const corvid::Class* defaultMember = nullptr; // "System.Reflection", in corlib
};
// Set by RegisterEngineValueTypes before the value types register.
extern Annotations g_Annotations;

// One argument of Format: a float, a 32-bit integer or a text made by another ToString.
struct FormatArgument
{
    enum Kind
    {
        kFloat,
        kInteger,
        kText
    };
    FormatArgument(float value) : kind(kFloat), number(value) {}
    FormatArgument(int32_t value) : kind(kInteger), integer(value) {}
    FormatArgument(std::string value) : kind(kText), text(std::move(value)) {}

    Kind kind;
    float number = 0.0f;
    int32_t integer = 0;
    std::string text;
};

// Composite formatting of "{index}" and "{index:Fdigits}" items: a float with
// "F" is printed from its exact value with that many decimals, "{{" and "}}"
// are braces; an item naming a missing argument is left out.
std::string FormatText(const char* literal, std::initializer_list<FormatArgument> arguments);
corvid::String* Format(const char* literal, std::initializer_list<FormatArgument> arguments);
} // namespace math_support
} // namespace OrreryEngine
