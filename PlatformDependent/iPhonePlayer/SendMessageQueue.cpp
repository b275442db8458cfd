/*
 * Takes calls of script methods by name from any thread and makes them on the main thread.
 * OrrerySendMessage copies its three texts into a WebMessage, AddSendMessages appends that under
 * m_Mutex, and the PostLateUpdate callback registered here runs ProcessSendMessages. That swaps
 * the queue into m_Delivery and walks it unlocked, converting each value to a managed object
 * through the installed ISendMessageScripting; sends made by receivers meanwhile gather in
 * m_SamePass for another round. SimpleString and VariantArray own deep copies, so a queued message
 * does not depend on the sender's buffers.
 */
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstring>
#include <new>

// SimpleString ----------------------------------------------------------------

SimpleString::SimpleString(const char* text, int64_t length) : m_Length(0), m_Data(nullptr)
{
    if (text == nullptr)
        return;
    // Any negative length measures the text. An explicit length is taken as given, so such a text
    // needs no NUL but must have that many readable bytes.
    const size_t measured = length < 0 ? std::strlen(text) : size_t(length);
    // The length is 32-bit and the buffer holds one more byte for the NUL.
    if (measured >= UINT32_MAX)
    {
        ErrorStringMsg("SendMessage: text of %zu bytes is too long, sent as the empty text", measured);
        return;
    }
    Assign(text, uint32_t(measured));
}

SimpleString::SimpleString(const SimpleString& other) : m_Length(0), m_Data(nullptr)
{
    Assign(other.m_Data, other.m_Length);
}

SimpleString& SimpleString::operator=(const SimpleString& other)
{
    if (this != &other)
    {
        // The old buffer has to go first: Assign overwrites m_Data without freeing it, and for an
        // empty source it returns without touching the fields. The self check above keeps this
        // from freeing the text about to be copied.
        Release();
        Assign(other.m_Data, other.m_Length);
    }
    return *this;
}

SimpleString::~SimpleString()
{
    Release();
}

// Expects an empty string, with m_Data null and m_Length 0; an empty source leaves it that way,
// without a buffer.
void SimpleString::Assign(const char* text, uint32_t length)
{
    if (text == nullptr || length == 0)
        return;
    m_Data = static_cast<char*>(ORRERY_MALLOC(kMemString, size_t(length) + 1));
    // Copied by count, so a NUL inside a text of explicit length is kept and counted in size().
    std::memcpy(m_Data, text, length);
    m_Data[length] = '\0';
    m_Length = length;
}

void SimpleString::Release()
{
    if (m_Data != nullptr)
        ORRERY_FREE(kMemString, m_Data);
    m_Data = nullptr;
    m_Length = 0;
}

// VariantValue::VariantArray ----------------------------------------------------

VariantValue::VariantArray::VariantArray(int32_t count) : m_Count(0), m_Elements(nullptr)
{
    Allocate(count);
}

VariantValue::VariantArray::VariantArray(const VariantArray& other) : m_Count(0), m_Elements(nullptr)
{
    CopyElementsFrom(other);
}

VariantValue::VariantArray& VariantValue::VariantArray::operator=(const VariantArray& other)
{
    if (this != &other)
    {
        Release();
        CopyElementsFrom(other);
    }
    return *this;
}

VariantValue::VariantArray::~VariantArray()
{
    Release();
}

// Expects an empty array, as the constructors and Release leave it; a count of 0 or less keeps it
// so.
void VariantValue::VariantArray::Allocate(int32_t count)
{
    if (count <= 0)
        return;
    m_Elements = static_cast<VariantValue*>(ORRERY_MALLOC(kMemString, sizeof(VariantValue) * size_t(count)));
    // The storage is raw, so each element is constructed in place. Assigning to an unconstructed
    // element would make its string and array release garbage pointers.
    for (int32_t i = 0; i < count; ++i)
        new (&m_Elements[i]) VariantValue();
    m_Count = count;
}

void VariantValue::VariantArray::CopyElementsFrom(const VariantArray& other)
{
    Allocate(other.m_Count);
    for (int32_t i = 0; i < m_Count; ++i)
    {
        m_Elements[i].type = other.m_Elements[i].type;
        m_Elements[i].intValue = other.m_Elements[i].intValue;
        m_Elements[i].floatValue = other.m_Elements[i].floatValue;
        m_Elements[i].stringValue = other.m_Elements[i].stringValue;
        // Runs VariantArray's operator= for the nested array, so the copy goes to full depth and
        // the two values share no buffer.
        m_Elements[i].arrayValue = other.m_Elements[i].arrayValue;
    }
}

