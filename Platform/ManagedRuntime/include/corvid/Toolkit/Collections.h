#pragma once
// Checked collections for managed code written in C++: a bounds-checked view
// of a managed array, and the class library's generic List`1 and Dictionary`2,
// all in collector memory.
//
//   corvid::CheckedArray<float> weights = corvid::CheckedArray<float>::New(4);
//   weights[7] = 1.0f;                               // IndexOutOfRangeException
//
//   corvid::List<corvid::String*>* names = corvid::List<corvid::String*>::New();
//   names->Add(corvid::NewString("rod"));
//   for (corvid::String* name : *names) ...          // InvalidOperationException if changed meanwhile
//   names->Get(3);                                   // ArgumentOutOfRangeException
//
//   auto* scores = corvid::Dictionary<corvid::String*, int32_t>::New();
//   scores->Set(corvid::NewString("level1"), 300);
//   int32_t best = 0;
//   if (scores->TryGetValue(key, best)) ...
//   for (auto entry : *scores) use(entry.key, entry.value);   // insertion order
//
// A list is laid out as the bridge reads it: backing array at byte 16, size at
// 24. Each instantiation (List<T>, Dictionary<K, V>) registers its class in
// the class library on first use; T, K and V must have registered classes.
// Keys are integers, enums, floats, strings (compared by content) or managed
// references (compared by identity); a null key raises ArgumentNullException.
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace corvid
{
// System.Collections.Generic.KeyNotFoundException.
class KeyNotFoundException : public SystemException
{
};

// The open generic definitions "List`1" and "Dictionary`2"; never instantiated.
class ListDefinition : public Object
{
};
class DictionaryDefinition : public Object
{
};

namespace collections_detail
{
typedef const Class* (*RegisterClassFunction)();
// Registers a generic instantiation once per runtime start, under a lock, and
// returns its class (null, logged, when it cannot be registered).
const Class* RegisterOnce(const Class* const* slot, RegisterClassFunction registerClass);
// Checks what an instantiation needs; logs what is missing.
bool CanInstantiate(const char* name, const Class* definition, const Class* first, const Class* second);
Image* CorlibImage();

[[noreturn]] void RaiseNullArray();
[[noreturn]] void RaiseIndexOutOfRange(int64_t index, uint64_t length);
[[noreturn]] void RaiseArgumentOutOfRange(int64_t index, int64_t count);
[[noreturn]] void RaiseCollectionModified();
[[noreturn]] void RaiseCannotGrow(const char* what, int64_t capacity);
[[noreturn]] void RaiseCannotCreate(const char* what);
[[noreturn]] void RaiseNullKey();
[[noreturn]] void RaiseDuplicateKey();
[[noreturn]] void RaiseKeyNotFound();

uint32_t HashString(const String* text);
bool StringsEqual(const String* a, const String* b);

inline uint32_t MixBits(uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    return uint32_t(value);
}

template <class T>
constexpr bool kIsStringReference = std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, String>;

// Element equality as the class library's default comparer: strings by
// content, floats with NaN equal to NaN, everything else by ==.
template <class T> bool ValuesEqual(const T& a, const T& b)
{
    if constexpr (std::is_pointer_v<T> && kIsStringReference<T>)
        return StringsEqual(a, b);
    else if constexpr (std::is_floating_point_v<T>)
        return a == b || (a != a && b != b);
    else
        return a == b;
}

template <class K> uint32_t HashKey(const K& key)
{
    if constexpr (std::is_pointer_v<K> && kIsStringReference<K>)
        return HashString(key);
    else if constexpr (kIsManagedClassType<std::remove_pointer_t<K>> && std::is_pointer_v<K>)
        return MixBits(uint64_t(reinterpret_cast<uintptr_t>(ToObject(key)))); // objects never move
    else if constexpr (std::is_enum_v<K>)
        return MixBits(uint64_t(std::underlying_type_t<K>(key)));
    else if constexpr (std::is_integral_v<K>)
        return MixBits(uint64_t(key));
    else if constexpr (std::is_floating_point_v<K>)
    {
        if (key == K(0))
            return 0; // 0.0 and -0.0 are equal keys
        if (key != key)
            return 1; // every NaN is the same key
        uint64_t bits = 0;
        std::memcpy(&bits, &key, sizeof(K));
        return MixBits(bits);
    }
    else
        static_assert(sizeof(K) == 0, "dictionary keys are integers, enums, floats, strings or managed references");
}

template <class K> bool IsNullKey(const K& key)
{
    if constexpr (std::is_pointer_v<K>)
        return key == nullptr;
    else
        return false;
}
} // namespace collections_detail

// A bounds-checked view of a managed array; null views raise
// NullReferenceException on use.
template <class T> class CheckedArray
{
public:
    CheckedArray() noexcept = default;
    CheckedArray(ArrayOf<T>* array) noexcept : m_Array(array) {}

    // A new zeroed array; raises when it cannot be made.
    static CheckedArray New(uintptr_t length)
    {
        ArrayOf<T>* array = NewArray<T>(length);
        if (!array)
            collections_detail::RaiseCannotCreate("array");
        return CheckedArray(array);
    }

    ArrayOf<T>* Get() const noexcept { return m_Array; }
    bool IsNull() const noexcept { return m_Array == nullptr; }
    int32_t Length() const { return int32_t(Array()->Length()); }

    T& operator[](int64_t index) const
    {
        ArrayOf<T>* array = Array();
        if (index < 0 || uint64_t(index) >= uint64_t(array->Length()))
            collections_detail::RaiseIndexOutOfRange(index, array->Length());
        return array->Data()[index];
    }

    T* begin() const { return Array()->Data(); }
    T* end() const { return Array()->Data() + Array()->Length(); }

private:
    ArrayOf<T>* Array() const
    {
        if (!m_Array)
            collections_detail::RaiseNullArray();
        return m_Array;
    }

    ArrayOf<T>* m_Array = nullptr;
};

template <class T> class List;
template <class K, class V> class Dictionary;

namespace collections_detail
{
template <class T> const Class* RegisterListClass();
template <class K, class V> const Class* RegisterDictionaryClass();
} // namespace collections_detail

template <class T> struct ClassOf<List<T>>
{
    static inline const Class* klass = nullptr;
    static const Class* Get()
    {
        return collections_detail::RegisterOnce(&klass, &collections_detail::RegisterListClass<T>);
    }
};
template <class K, class V> struct ClassOf<Dictionary<K, V>>
{
    static inline const Class* klass = nullptr;
    static const Class* Get()
    {
        return collections_detail::RegisterOnce(&klass, &collections_detail::RegisterDictionaryClass<K, V>);
    }
};

// System.Collections.Generic.List`1.
template <class T> class List : public Object
{
public:
    ArrayOf<T>* m_Items = nullptr; // byte 16: the backing array, longer than the size when grown
    int32_t m_Size = 0;            // byte 24
    int32_t m_Version = 0;         // changes with every modification

    // A new empty list; raises when it cannot be made.
    static List* New(int32_t capacity = 0)
    {
        if (capacity < 0)
            collections_detail::RaiseArgumentOutOfRange(capacity, INT32_MAX);
        Object* object = corvid_object_new(const_cast<Class*>(ClassOf<List>::Get()));
        if (!object)
            collections_detail::RaiseCannotCreate("List`1");
        List* list = static_cast<List*>(object);
        if (capacity > 0)
            list->Grow(capacity);
        return list;
    }

    int32_t Count() const { return m_Size; }
    int32_t Capacity() const { return m_Items ? int32_t(m_Items->Length()) : 0; }

    T& operator[](int32_t index)
    {
        CheckIndex(index, m_Size);
        return m_Items->Data()[index];
    }
    T Get(int32_t index) { return (*this)[index]; }
    void Set(int32_t index, const T& value)
    {
        (*this)[index] = value;
        ++m_Version;
    }

    void Add(const T& value)
    {
        if (m_Size == Capacity())
            Grow(m_Size + 1);
        m_Items->Data()[m_Size++] = value;
        ++m_Version;
    }
    // `count` more elements at the end, returned for the caller to write every one of them
    // before the list is read: many adds with one growth check and one version change (the
    // class library's CollectionsMarshal.SetCount and AsSpan). The new slots hold whatever
    // the backing array held, so only lists of plain values may grow this way.
    T* Extend(int32_t count)
    {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>,
                      "slots written later must not hold references meanwhile");
        if (count < 0 || count > INT32_MAX - m_Size)
            collections_detail::RaiseArgumentOutOfRange(count, INT32_MAX - m_Size);
        if (m_Size + count > Capacity())
            Grow(m_Size + count);
        T* slots = m_Items ? m_Items->Data() + m_Size : nullptr;
        m_Size += count;
        ++m_Version;
        return slots;
    }
    void Insert(int32_t index, const T& value)
    {
        CheckIndex(index, m_Size + 1);
        if (m_Size == Capacity())
            Grow(m_Size + 1);
        T* data = m_Items->Data();
        for (int32_t i = m_Size; i > index; --i)
            data[i] = data[i - 1];
        data[index] = value;
        ++m_Size;
        ++m_Version;
    }
    void RemoveAt(int32_t index)
    {
        CheckIndex(index, m_Size);
        T* data = m_Items->Data();
        for (int32_t i = index; i + 1 < m_Size; ++i)
            data[i] = data[i + 1];
        --m_Size;
        data[m_Size] = T{}; // lets the collector free what the slot held
        ++m_Version;
    }
    bool Remove(const T& value)
    {
        const int32_t index = IndexOf(value);
        if (index < 0)
            return false;
        RemoveAt(index);
        return true;
    }
    // Slots that can hold references are zeroed so the collector frees what they held. A
    // pointer-free array (allocated atomic, never scanned) keeps its stale values: nothing
    // reads past the size, and the next Add overwrites them.
    void Clear()
    {
        if (m_Size > 0 && !m_Items->AsArray()->klass->IsPointerFree())
            std::memset(static_cast<void*>(m_Items->Data()), 0, size_t(m_Size) * sizeof(T));
        m_Size = 0;
        ++m_Version;
    }
    int32_t IndexOf(const T& value) const
    {
        for (int32_t i = 0; i < m_Size; ++i)
            if (collections_detail::ValuesEqual(m_Items->Data()[i], value))
                return i;
        return -1;
    }
    bool Contains(const T& value) const { return IndexOf(value) >= 0; }

    // Walks the elements; raises InvalidOperationException when the list
    // changed since the walk began.
    class iterator
    {
    public:
        iterator(List* list, int32_t index) : m_List(list), m_Index(index), m_Version(list->m_Version) {}
        T& operator*() const
        {
            Check();
            return m_List->m_Items->Data()[m_Index];
        }
        iterator& operator++()
        {
            Check();
            ++m_Index;
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_Index != other.m_Index; }

    private:
        void Check() const
        {
            if (m_List->m_Version != m_Version || m_Index >= m_List->m_Size)
                collections_detail::RaiseCollectionModified();
        }
        List* m_List;
        int32_t m_Index;
        int32_t m_Version;
    };
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_Size); }

