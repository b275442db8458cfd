#pragma once
// What a camera renders in place of its objects' own shaders: one shader for
// every object, each object taking the sub-shader whose value of the tag is
// the object's own (no tag: the first sub-shader for all).
//
//   ShaderReplaceData data{shader, shadertag::GetShaderTagID("RenderType")};
//   CalculateSubShaderIndexToUse(objectShader, data.replacementShader, data.replacementTagID, material);
#include "Runtime/Shaders/ShaderTags.h"

class Shader;

struct ShaderReplaceData
{
    Shader* replacementShader = nullptr;
    ShaderTagID replacementTagID;
};
