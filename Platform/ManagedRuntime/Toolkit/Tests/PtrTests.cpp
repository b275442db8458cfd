/*
 * Tests corvid::Ptr, the reference wrapper that treats an engine object whose native pointer is
 * gone as null. The fixture makes live and dead wrappers that differ only in m_CachedPtr, and the
 * tests compare them, convert them to bool and dereference them. They also check that the rule
 * depends on the type given to Ptr, not on the object behind it.
 */
#include "Platform/ManagedRuntime/Toolkit/Tests/ToolkitTestSupport.h"

namespace corvid_toolkit_test
{
namespace
{
class ToolkitPtrTests : public ToolkitFixture
{
protected:
    // A live wrapper gets the address of a member as its native pointer, while a dead one keeps
    // the m_CachedPtr it was allocated with. The caller has to check the result, because a failed
    // allocation is reported here but still returned.
    TkEngineObject* NewWrapper(bool alive)
    {
        CorvidImage* engine = corvid_assembly_get_image(corvid_domain_assembly_open(m_Domain, "OrreryEngine.dll"));
        auto* wrapper =
            static_cast<TkEngineObject*>(corvid_object_new(corvid_class_from_name(engine, "OrreryEngine", "Object")));
        EXPECT_NE(wrapper, nullptr);
        if (wrapper && alive)
            wrapper->m_CachedPtr.value = &m_NativeStandIn;
        return wrapper;
    }
    // Only the address matters: it supplies a non-null native pointer that stays valid for the
    // whole test.
    int m_NativeStandIn = 0;
};

TEST_F(ToolkitPtrTests, NullAndDeadWrappersCompareEqualToNullAndRaiseOnAccess)
{
    TkEngineObject* live = NewWrapper(true);
    TkEngineObject* dead = NewWrapper(false);
    ASSERT_TRUE(live && dead);
    live->health = 7;
    // The bridge reads the native pointer at byte 16.
    EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(live) + 16), &m_NativeStandIn);

    corvid::Ptr<TkEngineObject> none;
    corvid::Ptr<TkEngineObject> alive(live);
    corvid::Ptr<TkEngineObject> gone(dead);
    EXPECT_TRUE(none == nullptr);
    EXPECT_TRUE(gone == nullptr);
    EXPECT_TRUE(nullptr == gone);
    EXPECT_FALSE(alive == nullptr);
    EXPECT_FALSE(static_cast<bool>(gone));
    EXPECT_TRUE(static_cast<bool>(alive));
    EXPECT_EQ(alive->GetHealth(), 7);

    std::string message;
    EXPECT_EQ(RaisedClass([&] { none->GetHealth(); }), "NullReferenceException");
    EXPECT_EQ(RaisedClass([&] { gone->GetHealth(); }, &message), "NullReferenceException");
    // A dead wrapper raises the same class as a real null, so the message is what has to tell the
    // reader that the object is gone.
    EXPECT_NE(message.find("gone"), std::string::npos) << message;
    EXPECT_EQ(RaisedClass([&] { (void)*gone; }), "NullReferenceException");

    // The rule follows the static type: as a plain object the dead wrapper is a reference.
    corvid::Ptr<corvid::Object> asObject(dead);
    EXPECT_FALSE(asObject == nullptr);
    // An empty class name means nothing was raised: reading klass through the object-typed Ptr
    // works, although the same wrapper raises through Ptr<TkEngineObject>.
    EXPECT_EQ(RaisedClass([&] { (void)asObject->klass; }), "");
}

TEST_F(ToolkitPtrTests, EqualityBetweenReferencesFollowsTheEngineObjectRule)
{
    TkEngineObject* liveA = NewWrapper(true);
    TkEngineObject* liveB = NewWrapper(true);
    TkEngineObject* deadA = NewWrapper(false);
    TkEngineObject* deadB = NewWrapper(false);
    ASSERT_TRUE(liveA && liveB && deadA && deadB);
    using P = corvid::Ptr<TkEngineObject>;
    // Dead equals null in both directions, yet two different dead wrappers are unequal, so
    // equality is not transitive here: deadA == null and null == deadB, but deadA != deadB. Live
    // wrappers compare by identity.
    struct Case
    {
        P a, b;
        bool equal;
    } cases[] = {
        {P(), P(), true},
        {P(), P(deadA), true},
        {P(deadA), P(), true},
        {P(deadA), P(deadA), true},
        {P(deadA), P(deadB), false},
        {P(liveA), P(liveA), true},
        {P(liveA), P(liveB), false},
        {P(liveA), P(), false},
        {P(), P(liveA), false},
        {P(liveA), P(deadA), false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        // Both operators are checked on every row, so == and != cannot drift apart; the index in
        // the message identifies the row that failed.
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
        EXPECT_EQ(cases[i].a != cases[i].b, !cases[i].equal) << "case " << i;
    }
    // A base-typed Ptr converts from a derived one and keeps the reference.
    corvid::Ptr<corvid::NativeWrapper> base = P(liveA);
    EXPECT_EQ(base.Get(), liveA);
}
} // namespace
} // namespace corvid_toolkit_test
