#pragma once
// Intrusive doubly linked list: the links live inside the listed objects, so a list
// allocates nothing and an element unlinks itself without knowing its list.
//
//   class Behaviour { ListNode<Behaviour> m_UpdateNode; ... };
//   List<ListNode<Behaviour>> updateList;
//   behaviour->m_UpdateNode.SetData(behaviour);
//   updateList.push_back(behaviour->m_UpdateNode);      // moves it from any other list
//   for (ListNode<Behaviour>& node : updateList) node->Update();
//   behaviour->m_UpdateNode.RemoveFromList();           // neighbours re-linked
//
// An element in no list has null links. The list is a ring through its root.
#include <cstddef>

class ListElement
{
public:
    ListElement() : m_Prev(nullptr), m_Next(nullptr) {}
    // Unlinks itself: a destroyed element must not stay reachable from its neighbours.
    ~ListElement() { RemoveFromList(); }
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    ListElement* GetPrev() const { return m_Prev; }
    ListElement* GetNext() const { return m_Next; }

    // Links the neighbours to each other and clears this element's links.
    bool RemoveFromList()
    {
        if (!IsInList())
            return false;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
        return true;
    }

    // Links this element (unlinked first) immediately before pos, which must be linked.
    void InsertInList(ListElement* pos)
    {
        if (pos == this || pos == nullptr || !pos->IsInList())
            return;
        RemoveFromList();
        m_Next = pos;
        m_Prev = pos->m_Prev;
        pos->m_Prev->m_Next = this;
        pos->m_Prev = this;
    }

private:
    template <typename T> friend class List;

    ListElement* m_Prev;
    ListElement* m_Next;
};

// An element that also names the object it belongs to, so one object can sit in
// several lists through several nodes.
template <typename T> class ListNode : public ListElement
{
public:
    explicit ListNode(T* data = nullptr) : m_Data(data) {}

    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }
    T& operator*() const { return *m_Data; }
    T* operator->() const { return m_Data; }

private:
    T* m_Data;
};

// T derives from ListElement (usually ListNode<Owner>).
template <typename T> class List
{
public:
    template <typename ElementT> class iterator_base
    {
    public:
        explicit iterator_base(ListElement* e = nullptr) : m_Element(e) {}
        ElementT& operator*() const { return static_cast<ElementT&>(*m_Element); }
        ElementT* operator->() const { return static_cast<ElementT*>(m_Element); }
        iterator_base& operator++()
        {
            m_Element = m_Element->m_Next;
            return *this;
        }
        iterator_base& operator--()
        {
            m_Element = m_Element->m_Prev;
            return *this;
        }
        bool operator==(const iterator_base& other) const { return m_Element == other.m_Element; }
        bool operator!=(const iterator_base& other) const { return m_Element != other.m_Element; }
        ListElement* get_element() const { return m_Element; }

    private:
        ListElement* m_Element;
    };

    typedef iterator_base<T> iterator;
    typedef iterator_base<const T> const_iterator;

    List()
    {
        m_Root.m_Prev = &m_Root;
        m_Root.m_Next = &m_Root;
    }
    // Elements should be gone by now; any left are detached so they do not point at a
    // dead root.
    ~List()
    {
        clear();
        m_Root.m_Prev = nullptr;
        m_Root.m_Next = nullptr;
    }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool empty() const { return m_Root.m_Next == &m_Root; }
    size_t size_slow() const
    {
        size_t n = 0;
        for (const ListElement* e = m_Root.m_Next; e != &m_Root; e = e->m_Next)
            ++n;
        return n;
    }

    iterator begin() { return iterator(m_Root.m_Next); }
    iterator end() { return iterator(&m_Root); }
    const_iterator begin() const { return const_iterator(m_Root.m_Next); }
    const_iterator end() const { return const_iterator(const_cast<ListElement*>(&m_Root)); }
    T& front() { return static_cast<T&>(*m_Root.m_Next); }
    T& back() { return static_cast<T&>(*m_Root.m_Prev); }

    void push_front(T& element)
    {
        ListElement* e = &element;
        if (m_Root.m_Next == e)
            return;
        e->InsertInList(m_Root.m_Next);
    }

    void push_back(T& element) { static_cast<ListElement&>(element).InsertInList(&m_Root); }

    // Links element before pos (an element of this list, or end()).
    void insert(iterator pos, T& element) { static_cast<ListElement&>(element).InsertInList(pos.get_element()); }

    void erase(T& element) { static_cast<ListElement&>(element).RemoveFromList(); }

    // Moves every element of other to the end of this list, in order, in constant time.
    void splice_back(List& other)
    {
        if (&other == this || other.empty())
            return;
        ListElement* first = other.m_Root.m_Next;
        ListElement* last = other.m_Root.m_Prev;
        other.m_Root.m_Prev = &other.m_Root;
        other.m_Root.m_Next = &other.m_Root;
        first->m_Prev = m_Root.m_Prev;
        m_Root.m_Prev->m_Next = first;
        last->m_Next = &m_Root;
        m_Root.m_Prev = last;
    }

    // Unlinks every element.
    void clear()
    {
        ListElement* e = m_Root.m_Next;
        while (e != &m_Root)
        {
            ListElement* next = e->m_Next;
            e->m_Prev = nullptr;
            e->m_Next = nullptr;
            e = next;
        }
        m_Root.m_Prev = &m_Root;
        m_Root.m_Next = &m_Root;
    }

private:
    ListElement m_Root;
};
