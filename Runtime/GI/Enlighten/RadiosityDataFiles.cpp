/*
 * Finds, opens and decodes the GI data files. ReadHashedData forwards to ReadKind, which takes the
 * extension and the loader from KitKind, builds the path from the hash, opens the file and hands
 * the loader an OrreryGeoStream over it. The stream keeps its own position and one cache block
 * that reads and writes share, so written bytes have to be flushed before the block can serve a
 * read. Its error flag, once set, stays set, while a successful SetPosition clears the end flag.
 */
#include "Runtime/GI/Enlighten/RadiosityDataFiles.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <cstring>
#include <new>

// These strings become part of the file names that ReadKind looks for, so changing one makes
// existing files of that solver unfindable.
const char* GetCurrentPlatformExtension(Enlighten::eSolverType type)
{
    switch ((int)type)
    {
    case -1:
        return "neo";
    case 0:
        return "ref";
    case 1:
        return "sse";
    case 5:
        return "neo";
    default:
        return "nil";
    }
}

core::string GetRelativeHashFilePath(const Hash128& hash, const core::string& extension)
{
    const core::string digits = Hash128ToString(hash);
    // The first two hex digits name the subfolder: digits starting with "3f" and extension
    // "rsc.neo" give "3f/3f….rsc.neo". The extension is passed without a leading dot.
    core::string path = digits.substr(0, 2);
    path += "/";
    path += digits;
    path += ".";
    path += extension;
    return path;
}

core::string GetAbsoluteHashFilePath(const core::string& folder, const core::string& relativePath)
{
    const core::string joined = AppendPathName(folder, relativePath);
    FileSystem* fs = GetFileSystem();
    return fs ? fs->ToAbsolute(joined.c_str()) : joined;
}

bool OpenFileForReading(FileAccessor& file, const core::string& folder, const core::string& relativePath, bool quiet)
{
    core::string path = GetAbsoluteHashFilePath(folder, relativePath);
    if (file.Open(path.c_str(), kFilePermissionRead))
        return true;
    // Inside an archive the data may sit in the "Lightmaps" folder two levels up.
    const char kArchiveRoot[] = "archive:/";
    // The size less one leaves out the terminating null, which makes this a prefix test.
    if (strncmp(folder.c_str(), kArchiveRoot, sizeof(kArchiveRoot) - 1) == 0)
    {
        // For a folder "archive:/a/b/c" the second try is under "archive:/a/Lightmaps". It reuses
        // path, so the error below names the last place tried.
        const core::string base = DeleteLastPathNameComponent(DeleteLastPathNameComponent(folder));
        path = GetAbsoluteHashFilePath(AppendPathName(base, "Lightmaps"), relativePath);
        if (file.Open(path.c_str(), kFilePermissionRead))
            return true;
    }
    if (!quiet)
        ErrorStringMsg("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relativePath.c_str(),
                       path.c_str());
    return false;
}

OrreryGeoStream::OrreryGeoStream(FileAccessor& file)
    : m_File(file), m_Ok(true), m_Eof(false), m_Position(0), m_CacheOffset(0), m_CacheLength(0), m_CacheDirty(false)
{
}

// A failed flush cannot be reported from here; a writer that needs the result must call
// FlushWriteCache itself first.
OrreryGeoStream::~OrreryGeoStream()
{
    if (m_CacheDirty)
        FlushWriteCache();
}

// Positions past the end are accepted, and a later read there fails. The cache is kept, since Read
// and Write compare it with the new position themselves.
bool OrreryGeoStream::SetPosition(int64_t position)
{
    if (position < 0)
        return false;
    m_Position = (uint64_t)position;
    m_Eof = false;
    return true;
}

uint64_t OrreryGeoStream::GetRemaining() const
{
    const uint64_t size = m_File.Size();
    // Clamped to 0, because the position may lie past the end and the unsigned difference would
    // wrap to a huge count.
    return size > m_Position ? size - m_Position : 0;
}

