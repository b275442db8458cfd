#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"

#include "Platform/UIKit/NSDataAsset.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <memory>

namespace asset_catalog_detail
{
// One open "res:" file: the asset, its length taken once at opening, and the
// position, which may lie past the end after a positioned read there.
struct AssetCatalogFile
{
    std::shared_ptr<NSDataAsset> asset;
    uint64_t size = 0;
    uint64_t position = 0;
};

AssetCatalogFile* FileOf(const FileEntryData& entry)
{
    return static_cast<AssetCatalogFile*>(entry.m_Handle);
}

// The asset for `name` when it exists with data, else null.
std::shared_ptr<NSDataAsset> OpenAsset(const core::string& name)
{
    if (!NSDataAsset::classAvailable())
    {
        printf_console("Asset catalog file system is since iOS9 (path: \"%s\")\n", name.c_str());
        return nullptr;
    }
    std::shared_ptr<NSDataAsset> asset = NSDataAsset::initWithName(std::string(name.c_str(), name.size()));
    if (asset == nullptr || asset->data() == nullptr)
        return nullptr;
    return asset;
}

// Reads at `position` and leaves the position after the bytes read.
bool ReadAt(AssetCatalogFile& file, uint64_t position, uint64_t count, void* buffer, uint64_t* read)
{
    uint64_t done = 0;
    if (position <= file.size)
    {
        done = count < file.size - position ? count : file.size - position;
        if (done != 0 && (buffer == nullptr || !file.asset->getBytes(buffer, position, done)))
            return false;
    }
    if (read != nullptr)
        *read = done;
    file.position = position + done;
    return true;
}
} // namespace asset_catalog_detail

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix)
    : m_Prefix(prefix != nullptr ? prefix : "")
{
    // An empty prefix would claim every path of the engine.
    if (m_Prefix.empty())
        ErrorString("AssetCatalogFileSystemHandler needs a prefix; it will serve no paths");
}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() {}

core::string AssetCatalogFileSystemHandler::AssetNameForPath(const char* path) const
{
    if (path == nullptr)
        return core::string();
    const char* prefix = m_Prefix.c_str();
    while (*path != '\0' && *prefix != '\0' && *path == *prefix)
    {
        ++path;
        ++prefix;
    }
    while (*path == '/')
        ++path;
    return core::string(path);
}

bool AssetCatalogFileSystemHandler::Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior)
{
    using namespace asset_catalog_detail;
    if (permission != kFilePermissionRead)
    {
        entry.m_LastError = kFileErrorAccessDenied;
        return false;
    }
    std::shared_ptr<NSDataAsset> asset = OpenAsset(AssetNameForPath(entry.m_Path));
    if (asset == nullptr)
    {
        entry.m_LastError = kFileErrorNotFound;
        return false;
    }
    // A file left open in the entry would otherwise be lost.
    if (entry.m_Handle != nullptr)
        Close(entry);
    AssetCatalogFile* file = ORRERY_NEW(AssetCatalogFile, kMemFile)();
    file->size = asset->data()->size();
    file->asset = std::move(asset);
    entry.m_Handle = file;
    entry.m_Handler = this;
    entry.m_FileHandler = this;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer,
                                         uint64_t* read)
{
    asset_catalog_detail::AssetCatalogFile* file = asset_catalog_detail::FileOf(entry);
    if (file == nullptr || file->asset == nullptr)
        return false;
    return asset_catalog_detail::ReadAt(*file, position, size, buffer, read);
}

bool AssetCatalogFileSystemHandler::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read)
{
    asset_catalog_detail::AssetCatalogFile* file = asset_catalog_detail::FileOf(entry);
    if (file == nullptr || file->asset == nullptr)
        return false;
    return asset_catalog_detail::ReadAt(*file, file->position, size, buffer, read);
}

bool AssetCatalogFileSystemHandler::Close(FileEntryData& entry)
{
    asset_catalog_detail::AssetCatalogFile* file = asset_catalog_detail::FileOf(entry);
    if (file == nullptr)
        return false;
    ORRERY_DELETE(file, kMemFile);
    entry.m_Handle = nullptr;
    entry.m_LastError = kFileErrorNone;
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    asset_catalog_detail::AssetCatalogFile* file = asset_catalog_detail::FileOf(entry);
    if (file == nullptr || file->asset == nullptr)
        return false;
    // Unsigned arithmetic on purpose: a target before the start wraps to a value
    // above the size and is refused by the one bound below.
    const uint64_t step = static_cast<uint64_t>(offset);
    uint64_t target;
    switch (origin)
    {
    case kFileOriginBegin:
        target = step;
        break;
    case kFileOriginCurrent:
        target = file->position + step;
        break;
    case kFileOriginEnd:
        target = file->size - step;
        break;
    default:
        file->position = 0;
        return true;
    }
    if (target > file->size)
        return false;
    file->position = target;
    return true;
}

uint64_t AssetCatalogFileSystemHandler::Position(FileEntryData& entry)
{
    asset_catalog_detail::AssetCatalogFile* file = asset_catalog_detail::FileOf(entry);
    return file != nullptr ? file->position : 0;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileEntryData& entry)
{
    asset_catalog_detail::AssetCatalogFile* file = asset_catalog_detail::FileOf(entry);
    if (file != nullptr)
        return file->size;
    std::shared_ptr<NSDataAsset> asset = asset_catalog_detail::OpenAsset(AssetNameForPath(entry.m_Path));
    return asset != nullptr ? asset->data()->size() : 0;
}

bool AssetCatalogFileSystemHandler::CanHandle(const char* path) const
{
    return IsAbsoluteFilePath(path);
}

core::string AssetCatalogFileSystemHandler::ToAbsolute(const char* path) const
{
    if (path == nullptr)
        return core::string();
    // A path that has the prefix already would otherwise get it twice.
    if (IsAbsoluteFilePath(path))
        return core::string(path);
    return AppendPathName(m_Prefix, core::string(path));
}

bool AssetCatalogFileSystemHandler::IsAbsoluteFilePath(const char* path) const
{
    return path != nullptr && !m_Prefix.empty() && BeginsWith(path, m_Prefix.c_str());
}

void AssetCatalogFileSystemHandler::InitializeFileEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_FileHandler = this;
}

bool AssetCatalogFileSystemHandler::Exists(FileEntryData& entry)
{
    return asset_catalog_detail::OpenAsset(AssetNameForPath(entry.m_Path)) != nullptr;
}
