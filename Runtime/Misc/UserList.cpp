/*
 * Keeps the two ends of a link pointing at each other by index, so that cutting one needs no
 * search. New entries go at the end; RemoveIndex fills a gap with the last entry and then corrects
 * the index held by that entry's peer. RemoveIndex edits this side only, so its callers deal with
 * the other end.
 */
#include "Runtime/Misc/UserList.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <algorithm>

void UserListNode::Clear()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveIndex(m_Index);
    m_List = nullptr;
    m_Index = -1;
}

UserList::UserList(Object* target) : UserListBase(target), m_Entries(kMemBaseObject) {}

void UserList::Append(UserListBase* other, int32_t indexInOther)
{
    m_Entries.push_back(Entry{other, indexInOther});
}

void UserList::AddUser(UserListNode& node)
{
    // Cleared before the size is read: if the node was already in this list, its old entry goes
    // first and the list is one shorter.
    node.Clear();
    node.m_List = this;
    node.m_Index = int32_t(m_Entries.size());
    Append(&node, -1);
}

void UserList::AddUser(UserList& other)
{
    const int32_t mine = int32_t(m_Entries.size());
    // With 2 entries here and 5 in other, this list stores 5 and other stores 2. A list of 2
    // linked to itself gets both halves: entry 2 stores 3 and entry 3 stores 2, hence the + 1.
    Append(&other, int32_t(other.m_Entries.size()) + (&other == this ? 1 : 0));
    other.Append(this, mine);
}

void UserList::Clear()
{
    // Each removal from a peer may move entries of this list (a link to itself),
    // so take the entries from the end.
    while (!m_Entries.empty())
    {
        const Entry entry = m_Entries.back();
        m_Entries.pop_back();
        if (entry.indexInOther == -1)
        {
            UserListNode* node = static_cast<UserListNode*>(entry.other);
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else
        {
            UserList* peer = static_cast<UserList*>(entry.other);
            if (size_t(entry.indexInOther) < peer->m_Entries.size())
                peer->RemoveIndex(entry.indexInOther);
        }
    }
    m_Entries.clear();
}

void UserList::RemoveIndex(int32_t index)
{
    const int32_t last = int32_t(m_Entries.size()) - 1;
    if (index < 0 || index > last)
        return;
    if (index != last)
    {
        const Entry moved = m_Entries[last];
        m_Entries[index] = moved;
        if (moved.indexInOther == -1)
            static_cast<UserListNode*>(moved.other)->m_Index = index;
        else
            static_cast<UserList*>(moved.other)->m_Entries[moved.indexInOther].indexInOther = index;
    }
    m_Entries.pop_back();
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessage(message, data);
}

void UserList::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    size_t n = m_Entries.size();
    while (n > 0)
    {
        SendMessageDirect(m_Entries[n - 1].other->GetTarget(), message, data);
        // If a receiver cuts 3 of 5 links during the first message, n becomes min(2, 4) = 2, so
        // the index stays inside the list.
        n = std::min(m_Entries.size(), n - 1);
    }
}
