/*
 * Splits the string into a storage class, which knows where the characters are and who owns them,
 * and a thin string class that turns C strings, iterators and other strings into pointer and
 * length calls on it. Null C strings count as empty, because their length comes from length_of.
 * Reads go straight to data(), while mutable access first detaches external text and so may copy.
 * A string keeps the memory label it was built with, and copying, moving and swapping respect
 * that. Comparison and concatenation at the end are built on the same public calls.
 */
#pragma once
// The engine string. Short text (up to 15 characters) lives inside the object,
// longer text in a heap block under the string's memory label, and a string can
// also refer to characters it does not own ("external" text).
//
//   core::string name("Player");               // inline, no allocation
//   name += " One";                             // grows by doubling when it must
//   core::string big(path, kMemFile);           // heap text under "File"
//   core::string view = core::string::create_from_external(table[i]); // no copy
//   core::string_with_label<kMemTempAlloc> scratch; // default label "TempAlloc"
//
// Copying an external string shares the characters, so their owner must keep them
// alive and unchanged while any copy exists. Writing through begin(), end() or
// operator[] first gives the string characters of its own. External text need not
// end in a NUL: c_str() of such a string returns the external characters as they are.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace core
{

// The state is encoded in two fields. A null m_data means inline text; a pointer with a non-zero
// m_capacity is an owned block; a pointer with capacity 0 is external text. Every method that
// changes m_data has to leave one of these three behind, with m_size matching.
template <typename T> class StringStorageDefault
{
public:
    typedef T value_type;
    typedef size_t size_type;

    // Characters that fit the 16-byte inline buffer next to their NUL.
    static constexpr size_type kInlineCapacity = 16 / sizeof(T) - 1;

    explicit StringStorageDefault(MemLabelId label = kMemString) noexcept : m_data(nullptr), m_size(0), m_label(label)
    {
        m_buffer[0] = 0;
    }
    // Copies and moves take the label of other. For the move this is what lets steal take the
    // block without a label check.
    StringStorageDefault(const StringStorageDefault& other) : StringStorageDefault(other.m_label) { assign(other); }
    StringStorageDefault(StringStorageDefault&& other) noexcept : StringStorageDefault(other.m_label) { steal(other); }
    ~StringStorageDefault() { deallocate(); }

    // Unlike construction, assignment keeps this string's own label. Self-assignment is caught
    // inside assign.
    StringStorageDefault& operator=(const StringStorageDefault& other)
    {
        assign(other);
        return *this;
    }
    StringStorageDefault& operator=(StringStorageDefault&& other) noexcept;

    const T* data() const { return m_data != nullptr ? m_data : m_buffer; }
    T* data() { return m_data != nullptr ? m_data : m_buffer; }
    size_type size() const { return m_size; }
    // External text reports its size, so it never seems to have spare room and any growth goes
    // through reallocate, which copies it out.
    size_type capacity() const
    {
        if (m_data == nullptr)
            return kInlineCapacity;
        return m_capacity != 0 ? m_capacity : m_size;
    }
    MemLabelId get_memory_label() const { return m_label; }
    // Blocks are allocated only for more than kInlineCapacity characters, which leaves capacity 0
    // free to mark external text. The m_data test is needed as well, since without a pointer those
    // bytes hold inline text.
    bool is_external() const { return m_data != nullptr && m_capacity == 0; }
    bool owns_data() const { return m_data != nullptr && m_capacity != 0; }

    void assign(const T* text, size_type length);
    void assign(const StringStorageDefault& other);
    void assign_external(const T* text, size_type length);
    // Drops the text, whereas reallocate keeps it and never goes below its size.
    void allocate(size_type n);
    void reallocate(size_type n);
    void reserve(size_type n);
    // The caller must fill the characters added between the old and the new size. Lengths over the
    // limit leave the size unchanged.
    void resize(size_type n, bool amortise);
    void append(const T* text, size_type length);
    void replace(size_type pos, size_type count, const T* text, size_type length);
    void erase(size_type pos, size_type count);
    void clear();
    void swap(StringStorageDefault& other);
    // Gives an external string characters of its own (exactly its size); no-op otherwise.
    void make_owned();

private:
    void deallocate();
    void steal(StringStorageDefault& other) noexcept;
    // Does not free anything: a block still owned here would be lost, so callers free it or hand
    // it over first.
    void set_inline_empty()
    {
        m_data = nullptr;
        m_buffer[0] = 0;
        m_size = 0;
    }
    // The end is exclusive, so a pointer to the terminating NUL does not count as inside the text.
    bool points_into_text(const T* p) const { return p >= data() && p < data() + m_size; }

    T* m_data;
    union
    {
        // Shares its bytes with the inline buffer and is meaningful only while m_data is set.
        // Storing it destroys inline text, and writing inline text destroys it, so copy out
        // whatever is still needed first.
        uint64_t m_capacity;
        T m_buffer[16 / sizeof(T)];
    };
    uint64_t m_size;
    // Set at construction and not changed by assignment or swap, because an owned block has to be
    // freed under the label it was allocated with.
    MemLabelId m_label;
};

// The member bodies are not in this header; char uses the one instantiation made in String.cpp.
extern template class StringStorageDefault<char>;

// Holds no state besides the storage. Position and count arguments are mostly clamped to the text
// instead of being treated as errors.
template <typename T, typename Storage = StringStorageDefault<T>> class basic_string
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef T& reference;
    typedef const T& const_reference;

    // The largest size_type. It reports a failed search, and as a count it means "to the end",
    // because counts are clamped to what remains.
    static constexpr size_type npos = ~size_type(0);

    basic_string() : m_storage(kMemString) {}
    explicit basic_string(MemLabelId label) : m_storage(label) {}
    basic_string(const T* text) : m_storage(kMemString) { assign(text); }
    basic_string(const T* text, MemLabelIdentifier label) : m_storage(label) { assign(text); }
    // MemLabelId is an int, so (text, int) cannot tell a length from a label: pass a
    // size_t length, a kMem... label, or all three arguments.
    basic_string(const T* text, int lengthOrLabel) = delete;
    // Takes any integer type but int, which the deleted overload catches. A negative long turns
    // into a huge size_type, which the storage refuses with an error, leaving the string empty.
    template <typename Length>
    requires(std::is_integral_v<Length> && !std::is_same_v<Length, int>) basic_string(const T* text, Length length)
        : m_storage(kMemString)
    {
        m_storage.assign(text, static_cast<size_type>(length));
    }
    basic_string(const T* text, size_type length, MemLabelId label) : m_storage(label)
    {
        m_storage.assign(text, length);
    }
    basic_string(const basic_string& other, size_type pos, size_type count = npos, MemLabelId label = kMemString);
    // Would silently read the label as a position.
    basic_string(const basic_string& other, MemLabelIdentifier label) = delete;
    basic_string(size_type count, T ch, MemLabelId label = kMemString) : m_storage(label) { resize(count, ch); }
    // Integral arguments are excluded so that a count and a character are not taken for a pair of
    // iterators.
    template <typename It>
    requires(!std::is_integral_v<It>) basic_string(It first, It last, MemLabelId label = kMemString) : m_storage(label)
    {
        append(first, last);
    }
    // Standard-library strings (anything with traits and an allocator).
    template <typename StdString, typename = typename StdString::traits_type,
              typename = typename StdString::allocator_type>
    explicit basic_string(const StdString& text, MemLabelId label = kMemString) : m_storage(label)
    {
        m_storage.assign(text.data(), text.size());
    }
    basic_string(const basic_string& other) = default;
    basic_string(basic_string&& other) noexcept = default;

    basic_string& operator=(const basic_string& other) = default;
    basic_string& operator=(basic_string&& other) noexcept = default;
    basic_string& operator=(const T* text) { return assign(text); }
    // ch is a copy on the stack, so it stays valid even when it came from this string.
    basic_string& operator=(T ch) { return assign(&ch, 1); }

    // A string in the external state over characters the caller keeps alive. As with
    // the constructors, (text, int) is refused: it could be a length or a label.
    static basic_string create_from_external(const T* text, MemLabelIdentifier label = kMemString)
    {
        return create_from_external(text, length_of(text), label);
    }
    static basic_string create_from_external(const T* text, int lengthOrLabel) = delete;
    template <typename Length>
    requires(std::is_integral_v<Length> && !std::is_same_v<Length, int>) static basic_string
        create_from_external(const T* text, Length length)
    {
        return create_from_external(text, static_cast<size_type>(length), kMemString);
    }
    // The returned string is still external: a move hands over the pointer together with its zero
    // capacity.
    static basic_string create_from_external(const T* text, size_type length, MemLabelId label)
    {
        basic_string result(label);
        result.m_storage.assign_external(text, length);
        return result;
    }

    basic_string& assign(const T* text) { return assign(text, length_of(text)); }
    basic_string& assign(const T* text, size_type length)
    {
        m_storage.assign(text, length);
        return *this;
    }
    // Goes through the storage overload, so external text is shared. Passing other.data() and
    // other.size() would copy it.
    basic_string& assign(const basic_string& other)
    {
        m_storage.assign(other.m_storage);
        return *this;
    }
    basic_string& assign_external(const T* text) { return assign_external(text, length_of(text)); }
    basic_string& assign_external(const T* text, size_type length)
    {
        m_storage.assign_external(text, length);
        return *this;
    }

    basic_string& append(const T* text) { return append(text, length_of(text)); }
    basic_string& append(const T* text, size_type length)
    {
        m_storage.append(text, length);
        return *this;
    }
    // Appending a string to itself works, since the storage notices a source inside its own text.
    basic_string& append(const basic_string& other) { return append(other.data(), other.size()); }
    basic_string& append(size_type count, T ch);
    // One character at a time with exact growth.
    template <typename It>
    requires(!std::is_integral_v<It>) basic_string& append(It first, It last)
    {
        for (; first != last; ++first)
        {
            T ch = static_cast<T>(*first);
            // Reserving one more character first keeps the append below from doubling. Past the
            // inline room this reallocates for each character, for example to 16, 17 and 18, so
            // reserve ahead for long ranges.
            if (size() + 1 > capacity())
                m_storage.reserve(size() + 1);
            m_storage.append(&ch, 1);
        }
        return *this;
    }
    // Passes the address of a local copy, so push_back(s[0]) is unaffected when growth moves the
    // text.
    void push_back(T ch) { m_storage.append(&ch, 1); }
    basic_string& operator+=(const basic_string& other) { return append(other); }
    basic_string& operator+=(const T* text) { return append(text); }
    basic_string& operator+=(T ch)
    {
        push_back(ch);
        return *this;
    }

    basic_string& replace(size_type pos, size_type count, const T* text, size_type length)
    {
        m_storage.replace(pos, count, text, length);
        return *this;
    }
    basic_string& replace(size_type pos, size_type count, const T* text)
    {
        return replace(pos, count, text, length_of(text));
    }
    basic_string& replace(size_type pos, size_type count, const basic_string& other)
    {
        return replace(pos, count, other.data(), other.size());
    }
    basic_string& erase(size_type pos = 0, size_type count = npos)
    {
        m_storage.erase(pos, count);
        return *this;
    }
    // Both iterators must point into the current data(). They become a position first, because
    // erasing from external text moves it to new storage; the result is then taken from the new
    // begin().
    iterator erase(const_iterator first, const_iterator last)
    {
        size_type pos = first - data();
        m_storage.erase(pos, last - first);
        return begin() + pos;
    }
    void clear() { m_storage.clear(); }
    void swap(basic_string& other) { m_storage.swap(other.m_storage); }

    // Exact growth; new characters are set to the fill character.
    void resize(size_type n, T fill = T());
    void reserve(size_type n) { m_storage.reserve(n); }

    const T* c_str() const { return m_storage.data(); }
    const T* data() const { return m_storage.data(); }
    size_type size() const { return m_storage.size(); }
    size_type length() const { return m_storage.size(); }
    bool empty() const { return m_storage.size() == 0; }
    size_type capacity() const { return m_storage.capacity(); }
    MemLabelId get_memory_label() const { return m_storage.get_memory_label(); }
    bool is_external() const { return m_storage.is_external(); }
    bool owns_data() const { return m_storage.owns_data(); }

    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    // The writing forms give external text storage of its own first.
    iterator begin()
    {
        m_storage.make_owned();
        return m_storage.data();
    }
    // Detaches just as begin() does, so the two agree in whichever order they are called. Pairing
    // it with a const begin() taken earlier on external text would span two different buffers.
    iterator end()
    {
        m_storage.make_owned();
        return m_storage.data() + size();
    }
    const T& operator[](size_type i) const { return data()[i]; }
    // Detaches external text even if the caller only reads. Read through a const string to avoid
    // that copy. The index is not checked.
    T& operator[](size_type i) { return begin()[i]; }
    // The string must not be empty, as size() - 1 would wrap.
    const T& back() const { return data()[size() - 1]; }

    // The copy gets this string's label, not the default one, and owns its characters even if this
    // string is external.
    basic_string substr(size_type pos = 0, size_type count = npos) const
    {
        return basic_string(*this, pos, count, get_memory_label());
    }

    int compare(const basic_string& other) const;

    size_type find(const T* text, size_type pos, size_type count) const;
    size_type find(const T* text, size_type pos = 0) const { return find(text, pos, length_of(text)); }
    size_type find(const basic_string& other, size_type pos = 0) const { return find(other.data(), pos, other.size()); }
    size_type find(T ch, size_type pos = 0) const { return find(&ch, pos, 1); }
    size_type rfind(const T* text, size_type pos, size_type count) const;
    size_type rfind(const T* text, size_type pos = npos) const { return rfind(text, pos, length_of(text)); }
    size_type rfind(const basic_string& other, size_type pos = npos) const
    {
        return rfind(other.data(), pos, other.size());
    }
    size_type rfind(T ch, size_type pos = npos) const { return rfind(&ch, pos, 1); }
    size_type find_last_of(const T* set, size_type pos = npos) const;
    size_type find_last_of(T ch, size_type pos = npos) const;
    size_type find_first_not_of(const T* set, size_type pos = 0) const;
    size_type find_last_not_of(const T* set, size_type pos = npos) const;

    // Length of a C string; 0 for null.
    static size_type length_of(const T* text)
    {
        size_type n = 0;
        if (text != nullptr)
            while (text[n] != 0)
                ++n;
        return n;
    }

private:
    Storage m_storage;
};

