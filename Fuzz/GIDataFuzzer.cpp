// Bytes -> one realtime-GI data file read through OrreryGeoStream by its loader:
// the GI kit's five kinds and its albedo image, the chart mask and the probe
// positions. Input: byte 0 picks the kind (modulo 8: iws, vis, caw, rsc, rpc,
// rgb, ecm, pos); the rest is the file.
//
//   GIDataFuzzer -write_gi_seeds=/tmp/gi-seeds   // one valid file of each kind, then exits
//   GIDataFuzzer -max_total_time=600 /tmp/gi-corpus /tmp/gi-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/GI/Enlighten/RadiosityDataFiles.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gi_data_fuzzer_detail
{
const char* const kSeedFlag = "-write_gi_seeds=";
const char* const kPath = "gifuzz:/input";

// Puts the kind in front of the stream's bytes, the layout LLVMFuzzerTestOneInput takes apart
// again.
bool WriteSeed(const std::string& folder, const char* name, uint8_t kind, const Geo::MemoryStream& stream)
{
    std::vector<uint8_t> bytes(1, kind);
    bytes.insert(bytes.end(), stream.GetData(), stream.GetData() + stream.GetSize());
    return WriteFuzzSeed(folder, name, bytes.data(), bytes.size());
}

// Fills s[kind] with a small file of each kind, so the indices of s and names must match the case
// numbers of the switch below. The first failed save stops the later ones, and the result becomes
// the exit code.
bool WriteSeeds(const std::string& folder)
{
    const Geo::GeoGuid guid{0x3f3f, 0x4040};
    Enlighten::SamplePoint texels[4] = {
        {{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}, {{1, 0, 1}, {0, 0, 0}}};
    Enlighten::InputWorkspace ws{guid, 2, 2, 3, texels};
    uint8_t visibility[3] = {1, 2, 3};
    Enlighten::PrecomputedVisibilityData vis{guid, 3, visibility};
    Geo::GeoGuid material{5, 5};
    // Three texels use entry 0 of the one-entry material list; the last has none, like its zero
    // second vector in texels.
    uint32_t texelMaterials[4] = {0, 0, 0, Enlighten::kNoMaterial};
    Enlighten::ClusterAlbedoWorkspaceMaterialData caw{guid, 2, 2, 1, &material, texelMaterials};
    Enlighten::RadSystemCore core{guid, 2, 2, texels};
    float positions[6] = {0, 1, 0, 2, 1, 0};
    Enlighten::RadProbeSetCore rpc{guid, 2, positions};
    Geo::GeoRGBXTexture* rgb = Geo::GeoRGBXTexture::Create();
    rgb->Resize(2, 2);
    Geo::MemoryStream s[8];
    bool ok = ws.SaveStream(s[0]) && vis.SaveStream(s[1]) && caw.SaveStream(s[2]) && core.SaveStream(s[3]) &&
              rpc.SaveStream(s[4]) && rgb->Save(s[5]);
    // Outside the chain of saves, so the texture is released even when one of them failed.
    rgb->Release();
    // The mask is written by hand: 4 and 4, then 4 * 4 = 16 values, eight 0s and eight 1s.
    ok = ok && Geo::WriteI32(s[6], 4) && Geo::WriteI32(s[6], 4);
    for (int i = 0; ok && i < 16; ++i)
        ok = Geo::WriteI32(s[6], i / 8);
    ok = ok && Geo::WriteU32(s[7], 2);
    for (int i = 0; ok && i < 8; ++i)
        ok = Geo::WriteF32(s[7], (float)i);
    const char* names[8] = {"iws", "vis", "caw", "rsc", "rpc", "rgb", "ecm", "pos"};
    for (uint8_t kind = 0; ok && kind < 8; ++kind)
        ok = WriteSeed(folder, names[kind], kind, s[kind]);
    return ok;
}

template <class T> void Load(Geo::IGeoInputStream& stream, T* (*load)(Geo::IGeoInputStream&), void (*release)(T*))
{
    // When the loader returns null there is nothing to release here; otherwise the object goes to
    // the release function of its own kind.
    if (T* object = load(stream))
        release(object);
}

MemoryFileSystem* gFiles = nullptr;
} // namespace gi_data_fuzzer_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace gi_data_fuzzer_detail;
    // With the seed switch the process ends in here, before the memory file system is mounted.
    StartFuzzEngineWithSeeds(*argc, *argv, kSeedFlag, &WriteSeeds);
    if (GetFileSystem() == nullptr)
        FileSystem::Start();
    // The prefix must match the start of kPath, or the opens below would not reach this file
    // system. It stays mounted for the whole process.
    gFiles = new MemoryFileSystem("gifuzz:/");
    GetFileSystem()->MountHandler(gFiles);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    using namespace gi_data_fuzzer_detail;
    if (size < 1)
        return 0;
    {
        FileAccessor writer;
        uint64_t written = 0;
        if (!writer.Open(kPath, kFilePermissionWrite))
            return 0;
        if (size > 1)
            writer.Write(size - 1, bytes + 1, &written);
        // Closed before the same path is opened for reading, so the loader meets the finished
        // file.
        writer.Close();
    }
    FileAccessor file;
    if (!file.Open(kPath, kFilePermissionRead))
        return 0;
    OrreryGeoStream stream(file);
    // The remainder lets each byte value pick a kind: 11 % 8 = 3 loads a RadSystemCore.
    switch (bytes[0] % 8)
    {
    case 0:
        Load(stream, &Enlighten::InputWorkspace::LoadStream, &Enlighten::DeleteInputWorkspace);
        break;
    case 1:
        Load(stream, &Enlighten::PrecomputedVisibilityData::LoadStream, &Enlighten::DeletePrecomputedVisibilityData);
        break;
    case 2:
        Load(stream, &Enlighten::ClusterAlbedoWorkspaceMaterialData::LoadStream,
             &Enlighten::DeleteClusterAlbedoWorkspaceMaterialData);
        break;
    case 3:
        Load(stream, &Enlighten::RadSystemCore::LoadStream, &Enlighten::DeleteRadSystemCore);
        break;
    case 4:
        Load(stream, &Enlighten::RadProbeSetCore::LoadStream, &Enlighten::DeleteRadProbeSetCore);
        break;
    case 5:
    {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        // The result of Load is not looked at: the texture exists before loading and is released
        // either way.
        texture->Load(stream, -1);
        texture->Release();
        break;
    }
    case 6:
    {
        ChartMask* mask = ChartMask::Create(0, 0);
        mask->Load(stream, stream.GetRemaining());
        mask->Release();
        break;
    }
    default:
    {
        // Lives on the stack, so unlike the other kinds it needs no release call.
        ProbeSetPositions positions;
        positions.Load(stream, stream.GetRemaining());
        break;
    }
    }
    return 0;
}
