/*
 * Holds the bodies of web requests in memory: received bytes are appended to a growing buffer, and
 * bytes to send are copied once and read out from a moving offset. Prepare starts the clock for a
 * download's time estimate, after which an announced length and the data arrive. Both handler
 * families share one ownership scheme, an atomic count starting at 1 and a weak handle to the
 * script wrapper. The download buffer is guarded by a lock; the upload body is not changed after
 * creation, so its readers share just the atomic sent offset.
 */
#include "Modules/OrreryWebRequest/Public/WebRequestHandlers.h"

#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cstring>
#include <limits>

// ---- DownloadHandler ------------------------------------------------------------------------

DownloadHandler::DownloadHandler() : m_ContentType(kMemWebRequest) {}

// The derived part is already gone here, so the unbind hook called inside reaches this class's own
// version, not an override.
DownloadHandler::~DownloadHandler()
{
    SetScriptingPtr(nullptr);
}

void DownloadHandler::Retain()
{
    // acq_rel: a full barrier, as every count of the web objects.
    m_RefCount.fetch_add(1, std::memory_order_acq_rel);
}

void DownloadHandler::Release()
{
    // acq_rel: the last owner sees every other owner's writes before destroying.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        orrery_delete_internal(this, kMemWebRequest);
}

// The unbind hook runs while the old handle is still held, and the bind hook once the new one
// exists. The handle is weak, so the handler does not keep its wrapper alive. Null just detaches.
void DownloadHandler::SetScriptingPtr(ScriptingObjectPtr object)
{
    if (m_Binding.HasTarget())
    {
        OnUnbindScriptingObject();
        m_Binding.ReleaseAndClear();
    }
    if (object != nullptr)
    {
        m_Binding.Acquire(object, kGCHandleWeak);
        OnBindScriptingObject(object);
    }
}

// Without a Content-Type header the earlier value stays in place.
void DownloadHandler::ProcessHeaders(const HeaderHelper& headers)
{
    if (const core::string* type = headers.Get("Content-Type"))
        m_ContentType = *type;
}

WebError DownloadHandler::Prepare()
{
    m_StartTime = GetTimeSinceStartup();
    return kWebErrorOK;
}

// Divides the remaining bytes by the average rate since Prepare: with length 300, 100 received and
// 2 seconds elapsed, 200 / 50 gives 4 seconds.
double DownloadHandler::GetETA()
{
    const int32_t received = int32_t(GetReceivedBytes());
    const int32_t length = int32_t(GetLength());
    // The floor of 0.1 seconds keeps the divisor above zero and damps the rate right after the
    // start.
    const double elapsed = std::max(GetTimeSinceStartup() - m_StartTime, 0.1);
    if (received == 0)
        return std::numeric_limits<double>::infinity();
    return std::max(length - received, 0) / (received / elapsed);
}

// ---- DownloadHandlerBuffer ------------------------------------------------------------------

DownloadHandlerBuffer* DownloadHandlerBuffer::Create(ScriptingObjectPtr object)
{
    DownloadHandlerBuffer* handler = ORRERY_NEW(DownloadHandlerBuffer, kMemWebRequest);
    handler->SetScriptingPtr(object);
    return handler;
}

// Returns the length when the whole chunk was stored and 0 when memory ran out; an empty chunk
// also returns 0, without setting an error.
uint32_t DownloadHandlerBuffer::OnReceiveData(const void* bytes, uint32_t length)
{
    Mutex::AutoLock lock(m_Lock);
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    const size_t before = m_Body.size();
    const size_t needed = before + length;
    // For example, with capacity 1048576 full, 1500000 announced and 16384 bytes arriving,
    // doubling would ask for 2097152, but the announced 1500000 covers the needed 1064960 and is
    // reserved instead.
    if (needed > m_Body.capacity())
    {
        // Doubling, but never past an announced length the data is within:
        // the last growth lands on the body's size instead of overshooting it.
        size_t grown = std::max(needed, m_Body.capacity() * 2);
        if (m_Announced >= needed && m_Announced < grown)
            grown = size_t(m_Announced);
        m_Body.reserve(grown);
    }
    m_Body.insert(m_Body.end(), begin, begin + length);
    if (m_Body.size() != before + length)
    {
        // The body could not grow: keep what arrived, end the request.
        m_Error = kWebErrorOutOfMemory;
        return 0;
    }
    m_ReceivedBytes.fetch_add(length, std::memory_order_relaxed);
    return length;
}

// A later, smaller announcement does not lower the stored length.
void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Lock);
    m_Announced = std::max(m_Announced, length);
    // An announcement of 3000000 bytes reserves 1048576 here; the rest is left to the growth in
    // OnReceiveData.
    const uint64_t reserve = std::min<uint64_t>(length, std::max<uint64_t>(kMaxReservation, m_Body.size()));
    if (reserve > m_Body.capacity())
        m_Body.reserve(size_t(reserve));
}

