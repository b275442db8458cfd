// Reading 4,000 serialized records of a light-like class from memory blocks of
// 7168 bytes (the serialized file's block size):
// - the exact-layout read (StreamedBinaryRead) beside memcpy of the same bytes;
// - the tolerant read (SafeBinaryRead) of the same records through a stored tree
//   that differs from the running class (one field renamed, one added) beside the
//   exact read of the records into the class that wrote them;
// - records of plain fields and an array of plain structures (mesh-like vertices):
//   the exact read of a vertex type flagged as laid out as in the file (read whole)
//   and of its unflagged twin (field by field), beside memcpy of the same bytes.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace transfer_read_benchmark
{
// The number of records in each of the two sets; the read loops index offsets and sizes up to it.
const size_t kRecordCount = 4000;
const size_t kBlockSize = 7168;

// The fields as the records were written.
struct StoredLight
{
    static const char* GetTypeString() { return "BenchLight"; }
    // The same function writes the record, describes it for the type tree and reads it back, so
    // the order of the calls is the stored layout. Changing it changes all three together.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(enabled, "m_Enabled");
        // Pads after the one-byte bool. It is part of the layout, so CurrentLight makes the same
        // call at the same place.
        transfer.Align();
        transfer.Transfer(position, "m_LocalPosition");
        transfer.Transfer(rotation, "m_LocalRotation");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(intensity, "m_IndirectIntensity");
        transfer.Transfer(cullingMask, "m_CullingMask");
        transfer.Transfer(cookie, "m_Cookie");
        transfer.Transfer(indices, "m_Indices");
    }

    core::string name;
    bool enabled = true;
    Vector3f position;
    Quaternionf rotation;
    ColorRGBAf color;
    float range = 10.0f;
    float intensity = 1.0f;
    BitField cullingMask;
    PPtr<Object> cookie;
    dynamic_array<int32_t> indices{kMemTempAlloc};
};

// The running class: "m_IndirectIntensity" is now "m_BounceIntensity", and "m_Shadows" is new.
struct CurrentLight
{
    // The same type name as StoredLight, since this stands for a later state of that class; the
    // rename in MakeRecords is registered under it.
    static const char* GetTypeString() { return "BenchLight"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(position, "m_LocalPosition");
        transfer.Transfer(rotation, "m_LocalRotation");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(range, "m_Range");
        // Stored as "m_IndirectIntensity"; the conversion registered in MakeRecords links the two
        // names.
        transfer.Transfer(intensity, "m_BounceIntensity");
        // The stored tree has no field of this name, so the tolerant read has to get past it
        // without taking bytes meant for the fields that follow.
        transfer.Transfer(shadows, "m_Shadows");
        transfer.Transfer(cullingMask, "m_CullingMask");
        transfer.Transfer(cookie, "m_Cookie");
        transfer.Transfer(indices, "m_Indices");
    }

    core::string name;
    bool enabled = false;
    Vector3f position;
    Quaternionf rotation;
    ColorRGBAf color;
    float range = 0.0f;
    float intensity = 0.0f;
    int32_t shadows = 2;
    BitField cullingMask;
    PPtr<Object> cookie;
    dynamic_array<int32_t> indices{kMemTempAlloc};
};

// 48 vertices of position, normal and texture coordinate per record.
const size_t kVertexCount = 48;
// Both variants have the same fields and the same Transfer, so they share one stored form and
// differ only in how an array of them may be read.
template <bool Flagged> struct Vertex
{
    // True is valid only while memory and file agree byte for byte: eight floats, 32 bytes, in the
    // order Transfer lists them. A field added to just one of the two, or padding, would break the
    // read in one piece.
    static constexpr bool kIsPlainWords = Flagged;
    static const char* GetTypeString() { return "BenchVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(normal, "normal");
        transfer.Transfer(uv, "uv");
    }
    Vector3f position;
    Vector3f normal;
    Vector2f uv;
};

// Passes the flag on to its vertices. Both variants can read the records that MakeVertexRecords
// writes with the unflagged one.
template <bool Flagged> struct VertexRecord
{
    static const char* GetTypeString() { return "BenchVertices"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(vertices, "m_Vertices");
    }
    Vector3f center;
    Vector3f extent;
    ColorRGBAf color;
    dynamic_array<Vertex<Flagged>> vertices{kMemTempAlloc};
};

