/*
 * Builds an override for each operation in the device list by including that list with macros that
 * log the call and then forward it to the null device. Arguments are turned into text at the
 * moment of the call, through FormatRecordedValue and the FormatRecordedArg overload it picks, so
 * a record stays valid after the caller's objects are gone. The log grows until ClearCalls and
 * takes no lock, so a device must not be used by several threads at once.
 */
#pragma once
// Test double: a null device that records every device operation it receives,
// in order, with its arguments, then does what the null device does:
//
//   RecordingGfxDevice device;
//   device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
//   device.Calls().back().ToString();      // "Clear(7, (0,0,0,1), 1, 0)"
//   device.CallNames({"Clear", "DrawBuffers"});   // only the named operations
//
// Calls the device makes on itself (a default body calling another operation)
// are recorded too, nested inside the outer call's entry order.
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <initializer_list>
#include <string>
#include <vector>

class RecordingGfxDevice : public NullGfxDevice
{
public:
    struct Call
    {
        // Holds the tag from the operation list, which need not equal the method's C++ name, so
        // filters must use the tag.
        std::string name;
        std::string args;
        std::string ToString() const { return name + "(" + args + ")"; }
    };

    using NullGfxDevice::DrawBuffers;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// params and args arrive with their parentheses, so "FormatArgs args" expands to a complete call.
// Naming NullGfxDevice in the forwarding call avoids virtual dispatch; without it the override
// would call itself without end. Returning the result also works for operations that return void.
#define GFX_RECORD_BODY(ret, name, tag, params, args, cv)                                                              \
    ret name params cv override                                                                                        \
    {                                                                                                                  \
        Record(#tag, FormatArgs args);                                                                                 \
        return NullGfxDevice::name args;                                                                               \
    }
#define GFX_DEVICE_OP(kind, command, ret, name, tag, params, args, cv) GFX_RECORD_BODY(ret, name, tag, params, args, cv)
// Both kinds of operation get the same body; kind and command play no part in recording.
#define GFX_THREADABLE_OP(kind, command, ret, name, tag, params, args, cv)                                             \
    GFX_RECORD_BODY(ret, name, tag, params, args, cv)
#include "Runtime/GfxDevice/GfxDevice.def"
#undef GFX_DEVICE_OP
#undef GFX_THREADABLE_OP
#undef GFX_RECORD_BODY
#pragma GCC diagnostic pop

    // The reference shows the live log, so later device calls can move its elements. Copy a Call
    // that has to outlast them.
    const std::vector<Call>& Calls() const
    {
        return m_Calls;
    }
    // "Name(args)" of every recorded call whose name is in the list (all when empty).
    std::vector<std::string> CallNames(std::initializer_list<const char*> names = {}) const;
    // Useful after set-up, because creating surfaces or setting state is recorded as well.
    void ClearCalls()
    {
        m_Calls.clear();
    }

private:
    // Const because overrides of const operations log too.
    void Record(const char* name, std::string args) const
    {
        m_Calls.push_back({name, std::move(args)});
    }
    // Defined at the end of the header, after the formatting functions that its body uses.
    template <class... T> static std::string FormatArgs(const T&... values);

    // Mutable so that const operations can append to it.
    mutable std::vector<Call> m_Calls;
};

// Go through FormatRecordedValue for plain numbers. Passing an int straight to this set is
// ambiguous, since bool, both 64-bit integers and double are equally good conversions.
std::string FormatRecordedArg(bool value);
std::string FormatRecordedArg(int64_t value);
std::string FormatRecordedArg(uint64_t value);
std::string FormatRecordedArg(double value);
std::string FormatRecordedArg(const char* value);
std::string FormatRecordedArg(const void* value);
std::string FormatRecordedArg(const RectT<int>& value);
std::string FormatRecordedArg(const ColorRGBAf& value);
std::string FormatRecordedArg(TextureID value);
std::string FormatRecordedArg(ComputeBufferID value);
std::string FormatRecordedArg(const RenderSurfaceHandle& value);
std::string FormatRecordedArg(const GfxRenderTargetSetup& value);
std::string FormatRecordedArg(const DrawBuffersRange* value);
std::string FormatRecordedArg(const VertexStreamSource* value);

#include <type_traits>

// Chooses the overload at compile time, and the order of the tests matters. bool also counts as an
// integer, so it comes first and prints "true" instead of 1. Pointers with their own text come
// before the general pointer case, and function pointers do too because they cannot be cast to
// const void*. A type with no case prints "{}", so a test cannot see differences in it.
template <class T> std::string FormatRecordedValue(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return FormatRecordedArg(value);
    else if constexpr (std::is_enum_v<T>)
        return FormatRecordedArg(int64_t(value));
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return FormatRecordedArg(int64_t(value));
    else if constexpr (std::is_integral_v<T>)
        return FormatRecordedArg(uint64_t(value));
    else if constexpr (std::is_floating_point_v<T>)
        return FormatRecordedArg(double(value));
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
        return FormatRecordedArg(static_cast<const char*>(value));
    else if constexpr (std::is_same_v<T, const DrawBuffersRange*> || std::is_same_v<T, DrawBuffersRange*>)
        return FormatRecordedArg(static_cast<const DrawBuffersRange*>(value));
    else if constexpr (std::is_same_v<T, const VertexStreamSource*> || std::is_same_v<T, VertexStreamSource*>)
        return FormatRecordedArg(static_cast<const VertexStreamSource*>(value));
    else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
        return value != nullptr ? "fn" : "null";
    else if constexpr (std::is_pointer_v<T>)
        return FormatRecordedArg(static_cast<const void*>(value));
    else if constexpr (std::is_same_v<T, RectT<int>> || std::is_same_v<T, ColorRGBAf> || std::is_same_v<T, TextureID> ||
                       std::is_same_v<T, ComputeBufferID> || std::is_same_v<T, RenderSurfaceHandle> ||
                       std::is_same_v<T, GfxRenderTargetSetup>)
        return FormatRecordedArg(value);
    else
        return "{}";
}

template <class... T> std::string RecordingGfxDevice::FormatArgs(const T&... values)
{
    // The fold runs from left to right. No formatter returns empty text, so an empty result means
    // the first value, which gets no comma. The values 7 and true give "7, true".
    std::string result;
    ((result += (result.empty() ? "" : ", ") + FormatRecordedValue(values)), ...);
    return result;
}