// The lock covers fetching the pointer, not its later use. An append may move the body, so the
// pointer holds just until the next growth.
const uint8_t* DownloadHandlerBuffer::GetBytes()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Body.data();
}

uint64_t DownloadHandlerBuffer::GetMemorySize()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Body.capacity();
}

uint64_t DownloadHandlerBuffer::GetLength()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Body.size();
}

float DownloadHandlerBuffer::GetProgress()
{
    if (IsDone())
        return 1.0f;
    Mutex::AutoLock lock(m_Lock);
    // Without an announced length the capacity serves as the denominator, so 300 bytes in a buffer
    // of 400 read as 0.75 until completion makes it 1.
    const uint64_t denominator = std::max<uint64_t>(m_Announced, m_Body.capacity());
    if (denominator == 0)
        return 0.0f;
    return std::min(1.0f, float(double(m_Body.size()) / double(denominator)));
}

// ---- UploadHandler --------------------------------------------------------------------------

UploadHandler::UploadHandler() : m_ContentType(kMemWebRequest) {}

UploadHandler::~UploadHandler()
{
    SetScriptingPtr(nullptr);
}

void UploadHandler::Retain()
{
    // acq_rel: a full barrier, as every count of the web objects.
    m_RefCount.fetch_add(1, std::memory_order_acq_rel);
}

void UploadHandler::Release()
{
    // acq_rel: the last owner sees every other owner's writes before destroying.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        orrery_delete_internal(this, kMemWebRequest);
}

void UploadHandler::SetScriptingPtr(ScriptingObjectPtr object)
{
    if (m_Binding.HasTarget())
    {
        OnUnbindScriptingObject();
        m_Binding.ReleaseAndClear();
    }
    if (object != nullptr)
    {
        m_Binding.Acquire(object, kGCHandleWeak);
        OnBindScriptingObject(object);
    }
}

// ---- UploadHandlerRaw -----------------------------------------------------------------------

UploadHandlerRaw* UploadHandlerRaw::Create(const void* bytes, size_t length)
{
    UploadHandlerRaw* handler = ORRERY_NEW(UploadHandlerRaw, kMemWebRequest);
    // Null or empty input leaves the body empty, which TransmitBytes later answers with
    // SIGNAL_ABORT.
    if (bytes != nullptr && length != 0)
    {
        const uint8_t* begin = static_cast<const uint8_t*>(bytes);
        handler->m_Body.insert(handler->m_Body.end(), begin, begin + length);
    }
    return handler;
}

UploadHandlerRaw* UploadHandlerRaw::Create(ScriptingObjectPtr object, const void* bytes, size_t length)
{
    UploadHandlerRaw* handler = Create(bytes, length);
    handler->SetScriptingPtr(object);
    return handler;
}

// Copies the next part of the body and advances the offset. An empty body gives SIGNAL_ABORT,
// while a body sent to its end gives 0.
uint64_t UploadHandlerRaw::TransmitBytes(void* destination, size_t elementSize, size_t count)
{
    if (m_Body.empty())
        return SIGNAL_ABORT;
    const uint64_t sent = GetBytesSent();
    if (sent >= m_Body.size())
        return 0;
    // The result counts bytes, not elements: with 10 bytes in the body, 8 sent and room for 4, it
    // is 2.
    const uint64_t n = std::min<uint64_t>(uint64_t(elementSize) * count, m_Body.size() - sent);
    std::memcpy(destination, m_Body.data() + sent, size_t(n));
    m_Sent.fetch_add(n, std::memory_order_relaxed);
    return n;
}

// Exposes the unsent rest without copying or advancing; the caller reports what it used through
// ConsumeUploadData. The pointer belongs to the handler.
const void* UploadHandlerRaw::GetUploadData(size_t* length)
{
    const uint64_t sent = GetBytesSent();
    if (sent >= m_Body.size())
    {
        *length = 0;
        return nullptr;
    }
    *length = size_t(m_Body.size() - sent);
    return m_Body.data() + sent;
}

uint64_t UploadHandlerRaw::GetNumBytesLeft()
{
    const uint64_t sent = GetBytesSent();
    // ConsumeUploadData does not clamp the offset, so the comparison keeps the unsigned
    // subtraction from wrapping.
    return sent >= m_Body.size() ? 0 : m_Body.size() - sent;
}

float UploadHandlerRaw::GetProgress()
{
    // An empty body counts as finished, which also avoids dividing by zero.
    if (m_Body.empty())
        return 1.0f;
    return float(double(GetBytesSent()) / double(m_Body.size()));
}
