// Bytes -> LoadMemoryBufferIntoTexture: PNG, JPEG or anything else must give a
// texture of the decoded size or the 8 x 8 error picture, never a fault.
//
//   ImageLoadFuzzer -max_total_time=300 /tmp/image-corpus
#include "Fuzz/FuzzEngine.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/ImageConversion.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Texture2D* texture = Object::Produce<Texture2D>();
    if (!LoadMemoryBufferIntoTextureInternal(*texture, data, size, kLoadImageUncompressed, false))
        abort(); // the error picture always fits
    const SharedTextureData* pixels = texture->GetTextureData();
    if (pixels == nullptr || pixels->m_Width < 1 || pixels->m_Height < 1)
        abort();
    DestroySingleObject(texture);
    return 0;
}
