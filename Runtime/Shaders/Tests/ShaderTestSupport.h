#pragma once
// Fixtures shared by the shader tests: fresh name tables and small shader forms.
//
//   shader_test_support::FreshTables tables;                  // keywords, tags, names reset
//   Tintwork::SerializedShader form = shader_test_support::MakeForm("Test/Name");
//   std::vector<uint8_t> record = shader_test_support::WriteShaderRecord(form, {5}, blob, rawSize);
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace shader_test_support
{
// The property name of a text (registered when new).
inline Tintwork::FastPropertyName PropertyName(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

struct FreshTables
{
    FreshTables() { Reset(); }
    ~FreshTables() { Reset(); }
    static void Reset()
    {
        shadertag::Cleanup();
        keywords::Cleanup();
        Tintwork::CleanupFastPropertyNames();
        keywords::Initialize();
        shadertag::Initialize();
    }
};

// An OpenGL ES device whose programs are unsupported when their code contains
// "FAIL" and missing when it contains "NONE"; installed for the scope.
class FakeGLESDevice : public NullGfxDevice
{
public:
    FakeGLESDevice()
    {
        m_Renderer = kGfxRendererOpenGLES3x;
        GraphicsCaps& caps = GetGraphicsCaps();
        m_SavedCaps = caps;
        caps.gles.m_SupportedShaderTypes[0] = kShaderGpuProgramGLES3;
        caps.gles.m_SupportedShaderTypeCount = 1;
        caps.m_MaxTexUnits = 8;
        caps.m_MaxRandomWriteTargets = 0;
        // Render textures of any size and format the tests ask for.
        for (bool& supported : caps.m_SupportsRenderTextureFormat)
            supported = true;
        caps.m_MaxRenderTextureSize = 4096;
        caps.m_NPOTRenderTextureSupport = 2;
        caps.m_MaxTextureArraySlices = 256;
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    ~FakeGLESDevice() override
    {
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    GpuProgram* CreateGpuProgram(ShaderGpuProgramType, const GfxProgramBlob& blob, CreateGpuProgramOutput&) override
    {
        ++m_Created;
        const std::string code(blob.begin(), blob.end());
        if (code.find("NONE") != std::string::npos)
            return nullptr;
        GpuProgram* program = new GpuProgram();
        program->m_NotSupported = code.find("FAIL") != std::string::npos ? 1 : 0;
        return program;
    }
    void DestroyGpuProgram(const GpuProgram* program) override
    {
        ++m_Destroyed;
        delete program;
    }

    std::atomic<int> m_Created{0};
    int m_Destroyed = 0;

private:
    GraphicsCaps m_SavedCaps;
};

// A Shader read from the record the builder makes of `text`, loaded as the
// persistent manager loads one (null fails the calling test).
inline Shader* LoadBuiltShader(const std::string& text, const char* folder = nullptr)
{
    std::vector<uint8_t> record;
    core::string error;
    EXPECT_TRUE(BuildShaderRecord(text.c_str(), record, error, folder)) << error.c_str();
    Shader* shader = Object::Produce<Shader>();
    transfer_test_support::ReadObject(*shader, record);
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    return shader;
}

constexpr uint32_t kFormVertexBlob = 0;
constexpr uint32_t kFormFragmentBlob = 1;

// One sub-shader with one normal pass whose vertex and fragment stages have one
// variant each (blob entries 0 and 1), a colour and a texture property.
inline Tintwork::SerializedShader MakeForm(const char* name)
{
    Tintwork::SerializedShader form;
    form.m_Name = name;
    Tintwork::SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Type = Tintwork::kSerializedPropertyColor;
    color.m_DefValue[0] = color.m_DefValue[3] = 1.0f;
    form.m_PropInfo.m_Props.push_back(color);
    Tintwork::SerializedProperty tex;
    tex.m_Name = "_MainTex";
    tex.m_Type = Tintwork::kSerializedPropertyTexture;
    tex.m_DefTexture.m_DefaultName = "white";
    tex.m_DefTexture.m_TexDim = 2;
    form.m_PropInfo.m_Props.push_back(tex);
    Tintwork::SerializedPass pass;
    pass.m_State.m_Name = "MAIN";
    pass.m_State.m_Tags.tags.emplace(shadertag::GetShaderTagID("LIGHTMODE"), shadertag::GetShaderTagID("Always"));
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    Tintwork::SerializedSubProgram vs, fs;
    vs.m_BlobIndex = kFormVertexBlob;
    vs.m_GpuProgramType = 5;
    fs.m_BlobIndex = kFormFragmentBlob;
    fs.m_GpuProgramType = 5;
    fs.AddVectorParam("_Color", 0, 0, 0, 4);
    pass.m_Programs[1].m_SubPrograms.push_back(vs);
    pass.m_Programs[2].m_SubPrograms.push_back(fs);
    Tintwork::SerializedSubShader sub;
    sub.m_Passes.push_back(pass);
    sub.m_Tags.tags.emplace(shadertag::GetShaderTagID("QUEUE"), shadertag::GetShaderTagID("Geometry"));
    form.m_SubShaders.push_back(sub);
    return form;
}

} // namespace shader_test_support
