/*
 * Checks the queue that carries text messages from native callers to methods on game objects.
 * OrrerySendMessage only stores a message; a later ProcessSendMessages pass finds the object by
 * name and hands the method and a managed string to the installed scripting interface. The tests
 * install a recorder in place of real scripts, so each delivery becomes a line of text that can be
 * compared, and failures are read from captured console lines. The queue and the scripting pointer
 * are global, so the fixture empties the first and resets the second around each test. Variant
 * conversion and SimpleString's ownership of its bytes are covered at the end.
 */
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace send_message_queue_tests
{
// Managed values as plain records.
struct FakeManaged
{
    std::string text; // "int:5", "float:1.5", "str:abc", or "array"
    // These pointers do not own their targets; the recorder that made the values keeps them alive.
    std::vector<FakeManaged*> elements;
};

// Turns a fake value back into text, recursing through arrays, so that a whole tree can be
// compared as one string. An array of -7, "s" and an unset element gives "[int:-7,str:s,null]".
std::string Describe(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return "null";
    const FakeManaged* value = reinterpret_cast<const FakeManaged*>(object);
    // A managed string is stored with the prefix "str:", so even a message that reads "array"
    // cannot be mistaken for a real array here.
    if (value->text != "array")
        return value->text;
    std::string result = "[";
    for (size_t i = 0; i < value->elements.size(); ++i)
        result += (i ? "," : "") + Describe(reinterpret_cast<ScriptingObjectPtr>(value->elements[i]));
    return result + "]";
}

// Records every call; the objects named in receivers have every method.
class RecordingScripting : public ISendMessageScripting
{
public:
    ScriptingObjectPtr NewBoxedInt32(int32_t value) override { return Make("int:" + std::to_string(value)); }
    ScriptingObjectPtr NewBoxedSingle(float value) override
    {
        char text[32];
        snprintf(text, sizeof(text), "float:%g", value);
        return Make(text);
    }
    ScriptingObjectPtr NewString(const char* utf8, uint32_t length) override
    {
        // The given length decides how much is copied, not a terminator, so a wrong length from
        // the caller would show in the recorded text.
        return Make("str:" + std::string(utf8 != nullptr ? utf8 : "", length));
    }
    ScriptingObjectPtr NewObjectArray(int32_t length) override
    {
        ScriptingObjectPtr array = Make("array");
        // The elements start as null, so a slot that the converter never fills is described as
        // "null".
        reinterpret_cast<FakeManaged*>(array)->elements.resize(size_t(length), nullptr);
        return array;
    }
    void SetArrayElement(ScriptingObjectPtr array, int32_t index, ScriptingObjectPtr element) override
    {
        // Using at() makes an index outside the array throw instead of writing past its end.
        reinterpret_cast<FakeManaged*>(array)->elements.at(size_t(index)) = reinterpret_cast<FakeManaged*>(element);
    }
    bool SendScriptingMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument) override
    {
        const std::string name = gameObject.GetName();
        // Returning false tells the queue that the object exists but has no such method, which
        // leads to the "does not have receiver" line.
        if (receivers.count(name) == 0)
            return false;
        // The delivery is recorded before the callback runs, so anything the callback sends or
        // delivers is listed after the message that caused it.
        deliveries.push_back(name + "." + methodName + "(" + Describe(argument) + ")");
        if (onDelivery)
            onDelivery(methodName);
        return true;
    }

    std::set<std::string> receivers;
    std::vector<std::string> deliveries;
    std::function<void(const std::string& method)> onDelivery;

private:
    ScriptingObjectPtr Make(const std::string& text)
    {
        // Each value has its own allocation, so handles given out earlier stay valid when the
        // vector grows. They all live until the recorder is destroyed.
        m_Values.push_back(std::make_unique<FakeManaged>());
        m_Values.back()->text = text;
        return reinterpret_cast<ScriptingObjectPtr>(m_Values.back().get());
    }

    std::vector<std::unique_ptr<FakeManaged>> m_Values;
};

class SendMessageQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing an earlier test queued may reach this one's recorder.
        {
            // Leftover messages may print failure lines while they are drained. This capture takes
            // them and ends before the test's own capture begins, so ConsoleLines starts out
            // empty.
            LogCapture quiet;
            WebScripting::Get().ProcessSendMessages();
        }
        SetSendMessageScripting(&m_Scripting);
        m_Log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        // The global pointer is cleared first, because the recorder it points to is a member of
        // this fixture and goes away with it.
        SetSendMessageScripting(nullptr);
        m_Log.reset();
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject);
    }

    // Creates an object that can be found by name and, unless told otherwise, lets the recorder
    // accept its messages. With receives set to false the object exists but refuses every method,
    // which separates the two failure messages.
    GameObject* MakeReceiver(const char* name, bool receives = true)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject);
        if (receives)
            m_Scripting.receivers.insert(name);
        return gameObject;
    }

    std::vector<std::string> ConsoleLines() const
    {
        std::vector<std::string> lines;
        // Only console lines are kept, so log entries of other types cannot upset the exact
        // comparisons.
        for (const LogCapture::Line& line : m_Log->Get())
            if (line.type == kLogTypeConsole)
                lines.push_back(line.text);
        return lines;
    }

    static void Deliver() { WebScripting::Get().ProcessSendMessages(); }

    RecordingScripting m_Scripting;
    std::unique_ptr<LogCapture> m_Log;
    std::vector<GameObject*> m_Objects;
};

TEST_F(SendMessageQueueTest, DeliversEveryMessageOnceInSendingOrder)
{
    MakeReceiver("Rod");
    MakeReceiver("Menu");
    OrrerySendMessage("Rod", "OnKey1ButtonEvent", "1");
    OrrerySendMessage("Menu", "OnXDegreeEvent", "12.5");
    OrrerySendMessage("Rod", "OnKey1ButtonEvent", "0");
    EXPECT_EQ(3u, WebScripting::Get().GetQueuedMessageCount());
    EXPECT_TRUE(m_Scripting.deliveries.empty()); // sending calls nothing

    Deliver();
    const std::vector<std::string> expected = {"Rod.OnKey1ButtonEvent(str:1)", "Menu.OnXDegreeEvent(str:12.5)",
                                               "Rod.OnKey1ButtonEvent(str:0)"};
    EXPECT_EQ(expected, m_Scripting.deliveries);
    EXPECT_EQ(0u, WebScripting::Get().GetQueuedMessageCount());

    // A second pass over the emptied queue must add nothing, so the count stays at 3.
    Deliver();
    EXPECT_EQ(3u, m_Scripting.deliveries.size());
    EXPECT_TRUE(ConsoleLines().empty());
}

TEST_F(SendMessageQueueTest, PlayerLoopStepDeliversTheQueue)
{
    MakeReceiver("Rod");
    // The callback is called through a pointer below, so the test stops here if no step has been
    // registered.
    ASSERT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdate.ProcessWebSendMessages);
    OrrerySendMessage("Rod", "OnConnect", "yes");
    gPlayerLoopCallbacks.PostLateUpdate.ProcessWebSendMessages();
    EXPECT_EQ(std::vector<std::string>{"Rod.OnConnect(str:yes)"}, m_Scripting.deliveries);
}

TEST_F(SendMessageQueueTest, TextsArriveWhole)
{
    MakeReceiver("Rod");
    // This is 1,048,576 characters, enough to expose a fixed-size buffer on the way.
    const std::string longText(1 << 20, 'x');
    // The text mixes non-ASCII bytes, quotes and a "%s", which would come out altered if the
    // message were ever used as a format string.
    const std::string withBytes = "caf\xc3\xa9 \"quoted\" 100%s";
    struct Case
    {
        const char* message;
        std::string expected;
    } cases[] = {
        {"", "Rod.M(str:)"}, // an empty managed string, not null
        {nullptr, "Rod.M(str:)"},
        {withBytes.c_str(), "Rod.M(str:" + withBytes + ")"},
        {longText.c_str(), "Rod.M(str:" + longText + ")"},
    };
    for (const Case& c : cases)
        OrrerySendMessage("Rod", "M", c.message);
    Deliver();
    ASSERT_EQ(4u, m_Scripting.deliveries.size());
    // The comparison is wrapped in EXPECT_TRUE so that a failure prints the case number and not a
    // megabyte of text.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(m_Scripting.deliveries[i] == cases[i].expected) << "case " << i;
}