extern template class basic_string<char, StringStorageDefault<char>>;

typedef basic_string<char> string;

// The core string with a fixed default label; string_with_label<kMemTempAlloc>
// (label 1) is the usual scratch string.
template <MemLabelId Label, typename T = char> class string_with_label : public basic_string<T>
{
    // The class adds no fields, only a different default label, so it can be used wherever a
    // basic_string reference is expected.
    typedef basic_string<T> base;

public:
    typedef typename base::size_type size_type;

    string_with_label() : base(Label) {}
    explicit string_with_label(MemLabelId label) : base(label) {}
    string_with_label(const T* text) : base(Label) { base::assign(text); }
    string_with_label(const T* text, MemLabelIdentifier label) : base(label) { base::assign(text); }
    // Constructors are not inherited here, so the refusal of a plain int is repeated.
    string_with_label(const T* text, int lengthOrLabel) = delete;
    string_with_label(const T* text, size_type length, MemLabelId label = Label) : base(text, length, label) {}
    // Uses Label and not the label of other. The copy constructor below, in contrast, carries over
    // the label of its source.
    string_with_label(const base& other, MemLabelId label = Label) : base(label) { base::assign(other); }
    string_with_label(const string_with_label& other) = default;
    string_with_label(string_with_label&& other) noexcept = default;

    string_with_label& operator=(const string_with_label& other) = default;
    string_with_label& operator=(string_with_label&& other) noexcept = default;
    string_with_label& operator=(const base& other)
    {
        base::assign(other);
        return *this;
    }
    string_with_label& operator=(const T* text)
    {
        base::assign(text);
        return *this;
    }
};

