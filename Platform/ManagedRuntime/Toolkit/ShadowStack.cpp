/*
 * Keeps a per-thread record of the managed methods being run, for stack traces and for finding the
 * current method. A ShadowFrame pushes an entry when constructed and restores the earlier depth
 * when destroyed, so frames have to be scoped objects that nest on one thread. The storage is
 * fixed: deeper frames are counted but not stored, and readers clamp the depth to the capacity.
 */
#include "corvid/Toolkit/ShadowStack.h"

#include "corvid/Class.h"
#include "Runtime/Utilities/Format.h"

namespace corvid
{
namespace shadow_stack_detail
{
// Plain data so the thread-local needs no constructor or exit hook.
struct ThreadShadowStack
{
    ShadowStackEntry entries[kShadowStackCapacity];
    // Counts all live frames and may exceed kShadowStackCapacity; only entries below both limits
    // are valid.
    uint32_t depth;
};

thread_local ThreadShadowStack t_ShadowStack;

uint32_t Push(const Class* klass, const char* method)
{
    ThreadShadowStack& stack = t_ShadowStack;
    const uint32_t depth = stack.depth;
    if (depth < kShadowStackCapacity)
    {
        stack.entries[depth].klass = klass;
        stack.entries[depth].method = method;
    }
    // Advances even when nothing was stored, so CurrentStackTrace can tell how many frames are
    // missing.
    stack.depth = depth + 1;
    return depth;
}

// Only the outermost class contributes its namespace: Inner declared in Outer of namespace Game
// becomes Game.Outer/Inner.
void AppendClassName(core::string& text, const Class* klass)
{
    if (klass->declaringType)
    {
        AppendClassName(text, klass->declaringType);
        text += "/";
    }
    else if (klass->nameSpace && *klass->nameSpace)
    {
        text += klass->nameSpace;
        text += ".";
    }
    text += klass->name ? klass->name : "(unnamed)";
}
} // namespace shadow_stack_detail

ShadowFrame::ShadowFrame(const Method* method) noexcept
    : m_Depth(shadow_stack_detail::Push(method ? method->klass : nullptr, method ? method->name : nullptr))
{
}

ShadowFrame::ShadowFrame(const Class* klass, const char* methodName) noexcept
    : m_Depth(shadow_stack_detail::Push(klass, methodName))
{
}

ShadowFrame::~ShadowFrame()
{
    // Restoring the depth (rather than decrementing) keeps the stack right even
    // when an inner frame was skipped by a non-unwinding exit.
    shadow_stack_detail::t_ShadowStack.depth = m_Depth;
}

uint32_t ShadowStackDepth()
{
    return shadow_stack_detail::t_ShadowStack.depth;
}

// Copies the newest recorded frames first and returns how many were written, which is 0 for a null
// out. Beyond the capacity it starts at the deepest recorded frame, not the innermost one.
uint32_t CopyShadowStack(ShadowStackEntry* out, uint32_t capacity)
{
    const shadow_stack_detail::ThreadShadowStack& stack = shadow_stack_detail::t_ShadowStack;
    const uint32_t recorded = stack.depth < kShadowStackCapacity ? stack.depth : kShadowStackCapacity;
    uint32_t copied = 0;
    for (uint32_t i = recorded; i > 0 && copied < capacity && out; --i)
        out[copied++] = stack.entries[i - 1];
    return copied;
}

ShadowStackEntry CurrentShadowFrame()
{
    ShadowStackEntry entry;
    CopyShadowStack(&entry, 1);
    return entry;
}

// Lists one frame per line, innermost first, in the form Game.Player:Update (). A frame without a
// class shows just its method name.
core::string CurrentStackTrace()
{
    const shadow_stack_detail::ThreadShadowStack& stack = shadow_stack_detail::t_ShadowStack;
    core::string text;
    const uint32_t recorded = stack.depth < kShadowStackCapacity ? stack.depth : kShadowStackCapacity;
    if (stack.depth > recorded)
        text += Format("(%u deeper frames not recorded)\n", stack.depth - recorded);
    for (uint32_t i = recorded; i > 0; --i)
    {
        const ShadowStackEntry& entry = stack.entries[i - 1];
        if (entry.klass)
        {
            shadow_stack_detail::AppendClassName(text, entry.klass);
            text += ":";
        }
        text += entry.method ? entry.method : "(unknown)";
        text += " ()\n";
    }
    return text;
}
} // namespace corvid
