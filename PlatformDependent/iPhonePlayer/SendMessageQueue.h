#pragma once
// Native plug-ins call script methods by name through a queue that the frame
// empties once, in PostLateUpdate:
//
//   OrrerySendMessage("GSensorPlugin#", "OnKey1ButtonEvent", "1");   // any thread, returns at once
//   ...
//   WebScripting::Get().ProcessSendMessages();   // main thread, the player-loop step
//
// Delivery finds the active game object by path and calls the method on its
// scripts through the installed ISendMessageScripting. The default one knows
// no scripts, so until the scripting bridge installs its own every message
// reports that it has no receiver:
//
//   static CorvidSendMessageScripting s_Scripting;
//   SetSendMessageScripting(&s_Scripting);   // main thread, at scripting start-up
//   SetSendMessageScripting(nullptr);        // back to the default at shut-down
//
// Scripts run with the queue unlocked: a message a receiver sends is delivered
// later in the same pass, and a message sent from another thread meanwhile
// waits for the next frame without blocking its sender.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>

class GameObject;

// An owned, NUL-terminated copy of a text; no buffer when empty.
class SimpleString
{
public:
    SimpleString() : m_Length(0), m_Data(nullptr) {}
    // length -1 measures the text up to its NUL; a null text gives the empty string.
    SimpleString(const char* text, int64_t length = -1);
    SimpleString(const SimpleString& other);
    SimpleString& operator=(const SimpleString& other);
    ~SimpleString();

    uint32_t size() const { return m_Length; }
    bool empty() const { return m_Length == 0; }
    // Null when empty.
    const char* data() const { return m_Data; }
    // Never null.
    const char* c_str() const { return m_Data != nullptr ? m_Data : ""; }

private:
    void Assign(const char* text, uint32_t length);
    void Release();

    uint32_t m_Length;
    char* m_Data;
};

// One tagged argument value.
struct VariantValue
{
    enum Type : int32_t
    {
        kNone = 1,
        kInt = 2,
        kFloat = 3,
        kString = 4,
        kArray = 5
    };

    // Owned elements; no buffer when the count is 0.
    class VariantArray
    {
    public:
        VariantArray() : m_Count(0), m_Elements(nullptr) {}
        // count default elements; a count of 0 or less gives the empty array.
        explicit VariantArray(int32_t count);
        VariantArray(const VariantArray& other);
        VariantArray& operator=(const VariantArray& other);
        ~VariantArray();

        int32_t size() const { return m_Count; }
        VariantValue& operator[](int32_t index) { return m_Elements[index]; }
        const VariantValue& operator[](int32_t index) const { return m_Elements[index]; }

    private:
        void Allocate(int32_t count);
        void CopyElementsFrom(const VariantArray& other);
        void Release();

        int32_t m_Count;
        VariantValue* m_Elements;
    };

    int32_t type = kNone;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    SimpleString stringValue;
    VariantArray arrayValue;
};

// One queued call.
struct WebMessage
{
    SimpleString objectPath;
    SimpleString methodName;
    VariantValue value;
};

// What delivery needs of the managed runtime.
class ISendMessageScripting
{
public:
    virtual ~ISendMessageScripting() {}

    virtual ScriptingObjectPtr NewBoxedInt32(int32_t value) = 0;
    virtual ScriptingObjectPtr NewBoxedSingle(float value) = 0;
    // Bytes need not end with a NUL; a null text with length 0 is the empty string.
    virtual ScriptingObjectPtr NewString(const char* utf8, uint32_t length) = 0;
    virtual ScriptingObjectPtr NewObjectArray(int32_t length) = 0;
    virtual void SetArrayElement(ScriptingObjectPtr array, int32_t index, ScriptingObjectPtr element) = 0;
    // Calls the method on every script component of the game object that has
    // it; true when at least one had it. False at once for an inactive object.
    virtual bool SendScriptingMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument) = 0;
};

// Never null: the default (no managed runtime) when none is installed.
ISendMessageScripting& GetSendMessageScripting();
// The managed runtime's scripting side (true) or the default (false); main thread.
void InstallSendMessageScripting(bool install);
// Main thread, while no pass is delivering; null restores the default.
void SetSendMessageScripting(ISendMessageScripting* scripting);

// The managed object for a value: boxed int, boxed float, string, object array
// (elements converted in turn) or null. Arrays nested deeper than 10 levels
// yield null in place of the deeper values.
ScriptingObjectPtr VariantToScriptingObject(const VariantValue& value);

// The process's queue: made on first use, never destroyed.
class WebScripting
{
public:
    static WebScripting& Get();
    // Makes the instance unless another thread made it first.
    static void Create();

    // Appends copies in order. Any thread.
    void AddSendMessages(int count, const WebMessage* messages);
    // Delivers every queued message in sending order, then those the receivers
    // send meanwhile, and empties the queue. Main thread; a nested call does nothing.
    void ProcessSendMessages();

    // Messages waiting for the next pass.
    size_t GetQueuedMessageCount();

private:
    WebScripting();

    void DeliverMessage(const WebMessage& message);
    static void ReleaseFromLast(dynamic_array<WebMessage>& messages);

    static std::atomic<WebScripting*> m_Instance;

    Mutex m_Mutex;
    // The fields below are guarded by m_Mutex, except m_Delivery, which only the
    // delivering thread touches while m_Delivering is set.
    dynamic_array<WebMessage> m_Messages; // for the next pass
    dynamic_array<WebMessage> m_SamePass; // sent by the delivering thread during a pass
    dynamic_array<WebMessage> m_Delivery; // the batch being delivered
    bool m_Delivering;
    Thread::ThreadID m_DeliveringThread;
    // Whether m_Messages has anything, written under m_Mutex: a frame without
    // messages skips the lock.
    std::atomic<bool> m_HasMessages{false};
};

// The C entry point for native plug-ins: queues the call of methodName with
// message on the scripts of the game object at objectPath. A null text of any
// of the three is the empty text.
extern "C" void OrrerySendMessage(const char* objectPath, const char* methodName, const char* message);
