#include "Runtime/Camera/BuiltinShaderSettings.h"

#include "Runtime/Shaders/Asset/Shader.h"

namespace builtin_shader_settings_detail
{
BuiltinShaderSetting s_Settings[kBuiltinShaderTypeCount];

const char* const kNames[kBuiltinShaderTypeCount] = {"Hidden/Internal-DeferredShading",
                                                     "Hidden/Internal-DeferredReflections",
                                                     "Hidden/Internal-PrePassLighting",
                                                     "Hidden/Internal-ScreenSpaceShadows",
                                                     "Hidden/Internal-DepthNormalsTexture",
                                                     "Hidden/Internal-MotionVectors",
                                                     "Hidden/Internal-Halo",
                                                     "Hidden/Internal-Flare"};

int Clamp(int type)
{
    return type >= 0 && type < kBuiltinShaderTypeCount ? type : kBuiltinShaderDeferred;
}
} // namespace builtin_shader_settings_detail

using namespace builtin_shader_settings_detail;

BuiltinShaderSetting& GetBuiltinShaderSetting(int type)
{
    return s_Settings[Clamp(type)];
}

const char* GetBuiltinShaderName(int type)
{
    return kNames[Clamp(type)];
}

Shader* GetBuiltinShader(int type)
{
    const BuiltinShaderSetting& setting = GetBuiltinShaderSetting(type);
    return setting.shader != nullptr ? setting.shader : FindShaderByName(GetBuiltinShaderName(type));
}

void ResetBuiltinShaderSettings()
{
    for (BuiltinShaderSetting& setting : s_Settings)
        setting = BuiltinShaderSetting();
}
