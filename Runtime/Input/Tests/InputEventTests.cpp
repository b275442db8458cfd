// Input events own their command name: copies and assignments take their own,
// so queued, popped and overwritten events free only what they hold.
#include "Runtime/Input/GUIEventManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// InputEvent holds commandName as a raw pointer, and the queue test below frees its own with
// delete[], so a name must come from new[] as here and not from a literal.
char* NewName(const char* text)
{
    char* name = new char[std::strlen(text) + 1];
    std::strcpy(name, text);
    return name;
}

TEST(InputEventTests, InitIgnoresOnTheDisplayAndClearsEverythingElse)
{
    InputEvent event;
    event.type = InputEvent::kMouseDown;
    event.button = 2;
    event.keyCode = 13;
    event.character = u'x';
    event.modifiers = 4;
    event.commandName = NewName("Copy");
    // The fields hold nonzero values by now, so each zero checked below must come from Init.
    event.Init(3);
    EXPECT_EQ(event.type, InputEvent::kIgnore);
    EXPECT_EQ(event.displayIndex, 3);
    EXPECT_EQ(event.button, 0);
    EXPECT_EQ(event.keyCode, 0);
    EXPECT_EQ(event.character, 0);
    EXPECT_EQ(event.modifiers, 0);
    EXPECT_EQ(event.commandName, nullptr);
}

TEST(InputEventTests, CopiesOwnTheirNameAndDieInEitherOrder)
{
    for (bool sourceFirst : {true, false})
    {
        auto source = std::make_unique<InputEvent>();
        source->Init(1);
        source->keyCode = 99;
        source->commandName = NewName("SelectAll");
        auto copy = std::make_unique<InputEvent>(*source);
        ASSERT_NE(copy->commandName, nullptr);
        // Equal text at a different address shows a deep copy; a shared pointer would be deleted
        // twice.
        EXPECT_NE(copy->commandName, source->commandName);
        EXPECT_STREQ(copy->commandName, "SelectAll");
        EXPECT_EQ(copy->keyCode, 99);
        EXPECT_EQ(copy->displayIndex, 1);
        if (sourceFirst)
            source.reset();
        else
            copy.reset();
        // Whichever event survived the reset, so that one check serves both orders.
        InputEvent& left = source ? *source : *copy;
        EXPECT_STREQ(left.commandName, "SelectAll"); // the sanitizer would see a use after free
    }
}

TEST(InputEventTests, AssignmentReplacesTheNameAndKeepsNull)
{
    InputEvent named;
    named.commandName = NewName("Paste");
    InputEvent target;
    target.commandName = NewName("Cut");
    target = named; // the old name is freed (the leak checker would report it otherwise)
    EXPECT_STREQ(target.commandName, "Paste");
    EXPECT_NE(target.commandName, named.commandName);
    InputEvent empty;
    target = empty;
    EXPECT_EQ(target.commandName, nullptr);
    const InputEvent& same = named;
    // An event assigned to itself: an assignment that freed its old name before copying from the
    // source would read freed text here.
    named = same;
    EXPECT_STREQ(named.commandName, "Paste");
}

TEST(InputEventTests, QueuedEventsPopWithTheirOwnNames)
{
    GUIEventManager queue;
    InputEvent event;
    // Init comes before the name is set because it resets commandName to null.
    event.Init(0);
    event.commandName = NewName("Find");
    queue.QueueEvent(event);
    // The sender's name is gone before the pop, so "Find" can only come from the queue's own copy.
    delete[] event.commandName;
    event.commandName = nullptr;
    InputEvent popped;
    ASSERT_TRUE(queue.PopEvent(popped));
    EXPECT_STREQ(popped.commandName, "Find");
    EXPECT_EQ(queue.GetEventCount(), 0u);
}
} // namespace