// One set of serialized records. All of them lie in bytes, entry i of offsets and sizes locates
// record i, and blocks holds pointers into bytes, so bytes must not grow once blocks is filled.
// Only the light records fill storedTree.
struct Records
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
    std::vector<size_t> offsets;
    std::vector<size_t> sizes;
    TypeTree storedTree{kMemTypeTree};
};

// Built on the first call and shared from then on. The function itself, like GetVertexRecords, is
// passed as a template argument to choose the set a benchmark reads.
Records& GetRecords()
{
    static Records records;
    return records;
}

Records& GetVertexRecords()
{
    static Records records;
    return records;
}

// Serializes the record into a temporary block writer, then appends the result to the one long
// byte buffer and notes where it lies.
template <class Record> void AppendRecord(Records& records, Record& record)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(kNoTransferInstructionFlags, kBuildNoTarget).InitWrite(sink);
    transfer.Transfer(record, "Base");
    // Finishes the cached writer first, because the length and the blocks of the sink are read
    // below.
    transfer.GetCachedWriter().CompleteWriting();
    // Records start at multiples of 8, as objects in serialized files do.
    while (records.bytes.size() % 8 != 0)
        records.bytes.push_back(0);
    // Taken after the padding: if the bytes so far end at 13, three zeros follow and the record
    // starts at 16. The padding belongs to no record's size.
    records.offsets.push_back(records.bytes.size());
    records.sizes.push_back(sink.GetFileLength());
    for (size_t b = 0; b < sink.GetFileLength(); b++)
        records.bytes.push_back(sink.GetCacheBlocks()[b / sink.GetCacheSize()][b % sink.GetCacheSize()]);
}

// Writes the records once, with the unflagged vertex type. The 48 vertices of a record take 48 *
// 32 = 1536 bytes, so the array makes up nearly all of it.
void MakeVertexRecords()
{
    Records& records = GetVertexRecords();
    for (size_t i = 0; i < kRecordCount; i++)
    {
        VertexRecord<false> record;
        record.center = Vector3f(float(i), 0.5f, 1.0f);
        record.color = ColorRGBAf(1.0f, 0.9f, 0.8f, 1.0f);
        for (size_t v = 0; v < kVertexCount; v++)
        {
            Vertex<false> vertex;
            vertex.position = Vector3f(float(v), float(i), 1.0f);
            vertex.normal = Vector3f(0.0f, 1.0f, 0.0f);
            vertex.uv = Vector2f(float(v) / kVertexCount, 0.25f);
            record.vertices.push_back(vertex);
        }
        AppendRecord(records, record);
    }
    // Done only after the last append, since a growing vector may move its bytes and leave earlier
    // pointers dangling. With 10000 bytes the blocks would start at 0 and 7168, the second only
    // partly filled.
    for (size_t at = 0; at < records.bytes.size(); at += kBlockSize)
        records.blocks.push_back(records.bytes.data() + at);
}

// Besides writing the light records, this prepares what the tolerant read needs: the stored tree,
// the standard converters and the registered rename.
void MakeRecords()
{
    Records& records = GetRecords();
    for (size_t i = 0; i < kRecordCount; i++)
    {
        StoredLight light;
        light.name = "Point Light";
        light.position = Vector3f(float(i), 2.0f, -3.0f);
        light.color = ColorRGBAf(1.0f, 0.9f, 0.8f, 1.0f);
        light.range = float(i % 50);
        light.cullingMask.m_Bits = 0xFFFFFFFFu;
        light.cookie.SetInstanceID(int(i));
        for (int32_t k = 0; k < 8; k++)
            light.indices.push_back(k * int32_t(i));
        AppendRecord(records, light);
        // All records come from the same class, so one tree, made from the first, describes every
        // one of them.
        if (i == 0)
        {
            GenerateTypeTreeTransfer generate(records.storedTree, kNoTransferInstructionFlags, &light, sizeof(light));
            generate.Transfer(light, "Base");
        }
    }
    for (size_t at = 0; at < records.bytes.size(); at += kBlockSize)
        records.blocks.push_back(records.bytes.data() + at);
    SafeBinaryRead::InitializeStdConverters();
    RegisterAllowNameConversion("BenchLight", "m_IndirectIntensity", "m_BounceIntensity");
}

