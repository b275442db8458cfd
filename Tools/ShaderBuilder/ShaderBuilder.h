#pragma once
// Turns a shader text source into a Shader asset record: the parsed form plus
// one LZ4-compressed OpenGL ES program block per platform.
//
//   core::string error;
//   std::vector<uint8_t> record;
//   if (!BuildShaderRecord(sourceText, record, error)) printf("%s\n", error.c_str());
//   writer.AddRawObject(localID, TypeOf<Shader>()->GetPersistentTypeID(), record.data(), record.size());
//
// Source form, one statement a line ("//" starts a comment):
//
//   Shader "Hidden/Internal-Colored"
//   Fallback "Other/Shader"                         (optional)
//   Dependency "BaseMapShader" "Other/Shader"       (optional, any number: a named link to a shader)
//   Property _Color Color "Colour" 1 1 1 1         (Color, Vector: four numbers; Float, Range: one)
//   Property _MainTex Texture "Base" white 2D      (default texture name, dimension 2D|3D|Cube|Any)
//   SubShader
//     Tag Queue Transparent                        (also inside Pass: pass-state tags)
//     LOD 100
//     Pass
//       Name MAIN
//       Cull Off | Front | Back | [_CullProperty]  (every number may name a property in [])
//       ZTest Less | LEqual | Equal | GEqual | Greater | NotEqual | Always | Never
//       ZWrite On | Off
//       Blend SrcAlpha OneMinusSrcAlpha            (Blend Off: one, zero)
//       ColorMask RGBA | RGB | A | 0
//       Offset <factor> <units>
//       Stencil Ref 1 ReadMask 255 WriteMask 255 Comp Always Pass Replace Fail Keep ZFail Keep
//       Lighting On | Off
//       Variant                                    (one line per keyword combination; none means one
//       Variant FOG_LINEAR                          variant without keywords)
//       Variant INSTANCING_ON                      (the pass may be drawn GPU-instanced)
//       GLSL                                       (GLSL ES text with #ifdef VERTEX / FRAGMENT blocks,
//       ...                                         up to the line ENDGLSL)
//       ENDGLSL
//       GLSLFile Common.glsl                       (or the text of a file beside the source)
//     EndPass
//     UsePass "Other/Shader/PASSNAME"
//     GrabPass _GrabTexture
//   EndSubShader
//
// Each variant's program is the GLSL text with "#define <keyword> 1" lines after
// its "#version" line; the vertex stage carries it, the fragment stage is empty
// (the OpenGL ES device links both stages from the vertex stage's text). Tool
// code; one call at a time (it registers names, tags and keywords).
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tintwork
{
struct SerializedShader;
}

struct BuiltShaderSource
{
    BuiltShaderSource();
    ~BuiltShaderSource();
    BuiltShaderSource(const BuiltShaderSource&) = delete;
    BuiltShaderSource& operator=(const BuiltShaderSource&) = delete;

    Tintwork::SerializedShader* form;
    // Program texts and their keywords, by blob index.
    std::vector<std::string> programs;
    std::vector<ShaderKeywordSet> programKeywords;
};

// Parses the text; false with a message naming the line on a malformed source.
// GLSLFile statements read from `folder` (none allowed without one).
bool ParseShaderSource(const char* text, BuiltShaderSource& out, core::string& error, const char* folder = nullptr);
// Shader-compiler platforms written and the program type of each.
struct ShaderBuilderPlatform
{
    uint32_t platform;
    int32_t programType;
};
const std::vector<ShaderBuilderPlatform>& GetShaderBuilderPlatforms();
// The Shader record (little-endian, as the player reads it) named after the shader.
bool BuildShaderRecord(const char* text, std::vector<uint8_t>& record, core::string& error,
                       const char* folder = nullptr);
// The record of a built-in shader from the repository's source of that resource
// name ("Internal-ErrorShader.shader"); false when there is no such source or it
// does not build (logged).
bool BuildBuiltinShaderRecord(const char* resourceName, std::vector<uint8_t>& record);
// The text of the repository's source of a built-in (compute) shader; false when the name
// is no plain file name of the sources folder or the file is missing.
bool ReadBuiltinShaderSource(const char* resourceName, std::string& text);
// The record of an already parsed form with the given per-platform blocks.
std::vector<uint8_t> WriteShaderRecord(const char* objectName, Tintwork::SerializedShader& form,
                                       const std::vector<uint32_t>& platforms,
                                       const std::vector<std::vector<uint8_t>>& rawBlocks, bool baked = false);