private:
    static void CheckIndex(int32_t index, int32_t count)
    {
        if (index < 0 || index >= count)
            collections_detail::RaiseArgumentOutOfRange(index, count);
    }

    // Grows the backing array to at least `minimum` elements: 4, then doubling.
    void Grow(int32_t minimum)
    {
        const int32_t capacity = Capacity();
        int64_t grown = capacity == 0 ? 4 : int64_t(capacity) * 2;
        if (grown < minimum)
            grown = minimum;
        if (grown > INT32_MAX)
            grown = INT32_MAX;
        if (grown <= capacity)
            collections_detail::RaiseCannotGrow("List`1", grown);
        ArrayOf<T>* items = NewArray<T>(uintptr_t(grown));
        if (!items)
            collections_detail::RaiseCannotGrow("List`1", grown);
        for (int32_t i = 0; i < m_Size; ++i)
            items->Data()[i] = m_Items->Data()[i];
        m_Items = items;
    }
};

// One entry of a dictionary walk.
template <class K, class V> struct KeyValue
{
    const K& key;
    V& value;
};

// System.Collections.Generic.Dictionary`2. Entries stay in insertion order:
// removed ones leave holes that are squeezed out when the table is rebuilt.
template <class K, class V> class Dictionary : public Object
{
public:
    ArrayOf<int32_t>* m_Buckets = nullptr; // per bucket: 1 + its first entry, 0 when empty
    ArrayOf<int32_t>* m_Links = nullptr;   // per entry: hash (-1 once removed), next entry of the bucket (-1 ends)
    ArrayOf<K>* m_Keys = nullptr;
    ArrayOf<V>* m_Values = nullptr;
    int32_t m_Count = 0;     // entries in use, removed ones included
    int32_t m_FreeCount = 0; // removed entries among them
    int32_t m_Version = 0;

    // A new empty dictionary; raises when it cannot be made.
    static Dictionary* New()
    {
        Object* object = corvid_object_new(const_cast<Class*>(ClassOf<Dictionary>::Get()));
        if (!object)
            collections_detail::RaiseCannotCreate("Dictionary`2");
        return static_cast<Dictionary*>(object);
    }

    int32_t Count() const { return m_Count - m_FreeCount; }
    bool ContainsKey(const K& key) const { return FindEntry(key) >= 0; }
    bool TryGetValue(const K& key, V& value) const
    {
        const int32_t entry = FindEntry(key);
        value = entry >= 0 ? m_Values->Data()[entry] : V{};
        return entry >= 0;
    }
    // The value of the key; KeyNotFoundException when there is none.
    V Get(const K& key) const
    {
        const int32_t entry = FindEntry(key);
        if (entry < 0)
            collections_detail::RaiseKeyNotFound();
        return m_Values->Data()[entry];
    }
    // Adds or replaces.
    void Set(const K& key, const V& value) { Insert(key, value, false); }
    // Adds; ArgumentException when the key is there already.
    void Add(const K& key, const V& value) { Insert(key, value, true); }

    bool Remove(const K& key)
    {
        CheckKey(key);
        if (!m_Buckets)
            return false;
        const int32_t hash = HashOf(key);
        int32_t* buckets = m_Buckets->Data();
        int32_t* links = m_Links->Data();
        const int32_t bucket = hash % Capacity();
        int32_t previous = -1;
        for (int32_t i = buckets[bucket] - 1; i >= 0; previous = i, i = links[2 * i + 1])
        {
            if (links[2 * i] != hash || !collections_detail::ValuesEqual(m_Keys->Data()[i], key))
                continue;
            if (previous < 0)
                buckets[bucket] = links[2 * i + 1] + 1;
            else
                links[2 * previous + 1] = links[2 * i + 1];
            links[2 * i] = -1;
            links[2 * i + 1] = -1;
            m_Keys->Data()[i] = K{}; // lets the collector free what the entry held
            m_Values->Data()[i] = V{};
            ++m_FreeCount;
            ++m_Version;
            if (Count() == 0)
                Clear();
            return true;
        }
        return false;
    }

    void Clear()
    {
        if (m_Count > 0)
        {
            std::memset(static_cast<void*>(m_Keys->Data()), 0, size_t(m_Count) * sizeof(K));
            std::memset(static_cast<void*>(m_Values->Data()), 0, size_t(m_Count) * sizeof(V));
            std::memset(m_Buckets->Data(), 0, size_t(Capacity()) * sizeof(int32_t));
        }
        m_Count = 0;
        m_FreeCount = 0;
        ++m_Version;
    }

    // Walks the entries in insertion order; raises InvalidOperationException
    // when the dictionary changed since the walk began.
    class iterator
    {
    public:
        iterator(Dictionary* dictionary, int32_t index)
            : m_Dictionary(dictionary), m_Index(index), m_Version(dictionary->m_Version)
        {
            SkipRemoved();
        }
        KeyValue<K, V> operator*() const
        {
            Check();
            return {m_Dictionary->m_Keys->Data()[m_Index], m_Dictionary->m_Values->Data()[m_Index]};
        }
        iterator& operator++()
        {
            Check();
            ++m_Index;
            SkipRemoved();
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_Index != other.m_Index; }

    private:
        void SkipRemoved()
        {
            while (m_Index < m_Dictionary->m_Count && m_Dictionary->m_Links->Data()[2 * m_Index] < 0)
                ++m_Index;
        }
        void Check() const
        {
            if (m_Dictionary->m_Version != m_Version || m_Index >= m_Dictionary->m_Count)
                collections_detail::RaiseCollectionModified();
        }
        Dictionary* m_Dictionary;
        int32_t m_Index;
        int32_t m_Version;
    };
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_Count); }

