/*
 * Builds small GI structures in memory, saves them through the kit's own stream calls and writes
 * the resulting bytes as files named after a hash. WriteSystem and WriteProbes fill the
 * structures, WriteKind saves one of them to a memory stream and derives its path, and WriteBytes
 * puts the bytes on the file system. The same hash supplies the file names and the GUID stored in
 * the kit data, so both stay in step. The two Render functions stand apart from this path: they
 * fill a caller's buffer and report success.
 */
#pragma once
// Test helper: writes realtime-GI data files of small systems and probe sets the
// way the precompute does, into any mounted folder.
//
//   WriteSystem("archive:/Levels/GI/Lake", hash);           // 2 × 1 texels, every kind
//   WriteSystem(folder, hash, 4, 2, 40);                     // the core cut after 40 bytes
#include "Platform/GIKit/EnlightenData.h"
#include "Runtime/GI/Enlighten/GIInputRendering.h"
#include "Runtime/GI/Enlighten/RadiosityDataFiles.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace gi_data_fixture
{
// A fatal assertion returns from this helper alone. The caller carries on with its next file,
// though the test is already marked as failed.
inline void WriteBytes(const std::string& path, const void* data, size_t size)
{
    FileAccessor file;
    uint64_t written = 0;
    ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionWrite)) << path;
    // A size of 0 skips Write and still passes, so a cut of 0 opens and closes the file without
    // writing.
    ASSERT_TRUE(size == 0 || (file.Write(size, data, &written) && written == size));
    file.Close();
}

// Saving to memory first makes truncation possible: min(cut, size) bytes reach the file. With a
// 100-byte form, a cut of 40 writes 40 bytes, while the default, the largest size_t, writes the
// full 100.
template <class Save>
void WriteKind(const std::string& folder, const Hash128& hash, const char* extension, Save save,
               size_t cut = ~size_t(0))
{
    Geo::MemoryStream s;
    ASSERT_TRUE(save(s));
    const std::string path = folder + "/" + GetRelativeHashFilePath(hash, extension).c_str();
    WriteBytes(path, s.GetData(), std::min(cut, s.GetSize()));
}

// A width × 1 system facing +y: every kind, a width × 1 albedo image and a
// (2 width) × 2 chart mask unless other mask sides are given.
inline void WriteSystem(const std::string& folder, const Hash128& hash, int maskWidth = 4, int maskHeight = 2,
                        size_t rscCut = ~size_t(0), int width = 2)
{
    Geo::GeoGuid guid{hash.u64[0], hash.u64[1]};
    // At least one element is kept even for width 0, so the pointers handed to the kit refer to a
    // real element while the counts say 0.
    std::vector<Enlighten::SamplePoint> texels((size_t)std::max(width, 1),
                                               Enlighten::SamplePoint{{0, 0, 0}, {0, 1, 0}});
    // A width of 0 also forces the height to 0, giving a consistent 0 × 0 system with no points.
    Enlighten::InputWorkspace ws{guid, width, width ? 1 : 0, (uint32_t)width, texels.data()};
    Enlighten::PrecomputedVisibilityData vis{guid, 0, nullptr};
    Geo::GeoGuid material{1, 1};
    std::vector<uint32_t> texelMaterials((size_t)std::max(width, 1), 0);
    Enlighten::ClusterAlbedoWorkspaceMaterialData caw{guid, width, width ? 1 : 0, 1, &material, texelMaterials.data()};
    Enlighten::RadSystemCore core{guid, width, width ? 1 : 0, texels.data()};
    WriteKind(folder, hash, "iws.neo", [&](Geo::IGeoStream& s) { return ws.SaveStream(s); });
    WriteKind(folder, hash, "vis", [&](Geo::IGeoStream& s) { return vis.SaveStream(s); });
    WriteKind(folder, hash, "caw", [&](Geo::IGeoStream& s) { return caw.SaveStream(s); });
    WriteKind(
        folder, hash, "rsc.neo", [&](Geo::IGeoStream& s) { return core.SaveStream(s); }, rscCut);
    Geo::GeoRGBXTexture* rgb = Geo::GeoRGBXTexture::Create();
    // The lambda below uses this pointer, so Release has to wait until WriteKind has returned; the
    // save runs inside that call.
    rgb->Resize(width, width ? 1 : 0);
    WriteKind(folder, hash, "rgb", [&](Geo::IGeoStream& s) { return rgb->Save(s); });
    rgb->Release();
    WriteKind(folder, hash, "ecm",
              [&](Geo::IGeoStream& s)
              {
                  // The form is two 32-bit sides followed by one 32-bit value per texel. The
                  // default 4 × 2 mask holds 0 1 0 1 0 1 0 1.
                  bool ok = Geo::WriteI32(s, maskWidth) && Geo::WriteI32(s, maskHeight);
                  // Multiplied in 64 bits so that huge sides do not overflow an int.
                  const int64_t count = (int64_t)maskWidth * maskHeight;
                  // Texels are written for counts from 1 to 1023. Other sides, such as 65536 ×
                  // 65536 or a negative one, leave just the two header values, so a test can ask
                  // for absurd sizes cheaply.
                  for (int64_t i = 0; ok && count > 0 && count < 1024 && i < count; ++i)
                      ok = Geo::WriteI32(s, (int32_t)(i % 2));
                  return ok;
              });
}
// A probe set of count probes along +x at y = 1 (core and positions).
inline void WriteProbes(const std::string& folder, const Hash128& hash, uint32_t count)
{
    std::vector<float> xyz;
    for (uint32_t i = 0; i < count; ++i)
        xyz.insert(xyz.end(), {(float)i, 1.0f, 0.0f});
    // The core takes three floats per probe, while the position file below stores four, the last
    // being 1.
    Enlighten::RadProbeSetCore core{{hash.u64[0], hash.u64[1]}, count, xyz.data()};
    WriteKind(folder, hash, "rpc.neo", [&](Geo::IGeoStream& s) { return core.SaveStream(s); });
    WriteKind(folder, hash, "pos",
              [&](Geo::IGeoStream& s)
              {
                  bool ok = Geo::WriteU32(s, count);
                  for (uint32_t i = 0; ok && i < count; ++i)
                      ok = Geo::WriteF32(s, xyz[i * 3]) && Geo::WriteF32(s, 1.0f) && Geo::WriteF32(s, 0.0f) &&
                           Geo::WriteF32(s, 1.0f);
                  return ok;
              });
}
// Input renderers standing in for the GPU: every texel white and covered, no emission.
inline bool RenderWhiteAlbedo(int width, int height, const dynamic_array<AlbedoRendererObject>&, ColorRGBA32* output,
                              int downsampleSteps, int, uint32_t, bool, const ChartMask*)
{
    // Each step halves both sides: 8 × 4 with one step fills 4 × 2 = 8 texels. The buffer must
    // hold at least that many.
    std::fill(output, output + ((width >> downsampleSteps) * (height >> downsampleSteps)),
              ColorRGBA32(255, 255, 255, 255));
    return true;
}
inline bool RenderNoEmission(int width, int height, const dynamic_array<AlbedoRendererObject>&,
                             Geo::GeoFp16Texture::Pixel* output, int downsampleSteps, int, uint32_t, bool,
                             const ChartMask*)
{
    std::fill(output, output + ((width >> downsampleSteps) * (height >> downsampleSteps)),
              Geo::GeoFp16Texture::Pixel{});
    return true;
}
} // namespace gi_data_fixture