bool OrreryGeoStream::ReadDirect(uint8_t* destination, uint64_t size)
{
    uint64_t done = 0;
    while (done < size)
    {
        // One file call asks for at most kMaxChunk bytes and may deliver fewer, so the loop goes
        // on from what really arrived.
        const uint64_t chunk = std::min<uint64_t>(size - done, kMaxChunk);
        uint64_t got = 0;
        const bool ok = m_File.Read(m_Position + done, chunk, destination + done, &got);
        // A read at the end reports success with nothing read: that ends the stream
        // too, or a truncated file would be read forever.
        if (!ok || got == 0)
        {
            m_Ok = false;
            m_Eof = true;
            return false;
        }
        done += got;
    }
    return true;
}

// All or nothing: the result is count with the position moved on, or 0 with the position
// unchanged. A zero-sized request also returns 0, without touching the error flag.
size_t OrreryGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    const uint64_t n = (uint64_t)elementSize * count;
    if (n == 0)
        return 0;
    // Unwritten bytes live in the same buffer that a read would fill, so they must reach the file
    // first; this also lets the read see them.
    if (m_CacheDirty && !FlushWriteCache())
        return 0;
    const bool inCache = m_Position >= m_CacheOffset && m_Position + n <= m_CacheOffset + m_CacheLength;
    // Rounds down to a block start, which works because kCacheSize is a power of two. Position
    // 5000 gives block 4096, so 100 bytes there are served from 4096..8191. Four bytes at 8190 end
    // at 8194, beyond the block, and are read directly instead.
    const uint64_t block = m_Position & ~(uint64_t)(kCacheSize - 1);
    if (!inCache && m_Position + n <= block + kCacheSize)
    {
        uint64_t got = 0;
        if (!m_File.Read(block, kCacheSize, m_Cache, &got))
        {
            // The buffer may have been partly overwritten, so it must no longer count as holding
            // its old block.
            m_CacheLength = 0;
            m_Ok = false;
            return 0;
        }
        m_CacheOffset = block;
        // The last block of a file is usually shorter than the cache. Keeping the real length
        // makes a request past the end miss the test below and go to ReadDirect, which sets the
        // end flag.
        m_CacheLength = got;
    }
    if (m_Position >= m_CacheOffset && m_Position + n <= m_CacheOffset + m_CacheLength)
        memcpy(destination, m_Cache + (m_Position - m_CacheOffset), (size_t)n);
    else if (!ReadDirect(static_cast<uint8_t*>(destination), n))
        return 0;
    m_Position += n;
    return count;
}

// Empties the cache, whether it held written bytes or a read block. On a failed or short write it
// returns false and the bytes stay dirty, so they are not lost and another flush can try again.
bool OrreryGeoStream::FlushWriteCache()
{
    if (m_CacheDirty && m_CacheLength)
    {
        uint64_t written = 0;
        if (!m_File.Write(m_CacheOffset, m_CacheLength, m_Cache, &written) || written != m_CacheLength)
            return false;
    }
    m_CacheDirty = false;
    m_CacheLength = 0;
    return true;
}

size_t OrreryGeoStream::Write(const void* source, size_t elementSize, size_t count)
{
    const uint64_t n = (uint64_t)elementSize * count;
    if (n == 0)
        return 0;
    // A write joins the cached bytes only if it starts inside them or right at their end, so no
    // gap of stale bytes can be flushed, and only if it fits. With 4000 bytes cached from offset
    // 0, 200 more would end at 4200, so the cache is flushed and restarts at 4000.
    const bool continues = m_CacheDirty && m_Position >= m_CacheOffset && m_Position <= m_CacheOffset + m_CacheLength &&
                           m_Position + n <= m_CacheOffset + kCacheSize;
    if (!continues)
    {
        if (!FlushWriteCache())
        {
            m_Ok = false;
            return 0;
        }
        m_CacheOffset = m_Position;
        m_CacheLength = 0;
    }
    if (m_Position + n <= m_CacheOffset + kCacheSize)
    {
        memcpy(m_Cache + (m_Position - m_CacheOffset), source, (size_t)n);
        // After a seek back, a write may overwrite the middle of the cached bytes. With 100
        // cached, 4 bytes at offset 10 must leave the length at 100, hence the maximum.
        m_CacheLength = std::max(m_CacheLength, m_Position + n - m_CacheOffset);
        m_CacheDirty = true;
    }
    else
    {
        // Larger than the whole cache, which was just emptied above, so the bytes go straight to
        // the file and keep their order after the flushed ones.
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        for (uint64_t done = 0; done < n;)
        {
            const uint64_t chunk = std::min<uint64_t>(n - done, kMaxChunk);
            uint64_t written = 0;
            if (!m_File.Write(m_Position + done, chunk, bytes + done, &written) || written == 0)
            {
                m_Ok = false;
                return 0;
            }
            done += written;
        }
    }
    m_Position += n;
    return count;
}

