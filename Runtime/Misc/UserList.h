#pragma once
// Links between an object and the objects that use it, stored on both sides so
// that either side can cut a link in constant time and a changed object can
// tell its users:
//
//   UserList m_Users{this};        // in the used object (a motion, an avatar, ...)
//   UserListNode m_Node{this};     // in an object that uses exactly one other
//   avatar->m_Users.AddUser(m_Node);                 // moves the node out of any other list
//   controller->m_Users.AddUser(clip->m_Users);       // two lists: one entry on each side
//   m_Users.SendMessage(kDidModifyMotion);            // to every user's target
//   m_Node.Clear(); m_Users.Clear();                  // unlink (destructors do it too)
//
// Positions in a list are not stable: a removal moves the last entry into the gap.
// Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class Object;
class UserList;
class UserListNode;
struct MessageIdentifier;
struct MessageData;

class UserListBase
{
public:
    struct Entry
    {
        UserListBase* other;
        // -1: the peer is a node; otherwise the peer list's matching entry.
        int32_t indexInOther;
    };

    explicit UserListBase(Object* target) : m_Target(target) {}
    Object* GetTarget() const { return m_Target; }

protected:
    Object* m_Target;
};

class UserListNode : public UserListBase
{
public:
    explicit UserListNode(Object* target) : UserListBase(target), m_List(nullptr), m_Index(-1) {}
    ~UserListNode() { Clear(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    void Clear();
    bool IsInList() const { return m_List != nullptr; }
    UserList* GetList() const { return m_List; }
    int32_t GetIndex() const { return m_Index; }

private:
    friend class UserList;
    UserList* m_List;
    int32_t m_Index;
};

class UserList : public UserListBase
{
public:
    explicit UserList(Object* target);
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    void AddUser(UserListNode& node);
    void AddUser(UserList& other);
    void Clear();
    void RemoveIndex(int32_t index);
    void Reserve(size_t count) { m_Entries.reserve(count); }
    size_t GetSize() const { return m_Entries.size(); }
    const Entry& GetEntry(size_t index) const { return m_Entries[index]; }

    // To every peer's target, last entry first; receivers may remove links meanwhile.
    void SendMessage(const MessageIdentifier& message);
    void SendMessage(const MessageIdentifier& message, MessageData& data);

private:
    void Append(UserListBase* other, int32_t indexInOther);
    dynamic_array<Entry> m_Entries;
};
