/*
 * Builds the kit's texture objects in Geo memory with placement new; Release runs the destructor
 * and hands the block back under the tag it was allocated with. A texture holds one updater, which
 * holds the caller's pixel pointer.
 */
#include "Runtime/GI/Enlighten/OrreryGPUTexture.h"

#include <new>

OrreryGPUTextureUpdater* OrreryGPUTextureUpdater::Create(int format, int rowPitch, void* data, int width, int height,
                                                         int colorSpace, int outputTextureType)
{
    void* memory = Geo::AlignedMalloc(sizeof(OrreryGPUTextureUpdater), 8, "OrreryGPUTextureUpdater");
    if (!memory)
        return nullptr;
    OrreryGPUTextureUpdater* updater = new (memory) OrreryGPUTextureUpdater();
    updater->m_Format = format;
    updater->m_RowPitch = rowPitch;
    updater->m_Data = data;
    updater->m_Width = width;
    updater->m_Height = height;
    updater->m_ColorSpace = colorSpace;
    updater->m_OutputTextureType = outputTextureType;
    return updater;
}

// The pixels behind m_Data are not freed here; they belong to whoever passed them to Create.
void OrreryGPUTextureUpdater::Release()
{
    this->~OrreryGPUTextureUpdater();
    Geo::AlignedFree(this, "OrreryGPUTextureUpdater");
}

OrreryGPUTexture* OrreryGPUTexture::Create(OrreryGPUTextureUpdater* updater)
{
    if (!updater)
        return nullptr;
    void* memory = Geo::AlignedMalloc(sizeof(OrreryGPUTexture), 8, "OrreryGPUTexture");
    // The updater is not released on this path, so the caller still owns it.
    if (!memory)
        return nullptr;
    OrreryGPUTexture* texture = new (memory) OrreryGPUTexture();
    texture->m_Updater = updater;
    return texture;
}

void OrreryGPUTexture::Release()
{
    // The updater goes with its texture, so nobody else may release it.
    if (m_Updater)
        m_Updater->Release();
    this->~OrreryGPUTexture();
    Geo::AlignedFree(this, "OrreryGPUTexture");
}