bool ProbeSetPositions::Load(Geo::IGeoInputStream& stream, uint64_t available)
{
    uint32_t count;
    if (!Geo::ReadU32(stream, count))
        return false;
    // The limit covers the whole file, including the four count bytes already read. With 36 bytes
    // available, 32 remain: a count of 2 fits and a count of 3 needs 48 and is refused. Checking
    // before the resize keeps a corrupt count from causing a huge allocation.
    available = available >= 4 ? available - 4 : 0;
    if ((uint64_t)count * 16 > available)
        return false;
    positions.resize_initialized(count);
    if (positions.size() != count)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        float v[4];
        for (float& c : v)
            if (!Geo::ReadF32(stream, c))
                return false;
        positions[i] = Vector4f(v[0], v[1], v[2], v[3]);
    }
    return true;
}

namespace
{
// Describes one kind of file: its extension, its loader, and kPlatform, which tells ReadKind to
// append the solver's extension. A new kind needs a specialization here and a ReadHashedData form
// below.
template <class T> struct KitKind;
template <> struct KitKind<Enlighten::InputWorkspace>
{
    static const char* Extension() { return "iws"; }
    static const bool kPlatform = true;
    static Enlighten::InputWorkspace* Load(Geo::IGeoInputStream& s, uint64_t)
    {
        return Enlighten::InputWorkspace::LoadStream(s);
    }
};
template <> struct KitKind<Enlighten::PrecomputedVisibilityData>
{
    static const char* Extension() { return "vis"; }
    static const bool kPlatform = false;
    static Enlighten::PrecomputedVisibilityData* Load(Geo::IGeoInputStream& s, uint64_t)
    {
        return Enlighten::PrecomputedVisibilityData::LoadStream(s);
    }
};
template <> struct KitKind<Enlighten::ClusterAlbedoWorkspaceMaterialData>
{
    static const char* Extension() { return "caw"; }
    static const bool kPlatform = false;
    static Enlighten::ClusterAlbedoWorkspaceMaterialData* Load(Geo::IGeoInputStream& s, uint64_t)
    {
        return Enlighten::ClusterAlbedoWorkspaceMaterialData::LoadStream(s);
    }
};
template <> struct KitKind<Enlighten::RadSystemCore>
{
    static const char* Extension() { return "rsc"; }
    static const bool kPlatform = true;
    static Enlighten::RadSystemCore* Load(Geo::IGeoInputStream& s, uint64_t)
    {
        return Enlighten::RadSystemCore::LoadStream(s);
    }
};
template <> struct KitKind<Enlighten::RadProbeSetCore>
{
    static const char* Extension() { return "rpc"; }
    static const bool kPlatform = true;
    static Enlighten::RadProbeSetCore* Load(Geo::IGeoInputStream& s, uint64_t)
    {
        return Enlighten::RadProbeSetCore::LoadStream(s);
    }
};
template <> struct KitKind<Geo::GeoRGBXTexture>
{
    static const char* Extension() { return "rgb"; }
    static const bool kPlatform = false;
    static Geo::GeoRGBXTexture* Load(Geo::IGeoInputStream& s, uint64_t)
    {
        // This loader fills an existing object, so an empty one is created first and released
        // again if loading fails; the caller sees either a loaded texture or null.
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        if (texture && !texture->Load(s, -1))
        {
            texture->Release();
            texture = nullptr;
        }
        return texture;
    }
};
template <> struct KitKind<ChartMask>
{
    static const char* Extension() { return "ecm"; }
    static const bool kPlatform = false;
    static ChartMask* Load(Geo::IGeoInputStream& s, uint64_t available)
    {
        ChartMask* mask = ChartMask::Create(0, 0);
        if (mask && !mask->Load(s, available))
        {
            mask->Release();
            mask = nullptr;
        }
        return mask;
    }
};
template <> struct KitKind<ProbeSetPositions>
{
    static const char* Extension() { return "pos"; }
    static const bool kPlatform = false;
    static ProbeSetPositions* Load(Geo::IGeoInputStream& s, uint64_t available)
    {
        // Built by placement new in Geo memory, so whoever frees it must call the destructor and
        // then AlignedFree, as the failure path here does; delete would not match.
        void* memory = Geo::AlignedMalloc(sizeof(ProbeSetPositions), 8, "ProbeSetPositions");
        if (!memory)
            return nullptr;
        ProbeSetPositions* positions = new (memory) ProbeSetPositions();
        if (!positions->Load(s, available))
        {
            positions->~ProbeSetPositions();
            Geo::AlignedFree(memory, "ProbeSetPositions");
            return nullptr;
        }
        return positions;
    }
};

// Sets out to null first without freeing what it held, so the caller must release an old object
// beforehand or pass a fresh pointer.
template <class T>
bool ReadKind(T*& out, const core::string& folder, const Hash128& hash, Enlighten::eSolverType solver, bool quiet)
{
    out = nullptr;
    core::string extension = KitKind<T>::Extension();
    // An input workspace becomes "iws.neo" or "iws.sse" depending on the solver, while visibility
    // data is plain "vis" for every solver.
    if (KitKind<T>::kPlatform)
    {
        extension += ".";
        extension += GetCurrentPlatformExtension(solver);
    }
    const core::string relative = GetRelativeHashFilePath(hash, extension);
    FileAccessor file;
    if (!OpenFileForReading(file, folder, relative, quiet))
        return false;
    // Declared after the file it refers to, so it is destroyed first, while the file is still
    // there.
    OrreryGeoStream stream(file);
    out = KitKind<T>::Load(stream, stream.GetRemaining());
    if (out)
        return true;
    // A quiet caller gets true even when the file opened but did not load, so it has to test out
    // as well as the result.
    if (quiet)
        return true;
    ErrorStringMsg("Failed reading from: '%s'.\n", relative.c_str());
    return false;
}
} // namespace

