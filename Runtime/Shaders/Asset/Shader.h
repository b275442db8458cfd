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
#include "Runtime/Shaders/ShaderTags.h"

#include <cstdint>
#include <vector>

namespace Tintwork
{
struct SerializedShader;
class IntShader;
class Pass;
} // namespace Tintwork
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

    void AwakeFromLoadThreaded() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // Builds the runtime shader when it is still to be made.
    void CreateAndPostLoad();
    Tintwork::IntShader* GetTintworkShader() const { return m_TintworkShader; }
    // False while the shader draws with the error shader's runtime form.
    bool IsSupported() const;
    const char* GetShaderName() const { return m_ShaderName.c_str(); }

    // The pass that draws sub-shader `subShader` into shadow maps: its own, else
    // the first of the whole shader; null when it casts no shadows.
    Tintwork::Pass* GetShadowCasterPassToUse(int subShader, int& outPassIndex) const;
    Tintwork::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    // The first sub-shader whose tag has that value, -1 none.
    int GetSubShaderWithTagValue(ShaderTagID tag, ShaderTagID value) const;
    // The shader named by this shader's dependency `name`, or null.
    Shader* GetDependency(const core::string& name);
    // Re-selects the sub-shaders when the maximum differs (-1: the global one).
    void SetMaximumShaderLOD(int lod);
    int GetMaximumShaderLOD() const;

    // The error shader, asked from the built-in resources on first use (null while none is there).
    static Shader* GetDefault();
    // How built-in shaders are found ("Internal-ErrorShader.shader"); the player sets it.
    typedef Shader* (*BuiltinShaderLookup)(const char* resourceName);
    static void SetBuiltinShaderLookup(BuiltinShaderLookup lookup);
    // Queued from any thread that sets up draws; drained once a frame on the main thread.
    static void MarkShaderHasErrors(const Shader* shader);
    static void MarkShaderStateNotSupported(const Shader* shader);
    static void HandleShadersWithErrors();
    // Destroys the shared error runtime shader (graphics shut-down).
    static void DeleteDefaultTintworkShader();
    // "Internal-Clear.shader" from the built-in resources, asked again while missing.
    static Shader* GetScreenClearShader();
    // Graphics shut-down: the error runtime shader, the runtime flag, the clear shader.
    static void CleanupShaders();

    std::vector<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;

private:
    void CreateFromParsedForm();
    void DestroyOwnTintworkShader();
    void FindShadowCasterPass();

    Tintwork::SerializedShader* m_ParsedForm;
    Tintwork::IntShader* m_TintworkShader;
    core::string m_ShaderName;
    bool m_NeedsCreation = false;
    // Set while the runtime form is built: a dependency or fallback naming this
    // shader again, directly or round a cycle, finds it without building it again.
    bool m_Creating = false;
    dynamic_array<uint8_t, 4> m_UnpackedBlock;
    Tintwork::Pass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
};

// A loaded shader by its shader name ("Hidden/Internal-Colored"), or null.
Shader* FindShaderByName(const char* name);