template <typename T, typename S> inline bool operator==(const basic_string<T, S>& a, const basic_string<T, S>& b)
{
    // Builtin rather than <cstring>: this header is included everywhere.
    return a.size() == b.size() && __builtin_memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// b must not be null. Testing b[i] for NUL inside the loop keeps it from reading past the end of
// b: "abc" against "ab" stops at index 2. The final test rejects a longer b.
template <typename T, typename S> inline bool operator==(const basic_string<T, S>& a, const T* b)
{
    const T* pa = a.data();
    size_t n = a.size();
    size_t i = 0;
    for (; i < n; ++i)
        if (b[i] == 0 || pa[i] != b[i])
            return false;
    return b[i] == 0;
}

// Swapping the operands selects the overload above.
template <typename T, typename S> inline bool operator==(const T* a, const basic_string<T, S>& b)
{
    return b == a;
}

template <typename T, typename S> inline bool operator!=(const basic_string<T, S>& a, const basic_string<T, S>& b)
{
    return !(a == b);
}

template <typename T, typename S> inline bool operator!=(const basic_string<T, S>& a, const T* b)
{
    return !(a == b);
}

template <typename T, typename S> inline bool operator!=(const T* a, const basic_string<T, S>& b)
{
    return !(b == a);
}

// Bytes compare as unsigned, so UTF-8 lead bytes sort after ASCII.
template <typename T, typename S> inline bool operator<(const basic_string<T, S>& a, const basic_string<T, S>& b)
{
    typedef std::make_unsigned_t<T> U;
    const T* pa = a.data();
    const T* pb = b.data();
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        if (pa[i] != pb[i])
            return static_cast<U>(pa[i]) < static_cast<U>(pb[i]);
    // All shared characters are equal here, so a prefix sorts before the longer string: "ab" comes
    // before "abc".
    return a.size() < b.size();
}

template <typename T, typename S> inline bool operator>(const basic_string<T, S>& a, const basic_string<T, S>& b)
{
    return b < a;
}

// Concatenation takes the label of the left string operand.
template <typename T, typename S> basic_string<T, S> operator+(const basic_string<T, S>& a, const basic_string<T, S>& b)
{
    basic_string<T, S> result(a.get_memory_label());
    // Reserving the sum means one allocation at most: 10 + 10 characters reserve 20, and the
    // append then fits exactly.
    result.reserve(a.size() + b.size());
    // The pointer form copies into the reserved room. Assigning a itself would share external text
    // and throw the reserved block away.
    result.assign(a.data(), a.size());
    result.append(b.data(), b.size());
    return result;
}

template <typename T, typename S> basic_string<T, S> operator+(const basic_string<T, S>& a, const T* b)
{
    typedef basic_string<T, S> string_type;
    // Wraps b without copying it, which is enough because tail lives only until the sum has been
    // built. A null b adds nothing.
    string_type tail = string_type::create_from_external(b, string_type::length_of(b), a.get_memory_label());
    return a + tail;
}

template <typename T, typename S> basic_string<T, S> operator+(const T* a, const basic_string<T, S>& b)
{
    typedef basic_string<T, S> string_type;
    // The wrapper takes the label of b, so the result ends up under the label of the only real
    // string operand.
    string_type head = string_type::create_from_external(a, string_type::length_of(a), b.get_memory_label());
    return head + b;
}

template <typename T, typename S> basic_string<T, S> operator+(const basic_string<T, S>& a, T b)
{
    // Points at the parameter b, which outlives tail; the sum copies the character before both go
    // away.
    basic_string<T, S> tail = basic_string<T, S>::create_from_external(&b, size_t(1), a.get_memory_label());
    return a + tail;
}

// Lets an unqualified swap call find the member version, which can exchange pointers where three
// moves would be used otherwise.
template <typename T, typename S> inline void swap(basic_string<T, S>& a, basic_string<T, S>& b)
{
    a.swap(b);
}

} // namespace core
