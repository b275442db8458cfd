/*
 * Tests how multicast delegates are combined, removed, invoked and created. Targets are two
 * players with ids 1 and 2, and the handlers append numbers to the shared Calls() log, so the
 * order of a chain can be read from the values it leaves. Most checks build a chain, pass it
 * through Run and compare the whole log. The error checks go through RaisedClass, which turns a
 * managed exception into its class name.
 */
#include "Platform/ManagedRuntime/Toolkit/Tests/ToolkitTestSupport.h"

namespace corvid_toolkit_test
{
namespace
{
class ToolkitDelegateTests : public ToolkitFixture
{
protected:
    // The base SetUp has to run first: NewPlayer looks up Game.Player through m_Domain, which is
    // set there by starting the runtime.
    void SetUp() override
    {
        ToolkitFixture::SetUp();
        m_A = NewPlayer(1);
        m_B = NewPlayer(2);
    }
    TkAction* Hit(TkPlayer* target) { return Make(target, "Hit"); }
    TkAction* Make(TkPlayer* target, const char* method)
    {
        return corvid::Delegate::Create<TkAction>(target, PlayerMethod(method));
    }
    // Clears the log first, so the result holds only what this one invocation appended. It returns
    // a copy, which a later Run cannot change. A null action is allowed and gives an empty list,
    // as Remove can return null.
    std::vector<int32_t> Run(TkAction* action, int32_t value)
    {
        Calls().clear();
        // Arguments are passed as an array of addresses, one per parameter, so value must stay
        // alive until Invoke returns.
        void* args[] = {&value};
        if (action)
            action->Invoke(args);
        return Calls();
    }

