/*
 * Checks the global interface slots, the four-lane box test of IRaycast and the module message
 * list. The slots are process-wide, so the first test withdraws what it published before its local
 * variables end; a pointer left there would outlast them and reach later tests.
 */
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Interfaces/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace module_interfaces_tests
{
// Turns the address of an int into a pointer that differs per variable and comes out the same on a
// second call, which is enough to compare with what a getter returns.
template <class Interface> Interface* FakeInterface(int& storage)
{
    // Never dereferenced: the slots only store and return the pointer.
    return reinterpret_cast<Interface*>(&storage);
}

TEST(ModuleInterfaces, SetterPublishesAndNullWithdraws)
{
    int physicsStorage = 0, textStorage = 0, raycastStorage = 0;
    SetIPhysics(FakeInterface<IPhysics>(physicsStorage));
    TextRendering::SetITextRendering(FakeInterface<TextRendering::ITextRendering>(textStorage));
    SetRaycastInterface(FakeInterface<IRaycast>(raycastStorage));

    EXPECT_EQ(FakeInterface<IPhysics>(physicsStorage), GetIPhysics());
    EXPECT_EQ(FakeInterface<TextRendering::ITextRendering>(textStorage), TextRendering::GetITextRendering());
    EXPECT_EQ(FakeInterface<IRaycast>(raycastStorage), GetRaycastInterface());
    EXPECT_EQ(nullptr, GetIAudio()); // slots are separate

    SetIPhysics(nullptr);
    TextRendering::SetITextRendering(nullptr);
    SetRaycastInterface(nullptr);
    EXPECT_EQ(nullptr, GetIPhysics());
    EXPECT_EQ(nullptr, TextRendering::GetITextRendering());
    EXPECT_EQ(nullptr, GetRaycastInterface());
}

TEST(ModuleInterfaces, InterfacesOfModulesNotInTheProgramAreNull)
{
    EXPECT_EQ(nullptr, GetIVideo());
    EXPECT_EQ(nullptr, GetIVRDevice());
    EXPECT_EQ(nullptr, GetIPhysics2D());
    EXPECT_EQ(nullptr, GetIApplication());
}

struct TestVector
{
    float x, y, z;
};

struct TestBox
{
    TestVector m_Center;
    TestVector m_Extent;
};

// Can be created with an empty body, so the IntersectAny under test is the one IRaycast supplies.
class TestRaycast : public IRaycast
{
};

TEST(ModuleInterfaces, IntersectAnyTestsEveryLaneAgainstEveryBox)
{
    // Lanes 0-2 are far away; lane 3 varies per case.
    struct Case
    {
        const char* description;
        TestVector lane3Center;
        TestVector lane3Extent;
        bool expected;
    };
    const TestBox boxes[] = {{{0, 0, 0}, {1, 1, 1}}, {{10, 0, 0}, {1, 2, 1}}};
    // Boxes meet when, on each axis, the distance between centres is at most the sum of the
    // extents. Touching counts: on y, 2 <= 0 + 2. The third case just meets on z with 3 <= 2 + 1,
    // the fourth fails with 2.5 > 1 + 1, and the last is 5 from both centres on x against a sum of
    // 2.
    const Case cases[] = {
        {"inside the first box", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, true},
        {"touching the second box on y", {10, 2, 0}, {0, 0, 0}, true},
        {"overlapping by its own extent", {0, 0, 3}, {0, 0, 2}, true},
        {"apart on z only", {10, 0, 2.5f}, {0, 0, 1}, false},
        {"between the boxes", {5, 0, 0}, {1, 1, 1}, false},
    };
    TestRaycast raycast;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        IRaycast::Points4 centers = {
            {100, 200, 300, c.lane3Center.x}, {0, 0, 0, c.lane3Center.y}, {0, 0, 0, c.lane3Center.z}};
        IRaycast::Points4 extents = {
            {1, 1, 1, c.lane3Extent.x}, {1, 1, 1, c.lane3Extent.y}, {1, 1, 1, c.lane3Extent.z}};
        EXPECT_EQ(c.expected, raycast.IntersectAny(centers, extents, boxes, 2));
    }

    // These lanes lie inside the first box, so the false answer comes from the box count of 0
    // alone.
    IRaycast::Points4 anywhere = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    EXPECT_FALSE(raycast.IntersectAny(anywhere, anywhere, boxes, 0));
}

TEST(ModuleInterfaces, MessageListHasUniqueNames)
{
    struct Message
    {
        const char* identifier;
        const char* name;
        int options;
    };
    const Message messages[] = {
#define ORRERY_MODULE_MESSAGE(Identifier, Name, Options, ParameterType) {#Identifier, Name, Options},
#include "Runtime/Interfaces/ModuleMessages.def"
#undef ORRERY_MODULE_MESSAGE
    };
    std::set<std::string> names;
    for (const Message& m : messages)
    {
        EXPECT_EQ(std::string("k") + m.name, m.identifier);
        // insert reports false for a name already in the set, which is how a duplicate shows up.
        EXPECT_TRUE(names.insert(m.name).second) << m.name;
    }
    // A message added to or removed from the .def file needs this number changed.
    EXPECT_EQ(14u, names.size());
}
} // namespace module_interfaces_tests
