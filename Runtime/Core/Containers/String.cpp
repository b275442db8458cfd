/*
 * Moves string text between three homes: the inline buffer, a heap block and borrowed characters.
 * Growing methods check the length first, let resize, reallocate or allocate pick the home, then
 * write the characters. Borrowed characters are not written to; a change copies them or lets them
 * go first. An over-long request is logged and keeps the text, so the basic_string fills compare
 * size() with what they asked for. The searches and the comparison only read data() and size(), so
 * they work alike for all three homes.
 */
#include "Runtime/Core/Containers/String.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace core
{
namespace string_storage_detail
{
// Far below anything allocatable; keeps capacity + 1 and doubling from overflowing.
template <typename T> constexpr size_t MaxCharacters()
{
    // For char and a 64-bit size_t this is 2^62 - 1, so twice the limit still fits in size_t.
    return (SIZE_MAX >> 2) / sizeof(T);
}

template <typename T> T* AllocateCharacters(size_t capacity, MemLabelId label)
{
    return static_cast<T*>(ORRERY_MALLOC_ALIGNED(label, (capacity + 1) * sizeof(T), 16));
}

// Callers return on false before they change the text. append and replace pass SIZE_MAX just to
// log the error, as they find the excess by subtraction, where a sum could wrap.
template <typename T> bool CheckLength(size_t length)
{
    if (length <= MaxCharacters<T>())
        return true;
    ErrorString("String length exceeds the largest supported size; the string is left unchanged");
    return false;
}

// Frees a temporary heap block when the scope ends.
struct TempBlockGuard
{
    void* ptr;
    MemLabelId label;
    ~TempBlockGuard()
    {
        if (ptr != nullptr)
            ORRERY_FREE(label, ptr);
    }
};
} // namespace string_storage_detail

// A block is freed under the label of the string holding it, so it may change hands only between
// equal labels. Otherwise assign copies owned or inline text and leaves other as it was.
template <typename T> StringStorageDefault<T>& StringStorageDefault<T>::operator=(StringStorageDefault&& other) noexcept
{
    if (this == &other)
        return *this;
    if (m_label == other.m_label)
    {
        deallocate();
        set_inline_empty();
        steal(other);
    }
    else
        assign(other);
    return *this;
}

// External characters are let go, not freed. The size and the inline buffer are left stale, so a
// caller that goes on using the string must set a new state afterwards.
template <typename T> void StringStorageDefault<T>::deallocate()
{
    if (owns_data())
        ORRERY_FREE(m_label, m_data);
    m_data = nullptr;
}

// The capacity travels with the pointer, so external text stays external. Emptying other at the
// end keeps two strings from freeing one block.
template <typename T> void StringStorageDefault<T>::steal(StringStorageDefault& other) noexcept
{
    // Only called on an empty string that holds no heap block.
    if (other.m_data != nullptr)
    {
        m_data = other.m_data;
        m_capacity = other.m_capacity;
    }
    else
        memcpy(m_buffer, other.m_buffer, sizeof(m_buffer));
    m_size = other.m_size;
    other.set_inline_empty();
}

template <typename T> void StringStorageDefault<T>::allocate(size_type n)
{
    deallocate();
    if (n > kInlineCapacity)
    {
        m_data = string_storage_detail::AllocateCharacters<T>(n, m_label);
        m_capacity = n;
    }
    m_size = 0;
    data()[0] = 0;
}

// Keeps the text while changing its home or its room, with one branch per starting state. The
// order of writes matters because m_capacity and m_buffer share bytes. Inline text with a small n
// needs no work.
template <typename T> void StringStorageDefault<T>::reallocate(size_type n)
{
    // Never below the size: the text must fit what it moves into.
    if (n < m_size)
        n = m_size;
    if (owns_data())
    {
        if (n > kInlineCapacity)
        {
            m_data = static_cast<T*>(ORRERY_REALLOC_ALIGNED(m_label, m_data, (n + 1) * sizeof(T), 16));
            m_capacity = n;
        }
        else
        {
            // The copy into m_buffer overwrites m_capacity, and m_size + 1 characters fit because
            // m_size <= n <= kInlineCapacity.
            T* old = m_data;
            m_data = nullptr;
            memcpy(m_buffer, old, (m_size + 1) * sizeof(T));
            ORRERY_FREE(m_label, old);
        }
    }
    else if (m_data != nullptr)
    {
        // External: the characters stay where they are, and may lack a NUL, so the
        // terminator is written rather than copied.
        const T* source = m_data;
        if (n > kInlineCapacity)
        {
            m_data = string_storage_detail::AllocateCharacters<T>(n, m_label);
            m_capacity = n;
        }
        else
            m_data = nullptr;
        if (m_size != 0)
            memcpy(data(), source, m_size * sizeof(T));
        data()[m_size] = 0;
    }
    else if (n > kInlineCapacity)
    {
        // The block is filled before m_capacity is stored, which would overwrite the inline text
        // being copied.
        T* block = string_storage_detail::AllocateCharacters<T>(n, m_label);
        memcpy(block, m_buffer, (m_size + 1) * sizeof(T));
        m_data = block;
        m_capacity = n;
    }
}

// Does not shrink. An external string reports its size as its capacity, so reserving exactly that
// size gives it characters of its own.
template <typename T> void StringStorageDefault<T>::reserve(size_type n)
{
    if (!string_storage_detail::CheckLength<T>(n))
        return;
    if (n >= capacity())
        reallocate(n);
}

// Leaves new characters for the caller to fill. With amortise, growth at least doubles: from the
// inline 15, a request for 16 gets room for 30, and one for 40 gets exactly 40. Without it, growth
// is exact.
template <typename T> void StringStorageDefault<T>::resize(size_type n, bool amortise)
{
    if (!string_storage_detail::CheckLength<T>(n))
        return;
    size_type current = capacity();
    if (current < n)
        reallocate(amortise && n < 2 * current ? 2 * current : n);
    else if (is_external())
        reallocate(m_size); // about to write the NUL: never into someone else's characters
    m_size = n;
    data()[n] = 0;
}

// Copies the characters, so a successful call leaves no external text. When room is short the old
// block is dropped, not resized, as its content is not needed.
template <typename T> void StringStorageDefault<T>::assign(const T* text, size_type length)
{
    if (!string_storage_detail::CheckLength<T>(length))
        return;
    if (!is_external() && points_into_text(text))
    {
        // A piece of our own text: move it down in place. External text is excluded
        // because its characters belong to someone else.
        size_type available = data() + m_size - text;
        // For "abcdef", assign(data() + 2, 10) finds 4 characters available and gives "cdef".
        if (length > available)
            length = available;
        memmove(data(), text, length * sizeof(T));
        m_size = length;
        data()[length] = 0;
        return;
    }
    if (is_external())
        allocate(length); // the external characters are not freed, so text stays valid
    else if (capacity() < length)
        allocate(length);
    if (length != 0)
        memcpy(data(), text, length * sizeof(T));
    m_size = length;
    data()[length] = 0;
}

template <typename T> void StringStorageDefault<T>::assign(const StringStorageDefault& other)
{
    if (&other == this)
        return;
    if (other.is_external())
    {
        // This comes before m_capacity is zeroed: with capacity 0 an owned block would look
        // external and never be freed.
        deallocate();
        m_data = other.m_data;
        m_capacity = 0;
        m_size = other.m_size;
        return;
    }
    assign(other.data(), other.m_size);
}

// Stores the pointer without copying and marks it with capacity 0. The const_cast only lets m_data
// hold it; writing methods leave the external state before they write.
template <typename T> void StringStorageDefault<T>::assign_external(const T* text, size_type length)
{
    if (text == nullptr)
    {
        deallocate();
        set_inline_empty();
        return;
    }
    if (owns_data() && text >= m_data && text <= m_data + m_capacity)
    {
        // Referring to our own block would dangle once it is freed; copy instead.
        assign(text, length);
        return;
    }
    deallocate();
    m_data = const_cast<T*>(text);
    m_capacity = 0;
    m_size = length;
}

// A source inside the string is kept as an offset, because resize may move the text and free the
// old block. Appending "ab" to itself keeps offset 0 and reads from the new data().
template <typename T> void StringStorageDefault<T>::append(const T* text, size_type length)
{
    if (length == 0)
        return;
    size_type oldSize = m_size;
    if (length > string_storage_detail::MaxCharacters<T>() - oldSize)
    {
        string_storage_detail::CheckLength<T>(SIZE_MAX);
        return;
    }
    bool inside = points_into_text(text);
    size_type offset = inside ? size_type(text - data()) : 0;
    resize(oldSize + length, true);
    const T* source = inside ? data() + offset : text;
    memmove(data() + oldSize, source, length * sizeof(T));
}

// Moves the tail, then fills the gap. Replacing 3 characters at 1 in "abcdef" with "X" leaves a
// tail of 2, which moves from index 4 to 2; the size becomes 4 and the result is "aXef".
template <typename T>
void StringStorageDefault<T>::replace(size_type pos, size_type count, const T* text, size_type length)
{
    make_owned();
    if (pos > m_size)
    {
        ErrorString("String replace position is past the end of the string; replacing at the end instead");
        pos = m_size;
    }
    if (count > m_size - pos)
        count = m_size - pos;
    if (length > count && length - count > string_storage_detail::MaxCharacters<T>() - m_size)
    {
        string_storage_detail::CheckLength<T>(SIZE_MAX);
        return;
    }

    // A source inside our own text is copied aside first: the tail move below would
    // overwrite it.
    char stackCopy[2000];
    string_storage_detail::TempBlockGuard heapCopy = {nullptr, kMemTempAlloc};
    const T* source = text;
    if (text != nullptr && text >= data() && text <= data() + m_size)
    {
        size_type available = data() + m_size - text;
        if (length > available)
            length = available;
        size_type bytes = length * sizeof(T);
        void* copy = stackCopy;
        if (bytes > 1999)
        {
            heapCopy.ptr = ORRERY_MALLOC(kMemTempAlloc, bytes);
            copy = heapCopy.ptr;
        }
        if (bytes != 0)
            memcpy(copy, text, bytes);
        source = static_cast<const T*>(copy);
    }

    size_type oldSize = m_size;
    size_type tail = oldSize - pos - count;
    // When shrinking, the tail moves before resize, whose NUL could land inside it. When growing,
    // it moves after resize, because the room is not there until then.
    if (length < count)
        memmove(data() + pos + length, data() + pos + count, tail * sizeof(T));
    resize(oldSize + length - count, true);
    if (length > count)
        memmove(data() + pos + length, data() + pos + count, tail * sizeof(T));
    if (source != nullptr && length != 0)
        memcpy(data() + pos, source, length * sizeof(T));
}

// A count of npos erases the rest. Erasing nothing returns before make_owned, so an external
// string stays shared.
template <typename T> void StringStorageDefault<T>::erase(size_type pos, size_type count)
{
    if (pos > m_size)
    {
        ErrorString("String erase position is past the end of the string; nothing erased");
        return;
    }
    if (count > m_size - pos)
        count = m_size - pos;
    if (count == 0)
        return;
    make_owned();
    T* d = data();
    memmove(d + pos, d + pos + count, (m_size - pos - count) * sizeof(T));
    m_size -= count;
    d[m_size] = 0;
}

// An owned block is kept for reuse. External text is let go instead, as a NUL written there would
// change the owner's characters.
template <typename T> void StringStorageDefault<T>::clear()
{
    if (is_external())
    {
        set_inline_empty();
        return;
    }
    m_size = 0;
    data()[0] = 0;
}

// Pointers can be exchanged only if both strings use m_data under one label. Otherwise three
// assigns do the work: owned and inline text is copied, external text stays shared, and each
// string keeps its label.
template <typename T> void StringStorageDefault<T>::swap(StringStorageDefault& other)
{
    if (this == &other)
        return;
    if (m_label == other.m_label && m_data != nullptr && other.m_data != nullptr)
    {
        T* d = m_data;
        m_data = other.m_data;
        other.m_data = d;
        uint64_t c = m_capacity;
        m_capacity = other.m_capacity;
        other.m_capacity = c;
        uint64_t s = m_size;
        m_size = other.m_size;
        other.m_size = s;
        return;
    }
    StringStorageDefault temp(kMemTempAlloc);
    temp.assign(*this);
    assign(other);
    other.assign(temp);
}

template <typename T> void StringStorageDefault<T>::make_owned()
{
    if (is_external())
        reallocate(m_size);
}

// The member bodies are in this file, so storage for another character type needs an instantiation
// here too.
template class StringStorageDefault<char>;

// --- basic_string -----------------------------------------------------------

template <typename T, typename Storage>
basic_string<T, Storage>::basic_string(const basic_string& other, size_type pos, size_type count, MemLabelId label)
    : m_storage(label)
{
    // A start past the end gives an empty string. Comparing count with the remainder avoids pos +
    // count, which would wrap for npos.
    if (pos > other.size())
        pos = other.size();
    if (count > other.size() - pos)
        count = other.size() - pos;
    m_storage.assign(other.data() + pos, count);
}

template <typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::append(size_type count, T ch)
{
    if (count == 0)
        return *this;
    size_type oldSize = size();
    m_storage.resize(oldSize + count, true);
    // A refused resize leaves the size as it was, and filling anyway would write past the buffer.
    if (size() != oldSize + count)
        return *this;
    T* d = m_storage.data();
    for (size_type i = oldSize; i < oldSize + count; ++i)
        d[i] = ch;
    return *this;
}

template <typename T, typename Storage> void basic_string<T, Storage>::resize(size_type n, T fill)
{
    size_type oldSize = size();
    m_storage.resize(n, false);
    if (size() != n)
        return;
    T* d = m_storage.data();
    for (size_type i = oldSize; i < n; ++i)
        d[i] = fill;
}

// The first differing character decides, then the length: "abc" against "abd" gives -1, and "ab"
// against "abcd" gives -2.
template <typename T, typename Storage> int basic_string<T, Storage>::compare(const basic_string& other) const
{
    typedef std::make_unsigned_t<T> U;
    const T* a = data();
    const T* b = other.data();
    size_type n = size() < other.size() ? size() : other.size();
    for (size_type i = 0; i < n; ++i)
        if (a[i] != b[i])
            return int(U(a[i])) - int(U(b[i]));
    if (size() == other.size())
        return 0;
    // The size difference, kept within int.
    if (size() > other.size())
        return size() - other.size() > size_type(INT32_MAX) ? INT32_MAX : int(size() - other.size());
    return other.size() - size() > size_type(INT32_MAX) ? -INT32_MAX : -int(other.size() - size());
}

namespace string_storage_detail
{
// The set ends at its first NUL, so a NUL in the searched string never counts as a member.
template <typename T> bool InSet(const T* set, T ch)
{
    for (; *set != 0; ++set)
        if (*set == ch)
            return true;
    return false;
}
} // namespace string_storage_detail

// An empty text is found at pos, even past the end. The range check keeps n - count from wrapping.
// Looking for "an" in "banana" from 2 tries 2, then returns 3.
template <typename T, typename Storage>
typename basic_string<T, Storage>::size_type basic_string<T, Storage>::find(const T* text, size_type pos,
                                                                            size_type count) const
{
    if (count == 0)
        return pos;
    size_type n = size();
    if (pos > n || count > n - pos)
        return npos;
    const T* d = data();
    for (size_type i = pos, last = n - count; i <= last; ++i)
        if (d[i] == text[0] && memcmp(d + i, text, count * sizeof(T)) == 0)
            return i;
    return npos;
}

// pos is the highest start allowed, cut to n - count so that a match fits. The index is unsigned,
// so the loop stops explicitly at 0 instead of wrapping.
template <typename T, typename Storage>
typename basic_string<T, Storage>::size_type basic_string<T, Storage>::rfind(const T* text, size_type pos,
                                                                             size_type count) const
{
    size_type n = size();
    if (count > n)
        return npos;
    if (count == 0)
        return pos < n ? pos : n;
    const T* d = data();
    for (size_type i = pos < n - count ? pos : n - count;; --i)
    {
        if (d[i] == text[0] && memcmp(d + i, text, count * sizeof(T)) == 0)
            return i;
        if (i == 0)
            break;
    }
    return npos;
}

template <typename T, typename Storage>
typename basic_string<T, Storage>::size_type basic_string<T, Storage>::find_last_of(const T* set, size_type pos) const
{
    size_type n = size();
    if (n == 0 || set == nullptr)
        return npos;
    const T* d = data();
    for (size_type i = pos < n - 1 ? pos : n - 1;; --i)
    {
        if (string_storage_detail::InSet(set, d[i]))
            return i;
        if (i == 0)
            break;
    }
    return npos;
}

// Compares directly and not through a set, so this form can also find a NUL character.
template <typename T, typename Storage>
typename basic_string<T, Storage>::size_type basic_string<T, Storage>::find_last_of(T ch, size_type pos) const
{
    size_type n = size();
    if (n == 0)
        return npos;
    const T* d = data();
    for (size_type i = pos < n - 1 ? pos : n - 1;; --i)
    {
        if (d[i] == ch)
            return i;
        if (i == 0)
            break;
    }
    return npos;
}

// With a null or empty set every character qualifies, so pos itself is the answer if it is in
// range.
template <typename T, typename Storage>
typename basic_string<T, Storage>::size_type basic_string<T, Storage>::find_first_not_of(const T* set,
                                                                                         size_type pos) const
{
    size_type n = size();
    if (pos >= n)
        return npos;
    if (set == nullptr || set[0] == 0)
        return pos;
    const T* d = data();
    for (size_type i = pos; i < n; ++i)
        if (!string_storage_detail::InSet(set, d[i]))
            return i;
    return npos;
}

// Suits trimming at the end: with a set of one space, "ab  " is tried at 3, 2 and 1 and gives 1.
template <typename T, typename Storage>
typename basic_string<T, Storage>::size_type basic_string<T, Storage>::find_last_not_of(const T* set,
                                                                                        size_type pos) const
{
    size_type n = size();
    if (n == 0)
        return npos;
    size_type start = pos < n - 1 ? pos : n - 1;
    if (set == nullptr || set[0] == 0)
        return start;
    const T* d = data();
    for (size_type i = start;; --i)
    {
        if (!string_storage_detail::InSet(set, d[i]))
            return i;
        if (i == 0)
            break;
    }
    return npos;
}

template class basic_string<char, StringStorageDefault<char>>;

} // namespace core
