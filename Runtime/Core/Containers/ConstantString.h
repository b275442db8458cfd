#pragma once
// Immutable string handle: points at a shared common string (no allocation) or
// at a reference-counted heap copy, so copying a name never allocates.
//
//   ConstantString field;
//   field.assign("m_Name", kMemSerialization);     // common: points into the buffer
//   ConstantString custom("m_FishingLine", kMemSerialization); // one owned block
//   ConstantString copy = custom;                    // shares it: one atomic increment
//   if (copy == "m_FishingLine") ...
//
// Copies of one text may be made and dropped on different threads; a single
// ConstantString object is used by one thread at a time. Assigning from text
// uses the common string table, so do it between the order -1 initialisers and
// their cleanups (outside that window the text simply gets an owned copy).
#include "Runtime/Allocator/MemoryMacros.h"

#include <atomic>
#include <cstdint>

class ConstantString
{
public:
    ConstantString() : m_Buffer(nullptr) {}
    ConstantString(const char* text, MemLabelId label) : m_Buffer(nullptr) { assign(text, label); }
    ConstantString(const ConstantString& other) : m_Buffer(nullptr) { assign(other); }
    ~ConstantString() { cleanup(); }

    ConstantString& operator=(const ConstantString& other)
    {
        assign(other);
        return *this;
    }

    // Uses the common copy when there is one, else an owned copy under label.
    // Null text leaves the string unset.
    void assign(const char* text, MemLabelId label);
    // Shares the other's text.
    void assign(const ConstantString& other);
    // Points at the common buffer's empty string.
    void create_empty();
    // Drops this handle's reference (freeing an owned block with the last one)
    // and leaves the string unset.
    void cleanup();

    // The text; an unset string reads as "".
    const char* c_str() const { return m_Buffer != nullptr ? m_Buffer : ""; }
    bool empty() const { return m_Buffer == nullptr || m_Buffer[0] == 0; }
    // True while the text is a reference-counted heap copy.
    bool owns_string() const;

    bool operator==(const ConstantString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const ConstantString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

private:
    // The header in front of an owned block's characters.
    struct OwnedHeader
    {
        std::atomic<int32_t> refCount;
        MemLabelId label;
    };
    static_assert(sizeof(OwnedHeader) == 8, "the characters follow a 32-bit count and a 32-bit label");

    static OwnedHeader* HeaderOf(const char* text)
    {
        return reinterpret_cast<OwnedHeader*>(const_cast<char*>(text) - sizeof(OwnedHeader));
    }
    static void Retain(const char* text);
    static void Release(const char* text);

    const char* m_Buffer;
};
