#pragma once
// A per-thread stack of the managed methods running on the thread, kept by
// the invokers so a stack trace can be given without unwinding native frames.
//
//   Object* Invoke(const corvid::Method* method, void* target, void** args)
//   {
//       corvid::ShadowFrame frame(method);          // popped when the call ends or unwinds
//       return method->invoker(method, target, args);
//   }
//   core::string trace = corvid::CurrentStackTrace(); // "Game.Player:Hit ()\n..." innermost first
//
// Frames are strictly nested: never keep a ShadowFrame alive across a
// coroutine's co_yield (the frame would outlive the step that pushed it).
#include "corvid/CorvidTypes.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace corvid
{
struct ShadowStackEntry
{
    const Class* klass = nullptr;
    const char* method = nullptr;
};

// Deeper frames are counted but not recorded.
constexpr uint32_t kShadowStackCapacity = 256;

class ShadowFrame
{
public:
    explicit ShadowFrame(const Method* method) noexcept;
    ShadowFrame(const Class* klass, const char* methodName) noexcept;
    ~ShadowFrame();
    ShadowFrame(const ShadowFrame&) = delete;
    ShadowFrame& operator=(const ShadowFrame&) = delete;

private:
    uint32_t m_Depth; // the depth before this frame was pushed
};

// Frames on the calling thread's stack, unrecorded deep ones included.
uint32_t ShadowStackDepth();
// Copies up to `capacity` recorded frames, innermost first; returns the number copied.
uint32_t CopyShadowStack(ShadowStackEntry* out, uint32_t capacity);
// The innermost recorded frame; an empty entry when the stack is empty.
ShadowStackEntry CurrentShadowFrame();
// One line per frame, innermost first: "Namespace.Class:Method ()".
core::string CurrentStackTrace();
} // namespace corvid
