/*
 * Turns a scene of sampled systems and probe sets into hash-named files, and parses the command
 * line that describes such a scene. Arguments become systems and probe sets, which WriteGIData
 * hands one at a time to WriteSystem and WriteProbeSet; these build views over local arrays and
 * pass a save callback per file to WriteKind, which encodes in memory before touching the disk.
 * AddToSceneMapping registers the same hashes in a scene mapping and writes no files. Failures
 * travel up as false, with the message stored through Fail.
 */
#include "Tools/GIPrecompute/GIPrecompute.h"

#include "Platform/GIKit/EnlightenData.h"
#include "Platform/GIKit/Geo.h"
#include "Runtime/GI/Enlighten/RadiosityDataFiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <functional>

namespace
{
// Returns false in every case, so a caller can store the message and leave with one return
// statement.
bool Fail(std::string* error, const std::string& what)
{
    // A null error is allowed: the caller then learns only that the step failed.
    if (error)
        *error = what;
    return false;
}

// Saves into memory, then writes folder/<relative path of hash and extension>.
bool WriteKind(const std::string& folder, const Hash128& hash, const char* extension,
               const std::function<bool(Geo::IGeoStream&)>& save, std::string* error)
{
    // The hash picks both the subfolder and the file name, so two items with the same hash and
    // extension share one path and the later write replaces the earlier file.
    const std::filesystem::path path = std::filesystem::path(folder) / GetRelativeHashFilePath(hash, extension).c_str();
    // Encoding into memory first means a failed save returns before any folder is created or an
    // existing file truncated.
    Geo::MemoryStream stream;
    if (!save(stream))
        return Fail(error, "cannot encode " + path.string());
    // The result of creating the folders is not looked at here; if the folder is missing
    // afterwards, opening the file fails and the check after close reports it.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // An empty stream skips the write but still leaves an empty file behind, since opening has
    // already created it.
    if (file && stream.GetSize())
        file.write(reinterpret_cast<const char*>(stream.GetData()), (std::streamsize)stream.GetSize());
    // Closing flushes the buffered bytes, so it has to come before the state check; otherwise an
    // error that shows up only at the flush, such as a full disk, would go unnoticed.
    file.close();
    if (!file)
        return Fail(error, "cannot write " + path.string());
    return true;
}

// Clamps to 0..1 and rounds to the nearest step instead of truncating: 0.25 gives 63.75 and so 64,
// 0.5 gives 127.5 and so 128, and 2.0 gives 255.
uint8_t ToByte(float value)
{
    return (uint8_t)std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// Validates the system, then writes its files one after another and stops at the first failure.
// Files written before that failure stay on disk.
bool WriteSystem(const std::string& folder, const GIPrecomputeSystem& system, std::string* error)
{
    const std::string name = Hash128ToString(system.hash).c_str();
    // The sides are checked while still signed; a negative side cast to size_t below would become
    // a huge count.
    if (system.width <= 0 || system.height <= 0)
        return Fail(error, "system " + name + " has no texels");
    const size_t count = (size_t)system.width * (size_t)system.height;
    // The loop below reads texels[i] for every i under count, so the vector must hold exactly that
    // many.
    if (system.texels.size() != count)
        return Fail(error, "system " + name + " needs width × height texels");

    const Geo::GeoGuid guid{system.hash.u64[0], system.hash.u64[1]};
    // The structures below take raw pointers into points and texelMaterials, so both vectors must
    // keep their size and stay alive until the saves are done.
    std::vector<Enlighten::SamplePoint> points(count);
    for (size_t i = 0; i < count; ++i)
    {
        const GIPrecomputeTexel& t = system.texels[i];
        points[i] =
            Enlighten::SamplePoint{{t.position.x, t.position.y, t.position.z}, {t.normal.x, t.normal.y, t.normal.z}};
    }
    const Enlighten::InputWorkspace workspace{guid, system.width, system.height, (uint32_t)count, points.data()};
    const Enlighten::PrecomputedVisibilityData visibility{guid, 0, nullptr};
    // Flipping the lowest bit of the second word gives the material a GUID that differs from the
    // system's own but is still derived from it, so repeated runs produce the same value.
    Geo::GeoGuid material{guid.A, guid.B ^ 1};
    // All zeros: every texel refers to index 0, the single material passed below.
    std::vector<uint32_t> texelMaterials(count, 0);
    const Enlighten::ClusterAlbedoWorkspaceMaterialData materials{guid, system.width, system.height,
                                                                  1,    &material,    texelMaterials.data()};
    const Enlighten::RadSystemCore core{guid, system.width, system.height, points.data()};

    // The && chain runs the saves in order and skips the rest after a failure, so error keeps the
    // message of the file that failed.
    bool ok = WriteKind(
                  folder, system.hash, "iws.neo", [&](Geo::IGeoStream& s) { return workspace.SaveStream(s); }, error) &&
              WriteKind(
                  folder, system.hash, "vis", [&](Geo::IGeoStream& s) { return visibility.SaveStream(s); }, error) &&
              WriteKind(
                  folder, system.hash, "caw", [&](Geo::IGeoStream& s) { return materials.SaveStream(s); }, error) &&
              WriteKind(
                  folder, system.hash, "rsc.neo", [&](Geo::IGeoStream& s) { return core.SaveStream(s); }, error);
    if (!ok)
        return false;

    // Obtained from Create and given back with Release, so the function must not return between
    // here and the Release below; results are carried in ok instead.
    Geo::GeoRGBXTexture* albedo = Geo::GeoRGBXTexture::Create();
    ok = albedo && albedo->Resize(system.width, system.height);
    if (ok)
    {
        // One colour fills the whole image, four bytes per texel, with the unused fourth byte set
        // to 255.
        const uint8_t rgbx[4] = {ToByte(system.albedo.r), ToByte(system.albedo.g), ToByte(system.albedo.b), 255};
        for (size_t i = 0; i < count; ++i)
            std::copy(rgbx, rgbx + 4, albedo->GetTexels() + i * 4);
        ok = WriteKind(
            folder, system.hash, "rgb", [&](Geo::IGeoStream& s) { return albedo->Save(s); }, error);
    }
    else
        Fail(error, "system " + name + " is too large for its albedo image");
    // Reached on success and failure alike, and skipped only when Create gave nothing.
    if (albedo)
        albedo->Release();
    if (!ok)
        return false;

    // Every texel of the double-size image belongs to chart 1.
    return WriteKind(
        folder, system.hash, "ecm",
        [&](Geo::IGeoStream& s)
        {
            // A 4x2 system gives an 8x4 image: the two sides first, then 32 ones.
            const int32_t w = 2 * system.width, h = 2 * system.height;
            bool written = Geo::WriteI32(s, w) && Geo::WriteI32(s, h);
            // The counter and the product are 64-bit so that w * h cannot overflow an int; testing
            // written first ends the loop at the first failed write.
            for (int64_t i = 0; written && i < (int64_t)w * h; ++i)
                written = Geo::WriteI32(s, 1);
            return written;
        },
        error);
}

// Stores the same positions twice in different layouts: the core takes tightly packed x, y, z
// triples, while the position file has a count followed by four floats per probe. For three probes
// that is 9 floats in the first array and 12 in the second file.
bool WriteProbeSet(const std::string& folder, const GIPrecomputeProbeSet& set, std::string* error)
{
    std::vector<float> xyz;
    xyz.reserve(set.positions.size() * 3);
    for (const Vector3f& p : set.positions)
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
    const Enlighten::RadProbeSetCore core{Geo::GeoGuid{set.hash.u64[0], set.hash.u64[1]},
                                          (uint32_t)set.positions.size(), xyz.data()};
    return WriteKind(
               folder, set.hash, "rpc.neo", [&](Geo::IGeoStream& s) { return core.SaveStream(s); }, error) &&
           WriteKind(
               folder, set.hash, "pos",
               [&](Geo::IGeoStream& s)
               {
                   bool ok = Geo::WriteU32(s, (uint32_t)set.positions.size());
                   for (size_t i = 0; ok && i < set.positions.size(); ++i)
                       ok = Geo::WriteF32(s, set.positions[i].x) && Geo::WriteF32(s, set.positions[i].y) &&
                            Geo::WriteF32(s, set.positions[i].z) && Geo::WriteF32(s, 1.0f);
                   return ok;
               },
               error);
}
} // namespace

GIPrecomputeSystem MakePlaneSystem(const Hash128& hash, int width, int height, const Vector3f& origin,
                                   const Vector3f& u, const Vector3f& v, const ColorRGBAf& albedo)
{
    GIPrecomputeSystem system;
    system.hash = hash;
    // A negative side becomes 0, which yields a system without texels that WriteSystem later
    // refuses.
    system.width = std::max(width, 0);
    system.height = std::max(height, 0);
    system.albedo = albedo;
    const Vector3f c = Cross(u, v);
    const float length = Magnitude(c);
    // Parallel or zero axes have a zero cross product; falling back to +y avoids dividing by zero.
    const Vector3f n = length > 0.0f ? c / length : Vector3f(0.0f, 1.0f, 0.0f);
    system.texels.reserve((size_t)system.width * system.height);
    // Rows form the outer loop, because texel (x, y) has to land at index y * width + x.
    for (int y = 0; y < system.height; ++y)
        for (int x = 0; x < system.width; ++x)
        {
            // The half shifts the sample to the cell's centre: with width 4, x = 3 gives s = 3.5 /
            // 4 = 0.875.
            const float s = (x + 0.5f) / system.width, t = (y + 0.5f) / system.height;
            system.texels.push_back(GIPrecomputeTexel{origin + u * s + v * t, n});
        }
    return system;
}

// Writes all systems before any probe set and returns at the first failure. An empty scene writes
// nothing and succeeds.
bool WriteGIData(const std::string& giFolder, const GIPrecomputeScene& scene, std::string* error)
{
    for (const GIPrecomputeSystem& system : scene.systems)
        if (!WriteSystem(giFolder, system, error))
            return false;
    for (const GIPrecomputeProbeSet& set : scene.probeSets)
        if (!WriteProbeSet(giFolder, set, error))
            return false;
    return true;
}

void AddToSceneMapping(const GIPrecomputeScene& scene, EnlightenSceneMapping& mapping)
{
    for (const GIPrecomputeSystem& system : scene.systems)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = std::max(system.width, system.height);
        atlas.atlasHash = system.hash;
        // Both indices are the array sizes before the push_backs below, so they name the slots
        // about to be filled, even when the mapping already holds entries.
        atlas.firstSystemId = (int32_t)mapping.m_Systems.size();
        EnlightenSystemInformation info;
        // An empty renderer range placed at the current end of the renderer list.
        info.rendererIndex = (uint32_t)mapping.m_Renderers.size();
        info.rendererSize = 0;
        info.atlasIndex = (int32_t)mapping.m_SystemAtlases.size();
        info.inputSystemHash = system.hash;
        info.radiositySystemHash = system.hash;
        mapping.m_Systems.push_back(info);
        mapping.m_SystemAtlases.push_back(atlas);
    }
    for (const GIPrecomputeProbeSet& set : scene.probeSets)
        mapping.m_Probesets.push_back(set.hash);
    // Must follow the appends, so that the tables are built from the complete lists.
    mapping.BuildRemapTables();
}

