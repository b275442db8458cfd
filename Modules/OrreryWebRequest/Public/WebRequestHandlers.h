#pragma once
// The receivers of response bodies and the sources of request bodies, shared by
// reference count between the request, its transport and a script wrapper.
//
//   DownloadHandlerBuffer* body = DownloadHandlerBuffer::Create(nullptr);   // count 1
//   UploadHandlerRaw* upload = UploadHandlerRaw::Create(bytes, length);
//   request->SetDownloadHandler(body);        // the request retains it
//   ...                                       // done: body->GetBytes(), body->GetLength()
//   body->Release();                          // the creator's reference
//
// Threads: the transport's report threads feed OnReceiveData and the content
// length; background workers run Prepare, the completion calls and GetError;
// progress getters may poll from any thread, so the counters they read are
// atomic or read under the handler's lock. Counts change atomically.
#include "Modules/OrreryWebRequest/Public/WebRequestHelpers.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class DownloadHandler
{
public:
    DownloadHandler();
    virtual ~DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(ScriptingObjectPtr) {}
    virtual uint32_t OnReceiveData(const void* bytes, uint32_t length) = 0;
    virtual void OnReceiveContentLength(uint64_t length) = 0;
    virtual void OnFinishReceiveData() {}
    virtual void OnCompleteContent() = 0;
    virtual bool OnCompleteContentRequiresMain() { return false; }
    virtual const uint8_t* GetBytes() = 0;
    virtual uint64_t GetMemorySize() = 0;
    virtual uint64_t GetLength() = 0;
    virtual float GetProgress() = 0;
    virtual WebError Prepare();
    virtual void OnAbort() {}
    virtual bool IsDone() { return m_Done.load(std::memory_order_acquire); }
    virtual WebError GetError() { return kWebErrorOK; }
    virtual bool HasPendingData() { return false; }
    virtual double GetETA();

    void Retain();
    void Release();
    void SetScriptingPtr(ScriptingObjectPtr object);
    void ProcessHeaders(const HeaderHelper& headers);
    const core::string& GetContentType() const { return m_ContentType; }
    uint64_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_relaxed); }

protected:
    ScriptingGCHandle m_Binding;
    // Release/acquire: a completed body is visible to whoever sees done.
    std::atomic<bool> m_Done{false};
    std::atomic<int32_t> m_RefCount{1};
    // Relaxed: a progress counter, read for display only.
    std::atomic<uint64_t> m_ReceivedBytes{0};
    double m_StartTime = 0.0;
    core::string m_ContentType;
};

// Keeps the body in memory. An announced length is reserved only up to a cap
// (a hostile server may announce gigabytes); it stays the progress denominator.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    enum : uint64_t
    {
        kMaxReservation = 1024 * 1024
    };

    static DownloadHandlerBuffer* Create(ScriptingObjectPtr object);

    uint32_t OnReceiveData(const void* bytes, uint32_t length) override;
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override { m_Done.store(true, std::memory_order_release); }
    const uint8_t* GetBytes() override;
    uint64_t GetMemorySize() override;
    uint64_t GetLength() override;
    float GetProgress() override;
    WebError GetError() override { return m_Error; }

private:
    Mutex m_Lock; // the body: appended by the report thread, polled by any
    dynamic_array<uint8_t> m_Body{kMemWebRequest};
    uint64_t m_Announced = 0;
    WebError m_Error = kWebErrorOK;
};

class UploadHandler
{
public:
    // Returned by TransmitBytes when the handler has no data at all.
    static constexpr uint64_t SIGNAL_ABORT = 0xFFFFFFFFull;

    UploadHandler();
    virtual ~UploadHandler();
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(ScriptingObjectPtr) {}
    virtual void Reset() = 0;
    virtual uint64_t TransmitBytes(void* destination, size_t elementSize, size_t count) = 0;
    virtual const void* GetUploadData(size_t* length) = 0;
    virtual void ConsumeUploadData(size_t length) = 0;
    virtual uint64_t GetNumBytesLeft() = 0;
    virtual const uint8_t* GetBytes() = 0;
    virtual uint64_t GetBytesSent() = 0;
    virtual float GetProgress() = 0;
    virtual void OnSentData(uint64_t) {}

    void Retain();
    void Release();
    void SetScriptingPtr(ScriptingObjectPtr object);
    const core::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const core::string& type) { m_ContentType = type; }

protected:
    std::atomic<int32_t> m_RefCount{1};
    ScriptingGCHandle m_Binding;
    core::string m_ContentType;
};

class UploadHandlerRaw : public UploadHandler
{
public:
    static UploadHandlerRaw* Create(const void* bytes, size_t length);
    static UploadHandlerRaw* Create(ScriptingObjectPtr object, const void* bytes, size_t length);

    void Reset() override { m_Sent.store(0, std::memory_order_relaxed); }
    uint64_t TransmitBytes(void* destination, size_t elementSize, size_t count) override;
    const void* GetUploadData(size_t* length) override;
    void ConsumeUploadData(size_t length) override { m_Sent.fetch_add(length, std::memory_order_relaxed); }
    uint64_t GetNumBytesLeft() override;
    const uint8_t* GetBytes() override { return m_Body.empty() ? nullptr : m_Body.data(); }
    uint64_t GetBytesSent() override { return m_Sent.load(std::memory_order_relaxed); }
    float GetProgress() override;

private:
    dynamic_array<uint8_t> m_Body{kMemWebRequest};
    // Relaxed: one writer (the transport's thread); pollers read a progress value.
    std::atomic<uint64_t> m_Sent{0};
};