// Destroys the elements before freeing their block, since each owns a string and perhaps a nested
// array. The zeroed fields make a second call harmless and let Allocate run again.
void VariantValue::VariantArray::Release()
{
    for (int32_t i = m_Count - 1; i >= 0; --i)
        m_Elements[i].~VariantValue();
    if (m_Elements != nullptr)
        ORRERY_FREE(kMemString, m_Elements);
    m_Elements = nullptr;
    m_Count = 0;
}

// Scripting seam ----------------------------------------------------------------

namespace sendmessage_detail
{
// No managed runtime: no objects and no script methods.
class NullSendMessageScripting : public ISendMessageScripting
{
public:
    ScriptingObjectPtr NewBoxedInt32(int32_t) override { return nullptr; }
    ScriptingObjectPtr NewBoxedSingle(float) override { return nullptr; }
    ScriptingObjectPtr NewString(const char*, uint32_t) override { return nullptr; }
    ScriptingObjectPtr NewObjectArray(int32_t) override { return nullptr; }
    void SetArrayElement(ScriptingObjectPtr, int32_t, ScriptingObjectPtr) override {}
    // False makes DeliverMessage print that there is no receiver; the message is then gone, not
    // kept for a later scripting side.
    bool SendScriptingMessage(GameObject&, const char*, ScriptingObjectPtr) override { return false; }
};

NullSendMessageScripting s_NullSendMessageScripting;
// Installed and read on the main thread only.
ISendMessageScripting* s_SendMessageScripting = nullptr;

enum
{
    kMaxVariantNesting = 10
};

ScriptingObjectPtr ConvertVariant(const VariantValue& value, int nesting)
{
    // The outermost value has nesting 1. With eleven arrays inside one another, the tenth is still
    // built at level 10, but its element arrives with 11 and becomes null.
    if (nesting > kMaxVariantNesting)
        return nullptr;
    ISendMessageScripting& scripting = GetSendMessageScripting();
    switch (value.type)
    {
    case VariantValue::kInt:
        return scripting.NewBoxedInt32(value.intValue);
    case VariantValue::kFloat:
        return scripting.NewBoxedSingle(value.floatValue);
    case VariantValue::kString:
        return scripting.NewString(value.stringValue.c_str(), value.stringValue.size());
    case VariantValue::kArray:
    {
        const VariantValue::VariantArray& elements = value.arrayValue;
        ScriptingObjectPtr array = scripting.NewObjectArray(elements.size());
        // Without an array there is nowhere to store elements, so none are converted.
        if (array == nullptr)
            return nullptr;
        for (int32_t i = 0; i < elements.size(); ++i)
            scripting.SetArrayElement(array, i, ConvertVariant(elements[i], nesting + 1));
        return array;
    }
    // kNone and unknown tags become null; the method is still called, with a null argument.
    default:
        return nullptr;
    }
}

void InitializeSendMessageQueue(void*)
{
    gPlayerLoopCallbacks.PostLateUpdate.ProcessWebSendMessages = [] { WebScripting::Get().ProcessSendMessages(); };
}

void CleanupSendMessageQueue(void*)
{
    // Only the frame step is unhooked. The queue instance stays, and messages sent afterwards wait
    // in it until something calls ProcessSendMessages again.
    gPlayerLoopCallbacks.PostLateUpdate.ProcessWebSendMessages = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SendMessageQueueInitialization(InitializeSendMessageQueue,
                                                                     CleanupSendMessageQueue,
                                                                     kRuntimeInitializeOrderDefault);
} // namespace sendmessage_detail

ISendMessageScripting& GetSendMessageScripting()
{
    ISendMessageScripting* scripting = sendmessage_detail::s_SendMessageScripting;
    return scripting != nullptr ? *scripting : sendmessage_detail::s_NullSendMessageScripting;
}

// Keeps the bare pointer and takes no ownership, so the object must outlive its installation.
void SetSendMessageScripting(ISendMessageScripting* scripting)
{
    sendmessage_detail::s_SendMessageScripting = scripting;
}

ScriptingObjectPtr VariantToScriptingObject(const VariantValue& value)
{
    // The nesting is carried down the recursion rather than in a shared counter,
    // so conversions on two threads cannot disturb each other.
    return sendmessage_detail::ConvertVariant(value, 1);
}

// WebScripting ------------------------------------------------------------------

std::atomic<WebScripting*> WebScripting::m_Instance{nullptr};

WebScripting::WebScripting()
    : m_Messages(kMemManager), m_SamePass(kMemManager), m_Delivery(kMemManager), m_Delivering(false),
      m_DeliveringThread()
{
}

WebScripting& WebScripting::Get()
{
    // Acquire: pairs with the release in Create so the instance's fields are seen made.
    WebScripting* instance = m_Instance.load(std::memory_order_acquire);
    if (instance == nullptr)
    {
        Create();
        // Create returns with an instance in place whether this thread or another made it, so this
        // second load is not null.
        instance = m_Instance.load(std::memory_order_acquire);
    }
    return *instance;
}

void WebScripting::Create()
{
    // Acquire: a thread that finds an instance uses it at once.
    if (m_Instance.load(std::memory_order_acquire) != nullptr)
        return;
    WebScripting* made = ORRERY_NEW(WebScripting, kMemManager)();
    WebScripting* expected = nullptr;
    // Release on success publishes the constructed instance; acquire on failure
    // because the winner's instance is used instead.
    if (!m_Instance.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
        ORRERY_DELETE(made, kMemManager);
}

void WebScripting::AddSendMessages(int count, const WebMessage* messages)
{
    if (count <= 0 || messages == nullptr)
        return;
    // Held over the whole batch, so messages from one call stay together and in order.
    Mutex::AutoLock lock(m_Mutex);
    // The delivering thread's own sends belong to the pass that is running.
    dynamic_array<WebMessage>& target =
        m_Delivering && Thread::EqualsCurrentThreadID(m_DeliveringThread) ? m_SamePass : m_Messages;
    for (int i = 0; i < count; ++i)
        target.push_back(messages[i]);
    // Same-pass sends need no flag: the running pass looks at m_SamePass itself before it ends.
    if (&target == &m_Messages)
        m_HasMessages.store(true, std::memory_order_relaxed); // relaxed: only decides whether to take the lock
}

// Leaves out the batch being delivered and the sends waiting in m_SamePass.
size_t WebScripting::GetQueuedMessageCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Messages.size();
}

void WebScripting::ReleaseFromLast(dynamic_array<WebMessage>& messages)
{
    // pop_back keeps the buffer, so a steady stream of messages allocates only its texts.
    while (!messages.empty())
        messages.pop_back();
}

void WebScripting::ProcessSendMessages()
{
    // Nothing queued: the pass would deliver nothing. A message queued just after
    // this look waits for the next pass, as it would behind the lock.
    if (!m_HasMessages.load(std::memory_order_relaxed)) // relaxed: the queues are read under the lock
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        // A receiver that calls ProcessSendMessages arrives here during the outer pass; going on
        // would swap m_Delivery while that pass is iterating over it.
        if (m_Delivering)
            return;
        m_Delivering = true;
        m_DeliveringThread = Thread::GetCurrentThreadID();
        // m_Delivery is empty between passes, so the swap empties m_Messages without copying a
        // message and hands it the earlier buffer for reuse.
        m_Delivery.swap(m_Messages);
        m_HasMessages.store(false, std::memory_order_relaxed); // relaxed: see AddSendMessages
    }