private:
    int32_t Capacity() const { return m_Keys ? int32_t(m_Keys->Length()) : 0; }
    static int32_t HashOf(const K& key) { return int32_t(collections_detail::HashKey(key) & 0x7fffffffu); }
    static void CheckKey(const K& key)
    {
        if (collections_detail::IsNullKey(key))
            collections_detail::RaiseNullKey();
    }

    int32_t FindEntry(const K& key) const
    {
        CheckKey(key);
        if (!m_Buckets)
            return -1;
        const int32_t hash = HashOf(key);
        const int32_t* links = m_Links->Data();
        for (int32_t i = m_Buckets->Data()[hash % Capacity()] - 1; i >= 0; i = links[2 * i + 1])
            if (links[2 * i] == hash && collections_detail::ValuesEqual(m_Keys->Data()[i], key))
                return i;
        return -1;
    }

    void Insert(const K& key, const V& value, bool add)
    {
        const int32_t found = FindEntry(key);
        if (found >= 0)
        {
            if (add)
                collections_detail::RaiseDuplicateKey();
            m_Values->Data()[found] = value;
            ++m_Version;
            return;
        }
        const int32_t capacity = Capacity();
        if (m_Count == capacity)
        {
            // Squeeze out holes when at least half the entries were removed; grow otherwise.
            int64_t target = capacity == 0 ? 4 : Count() <= capacity / 2 ? capacity : int64_t(capacity) * 2;
            if (target > kMaxCapacity)
                collections_detail::RaiseCannotGrow("Dictionary`2", target);
            Rebuild(int32_t(target));
        }
        const int32_t index = m_Count;
        LinkEntry(m_Buckets->Data(), m_Links->Data(), Capacity(), index, HashOf(key));
        m_Keys->Data()[index] = key;
        m_Values->Data()[index] = value;
        ++m_Count;
        ++m_Version;
    }

    // Puts entry `index` at the head of its bucket's chain.
    static void LinkEntry(int32_t* buckets, int32_t* links, int32_t capacity, int32_t index, int32_t hash)
    {
        const int32_t bucket = hash % capacity;
        links[2 * index] = hash;
        links[2 * index + 1] = buckets[bucket] - 1;
        buckets[bucket] = index + 1;
    }

    // New arrays of `capacity` entries holding the live entries in order.
    void Rebuild(int32_t capacity)
    {
        ArrayOf<int32_t>* buckets = NewArray<int32_t>(uintptr_t(capacity));
        ArrayOf<int32_t>* links = NewArray<int32_t>(uintptr_t(capacity) * 2);
        ArrayOf<K>* keys = NewArray<K>(uintptr_t(capacity));
        ArrayOf<V>* values = NewArray<V>(uintptr_t(capacity));
        if (!buckets || !links || !keys || !values)
            collections_detail::RaiseCannotGrow("Dictionary`2", capacity);
        int32_t used = 0;
        for (int32_t i = 0; i < m_Count; ++i)
        {
            const int32_t hash = m_Links->Data()[2 * i];
            if (hash < 0)
                continue;
            LinkEntry(buckets->Data(), links->Data(), capacity, used, hash);
            keys->Data()[used] = m_Keys->Data()[i];
            values->Data()[used] = m_Values->Data()[i];
            ++used;
        }
        m_Buckets = buckets;
        m_Links = links;
        m_Keys = keys;
        m_Values = values;
        m_Count = used;
        m_FreeCount = 0;
    }

    // The link array holds two entries per slot and must stay a managed length.
    static constexpr int64_t kMaxCapacity = INT32_MAX / 2;
};