// Leaves out untouched on failure, since the digits are gathered in a local array first.
bool ParseHash128(const std::string& text, Hash128& out)
{
    if (text.size() != 32)
        return false;
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
    {
        int value = 0;
        for (int k = 0; k < 2; ++k)
        {
            const char c = text[(size_t)i * 2 + k];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            // The first digit of a pair is the high one: "3f" gives 3 * 16 + 15 = 63.
            value = value * 16 + digit;
        }
        bytes[i] = (uint8_t)value;
    }
    std::memcpy(out.u64, bytes, sizeof(bytes));
    return true;
}

namespace
{
// Demands exactly count numbers separated by commas, with nothing after the last. For "1,2" and a
// count of 3, the 2 is followed by the terminator instead of a comma, so it fails; out may then be
// partly filled.
bool ParseFloats(const std::string& text, float* out, int count)
{
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i)
    {
        char* end = nullptr;
        out[i] = std::strtof(p, &end);
        if (end == p || (i + 1 < count ? *end != ',' : *end != '\0'))
            return false;
        p = end + 1;
    }
    return true;
}

bool ParseSize(const std::string& text, int& width, int& height)
{
    char tail = 0;
    // The trailing %c matches only if something follows the height, so "8x8" converts 2 fields and
    // passes, while "8x8x" converts 3 and is refused.
    return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) == 2 && width > 0 && height > 0 &&
           width <= 4096 && height <= 4096;
}
} // namespace