TEST_F(SendMessageQueueTest, FailedMessagesPrintTheirReasonAndAreDropped)
{
    MakeReceiver("Rod");
    MakeReceiver("Silent", false);
    GameObject* hidden = MakeReceiver("Hidden");
    // The recorder would accept this object's messages, but a deactivated object is not found by
    // name, so the expected reason is "not found" and not a missing receiver.
    hidden->Deactivate(kNormalDeactivate);

    OrrerySendMessage("Nobody", "OnKey1ButtonEvent", "1");
    OrrerySendMessage("Silent", "OnKey2ButtonEvent", "1");
    OrrerySendMessage("", "Any", "1");
    // A null name is treated like an empty one: both lines show two spaces where the name would
    // stand.
    OrrerySendMessage(nullptr, nullptr, "1");
    OrrerySendMessage("Hidden", "OnKey1ButtonEvent", "1");
    // The one valid message is queued last, so its delivery shows that the five failures before it
    // do not end the pass.
    OrrerySendMessage("Rod", "OnKey3ButtonEvent", "1");
    Deliver();

    const std::vector<std::string> expected = {
        "SendMessage: object Nobody not found!\n",
        "SendMessage: object Silent does not have receiver for function OnKey2ButtonEvent!\n",
        "SendMessage: object  not found!\n",
        "SendMessage: object  not found!\n",
        "SendMessage: object Hidden not found!\n",
    };
    EXPECT_EQ(expected, ConsoleLines());
    EXPECT_EQ(std::vector<std::string>{"Rod.OnKey3ButtonEvent(str:1)"}, m_Scripting.deliveries);
    EXPECT_EQ(0u, WebScripting::Get().GetQueuedMessageCount());

    m_Log->Clear();
    Deliver(); // not retried
    EXPECT_TRUE(ConsoleLines().empty());
}

TEST_F(SendMessageQueueTest, WithoutScriptsEveryMessageHasNoReceiver)
{
    MakeReceiver("Rod");
    // With no scripting installed the object is still looked up first, so the reason printed is
    // the missing receiver and not a missing object.
    SetSendMessageScripting(nullptr);
    OrrerySendMessage("Rod", "OnKey1ButtonEvent", "1");
    Deliver();
    EXPECT_EQ(
        std::vector<std::string>{"SendMessage: object Rod does not have receiver for function OnKey1ButtonEvent!\n"},
        ConsoleLines());
}

TEST_F(SendMessageQueueTest, MessagesSentDuringDeliveryArriveInTheSamePassAfterEarlierOnes)
{
    MakeReceiver("Rod");
    MakeReceiver("Menu");
    // The pass starts with First and Second queued. First adds Reply behind Second, which gives
    // the order First, Second, Reply. The pass that Reply starts from inside the delivery must not
    // repeat a message already taken.
    m_Scripting.onDelivery = [](const std::string& method)
    {
        if (method == "First")
            OrrerySendMessage("Menu", "Reply", "from first");
        if (method == "Reply")
            Deliver(); // a nested pass delivers nothing twice
    };
    OrrerySendMessage("Rod", "First", "a");
    OrrerySendMessage("Rod", "Second", "b");
    Deliver();
    const std::vector<std::string> expected = {"Rod.First(str:a)", "Rod.Second(str:b)", "Menu.Reply(str:from first)"};
    EXPECT_EQ(expected, m_Scripting.deliveries);
    EXPECT_EQ(0u, WebScripting::Get().GetQueuedMessageCount());
}

TEST_F(SendMessageQueueTest, ASendFromAnotherThreadDuringDeliveryDoesNotBlockAndWaitsForTheNextPass)
{
    MakeReceiver("Rod");
    m_Scripting.onDelivery = [](const std::string& method)
    {
        if (method != "Scan")
            return;
        // The receiver waits for a thread that sends: with the queue locked
        // during delivery this would never return.
        std::thread sender([] { OrrerySendMessage("Rod", "FromThread", "t"); });
        // The join ensures that FromThread is queued before FromReceiver. Even so, FromReceiver
        // arrives in this pass and FromThread waits, so the sending thread decides and not the
        // order of sending alone.
        sender.join();
        OrrerySendMessage("Rod", "FromReceiver", "r");
    };
    OrrerySendMessage("Rod", "Scan", "s");
    Deliver();
    const std::vector<std::string> firstPass = {"Rod.Scan(str:s)", "Rod.FromReceiver(str:r)"};
    EXPECT_EQ(firstPass, m_Scripting.deliveries);
    // The one message left over is the other thread's; a pass that kept taking such messages could
    // be held up for as long as another thread went on sending.
    EXPECT_EQ(1u, WebScripting::Get().GetQueuedMessageCount());

    Deliver();
    ASSERT_EQ(3u, m_Scripting.deliveries.size());
    EXPECT_EQ("Rod.FromThread(str:t)", m_Scripting.deliveries[2]);
}