    // Scripts run unlocked: a receiver may wait for a thread that is sending.
    for (;;)
    {
        // Receivers' sends go to m_SamePass, so m_Delivery does not change while it is walked and
        // the reference passed on stays valid.
        for (size_t i = 0; i < m_Delivery.size(); ++i)
            DeliverMessage(m_Delivery[i]);
        ReleaseFromLast(m_Delivery);

        // Taken again because senders read m_Delivering under this lock. If A's receiver sends B
        // and B's sends nothing, round one delivers A, round two delivers B, and the third look
        // finds m_SamePass empty and ends the pass.
        Mutex::AutoLock lock(m_Mutex);
        if (m_SamePass.empty())
        {
            m_Delivering = false;
            return;
        }
        // The lock's scope ends with this iteration, so the next round also delivers unlocked.
        m_Delivery.swap(m_SamePass);
    }
}

void WebScripting::DeliverMessage(const WebMessage& message)
{
    const char* path = message.objectPath.c_str();
    // The path is looked up at delivery, not when sent: an object created in between is found, and
    // one gone by then loses the message with a console line.
    Transform* transform = FindActiveTransformWithPath(path);
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
    {
        printf_console("SendMessage: object %s not found!\n", path);
        return;
    }
    // Converted only once the object is found, so a message without a target creates no managed
    // objects.
    ScriptingObjectPtr argument = VariantToScriptingObject(message.value);
    const char* method = message.methodName.c_str();
    if (!GetSendMessageScripting().SendScriptingMessage(*gameObject, method, argument))
        printf_console("SendMessage: object %s does not have receiver for function %s!\n", path, method);
}

// C entry point -------------------------------------------------------------------

extern "C" void OrrerySendMessage(const char* objectPath, const char* methodName, const char* message)
{
    WebMessage queued;
    queued.objectPath = SimpleString(objectPath);
    queued.methodName = SimpleString(methodName);
    queued.value.type = VariantValue::kString;
    // For a kString value ConvertVariant reads only stringValue, so these two numbers do not reach
    // the script.
    queued.value.intValue = -1;
    queued.value.floatValue = -1.0f;
    queued.value.stringValue = SimpleString(message);
    WebScripting::Get().AddSendMessages(1, &queued);
}