// Reads the options from left to right and appends to scene without clearing it; on failure, scene
// keeps what earlier options added and giFolder is unchanged.
bool ParseGIPrecomputeArguments(const std::vector<std::string>& args, std::string& giFolder, GIPrecomputeScene& scene,
                                std::string* error)
{
    if (args.empty() || args.back().empty() || args.back()[0] == '-')
        return Fail(error, "the GI folder comes last");
    ColorRGBAf albedo(1.0f, 1.0f, 1.0f, 1.0f);
    // Options must find their values before this index, so the folder is never taken as a value.
    // In "--plane h 8x8" the size stands in the folder's place, and the option counts as
    // incomplete.
    const size_t last = args.size() - 1;
    for (size_t i = 0; i < last; ++i)
    {
        const std::string& option = args[i];
        Hash128 hash;
        if (option == "--albedo" && i + 1 < last)
        {
            float rgb[3];
            if (!ParseFloats(args[++i], rgb, 3))
                return Fail(error, "--albedo needs r,g,b: " + args[i]);
            albedo = ColorRGBAf(rgb[0], rgb[1], rgb[2], 1.0f);
        }
        else if (option == "--plane" && i + 2 < last)
        {
            int width = 0, height = 0;
            if (!ParseHash128(args[i + 1], hash) || !ParseSize(args[i + 2], width, height))
                return Fail(error, "--plane needs a 32-digit hash and <width>x<height>");
            // The axes are +z and +x because z × x = +y, which makes the plane face up.
            scene.systems.push_back(MakePlaneSystem(hash, width, height, Vector3f(-5.0f, 0.0f, -5.0f),
                                                    Vector3f(0.0f, 0.0f, 10.0f), Vector3f(10.0f, 0.0f, 0.0f), albedo));
            i += 2;
        }
        else if (option == "--probe" && i + 2 < last)
        {
            float xyz[3];
            if (!ParseHash128(args[i + 1], hash) || !ParseFloats(args[i + 2], xyz, 3))
                return Fail(error, "--probe needs a 32-digit hash and x,y,z");
            // Probes with the same hash gather in one set, in argument order; a repeated plane
            // hash adds another system instead.
            auto set = std::find_if(scene.probeSets.begin(), scene.probeSets.end(),
                                    [&](const GIPrecomputeProbeSet& s) { return s.hash == hash; });
            // The insertion may move the elements, so set takes the iterator it returns.
            if (set == scene.probeSets.end())
                set = scene.probeSets.insert(scene.probeSets.end(), GIPrecomputeProbeSet{hash, {}});
            set->positions.push_back(Vector3f(xyz[0], xyz[1], xyz[2]));
            i += 2;
        }
        else
            return Fail(error, "unknown or incomplete option: " + option);
    }
    giFolder = args.back();
    return true;
}
