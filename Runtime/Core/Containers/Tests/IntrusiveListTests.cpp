/*
 * Exercises the intrusive list through nodes embedded in stack items, so the tests control exactly
 * when elements and lists die. Items are linked by handing their node to a list, and Values walks
 * the ring to turn the current order into a plain vector for comparison. The checks then follow a
 * node as it is moved within a list, taken over by another list, removed, or spliced. Lifetimes
 * matter throughout: some tests let an element die before its list, others the list before its
 * elements.
 */
#include "Runtime/Core/Containers/IntrusiveList.h"

#include <gtest/gtest.h>

#include <vector>

namespace intrusive_list_tests
{
struct Item
{
    // The node receives the address of its enclosing item, which is how Values can write n->value
    // while iterating over nodes.
    explicit Item(int v) : value(v), node(this) {}
    int value;
    ListNode<Item> node;
};

typedef List<ListNode<Item>> ItemList;

std::vector<int> Values(ItemList& list)
{
    std::vector<int> values;
    for (ListNode<Item>& n : list)
        values.push_back(n->value);
    return values;
}

TEST(IntrusiveListTests, PushFrontAndBackLinkAroundTheRoot)
{
    ItemList list;
    EXPECT_TRUE(list.empty());
    Item a(1), b(2), c(3);
    EXPECT_FALSE(a.node.IsInList());
    list.push_back(a.node);
    list.push_back(b.node);
    list.push_front(c.node);
    EXPECT_EQ((std::vector<int>{3, 1, 2}), Values(list));
    EXPECT_EQ(3u, list.size_slow());
    EXPECT_EQ(&c.node, &list.front());
    EXPECT_EQ(&b.node, &list.back());

    list.push_front(c.node); // already first: unchanged
    EXPECT_EQ((std::vector<int>{3, 1, 2}), Values(list));
    list.push_back(c.node); // moves to the end
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(list));
    // Inserting goes before the given position: c leaves the end of 1, 2, 3 and lands in front of
    // b, giving 1, 3, 2.
    list.insert(ItemList::iterator(&b.node), c.node);
    EXPECT_EQ((std::vector<int>{1, 3, 2}), Values(list));
    list.clear();
}

TEST(IntrusiveListTests, PushingAnElementOfAnotherListMovesIt)
{
    ItemList first, second;
    Item a(1), b(2), c(3);
    first.push_back(a.node);
    first.push_back(b.node);
    first.push_back(c.node);
    // No explicit removal from first is needed. The push itself unlinks b, so a and c must become
    // neighbours there.
    second.push_front(b.node);
    EXPECT_EQ((std::vector<int>{1, 3}), Values(first));
    EXPECT_EQ((std::vector<int>{2}), Values(second));
    second.clear();
    first.clear();
}

TEST(IntrusiveListTests, RemovalLinksTheNeighboursAndClearsTheElement)
{
    ItemList list;
    Item a(1), b(2), c(3);
    list.push_back(a.node);
    list.push_back(b.node);
    list.push_back(c.node);

    EXPECT_TRUE(b.node.RemoveFromList());
    EXPECT_FALSE(b.node.IsInList());
    EXPECT_EQ(nullptr, b.node.GetPrev());
    EXPECT_EQ(nullptr, b.node.GetNext());
    EXPECT_EQ(&c.node, a.node.GetNext());
    EXPECT_EQ(&a.node, c.node.GetPrev());
    // The return value tells whether the node was linked, so a second removal is harmless and
    // reports false.
    EXPECT_FALSE(b.node.RemoveFromList());

    {
        Item temporary(4);
        list.push_back(temporary.node);
    } // destroyed elements unlink themselves
    EXPECT_EQ((std::vector<int>{1, 3}), Values(list));
    list.clear();
    EXPECT_FALSE(a.node.IsInList());
}

TEST(IntrusiveListTests, DestroyingAListDetachesElementsLeftInIt)
{
    // Declared outside the inner block so that the element outlives its list.
    Item a(1);
    {
        ItemList list;
        list.push_back(a.node);
    }
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_FALSE(a.node.RemoveFromList()); // no access to the dead root (ASan would report it)
}
} // namespace intrusive_list_tests

namespace intrusive_list_tests
{
TEST(IntrusiveListTests, SplicingMovesEveryElementInOrderAndLeavesTheSourceEmpty)
{
    // The items are declared before the lists, so the lists are destroyed first. Elements still
    // linked at the end depend on the list destructor detaching them.
    Item a(1), b(2), c(3), d(4);
    ItemList target, source;
    target.splice_back(source); // both empty: still empty and ringed
    EXPECT_TRUE(target.empty());
    target.push_back(a.node);
    source.push_back(b.node);
    source.push_back(c.node);
    target.splice_back(source);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(target));
    EXPECT_TRUE(source.empty());
    // The source is usable again, and moved elements unlink cleanly from the target.
    source.push_back(d.node);
    // c is the last element of target, so its removal must also update what back() returns.
    c.node.RemoveFromList();
    EXPECT_EQ((std::vector<int>{1, 2}), Values(target));
    EXPECT_EQ(&b.node, &target.back());
    EXPECT_EQ((std::vector<int>{4}), Values(source));
    ItemList empty;
    target.splice_back(empty); // nothing to move: unchanged
    target.splice_back(target); // itself: unchanged
    EXPECT_EQ((std::vector<int>{1, 2}), Values(target));
    empty.splice_back(target);
    EXPECT_EQ((std::vector<int>{1, 2}), Values(empty));
    EXPECT_TRUE(target.empty());
}
} // namespace intrusive_list_tests