TEST_F(SendMessageQueueTest, ProducerThreadsKeepTheirOrderWhileTheMainThreadDelivers)
{
    MakeReceiver("A");
    MakeReceiver("B");
    const int kCount = 2000;
    std::atomic<int> finished{0};
    // Each producer sends 0 to 1999 to its own object. The number's text is a temporary that dies
    // with the statement, so the checks below hold only if the queue keeps its own copy.
    auto produce = [&](const char* target)
    {
        for (int i = 0; i < kCount; ++i)
            OrrerySendMessage(target, "N", std::to_string(i).c_str());
        finished.fetch_add(1); // seq_cst: the main thread reads it in a loop, nothing else depends on it
    };
    std::thread a(produce, "A");
    std::thread b(produce, "B");
    // Passes run while both threads are still sending, so taking messages out and putting them in
    // overlap many times.
    while (finished.load() < 2)
        Deliver();
    a.join();
    b.join();
    // Messages sent after the loop's last pass began may still be queued; with both threads
    // joined, this pass collects the rest.
    Deliver();

    // Holds the next number expected from each producer. The two streams may interleave freely,
    // but within each one a lost, repeated or swapped message breaks the match.
    int next[2] = {0, 0};
    for (const std::string& delivery : m_Scripting.deliveries)
    {
        const int which = delivery[0] == 'A' ? 0 : 1;
        char expected[64];
        snprintf(expected, sizeof(expected), "%c.N(str:%d)", which == 0 ? 'A' : 'B', next[which]);
        EXPECT_EQ(expected, delivery);
        ++next[which];
    }
    EXPECT_EQ(kCount, next[0]);
    EXPECT_EQ(kCount, next[1]);
}

VariantValue StringValue(const char* text)
{
    VariantValue value;
    value.type = VariantValue::kString;
    value.stringValue = SimpleString(text);
    return value;
}

// An array holding one array ... depth levels deep, with the string "leaf" innermost.
VariantValue NestedArrays(int depth)
{
    // The value is built from the inside out: each round wraps the current value in a new
    // one-element array, so a depth of 2 gives [[leaf]].
    VariantValue value = StringValue("leaf");
    for (int i = 0; i < depth; ++i)
    {
        VariantValue outer;
        outer.type = VariantValue::kArray;
        outer.arrayValue = VariantValue::VariantArray(1);
        outer.arrayValue[0] = value;
        value = outer;
    }
    return value;
}

TEST_F(SendMessageQueueTest, VariantsConvertByType)
{
    VariantValue integer;
    integer.type = VariantValue::kInt;
    integer.intValue = -7;
    VariantValue single;
    single.type = VariantValue::kFloat;
    single.floatValue = 1.5f;
    VariantValue none;
    VariantValue unknown;
    // A type number that the converter does not know gives null, the same result as a value with
    // no type.
    unknown.type = 99;
    VariantValue mixed;
    mixed.type = VariantValue::kArray;
    mixed.arrayValue = VariantValue::VariantArray(3);
    mixed.arrayValue[0] = integer;
    mixed.arrayValue[1] = StringValue("s");
    // element 2 stays a default element: type none

    struct Case
    {
        // The last two cases pin the nesting limit at ten levels. Nine arrays put the leaf on
        // level 10 and it is converted; ten arrays put it on level 11, where it becomes null while
        // the arrays around it remain.
        VariantValue value;
        const char* expected;
    } cases[] = {
        {integer, "int:-7"},
        {single, "float:1.5"},
        {StringValue(""), "str:"},
        {none, "null"},
        {unknown, "null"},
        {mixed, "[int:-7,str:s,null]"},
        {NestedArrays(9), "[[[[[[[[[str:leaf]]]]]]]]]"},
        {NestedArrays(10), "[[[[[[[[[[null]]]]]]]]]]"}, // the leaf is the 11th level
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Describe(VariantToScriptingObject(c.value))) << c.expected;
}

TEST(SimpleStringTest, CopiesOwnTheirBytes)
{
    // Only the first 3 of the 6 characters are taken, and c_str() must still end after them.
    SimpleString original("abcdef", 3);
    EXPECT_EQ(3u, original.size());
    EXPECT_STREQ("abc", original.c_str());

    SimpleString copy(original);
    // Replacing the original must leave the copy untouched, which holds only if the two do not
    // share a buffer.
    original = SimpleString("zz");
    EXPECT_STREQ("abc", copy.c_str());
    EXPECT_NE(copy.data(), original.data());

    SimpleString& self = copy;
    // Source and target are the same object here, so an assignment that released its old bytes
    // before copying would lose the text.
    copy = self;
    EXPECT_STREQ("abc", copy.c_str());

    SimpleString empty("");
    // An empty string holds no buffer, so data() is null, while c_str() still returns a readable
    // empty text.
    EXPECT_EQ(nullptr, empty.data());
    EXPECT_STREQ("", empty.c_str());
    EXPECT_EQ(nullptr, SimpleString(nullptr).data());
}
} // namespace send_message_queue_tests