namespace collections_detail
{
template <class T> const Class* RegisterListClass()
{
    const Class* definition = ClassOf<ListDefinition>::Get();
    const Class* element = ClassOf<T>::Get();
    if (!CanInstantiate("List`1", definition, element, element))
        return nullptr;
    ClassBuilder<List<T>> builder(CorlibImage(), "System.Collections.Generic", "List`1");
    builder.GenericInstanceOf(definition, {element})
        .Field("_items", &List<T>::m_Items, kFieldPrivate)
        .Field("_size", &List<T>::m_Size, kFieldPrivate)
        .Field("_version", &List<T>::m_Version, kFieldPrivate);
    builder.Draft().typeCode = kTypeGenericInst;
    return builder.Register();
}

template <class K, class V> const Class* RegisterDictionaryClass()
{
    using D = Dictionary<K, V>;
    const Class* definition = ClassOf<DictionaryDefinition>::Get();
    const Class* key = ClassOf<K>::Get();
    const Class* value = ClassOf<V>::Get();
    if (!CanInstantiate("Dictionary`2", definition, key, value))
        return nullptr;
    ClassBuilder<D> builder(CorlibImage(), "System.Collections.Generic", "Dictionary`2");
    builder.GenericInstanceOf(definition, {key, value})
        .Field("_buckets", &D::m_Buckets, kFieldPrivate)
        .Field("_links", &D::m_Links, kFieldPrivate)
        .Field("_keys", &D::m_Keys, kFieldPrivate)
        .Field("_values", &D::m_Values, kFieldPrivate)
        .Field("_count", &D::m_Count, kFieldPrivate)
        .Field("_freeCount", &D::m_FreeCount, kFieldPrivate)
        .Field("_version", &D::m_Version, kFieldPrivate);
    builder.Draft().typeCode = kTypeGenericInst;
    return builder.Register();
}
} // namespace collections_detail
} // namespace corvid
