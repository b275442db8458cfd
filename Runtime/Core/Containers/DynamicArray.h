#pragma once
// Growable array of relocatable elements under a memory label.
//
//   dynamic_array<int> ids(kMemRenderer);
//   ids.push_back(7);                          // capacity 1, then 2, 4, 8 ...
//   ids.resize_initialized(16);                // new elements value-initialised
//   dynamic_array<float> view;
//   view.assign_external(begin, end);          // refers to caller memory, frees nothing
//
// Growth and insertion move elements as bytes, so an element must not point into
// itself. Elements that carry a label of their own (core::string, nested arrays:
// anything constructible from a MemLabelId with get_memory_label()) are created
// under the array's label. Indices and positions are not checked.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

enum ResizePolicy
{
    kDoubleOnResize = 0, // grow to at least twice the capacity
    kExactResize = 1     // grow to exactly the requested size
};

namespace dynamic_array_detail
{
void ReportSizeOverflow();

template <typename T>
concept LabelAwareElement = std::is_constructible_v<T, MemLabelId> && requires(const T& t)
{
    t.get_memory_label();
};
} // namespace dynamic_array_detail

template <typename T, size_t Align = alignof(T)> class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;

    dynamic_array() : m_data(nullptr), m_label(kMemDynamicArray), m_size(0), m_capacity(0) {}
    explicit dynamic_array(MemLabelId label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0) {}
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_label)
    {
        reserve(other.m_size);
        copy_construct_range(m_data, other.m_data, other.m_size);
        m_size = other.m_size;
    }
    dynamic_array(dynamic_array&& other) noexcept
        : m_data(other.m_data), m_label(other.m_label), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    ~dynamic_array()
    {
        if (m_data != nullptr && owns_data())
        {
            destroy_range(m_data, m_size);
            ORRERY_FREE(m_label, m_data);
        }
    }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this == &other)
            return *this;
        clear_elements();
        if (!owns_data())
            detach_external();
        reserve(other.m_size);
        copy_construct_range(m_data, other.m_data, other.m_size);
        m_size = other.m_size;
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this == &other)
            return *this;
        if (m_label != other.m_label)
            return *this = static_cast<const dynamic_array&>(other); // keep every block under its own label
        clear();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
        return *this;
    }

    size_type size() const { return m_size; }
    size_type capacity() const { return m_capacity & ~kExternalBit; }
    bool empty() const { return m_size == 0; }
    bool owns_data() const { return (m_capacity & kExternalBit) == 0; }
    MemLabelId get_memory_label() const { return m_label; }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    T& operator[](size_type i) { return m_data[i]; }
    const T& operator[](size_type i) const { return m_data[i]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    void push_back(const T& value) { emplace_labelled(value); }
    void push_back(T&& value) { emplace_labelled(std::move(value)); }

    template <typename... Args> T& emplace_back(Args&&... args)
    {
        T* slot;
        if (m_size == capacity())
        {
            // Build the element before the old block goes, in case args refer into it.
            size_type newCapacity = capacity() != 0 ? capacity() * 2 : 1;
            T* block = allocate_block(newCapacity);
            slot = new (block + m_size) T(std::forward<Args>(args)...);
            adopt_block(block, newCapacity);
        }
        else
            slot = new (m_data + m_size) T(std::forward<Args>(args)...);
        ++m_size;
        return *slot;
    }

    // Adds a slot without constructing it; for plain data the caller fills in.
    T& emplace_back_uninitialized()
    {
        if (m_size == capacity())
            reallocate(capacity() != 0 ? capacity() * 2 : 1);
        return m_data[m_size++];
    }

    void pop_back()
    {
        --m_size;
        if (owns_data())
            m_data[m_size].~T();
    }

    void reserve(size_type n)
    {
        if (capacity() >= n)
            return;
        reallocate(n);
    }

    // Sets the size without constructing or destroying elements.
    void resize_buffer(size_type n, ResizePolicy policy = kDoubleOnResize)
    {
        if (capacity() < n && !grow_for(n, policy))
            return;
        m_size = n;
    }

    // Constructs added elements (under the array's label when they carry one) and
    // destroys removed ones.
    void resize_initialized(size_type n, ResizePolicy policy = kDoubleOnResize)
    {
        if (n > m_size)
        {
            if (capacity() < n && !grow_for(n, policy))
                return;
            for (size_type i = m_size; i < n; ++i)
                construct_default(m_data + i);
        }
        else if (owns_data())
            destroy_range(m_data + n, m_size - n);
        m_size = n;
    }

    iterator insert(iterator pos, size_type count, const T& value)
    {
        size_type index = pos - m_data;
        if (count == 0)
            return m_data + index;
        if (points_into_elements(&value))
        {
            // The tail move (and any growth) would shift or free the source.
            T copy(value);
            return insert(m_data + index, count, copy);
        }
        if (!make_gap(index, count))
            return m_data + index;
        for (size_type i = 0; i < count; ++i)
            construct_copy(m_data + index + i, value);
        return m_data + index;
    }

    iterator insert(iterator pos, const T* first, const T* last)
    {
        size_type index = pos - m_data;
        size_type count = last - first;
        if (count == 0)
            return m_data + index;
        if (m_size != 0 && first < m_data + capacity() && last > m_data)
        {
            dynamic_array copy(m_label);
            copy.insert(copy.begin(), first, last);
            return insert(m_data + index, copy.begin(), copy.end());
        }
        if (!make_gap(index, count))
            return m_data + index;
        copy_construct_range(m_data + index, first, count);
        return m_data + index;
    }

    iterator erase(iterator pos) { return erase(pos, pos + 1); }
    iterator erase(iterator first, iterator last)
    {
        size_type index = first - m_data;
        size_type count = last - first;
        if (owns_data())
            destroy_range(first, count);
        move_bytes(first, last, m_size - index - count);
        m_size -= count;
        return m_data + index;
    }

    void shrink_to_fit()
    {
        if (!owns_data() || capacity() == m_size)
            return;
        reallocate(m_size);
    }

    // Refers to [begin, end) without owning it: never freed, copied on first growth.
    void assign_external(T* begin, T* end)
    {
        clear();
        m_data = begin;
        m_size = end - begin;
        m_capacity = m_size | kExternalBit;
    }

    void clear()
    {
        if (owns_data())
        {
            destroy_range(m_data, m_size);
            if (m_data != nullptr)
                ORRERY_FREE(m_label, m_data);
        }
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    void swap(dynamic_array& other)
    {
        std::swap(m_data, other.m_data);
        std::swap(m_label, other.m_label);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    static constexpr size_type kExternalBit = size_type(1) << (sizeof(size_type) * 8 - 1);
    static constexpr size_type kMaxElements = (SIZE_MAX >> 2) / sizeof(T);

    static void move_bytes(T* dst, const T* src, size_type count)
    {
        if (count != 0)
            memmove(static_cast<void*>(dst), static_cast<const void*>(src), count * sizeof(T));
    }

    bool points_into_elements(const T* p) const { return p >= m_data && p < m_data + m_size; }

    T* allocate_block(size_type n) { return static_cast<T*>(ORRERY_MALLOC_ALIGNED(m_label, n * sizeof(T), Align)); }

    // Moves the elements into block (bytes only) and releases the old storage.
    void adopt_block(T* block, size_type newCapacity)
    {
        if (m_size != 0)
            memcpy(static_cast<void*>(block), static_cast<const void*>(m_data), m_size * sizeof(T));
        if (m_data != nullptr && owns_data())
            ORRERY_FREE(m_label, m_data);
        m_data = block;
        m_capacity = newCapacity;
    }

    bool reallocate(size_type n)
    {
        if (n > kMaxElements)
        {
            dynamic_array_detail::ReportSizeOverflow();
            return false;
        }
        if (!owns_data())
            adopt_block(allocate_block(n), n);
        else if (n == 0)
        {
            if (m_data != nullptr)
                ORRERY_FREE(m_label, m_data);
            m_data = nullptr;
            m_capacity = 0;
        }
        else if (m_data == nullptr)
        {
            m_data = allocate_block(n);
            m_capacity = n;
        }
        else
        {
            m_data = static_cast<T*>(ORRERY_REALLOC_ALIGNED(m_label, m_data, n * sizeof(T), Align));
            m_capacity = n;
        }
        return true;
    }

    bool grow_for(size_type n, ResizePolicy policy)
    {
        size_type doubled = capacity() * 2;
        return reallocate(policy == kExactResize || n >= doubled ? n : doubled);
    }

    // Opens count uninitialised slots at index, growing to at least double.
    bool make_gap(size_type index, size_type count)
    {
        if (count > kMaxElements - m_size)
        {
            dynamic_array_detail::ReportSizeOverflow();
            return false;
        }
        if (m_size + count > capacity())
        {
            size_type doubled = capacity() * 2;
            if (!reallocate(doubled > m_size + count ? doubled : m_size + count))
                return false;
        }
        move_bytes(m_data + index + count, m_data + index, m_size - index);
        m_size += count;
        return true;
    }

    void detach_external()
    {
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    void clear_elements()
    {
        if (owns_data())
            destroy_range(m_data, m_size);
        m_size = 0;
    }

    template <typename V> void emplace_labelled(V&& value)
    {
        if (m_size == capacity())
        {
            size_type newCapacity = capacity() != 0 ? capacity() * 2 : 1;
            T* block = allocate_block(newCapacity);
            construct_copy(block + m_size, std::forward<V>(value));
            adopt_block(block, newCapacity);
        }
        else
            construct_copy(m_data + m_size, std::forward<V>(value));
        ++m_size;
    }

    template <typename V> void construct_copy(T* p, V&& value)
    {
        if constexpr (dynamic_array_detail::LabelAwareElement<T>)
            *new (p) T(m_label) = std::forward<V>(value);
        else
            new (p) T(std::forward<V>(value));
    }

    void construct_default(T* p)
    {
        if constexpr (dynamic_array_detail::LabelAwareElement<T>)
            new (p) T(m_label);
        else
            new (p) T();
    }

    void copy_construct_range(T* dst, const T* src, size_type count)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (count != 0)
                memcpy(static_cast<void*>(dst), static_cast<const void*>(src), count * sizeof(T));
        }
        else
            for (size_type i = 0; i < count; ++i)
                construct_copy(dst + i, src[i]);
    }

    static void destroy_range(T* p, size_type count)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (size_type i = 0; i < count; ++i)
                p[i].~T();
    }

    T* m_data;
    MemLabelId m_label;
    size_type m_size;
    size_type m_capacity;
};
