#pragma once
// The shader asset: its parsed form and the unpacked program block of the
// running device's platform, read from the serialized record.
//
//   Shader* shader = ...;                               // loaded through the persistent manager
//   const Tintwork::SerializedShader& form = *shader->GetParsedForm();
//   const uint8_t* code; uint32_t size;
//   if (shader->GetBlobData(subProgram.m_BlobIndex, code, size)) ...   // one program blob
//
// Read on the loading thread or the main thread; used on the main thread.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>
#include <vector>

namespace Tintwork
{
struct SerializedShader;
}
class IDecompressor;

// Shader-compiler platform of each renderer id; 21 for renderers without one.
constexpr int kRendererToCompilerPlatformCount = 24;
constexpr uint32_t kShaderCompilerPlatformNone = 21;
uint32_t ShaderCompilerPlatformFromGfxDeviceRenderer(int renderer);
// Index of the stored block the running device uses (0 on the null device or,
// logged, when none serves it).
uint32_t GetShaderCompilerPlatformForGfxDevice(const std::vector<uint32_t>& platforms);
// Fills `block` from one compressed block; false (block untouched or emptied)
// when the range lies outside the blob or the data does not unpack.
bool DecompressSubprogramBlob(const IDecompressor& decompressor, const std::vector<uint8_t>& blob,
                              dynamic_array<uint8_t, 4>& block, uint64_t decompressedLength, uint64_t compressedLength,
                              uint64_t offset);
// Whether a block's header and every program range it lists lie inside it.
bool IsProgramBlockValid(const uint8_t* data, size_t size);

class Shader : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Shader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    // Null once the runtime shader has been built from it.
    Tintwork::SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    // Program `index` of the unpacked block; false with null and 0 when absent.
    bool GetBlobData(uint32_t index, const uint8_t*& data, uint32_t& size) const;
    const dynamic_array<uint8_t, 4>& GetUnpackedBlock() const { return m_UnpackedBlock; }
    // The form and block are dropped once the runtime shader holds what it needs.
    void ReleaseParsedFormAndBlock();

    std::vector<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;

private:
    Tintwork::SerializedShader* m_ParsedForm;
    dynamic_array<uint8_t, 4> m_UnpackedBlock;
};