// The overloads give callers a plain function per kind, picked by the pointer's type, while the
// template stays local to this file.
bool ReadHashedData(Enlighten::InputWorkspace*& out, const core::string& f, const Hash128& h, Enlighten::eSolverType s,
                    bool q)
{
    return ReadKind(out, f, h, s, q);
}
bool ReadHashedData(Enlighten::PrecomputedVisibilityData*& out, const core::string& f, const Hash128& h,
                    Enlighten::eSolverType s, bool q)
{
    return ReadKind(out, f, h, s, q);
}
bool ReadHashedData(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& f, const Hash128& h,
                    Enlighten::eSolverType s, bool q)
{
    return ReadKind(out, f, h, s, q);
}
bool ReadHashedData(Enlighten::RadSystemCore*& out, const core::string& f, const Hash128& h, Enlighten::eSolverType s,
                    bool q)
{
    return ReadKind(out, f, h, s, q);
}
bool ReadHashedData(Enlighten::RadProbeSetCore*& out, const core::string& f, const Hash128& h, Enlighten::eSolverType s,
                    bool q)
{
    return ReadKind(out, f, h, s, q);
}
bool ReadHashedData(Geo::GeoRGBXTexture*& out, const core::string& f, const Hash128& h, Enlighten::eSolverType s,
                    bool q)
{
    return ReadKind(out, f, h, s, q);
}
bool ReadHashedData(ChartMask*& out, const core::string& f, const Hash128& h, Enlighten::eSolverType s, bool q)
{
    return ReadKind(out, f, h, s, q);
}
bool ReadHashedData(ProbeSetPositions*& out, const core::string& f, const Hash128& h, Enlighten::eSolverType s, bool q)
{
    return ReadKind(out, f, h, s, q);
}