    TkPlayer* m_A = nullptr;
    TkPlayer* m_B = nullptr;
};

using corvid::Delegate;

TEST_F(ToolkitDelegateTests, CombinedDelegatesRunInTheOrderTheyWereAdded)
{
    TkAction* record = Make(nullptr, "Record");
    TkAction* chain = Delegate::Combine(Delegate::Combine(Hit(m_A), record), Hit(m_B));
    EXPECT_EQ(chain->InvocationCount(), 3);
    // Hit logs id * 100 + amount and Record logs the bare value, so with 5 the three entries leave
    // 105, 5 and 205. Any other order would show in the log.
    EXPECT_EQ(Run(chain, 5), (std::vector<int32_t>{105, 5, 205}));
    // Combining chains appends the whole second list; the operands are unchanged.
    TkAction* twice = Delegate::Combine(chain, chain);
    EXPECT_EQ(Run(twice, 1), (std::vector<int32_t>{101, 1, 201, 101, 1, 201}));
    // Running the operand again after the combine shows that chain still has three entries,
    // although it was used as both halves of twice.
    EXPECT_EQ(Run(chain, 1), (std::vector<int32_t>{101, 1, 201}));
    // With one side null, the other operand comes back as the same object, not as a copy; the
    // comparison is by pointer.
    EXPECT_EQ(Delegate::Combine<TkAction>(nullptr, record), record);
    EXPECT_EQ(Delegate::Combine<TkAction>(record, nullptr), record);
    // The combined object keeps the concrete class of its operands instead of becoming a plain
    // MulticastDelegate.
    EXPECT_EQ(corvid_object_get_class(chain), GameClass("Action"));
}

TEST_F(ToolkitDelegateTests, RemoveTakesTheLastMatchingRunAndLeavesNullWhenEmpty)
{
    TkAction* hitA = Hit(m_A);
    TkAction* hitB = Hit(m_B);
    TkAction* record = Make(nullptr, "Record");
    // A, B, record, A: removing A drops the last A.
    TkAction* chain = Delegate::Combine(Delegate::Combine(Delegate::Combine(hitA, hitB), record), Hit(m_A));
    // With 3 as the value the full chain would log 103, 203, 3, 103. Losing the final 103 instead
    // of the first shows that the search starts from the end.
    EXPECT_EQ(Run(Delegate::Remove(chain, hitA), 3), (std::vector<int32_t>{103, 203, 3}));
    // An equal entry (same target and method) matches as well as the same object.
    EXPECT_EQ(Run(Delegate::Remove(chain, Hit(m_B)), 3), (std::vector<int32_t>{103, 3, 103}));
    // A run of entries is removed only where it appears contiguously.
    TkAction* pair = Delegate::Combine(hitB, record);
    // B and record are neighbours in the chain, so both go, and the two A entries on either side
    // join up as 103, 103.
    EXPECT_EQ(Run(Delegate::Remove(chain, pair), 3), (std::vector<int32_t>{103, 103}));
    TkAction* notContiguous = Delegate::Combine(hitA, record);
    // A and record both occur, but in A, B, record, A no A stands directly before record. Without
    // a match the original chain object itself is returned, as it is for a target that was never
    // added.
    EXPECT_EQ(Delegate::Remove(chain, notContiguous), chain);
    EXPECT_EQ(Delegate::Remove(chain, Hit(NewPlayer(9))), chain);

    TkAction* single = Hit(m_A);
    EXPECT_EQ(Delegate::Remove(single, Hit(m_A)), nullptr);
    // The two inner calls build separate but equal lists A, B, record. Removing one from the other
    // matches every entry, so nothing remains and the result is null.
    EXPECT_EQ(Delegate::Remove(Delegate::Remove(chain, hitA), Delegate::Remove(chain, hitA)), nullptr);
    EXPECT_EQ(Delegate::Remove<TkAction>(nullptr, single), nullptr);
    EXPECT_EQ(Delegate::Remove<TkAction>(single, nullptr), single);
}

TEST_F(ToolkitDelegateTests, AThrowingHandlerEndsTheChainAndReachesTheCaller)
{
    TkAction* chain = Delegate::Combine(Delegate::Combine(Hit(m_A), Make(nullptr, "Fail")), Hit(m_B));
    Calls().clear();
    std::string message;
    int32_t value = 4;
    void* args[] = {&value};
    EXPECT_EQ(RaisedClass([&] { chain->Invoke(args); }, &message), "InvalidOperationException");
    EXPECT_EQ(message, "handler failed on 4");
    // Only 104 from player 1 is logged: Fail raises before it appends anything, and the exception
    // leaves Invoke before player 2 is reached.
    EXPECT_EQ(Calls(), (std::vector<int32_t>{104})); // B never ran
    EXPECT_EQ(corvid::ShadowStackDepth(), 0u);       // the frames unwound with it
}

TEST_F(ToolkitDelegateTests, CreationChecksTheClassTheMethodAndTheTarget)
{
    CorvidClass* multicast = corvid_class_from_name(corvid_get_corlib(), "System", "MulticastDelegate");
    ASSERT_NE(multicast, nullptr);
    EXPECT_TRUE(corvid_class_is_subclass_of(GameClass("Action"), multicast, false));
    const corvid::Class* action = GameClass("Action");
    // Each row breaks one condition and keeps the other arguments valid, so the exception can be
    // traced to that condition. A null method name is handed to Create as a null method, without a
    // lookup.
    struct Case
    {
        const char* what;
        const corvid::Class* klass;
        corvid::Object* target;
        const char* method;
    } cases[] = {
        {"abstract class", multicast, m_A, "Hit"},
        {"not a delegate", GameClass("Player"), m_A, "Hit"},
        {"no method", action, m_A, nullptr},
        {"instance method without target", action, nullptr, "Hit"},
        {"target of another class", action, corvid::NewString("x"), "Hit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            RaisedClass([&] { Delegate::Create(c.klass, c.target, c.method ? PlayerMethod(c.method) : nullptr); }),
            "ArgumentException")
            << c.what;
    // A static method ignores the target it was given.
    TkAction* record = corvid::Delegate::Create<TkAction>(m_A, PlayerMethod("Record"));
    EXPECT_EQ(record->get_Target(), nullptr);
    // Delegates of two classes do not mix.
    corvid::MulticastDelegate* other = Delegate::Create(GameClass("OtherAction"), nullptr, PlayerMethod("Record"));
    // Both delegates wrap the same static method, so the class is the only difference that can
    // cause the exception.
    EXPECT_EQ(RaisedClass([&] { Delegate::Combine(record, other); }), "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { Delegate::Remove(record, other); }), "ArgumentException");
}
} // namespace
} // namespace corvid_toolkit_test
