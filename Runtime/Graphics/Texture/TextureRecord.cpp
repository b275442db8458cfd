/*
 * Locates a texture's resource file, allocates and frees raw pixel blocks, and blits uncompressed
 * pixels into an image. TransferTexturePixels uses the allocation pair when it replaces a block on
 * reading.
 */
#include "Runtime/Graphics/Texture/TextureRecord.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/File/ApplicationSpecificPaths.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

core::string StreamedResourcePath(const StreamingInfo& stream)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return stream.path;
    // A bare file name lies beside the serialized files, in the Data folder, wherever the player runs from.
    if (!stream.path.empty() && !fileSystem->IsAbsoluteFilePath(stream.path.c_str()))
        return AppendPathName(GetAppDataPath(), stream.path);
    return fileSystem->ToAbsolute(stream.path.c_str());
}

uint8_t* AllocateTexturePixels(uint64_t size)
{
    // Refuses sizes the cast below would truncate: with a 32-bit size_t the limit is 2147483647,
    // so a 3 GiB request gives null, not a smaller block.
    if (size > size_t(-1) / 2)
        return nullptr;
    return static_cast<uint8_t*>(
        malloc_internal(size_t(size), 32, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
}

// Takes the pointer by reference and clears it, so a second call does nothing.
void FreeTexturePixels(uint8_t*& data)
{
    if (data != nullptr)
        ORRERY_FREE(kMemTexture, data);
    data = nullptr;
}

bool ExtractRawImage(const uint8_t* data, int width, int height, TextureFormat format, ImageReference* dest,
                     int blitMode)
{
    // Compressed blocks are not rows of texels: the blitter cannot read them.
    if (data == nullptr || dest == nullptr || IsCompressedTextureFormat(format))
        return false;
    // The const is dropped only to fit ImageReference; this image serves as the blit's source.
    ImageReference source(width, height, GetRowBytesFromWidthAndFormat(width, format), format,
                          const_cast<uint8_t*>(data));
    dest->BlitImage(source, ImageReference::BlitMode(blitMode));
    return true;
}
