#pragma once
// The realtime-GI data files: one per kind and hash under the scene's GI folder,
// in a subfolder named after the hash's first byte, read through a stream the
// kit's loaders accept.
//
//   FileAccessor file;
//   if (OpenFileForReading(file, folder, GetRelativeHashFilePath(hash, "rsc.neo"), false)) ...
//   Enlighten::RadSystemCore* core = nullptr;
//   ReadHashedData(core, folder, hash, Enlighten::kSolverHost, false);
//
// Chart masks (".ecm": int32 width, height, then width × height int32 chart ids)
// and probe positions (".pos": uint32 count, then count × four floats) are
// little-endian formats of the engine's own.
#include "Platform/GIKit/EnlightenData.h"
#include "Runtime/GI/ChartMask.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

const char* GetCurrentPlatformExtension(Enlighten::eSolverType type);
core::string GetRelativeHashFilePath(const Hash128& hash, const core::string& extension);
core::string GetAbsoluteHashFilePath(const core::string& folder, const core::string& relativePath);
bool OpenFileForReading(FileAccessor& file, const core::string& folder, const core::string& relativePath, bool quiet);

// The kit's stream over an open file (not owned). Small reads are served from a
// 4096-byte block cache; larger ones go straight to the file. Writes collect in
// the same cache and are flushed when they leave it.
class OrreryGeoStream : public Geo::IGeoStream
{
public:
    explicit OrreryGeoStream(FileAccessor& file);
    ~OrreryGeoStream() override;
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t GetPosition() const override { return (int64_t)m_Position; }
    bool SetPosition(int64_t position) override;
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }
    size_t Write(const void* source, size_t elementSize, size_t count) override;
    bool FlushWriteCache();
    // Bytes of the file after the position.
    uint64_t GetRemaining() const;

    enum
    {
        kCacheSize = 4096,
        kMaxChunk = 0x20000000
    };

private:
    bool ReadDirect(uint8_t* destination, uint64_t size);

    FileAccessor& m_File;
    bool m_Ok;
    bool m_Eof;
    uint64_t m_Position;
    uint8_t m_Cache[kCacheSize];
    uint64_t m_CacheOffset;
    uint64_t m_CacheLength;
    bool m_CacheDirty;
};

struct ProbeSetPositions
{
    dynamic_array<Vector4f> positions;

    ProbeSetPositions() : positions(kMemGI) {}
    bool Load(Geo::IGeoInputStream& stream, uint64_t available = ~0ull);
};

// One form per kind; out is null unless true is returned with a loaded object.
bool ReadHashedData(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash,
                    Enlighten::eSolverType solver, bool quiet);
bool ReadHashedData(Enlighten::PrecomputedVisibilityData*& out, const core::string& folder, const Hash128& hash,
                    Enlighten::eSolverType solver, bool quiet);
bool ReadHashedData(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder,
                    const Hash128& hash, Enlighten::eSolverType solver, bool quiet);
bool ReadHashedData(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash,
                    Enlighten::eSolverType solver, bool quiet);
bool ReadHashedData(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash,
                    Enlighten::eSolverType solver, bool quiet);
bool ReadHashedData(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash,
                    Enlighten::eSolverType solver, bool quiet);
bool ReadHashedData(ChartMask*& out, const core::string& folder, const Hash128& hash, Enlighten::eSolverType solver,
                    bool quiet);
bool ReadHashedData(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash,
                    Enlighten::eSolverType solver, bool quiet);
