#pragma once
// The threaded graphics stream: what each command id records (GfxCommands.def)
// and the one item rule both sides use, so that the client's writes and the
// worker's reads always agree in size and alignment:
//
//   GfxStreamWrite(queue, uint32_t(kGfxCommandClear));
//   GfxStreamWriteAll(queue, flags, color, depth, stencil);   // u32, 16-byte record, f32, u32
//   ...
//   GfxStreamReadAndCall<void(GfxClearFlags, const ColorRGBAf&, float, uint32_t)>(
//       queue, [&](auto&... values) { device.Clear(values...); });
//
// Item rule: a bool or an integral or enumeration value of up to 4 bytes is
// one 32-bit value; a pointer or an 8-byte integral value is 8 bytes at
// 8-byte alignment; a float is 4 bytes; any other trivially copyable value is
// a record of its own size, at 8-byte alignment when its type needs more than
// 4, else at 4. The stream rounds every item up to a multiple of 4 bytes.
// Both sides run on the one thread that owns their end of the queue.
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

enum GfxCommandRule : int32_t
{
    kGfxCommandRuleS,      // while the client serializes
    kGfxCommandRuleT,      // whenever a ring exists
    kGfxCommandRuleE,      // either
    kGfxCommandRuleAlways, // written into every recording
    kGfxCommandRuleWorker  // written only by the worker's own paths
};

enum GfxCommandSubmit : int32_t
{
    kGfxCommandSubmitNo,
    kGfxCommandSubmitYes,
    kGfxCommandSubmitWait,
    kGfxCommandSubmitEnds
};

enum GfxCommandKind : int32_t
{
    kGfxCommandKindArgs,
    kGfxCommandKindCustom,
    kGfxCommandKindStream,
    kGfxCommandKindOwned,
    kGfxCommandKindNone // no command: the id 0 of GfxDevice.def
};

enum GfxCommandId : int32_t
{
    kGfxCommandFirst = 10001,
    kGfxCommandLast = 10200,
#define GFX_COMMAND(id, tag, rule, submit, kind, mirror, payload) kGfxCommand##tag = id,
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_COMMAND
};

struct GfxCommandInfo
{
    int id;
    const char* tag;
    GfxCommandRule rule;
    GfxCommandSubmit submit;
    GfxCommandKind kind;
    bool mirror;
    const char* payload;
};

// Every row of GfxCommands.def, by increasing id.
const GfxCommandInfo* GetGfxCommands(size_t& count);
// The row of an id, or null for an unassigned id.
const GfxCommandInfo* FindGfxCommand(int id);

// Compile-time view of one row; id 0 and unassigned ids have kind None.
template <int Id> struct GfxCommandTraits
{
    static constexpr bool kExists = false;
    static constexpr GfxCommandRule kRule = kGfxCommandRuleWorker;
    static constexpr GfxCommandSubmit kSubmit = kGfxCommandSubmitNo;
    static constexpr GfxCommandKind kKind = kGfxCommandKindNone;
    static constexpr bool kMirror = false;
};
#define GFX_COMMAND(id, tag, rule, submit, kind, mirror, payload)                                                      \
    template <> struct GfxCommandTraits<id>                                                                            \
    {                                                                                                                  \
        static constexpr bool kExists = true;                                                                          \
        static constexpr GfxCommandRule kRule = kGfxCommandRule##rule;                                                 \
        static constexpr GfxCommandSubmit kSubmit = kGfxCommandSubmit##submit;                                         \
        static constexpr GfxCommandKind kKind = kGfxCommandKind##kind;                                                 \
        static constexpr bool kMirror = mirror;                                                                        \
    };
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_COMMAND

// Types only declared where an operation is expanded never travel as items.
template <class T, class = void> struct GfxStreamIsComplete : std::false_type
{
};
template <class T> struct GfxStreamIsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type
{
};

template <class T> struct GfxStreamItem
{
    using Value = std::remove_cv_t<std::remove_reference_t<T>>;
    static constexpr bool kScalar32 = (std::is_integral_v<Value> || std::is_enum_v<Value>)&&sizeof(Value) <= 4;
    static constexpr bool kScalar64 = (std::is_integral_v<Value> || std::is_enum_v<Value>)&&sizeof(Value) == 8;
    static constexpr bool kPointer = std::is_pointer_v<Value>;
    static constexpr bool kSerializable = []()
    {
        if constexpr (std::is_void_v<Value> || std::is_array_v<Value> || !GfxStreamIsComplete<Value>::value)
            return false;
        else
            return std::is_trivially_copyable_v<Value>;
    }();
    static constexpr uint32_t kAlignment = []() -> uint32_t
    {
        if constexpr (!kSerializable)
            return 4;
        else
            return (kPointer || kScalar64 || alignof(Value) > 4) ? 8 : 4;
    }();
};

