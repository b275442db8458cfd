// Bytes -> the shell's reports, in any order, to the network transport of a web
// request, with a buffer handler or the REST client's handler receiving the
// body. Redirect answers start new attempts through a shell table that only
// records them. The request must end, and nothing may be touched after it is
// released.
//
//   WebReportsFuzzer -max_total_time=600 /tmp/web-reports-corpus
#include "Fuzz/FuzzEngine.h"
#include "Modules/OrreryWebRequest/Public/OrreryWebRequest.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "PlatformDependent/iPhonePlayer/WebRequest/Transports/TransportiPhone.h"
#include "Runtime/CloudWebServices/WebRequest/WebRequestRestClient.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
// Acq/rel: the worker that starts an attempt publishes its transport to the fuzzing thread.
std::atomic<void*> s_Transport{nullptr};
// Only its address matters, as a non-null connection handle.
int s_Connection;

// Takes the place of the shell's connection start: it opens nothing and publishes the transport,
// which arrives as udata, for WaitForAttempt to collect.
void* Start(void* udata, const char*, const char* const*, int, const char*)
{
    s_Transport.store(udata, std::memory_order_release);
    return &s_Connection;
}
void Send(void*, const void*, uint32_t, int, uint64_t) {}
void Nothing(void*) {}

struct Input
{
    const uint8_t* data;
    size_t size;
    // Yields 0 once the input is used up, so the readers built on it need no length checks.
    uint8_t Byte() { return size > 0 ? (--size, *data++) : 0; }
    uint32_t Word()
    {
        return uint32_t(Byte()) | uint32_t(Byte()) << 8 | uint32_t(Byte()) << 16 | uint32_t(Byte()) << 24;
    }
    // At most 23 printable characters, fewer if the input ends first. Byte 200 becomes 200 % 95 +
    // 32 = 42, an asterisk.
    std::string Text()
    {
        std::string text;
        for (size_t n = Byte() % 24; n > 0 && size > 0; --n)
            text += char(Byte() % 95 + 32);
        return text;
    }
};

// The exchange empties the slot as it reads it, so an attempt is handed out once. Main-thread jobs
// are pumped meanwhile because progress may depend on them; after five seconds without an attempt
// the result is null.
void* WaitForAttempt()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    void* transport = nullptr;
    while ((transport = s_Transport.exchange(nullptr, std::memory_order_acq_rel)) == nullptr &&
           std::chrono::steady_clock::now() < deadline)
    {
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        std::this_thread::yield();
    }
    return transport;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    if (GetBackgroundJobQueue() == nullptr)
        CreateBackgroundJobQueue(kMemThread);
    // Starts from the installed table so that the entries not replaced here keep their functions.
    OrreryShellCallbacks shell = *OrreryGetShellCallbacks();
    shell.WWWStartConnection = Start;
    shell.WWWSendConnection = Send;
    shell.WWWShouldCancel = Nothing;
    shell.WWWDestroyConnection = Nothing;
    OrreryInstallShellCallbacks(&shell);
    InstallTransportiPhone();
    GetOrreryWebRequestManager().Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const bool rest = (in.Byte() & 1) != 0;
    // Declared before the client, so it is destroyed after the client that points to it.
    OrreryEngine::CloudWebService::RestDownloader downloader;
    OrreryEngine::CloudWebService::WebRequestRestClient client;
    OrreryWebRequest* request = nullptr;
    DownloadHandlerBuffer* buffer = nullptr;
    if (rest)
    {
        client.SetUrl("http://fuzz.invalid/a");
        client.SetDownloader(&downloader);
        client.PerformGet();
        // This request belongs to the client, which is why the end of the function calls Cleanup
        // instead of releasing it.
        request = client.GetRequest();
    }
    else
    {
        request = OrreryWebRequest::Create();
        request->SetUrl("http://fuzz.invalid/a");
        buffer = DownloadHandlerBuffer::Create(nullptr);
        request->SetDownloadHandler(buffer);
        request->Begin();
    }
    void* transport = WaitForAttempt();
    // Stops when the input runs out or the request ends, and is skipped if no attempt ever
    // started.
    while (transport != nullptr && in.size > 0 && !request->IsDone())
    {
        switch (in.Byte() % 9)
        {
        case 0:
            OrreryReportWWWStatus(transport, int(in.Word() % 700));
            break;
        case 1:
        {
            // An odd byte forces the redirect header, a name random text would hardly ever spell.
            const std::string name = in.Byte() & 1 ? "Location" : in.Text();
            const std::string value = in.Text();
            OrreryReportWWWResponseHeader(transport, name.c_str(), value.c_str());
            break;
        }
        case 2:
            // The shift of 0 to 7 lets announced lengths exceed 32 bits.
            OrreryReportWWWReceivedResponse(transport, int64_t(in.Word()) << (in.Byte() % 8));
            break;
        case 3:
        {
            const std::string bytes = in.Text();
            // The last argument is drawn separately from the byte count, so the two may disagree.
            OrreryReportWWWReceivedData(transport, bytes.data(), bytes.size(), int64_t(in.Word()));
            break;
        }
        case 4:
            OrreryReportWWWNetworkError(transport, -int(in.Word() % 4000));
            break;
        case 5:
            OrreryReportWWWFinishedLoadingData(transport);
            break;
        case 6:
            OrreryReportWWWSentData(transport, int64_t(in.Word()), 0);
            break;
        case 7:
        {
            size_t length = 0;
            OrreryWWWGetUploadData(transport, &length);
            // Consumes exactly the length just reported, which starts at 0 in case the call leaves
            // it alone.
            OrreryWWWConsumeUploadData(transport, length);
            break;
        }
        // With no new attempt pending, this waits out the five seconds and keeps the current
        // transport.
        default:
            // A redirect was reported: the next attempt gets a transport report of its own.
            if (void* next = WaitForAttempt())
                transport = next;
            break;
        }
    }
    // Reports may have stopped at any point, so the request is aborted and must then finish within
    // five seconds of pumping, or the run is stopped as a failure.
    request->Abort();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!request->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        std::this_thread::yield();
    }
    if (!request->IsDone())
        abort();
    if (rest)
        client.Cleanup();
    else
    {
        request->Release();
        buffer->Release();
    }
    // Drops an attempt that was published but never collected, so the next input cannot pick up a
    // transport from this one.
    s_Transport.store(nullptr, std::memory_order_release);
    return 0;
}