// Adds up the records alone, without the padding between them, so that the throughput of the
// copies and the reads of a set rests on the same byte count.
size_t TotalBytes(Records& records)
{
    size_t total = 0;
    for (size_t size : records.sizes)
        total += size;
    return total;
}
size_t TotalBytes()
{
    return TotalBytes(GetRecords());
}

// Copies record by record, as the reads do, instead of the whole buffer at once. Each copy
// overwrites the last, so the destination has to hold only the largest single record.
template <Records& (*Source)()> void MemcpyOf(benchmark::State& state)
{
    Records& records = Source();
    std::vector<uint8_t> destination(64 * 1024);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kRecordCount; i++)
        {
            memcpy(destination.data(), records.bytes.data() + records.offsets[i], records.sizes[i]);
            benchmark::DoNotOptimize(destination.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(records)));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecordCount));
}
void MemcpyBaseline(benchmark::State& state)
{
    MemcpyOf<GetRecords>(state);
}
void MemcpyVertices(benchmark::State& state)
{
    MemcpyOf<GetVertexRecords>(state);
}

// Reads with no type tree, so the bytes must have exactly the layout that Light's Transfer
// describes: StoredLight for the light records, either VertexRecord for the others. One object is
// reused for all records.
template <class Light, Records& (*Source)() = GetRecords> void ExactRead(benchmark::State& state)
{
    Records& records = Source();
    // Gets the block pointers and the total length, as the last block may be shorter than
    // kBlockSize.
    MemoryCacherReadBlocks cacher(records.blocks.data(), records.bytes.size(), kBlockSize);
    Light light;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kRecordCount; i++)
        {
            StreamedBinaryRead transfer;
            // Limits the reader to one record. Records are packed without regard to the blocks, so
            // one may begin in one block and end in the next.
            transfer.GetCachedReader().InitRead(cacher, records.offsets[i], records.sizes[i]);
            transfer.Transfer(light, "Base");
            // Ends the reading inside the timed loop, and using its result keeps the compiler from
            // discarding it.
            benchmark::DoNotOptimize(transfer.GetCachedReader().End());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(records)));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecordCount));
}

// Runs over the same records as the exact read of StoredLight but fills CurrentLight, so the gap
// between the two is the price of matching fields against the stored tree.
void SafeReadChangedLayout(benchmark::State& state)
{
    Records& records = GetRecords();
    MemoryCacherReadBlocks cacher(records.blocks.data(), records.bytes.size(), kBlockSize);
    CurrentLight light;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kRecordCount; i++)
        {
            SafeBinaryRead transfer;
            transfer
                .Init(records.storedTree.Root(), int64_t(records.offsets[i]), int64_t(records.sizes[i]),
                      kNoTransferInstructionFlags)
                .InitRead(cacher, records.offsets[i], records.sizes[i]);
            transfer.Transfer(light, "Base");
            benchmark::DoNotOptimize(transfer.GetCachedReader().End());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecordCount));
}

// The three light benchmarks come first and the three vertex ones after them, each group led by
// its memcpy.
BENCHMARK(MemcpyBaseline);
BENCHMARK_TEMPLATE(ExactRead, StoredLight);
BENCHMARK(SafeReadChangedLayout);
BENCHMARK(MemcpyVertices);
BENCHMARK_TEMPLATE(ExactRead, VertexRecord<true>, GetVertexRecords)->Name("ExactRead<VertexRecord, read whole>");
BENCHMARK_TEMPLATE(ExactRead, VertexRecord<false>, GetVertexRecords)->Name("ExactRead<VertexRecord, field by field>");
} // namespace transfer_read_benchmark

int main(int argc, char** argv)
{
    // Comes before the records are made, as they already use the engine's allocators. Both sets
    // are built here, outside any timed loop.
    RuntimeInitialize();
    transfer_read_benchmark::MakeRecords();
    transfer_read_benchmark::MakeVertexRecords();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    RuntimeCleanup();
    return 0;
}