template <class T> inline void GfxStreamWrite(ThreadedStreamBuffer& queue, const T& value)
{
    using Item = GfxStreamItem<T>;
    static_assert(Item::kSerializable, "only trivially copyable values travel in the stream");
    if constexpr (Item::kScalar32)
        queue.WriteValueType<uint32_t>(static_cast<uint32_t>(value));
    else if constexpr (Item::kScalar64)
        queue.WriteValueType<uint64_t>(static_cast<uint64_t>(value));
    else if constexpr (Item::kPointer)
        queue.WriteValueType<uint64_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)));
    else if (void* destination = queue.GetWriteDataPointer(sizeof(T), Item::kAlignment))
        std::memcpy(destination, &value, sizeof(T));
}

// Lays a command's items out in place, where GfxStreamWrite would put them one
// after another, so the reader cannot tell the two apart; the caller fills
// them. Start it at ThreadedStreamBuffer::TryReserveInPlaceWrite's answer for
// the sum of MostBytes of its items, and commit End():
//
//   GfxStreamPlacer place(queue.TryReserveInPlaceWrite(most));
//   *place.Item<uint32_t>() = id;
//   std::memcpy(place.Item<DrawBuffersRange>(count), ranges, ...);
//   queue.CommitInPlaceWrite(place.End());
class GfxStreamPlacer
{
public:
    explicit GfxStreamPlacer(char* at) : m_At(at) {}

    // Room for count values of T (a 32-bit scalar, an 8-byte one or a
    // record); no room, not even alignment, for none, as with empty arrays.
    template <class T> T* Item(size_t count = 1)
    {
        static_assert(GfxStreamItem<T>::kSerializable && !GfxStreamItem<T>::kPointer &&
                          (!GfxStreamItem<T>::kScalar32 || sizeof(T) == 4),
                      "place pointers and small scalars as the 8- or 4-byte values they travel as");
        if (count == 0)
            return nullptr;
        constexpr uintptr_t alignment = GfxStreamItem<T>::kAlignment;
        char* at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(m_At) + alignment - 1) & ~(alignment - 1));
        m_At = at + Length<T>(count);
        return reinterpret_cast<T*>(at);
    }
    char* End() const { return m_At; }

    // The most bytes count values of T take, with the alignment gap before them.
    template <class T> static constexpr size_t MostBytes(size_t count)
    {
        return count == 0 ? 0 : GfxStreamItem<T>::kAlignment - 4 + Length<T>(count);
    }

private:
    template <class T> static constexpr size_t Length(size_t count)
    {
        // The stream rounds each item up to its alignment, and to 4 at least.
        constexpr size_t unit = GfxStreamItem<T>::kAlignment;
        return (sizeof(T) * count + unit - 1) & ~(unit - 1);
    }

    char* m_At;
};

template <class T> inline T GfxStreamRead(ThreadedStreamBuffer& queue)
{
    using Item = GfxStreamItem<T>;
    static_assert(Item::kSerializable, "only trivially copyable values travel in the stream");
    if constexpr (std::is_same_v<T, bool>)
        return queue.ReadValueType<uint32_t>() != 0;
    else if constexpr (Item::kScalar32)
        return static_cast<T>(queue.ReadValueType<uint32_t>());
    else if constexpr (Item::kScalar64)
        return static_cast<T>(queue.ReadValueType<uint64_t>());
    else if constexpr (Item::kPointer)
        return reinterpret_cast<T>(static_cast<uintptr_t>(queue.ReadValueType<uint64_t>()));
    else
    {
        // Bytes, not a constructed value: the writer copied them the same way.
        alignas(T) unsigned char storage[sizeof(T)] = {};
        if (const void* source = queue.GetReadDataPointer(sizeof(T), Item::kAlignment))
            std::memcpy(storage, source, sizeof(T));
        T value;
        std::memcpy(static_cast<void*>(&value), storage, sizeof(T));
        return value;
    }
}

template <class... T> inline void GfxStreamWriteAll(ThreadedStreamBuffer& queue, const T&... values)
{
    (GfxStreamWrite(queue, values), ...);
}

template <class Signature> struct GfxStreamSignature;
template <class Ret, class... Params> struct GfxStreamSignature<Ret(Params...)>
{
    using Result = Ret;
    static constexpr bool kSerializable = (GfxStreamItem<Params>::kSerializable && ...);
    using Values = std::tuple<typename GfxStreamItem<Params>::Value...>;

    static Values Read(ThreadedStreamBuffer& queue)
    {
        // Braced initialisation reads the items left to right.
        return Values{GfxStreamRead<typename GfxStreamItem<Params>::Value>(queue)...};
    }
};

// Reads the arguments of an operation of that signature and hands them to
// call as lvalues; nothing is read for a signature that cannot travel.
template <class Signature, class Call> inline bool GfxStreamReadAndCall(ThreadedStreamBuffer& queue, Call&& call)
{
    using S = GfxStreamSignature<Signature>;
    if constexpr (S::kSerializable)
    {
        typename S::Values values = S::Read(queue);
        std::apply(call, values);
        return true;
    }
    else
        return false;
}
