// The web services beside their baselines in one run: JSON parse plus typed
// reads against RapidJSON's DOM (simdjson as the floor), JSON output against
// RapidJSON's Writer, loopback GETs through web requests against libcurl easy
// calls, and a 100 MB body into the buffer handler against libcurl into a
// discarding callback and libcurl keeping the body in a growing vector.
#include "Classes/OrreryWWWConnection.h"
#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Modules/OrreryWebRequest/Public/OrreryWebRequest.h"
#include "PlatformDependent/iPhonePlayer/WebRequest/Transports/TransportiPhone.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/CloudWebServices/SessionContainer.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/OrreryConnect/CoreEvents.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/Testing/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <string>
#include <thread>

namespace web_services_benchmark
{
// One record of the document: the kinds the services read and write.
struct Record
{
    int32_t id = 0;
    float weight = 0;
    double length = 0;
    core::string name;
    dynamic_array<int32_t> tags{kMemTempAlloc};
    static const char* GetTypeString() { return "Record"; }
    // One template serves both directions: JSONRead fills the fields through these references and
    // JSONWrite emits them. The RapidJSON baselines spell out the same five keys by hand, so a
    // field added or renamed here has to change there too.
    template <class F> void Transfer(F& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(length, "length");
        transfer.Transfer(name, "name");
        transfer.Transfer(tags, "tags");
    }
};

const int kRecords = 1000; // about 100 KB of text

// Built on the first call and then shared by reference. Document() is generated from these
// records, so a benchmark that altered them would make the text and the records disagree.
std::vector<Record>& Records()
{
    static std::vector<Record> s_Records = []
    {
        std::vector<Record> records(kRecords);
        for (int i = 0; i < kRecords; ++i)
        {
            // Record 2, for example, gets id 74, weight about 0.6, length 1/5 = 0.2, the name
            // "trout number 2" and the tags 2, 3, 4, 5. The + 3 below keeps the divisor above zero
            // for record 0.
            records[i].id = i * 37;
            records[i].weight = float(i) * 0.25f + 0.1f;
            records[i].length = 1.0 / (i + 3);
            records[i].name = ("trout number " + std::to_string(i)).c_str();
            for (int t = 0; t < 4; ++t)
                records[i].tags.push_back(i + t);
        }
        return records;
    }();
    return s_Records;
}

// The text comes from JSONWrite itself, so the readers parse exactly what the engine's writer
// produces. It is cached, and its size is the byte count that the JSON benchmarks, readers and
// writers alike, use for their throughput.
const std::string& Document()
{
    static std::string s_Text = []
    {
        JSONWrite writer(0);
        writer.Transfer(Records(), "records");
        core::string text;
        writer.OutputToString(text);
        return std::string(text.c_str(), text.size());
    }();
    return s_Text;
}

void BM_JSONRead(benchmark::State& state)
{
    // Declared outside the loop, as in the RapidJSON baseline, so that neither side starts each
    // pass with a new vector.
    std::vector<Record> records;
    for (auto _ : state)
    {
        JSONRead reader(Document().c_str(), 0);
        reader.Transfer(records, "records");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}

void BM_BaselineRapidJSONDom(benchmark::State& state)
{
    std::vector<Record> records;
    for (auto _ : state)
    {
        // The DOM is built and destroyed within the pass, so its allocations count. The references
        // taken below point into it and must not outlive it.
        rapidjson::Document document;
        document.Parse<rapidjson::kParseNanAndInfFlag>(Document().c_str());
        const rapidjson::Value& array = document["records"];
        // After the first pass the size already matches, so the resize does nothing and the
        // records' strings and arrays are overwritten in place.
        records.resize(array.Size());
        for (rapidjson::SizeType i = 0; i < array.Size(); ++i)
        {
            const rapidjson::Value& r = array[i];
            records[i].id = r["id"].GetInt();
            records[i].weight = float(r["weight"].GetDouble());
            records[i].length = r["length"].GetDouble();
            // Handing over the known length spares a scan for the terminator.
            records[i].name.assign(r["name"].GetString(), r["name"].GetStringLength());
            const rapidjson::Value& tags = r["tags"];
            records[i].tags.resize_initialized(tags.Size());
            for (rapidjson::SizeType t = 0; t < tags.Size(); ++t)
                records[i].tags[t] = tags[t].GetInt();
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}

// Parses without copying values into records, which makes it a lower bound rather than an equal
// contest. The parser stays outside the loop so that its internal buffers are reused.
void BM_FloorSimdjsonParse(benchmark::State& state)
{
    simdjson::dom::parser parser;
    // simdjson may read past the end of its input, hence the padded copy, made before timing
    // starts.
    simdjson::padded_string text(Document());
    for (auto _ : state)
    {
        simdjson::dom::element root;
        auto error = parser.parse(text).get(root);
        benchmark::DoNotOptimize(error);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}

void BM_JSONWrite(benchmark::State& state)
{
    // The output string is kept across passes, while the writer is new each time. Since Document()
    // was produced by the same steps, its size is also the size of this output.
    core::string text;
    for (auto _ : state)
    {
        JSONWrite writer(0);
        writer.Transfer(Records(), "records");
        writer.OutputToString(text);
        benchmark::DoNotOptimize(text.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}

// Writes the same records in the same key order as JSONWrite, starting from an empty buffer each
// pass, so buffer growth is part of the time. The rate is taken over the size of Document(), not
// of this output, so both writers are rated on one byte count.
void BM_BaselineRapidJSONWriter(benchmark::State& state)
{
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("records");
        writer.StartArray();
        for (const Record& r : Records())
        {
            writer.StartObject();
            writer.Key("id");
            writer.Int(r.id);
            writer.Key("weight");
            // The float widens to double first, so 0.1f is written with the digits of its double
            // value, 0.10000000149011612.
            writer.Double(r.weight);
            writer.Key("length");
            writer.Double(r.length);
            writer.Key("name");
            writer.String(r.name.c_str(), rapidjson::SizeType(r.name.size()));
            writer.Key("tags");
            writer.StartArray();
            for (int32_t t : r.tags)
                writer.Int(t);
            writer.EndArray();
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}

// ---- HTTP over the loopback ------------------------------------------------------------------------

const int kGets = 1000;
const size_t kBigBody = 100u * 1024 * 1024;

// One server per benchmark: a loopback server takes a bounded number of connections.
LoopbackHttpServer* NewServer()
{
    return new LoopbackHttpServer(LoopbackHttpServer::Streamer(
        [](const LoopbackHttpServer::Request& r, const LoopbackHttpServer::Send& send)
        {
            // Any path but /big gets the short answer. Its Content-Length of 4 must match the
            // length of "fish".
            if (r.path != "/big")
            {
                send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfish");
                return;
            }
            if (!send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBigBody) + "\r\n\r\n"))
                return;
            const std::string chunk(1 << 20, 'b');
            // Sends 100 chunks of 1 MiB, 104,857,600 bytes in all, which equals the announced
            // length because kBigBody is a whole multiple of the chunk. A false result from send
            // ends the loop early.
            for (size_t sent = 0; sent < kBigBody && send(chunk); sent += chunk.size())
            {
            }
        }));
}

// Polls as frames would; a long transfer polls every millisecond rather than
// spinning, so the main thread does not take the processor from the transfer.
bool RunRequest(const std::string& url, DownloadHandler* handler, bool longTransfer = false)
{
    OrreryWebRequest* request = OrreryWebRequest::Create();
    request->SetUrl(url.c_str());
    // The caller keeps its own reference to the handler: it reads the body after this function
    // returns and then releases it.
    request->SetDownloadHandler(handler);
    request->Begin();
    while (!request->IsDone())
    {
        // There is no engine frame loop in this program, so jobs queued for the main thread are
        // run from this wait.
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        if (longTransfer)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            std::this_thread::yield();
    }
    // The error is read before Release, after which the request must not be touched.
    const bool ok = request->GetError() == kWebErrorOK;
    request->Release();
    return ok;
}

size_t Discard(char*, size_t size, size_t count, void*)
{
    // libcurl takes a return value equal to the bytes offered as success; a different count would
    // abort the transfer.
    return size * count;
}

size_t Keep(char* data, size_t size, size_t count, void* body)
{
    // The user pointer must be the vector that CurlGet passed as CURLOPT_WRITEDATA. Appending may
    // reallocate and copy what has arrived so far, a cost BM_BaselineCurlKeep100MB is there to
    // include.
    auto& bytes = *static_cast<std::vector<char>*>(body);
    bytes.insert(bytes.end(), data, data + size * count);
    return size * count;
}

// Without a body, what arrives is discarded.
bool CurlGet(const std::string& url, std::vector<char>* body = nullptr)
{
    // A new handle per call means a new connection per GET, as libcurl keeps reusable connections
    // with the handle and closes them on cleanup.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keep dereferences its user pointer, so it is chosen just when there is a body; Discard
    // ignores the null one.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, body != nullptr ? Keep : Discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    // CURLE_OK speaks for the transfer and not for the HTTP status; the loopback server here
    // answers 200 to both paths.
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return ok;
}

void BM_WebRequestGets(benchmark::State& state)
{
    // The server is started before the timed loop and stays alive until the function returns, so
    // its start and stop are not measured.
    std::unique_ptr<LoopbackHttpServer> server(NewServer());
    const std::string url = server->Url("/small");
    for (auto _ : state)
        for (int i = 0; i < kGets; ++i)
        {
            // Each GET has its own handler, so a body cannot run on from the request before.
            // Creating and releasing it is part of the measured cost.
            DownloadHandlerBuffer* body = DownloadHandlerBuffer::Create(nullptr);
            if (!RunRequest(url, body))
                state.SkipWithError("request failed");
            body->Release();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGets);
}

void BM_BaselineCurlEasyGets(benchmark::State& state)
{
    std::unique_ptr<LoopbackHttpServer> server(NewServer());
    const std::string url = server->Url("/small");
    for (auto _ : state)
        for (int i = 0; i < kGets; ++i)
            if (!CurlGet(url))
                state.SkipWithError("request failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kGets);
}

void BM_DownloadHandlerBuffer100MB(benchmark::State& state)
{
    std::unique_ptr<LoopbackHttpServer> server(NewServer());
    const std::string url = server->Url("/big");
    for (auto _ : state)
    {
        DownloadHandlerBuffer* body = DownloadHandlerBuffer::Create(nullptr);
        // Checking the length makes a short body count as a failure even if the request reports no
        // error. The true selects the sleeping wait, which can add about a millisecond to a pass.
        if (!RunRequest(url, body, true) || body->GetLength() != kBigBody)
            state.SkipWithError("request failed");
        body->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigBody));
}

void BM_BaselineCurlDiscard100MB(benchmark::State& state)
{
    std::unique_ptr<LoopbackHttpServer> server(NewServer());
    const std::string url = server->Url("/big");
    // No length check is needed: libcurl itself reports an error when a body ends before its
    // Content-Length.
    for (auto _ : state)
        if (!CurlGet(url))
            state.SkipWithError("request failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigBody));
}

// A second baseline: libcurl keeping the body in memory that grows with it, as
// any client that holds the whole download must (fresh pages and copies on growth).
void BM_BaselineCurlKeep100MB(benchmark::State& state)
{
    std::unique_ptr<LoopbackHttpServer> server(NewServer());
    const std::string url = server->Url("/big");
    for (auto _ : state)
    {
        // Declared inside the loop, so each pass grows from empty and pays for the allocations and
        // copies again.
        std::vector<char> body;
        if (!CurlGet(url, &body) || body.size() != kBigBody)
            state.SkipWithError("request failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigBody));
}

// ---- Analytics ---------------------------------------------------------------------------------------

const int kEnvelopes = 10000;

void BM_AppRunningEnvelopes(benchmark::State& state)
{
    core::string text;
    for (auto _ : state)
        for (int i = 0; i < kEnvelopes; ++i)
        {
            // The value in braces is what the baseline writes as "duration". For i = 5 the event
            // has duration 5, ts 1700000000005 and t_since_start 5000.
            OrreryEngine::Connect::AppRunningEvent running{uint32_t(i)};
            running.ts = 1700000000000ull + uint64_t(i);
            running.t_since_start = uint64_t(i) * 1000;
            running.ToJsonString(text, 1, "analytics");
            benchmark::DoNotOptimize(text.c_str());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEnvelopes);
}

void BM_BaselineRapidJSONEnvelopes(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kEnvelopes; ++i)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            char type[64];
            // Formats "analytics.appRunning.v1", 23 characters and a terminator, well within the
            // 64 bytes. It is formatted anew for each envelope, so that building the type string
            // counts here as well.
            std::snprintf(type, sizeof(type), "%s.%s.v%u", "analytics", "appRunning", 1u);
            writer.StartObject();
            writer.Key("type");
            writer.String(type);
            writer.Key("msg");
            writer.StartObject();
            writer.Key("ts");
            writer.Uint64(1700000000000ull + uint64_t(i));
            writer.Key("t_since_start");
            writer.Uint64(uint64_t(i) * 1000);
            writer.Key("duration");
            writer.Uint(uint32_t(i));
            writer.Key("local_time_offset");
            writer.Int(0);
            writer.EndObject();
            writer.EndObject();
            benchmark::DoNotOptimize(buffer.GetString());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEnvelopes);
}

// An archive folder of 1,000 events.
const std::string& ArchiveRoot()
{
    static std::string s_Root = []
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal. If it fails, /tmp itself becomes the root.
        char pattern[] = "/tmp/orrery-archive-bench-XXXXXX";
        std::string root = mkdtemp(pattern) ? pattern : "/tmp";
        const std::string folder = root + "/170000000000001.00000000";
        mkdir(folder.c_str(), 0700);
        std::ofstream events(folder + "/e", std::ios::binary);
        // Each event is one line of about 100 bytes ending in a newline. The addition binds
        // tighter than <<, so event 7 gets the ts 1700000000007. The stream is closed when the
        // lambda returns, so the file is complete before a benchmark opens it.
        for (int i = 0; i < 1000; ++i)
            events << "(1){\"type\":\"analytics.appRunning.v1\",\"msg\":{\"ts\":" << 1700000000000ull + i
                   << ",\"duration\":" << i << ",\"local_time_offset\":0}}\n";
        return root;
    }();
    return s_Root;
}

void BM_ArchiveRestore1000Events(benchmark::State& state)
{
    OrreryEngine::CloudWebService::SessionContainer container;
    container.SetRootPath(core::string(ArchiveRoot().c_str()));
    char buffer[2048];
    // Must be the folder name that ArchiveRoot() creates; the baseline repeats it in its path.
    const core::string folder("170000000000001.00000000");
    for (auto _ : state)
    {
        if (!container.Restore(folder, buffer, sizeof(buffer)) || container.GetEvents().Size() != 1000)
            state.SkipWithError("restore failed");
        // Empties the container so that the next pass again counts exactly 1000 events.
        container.ResetData();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

void BM_BaselineReadAndSplitLines(benchmark::State& state)
{
    const std::string path = ArchiveRoot() + "/170000000000001.00000000/e";
    std::vector<std::string> lines;
    char buffer[2048];
    for (auto _ : state)
    {
        lines.clear();
        const int fd = open(path.c_str(), O_RDONLY);
        // Holds the part of a line cut off by the end of a 2048-byte read until the next read
        // completes it. With lines of about 100 bytes, that is roughly one split per 20 lines.
        std::string carry;
        ssize_t got = 0;
        while ((got = read(fd, buffer, sizeof(buffer))) > 0)
            for (ssize_t i = 0; i < got; ++i)
                if (buffer[i] == '\n')
                {
                    lines.push_back(carry);
                    carry.clear();
                }
                else
                    carry.push_back(buffer[i]);
        close(fd);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

BENCHMARK(BM_JSONRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineRapidJSONDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorSimdjsonParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JSONWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineRapidJSONWriter)->Unit(benchmark::kMicrosecond);
// The fixed count of 3 bounds the load: 3 x 1000 GETs against one server here, and three 100 MiB
// bodies for each of the large downloads below.
BENCHMARK(BM_WebRequestGets)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BaselineCurlEasyGets)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DownloadHandlerBuffer100MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BaselineCurlDiscard100MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BaselineCurlKeep100MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppRunningEnvelopes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineRapidJSONEnvelopes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveRestore1000Events)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineReadAndSplitLines)->Unit(benchmark::kMicrosecond);
} // namespace web_services_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    // RunRequest uses the queue without a null check, so one must exist before the benchmarks run.
    if (GetBackgroundJobQueue() == nullptr)
        CreateBackgroundJobQueue(kMemThread);
    // Works on a copy of the installed callbacks: the WWW entries are filled in and the whole set
    // is put back, so the other entries carry over.
    OrreryShellCallbacks shell = *OrreryGetShellCallbacks();
    OrreryFillWWWCallbacks(&shell);
    OrreryInstallShellCallbacks(&shell);
    InstallTransportiPhone();
    GetOrreryWebRequestManager().Initialize();
    FileSystem::Start();
    // Takes the benchmark library's own flags out of argc and argv, and has to come before the
    // run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GetOrreryWebRequestManager().Cleanup();
    return 0;
}
