#include "Runtime/Shaders/Asset/Shader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Utilities/Compression.h"

#include <cstring>

namespace
{
const uint32_t kRendererToCompilerPlatform[kRendererToCompilerPlatformCount] = {
    21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 10, 11, 12, 21, 14, 15, 4, 16, 17, 18, 19, 20};

uint32_t ReadWord(const uint8_t* data, size_t wordIndex)
{
    uint32_t word;
    std::memcpy(&word, data + wordIndex * 4, 4);
    return word;
}
} // namespace

uint32_t ShaderCompilerPlatformFromGfxDeviceRenderer(int renderer)
{
    if (renderer < 0 || renderer >= kRendererToCompilerPlatformCount)
        return kShaderCompilerPlatformNone;
    return kRendererToCompilerPlatform[renderer];
}

uint32_t GetShaderCompilerPlatformForGfxDevice(const std::vector<uint32_t>& platforms)
{
    const int renderer = int(GetUncheckedRealGfxDevice().GetRenderer());
    if (renderer == kGfxRendererNull)
        return 0;
    const uint32_t wanted = ShaderCompilerPlatformFromGfxDeviceRenderer(renderer);
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == wanted)
            return uint32_t(i);
    DebugStringToFile(Format("Desired shader compiler platform %u is not available in shader blob", wanted).c_str(), 0,
                      __FILE__, __LINE__, kLogModeError, 0);
    return 0;
}

bool IsProgramBlockValid(const uint8_t* data, size_t size)
{
    if (size < 4)
        return false;
    const uint64_t count = ReadWord(data, 0);
    if ((uint64_t(size) - 4) / 8 < count)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t offset = ReadWord(data, size_t(1 + 2 * i));
        const uint64_t length = ReadWord(data, size_t(2 + 2 * i));
        if (offset > size || length > size - offset)
            return false;
    }
    return true;
}

bool DecompressSubprogramBlob(const IDecompressor& decompressor, const std::vector<uint8_t>& blob,
                              dynamic_array<uint8_t, 4>& block, uint64_t decompressedLength, uint64_t compressedLength,
                              uint64_t offset)
{
    if (compressedLength == 0 || decompressedLength == 0 || offset >= blob.size())
        return false;
    // The whole compressed range must lie inside the blob, not only its start.
    if (compressedLength > blob.size() - offset)
    {
        ErrorString("Shader program block lies outside the shader's compressed data");
        return false;
    }
    block.resize_buffer(size_t(decompressedLength), kExactResize);
    if (block.size() != decompressedLength)
        return false; // the allocation failed and was logged
    size_t srcSize = size_t(compressedLength), dstSize = size_t(decompressedLength);
    const bool unpacked = decompressor.DecompressMemory(blob.data() + offset, &srcSize, block.data(), &dstSize) &&
                          dstSize == decompressedLength;
    // A block that does not unpack, or whose table points outside it, serves no programs.
    if (!unpacked || !IsProgramBlockValid(block.data(), block.size()))
    {
        ErrorString("Shader program block is corrupt and was dropped");
        block.clear();
        return false;
    }
    return true;
}

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ParsedForm(ORRERY_NEW(Tintwork::SerializedShader, kMemShader)()),
      m_UnpackedBlock(kMemDynamicArray)
{
}

Shader::~Shader()
{
    ORRERY_DELETE(m_ParsedForm, kMemShader);
}

void Shader::ReleaseParsedFormAndBlock()
{
    ORRERY_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
    m_UnpackedBlock.clear();
}

bool Shader::GetBlobData(uint32_t index, const uint8_t*& data, uint32_t& size) const
{
    data = nullptr;
    size = 0;
    // The block was validated when unpacked, so every listed range lies inside it.
    if (m_UnpackedBlock.size() < 4)
        return false;
    const uint32_t count = ReadWord(m_UnpackedBlock.data(), 0);
    if (index >= count)
        return false;
    data = m_UnpackedBlock.data() + ReadWord(m_UnpackedBlock.data(), 1 + 2 * size_t(index));
    size = ReadWord(m_UnpackedBlock.data(), 2 + 2 * size_t(index));
    return true;
}

template <class TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A reload after the runtime shader was built gets a fresh parsed form.
    if (m_ParsedForm == nullptr)
        m_ParsedForm = ORRERY_NEW(Tintwork::SerializedShader, kMemShader)();
    transfer.Transfer(*m_ParsedForm, "m_ParsedForm");

    // Only the running device's block is kept; everything else is dropped after the read.
    std::vector<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    std::vector<uint8_t> compressedBlob;
    transfer.Transfer(platforms, "platforms");
    transfer.Align();
    transfer.Transfer(offsets, "offsets");
    transfer.Align();
    transfer.Transfer(compressedLengths, "compressedLengths");
    transfer.Align();
    transfer.Transfer(decompressedLengths, "decompressedLengths");
    transfer.Align();
    transfer.Transfer(compressedBlob, "compressedBlob");
    transfer.Align();
    if (transfer.IsReading() && !platforms.empty())
    {
        IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
        const uint32_t i = GetShaderCompilerPlatformForGfxDevice(platforms);
        // Arrays of different lengths have no usable entry beyond the shortest.
        if (decompressor != nullptr && i < decompressedLengths.size() && i < compressedLengths.size() &&
            i < offsets.size())
            DecompressSubprogramBlob(*decompressor, compressedBlob, m_UnpackedBlock, decompressedLengths[i],
                                     compressedLengths[i], offsets[i]);
        ORRERY_DELETE(decompressor, kMemTempAlloc);
    }

    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Align();
    if (transfer.IsReading())
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    else
    {
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    transfer.Align();
}

IMPLEMENT_REGISTER_CLASS(Shader)
IMPLEMENT_OBJECT_SERIALIZE(Shader)
