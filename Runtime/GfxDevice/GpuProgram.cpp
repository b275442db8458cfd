/*
 * Decides whether a compiled shader program type can run on the current renderer, and creates the
 * program object through a registered back-end factory. The usability check and the creation entry
 * both sort the type number into a GLSL or Metal family and compare that with the renderer; a GLSL
 * type must also appear in the device's capability list. A factory has to be registered before
 * creation, otherwise creation yields null. The remaining functions hand prepared texture and
 * sampler blocks to the device and take GLSL names and source text apart, without touching the
 * factories.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/Format.h"

#include <cstdlib>
#include <cstring>

namespace gpu_program_detail
{
GpuProgramFactory s_GLSLFactory = nullptr;
GpuProgramFactory s_MetalFactory = nullptr;

bool IsGLSLType(int type)
{
    return type >= 2 && type <= 8;
}
bool IsMetalType(int type)
{
    return type == 23 || type == 24;
}
bool IsOtherPlatformType(int type)
{
    return type == 1 || (type >= 9 && type <= 22) || type == 25;
}
bool IsGLESRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}
bool IsListedGLSLType(int type)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The reported count is clamped to the array's capacity, so a larger value in the caps cannot
    // make the loop read past m_SupportedShaderTypes.
    const int count =
        caps.gles.m_SupportedShaderTypeCount < kMaxGLSLProgramTypes ? caps.gles.m_SupportedShaderTypeCount : kMaxGLSLProgramTypes;
    for (int i = 0; i < count; ++i)
        if (caps.gles.m_SupportedShaderTypes[i] == type)
            return true;
    return false;
}
} // namespace gpu_program_detail

GpuProgramParameters* CreateGpuProgramOutput::CreateParams()
{
    // A second call frees the first record, so pointers from earlier calls dangle. The output
    // object keeps ownership and deletes the last record in its destructor.
    delete m_Params;
    m_Params = new GpuProgramParameters();
    return m_Params;
}

void SetGLSLProgramFactory(GpuProgramFactory factory)
{
    gpu_program_detail::s_GLSLFactory = factory;
}

void SetMetalProgramFactory(GpuProgramFactory factory)
{
    gpu_program_detail::s_MetalFactory = factory;
}

GpuProgramUsable CheckGpuProgramUsable(ShaderGpuProgramType type)
{
    const int renderer = GetGfxDevice().GetRenderer();
    if (type <= 0 || type > kShaderGpuProgramTypeLast)
        return kGpuProgramUnrecognised;
    // This comes before the family tests, so with the null renderer every type in the recognised
    // range counts as usable, Metal and GLSL alike.
    if (renderer == kGfxRendererNull)
        return kGpuProgramUsable;
    if (gpu_program_detail::IsGLSLType(type))
        return gpu_program_detail::IsGLESRenderer(renderer) && gpu_program_detail::IsListedGLSLType(type)
                   ? kGpuProgramUsable
                   : kGpuProgramNotOnThisDevice;
    if (gpu_program_detail::IsMetalType(type))
        return renderer == kGfxRendererMetal ? kGpuProgramUsable : kGpuProgramNotOnThisDevice;
    return kGpuProgramNotOnThisDevice;
}

GpuProgram* CreateGpuProgram(ShaderGpuProgramType type, const GfxProgramBlob& blob, CreateGpuProgramOutput& output)
{
    const int renderer = GetRealGfxDevice().GetRenderer();
    if (type <= 0 || type > kShaderGpuProgramTypeLast)
    {
        ErrorString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                    "shader asset from an old Orrery version.");
        return nullptr;
    }
    if (gpu_program_detail::IsGLSLType(type) && gpu_program_detail::IsGLESRenderer(renderer) &&
        gpu_program_detail::IsListedGLSLType(type) && gpu_program_detail::s_GLSLFactory != nullptr)
        return gpu_program_detail::s_GLSLFactory(type, blob, output);
    if (gpu_program_detail::IsMetalType(type) && renderer == kGfxRendererMetal &&
        gpu_program_detail::s_MetalFactory != nullptr)
    {
        GpuProgram* program = gpu_program_detail::s_MetalFactory(type, blob, output);
        // The program's constructor sets all mask bits; here they are replaced by the mask in
        // output, which starts out all clear, so the Metal factory has to fill it. The GLSL path
        // returns its program untouched.
        if (program != nullptr)
            program->m_SubProgramMask = output.m_SubProgramMask;
        return program;
    }
    return nullptr;
}

// The block is a 4-byte count followed by 16-byte records, so a count of 3 moves the pointer on by
// 4 + 48 = 52 bytes. An empty block still takes its 4 count bytes but makes no device call.
const uint8_t* GpuProgram::ApplyTextureParameters(const uint8_t* data, GfxDevice& device, ShaderType shaderType)
{
    uint32_t count;
    std::memcpy(&count, data, 4);
    if (count > 0)
        device.SetTextures(shaderType, int(count), reinterpret_cast<const GfxTextureParam*>(data + 4));
    return data + 4 + 16 * size_t(count);
}

const uint8_t* GpuProgram::ApplySamplerParameters(const uint8_t* data, GfxDevice& device, ShaderType shaderType)
{
    uint32_t count;
    std::memcpy(&count, data, 4);
    if (count > 0)
        device.SetSamplers(shaderType, int(count), reinterpret_cast<const GfxSamplerParam*>(data + 4));
    // Sampler records are 8 bytes each, so two of them advance the pointer by 20 bytes, count
    // included.
    return data + 4 + 8 * size_t(count);
}

namespace glsl
{
bool IsShaderParameterArray(const char* name, size_t length, int arraySize, bool* endsWithZeroIndex)
{
    // At least four characters are required, so a bare "[0]" with no name in front is not taken
    // for an array. The suffix is looked for at length, not at a terminator.
    const bool zero = name != nullptr && length >= 4 && std::strncmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithZeroIndex != nullptr)
        *endsWithZeroIndex = zero;
    return zero || arraySize > 1;
}

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

std::string ExtractDefineBlock(const std::string& define, const std::string& source, std::string* rest)
{
    const std::string open = "#ifdef " + define;
    const std::string close = "#endif";
    if (rest != nullptr)
        rest->clear();
    std::string result;
    size_t searchFrom = 0;
    size_t restFrom = 0; // where the text after the previous block starts
    bool anyBlock = false;
    for (;;)
    {
        size_t start = source.find(open, searchFrom);
        if (start == std::string::npos)
            break;
        const size_t bodyStart = start + open.size();
        // The define must be followed by blank space, otherwise a search for FOO would also match
        // "#ifdef FOOBAR". A match at the very end of the source has no body and is passed over
        // too.
        if (bodyStart >= source.size() || !IsBlank(source[bodyStart]))
        {
            searchFrom = bodyStart;
            continue;
        }
        int depth = 1;
        size_t scan = bodyStart;
        size_t closeAt = std::string::npos;
        for (;;)
        {
            const size_t e = source.find(close, scan);
            if (e == std::string::npos)
                break;
            // Searching for "#if" also finds "#ifdef" and "#ifndef", but not "#endif". Whichever
            // of opener and closer comes first moves the depth, so the block ends at its own
            // "#endif" and not at that of a nested conditional.
            const size_t i = source.find("#if", scan);
            if (i != std::string::npos && i < e)
            {
                ++depth;
                scan = i + 3;
                continue;
            }
            --depth;
            scan = e + close.size();
            if (depth == 0)
            {
                closeAt = e;
                break;
            }
        }
        if (closeAt == std::string::npos)
            break; // an unclosed block stays in the remainder
        result.append(source, bodyStart, closeAt - bodyStart);
        if (rest != nullptr)
            rest->append(source, restFrom, start - restFrom);
        anyBlock = true;
        // The close and the one character after it (normally the line break) are dropped.
        restFrom = std::min(source.size(), closeAt + close.size() + 1);
        searchFrom = closeAt + 1;
    }
    if (rest != nullptr)
    {
        if (!anyBlock)
            *rest = source;
        else if (restFrom < source.size())
            rest->append(source, restFrom, std::string::npos);
    }
    return result;
}

// Splits a name such as "lights[2].color" into "lights", index 2 and "color". False means the name
// has no "]." and is no struct array member. True covers failures as well, so the caller has to
// look at error, which is not cleared here on success.
bool IsStructArrayUniform(const std::string& name, std::string& structName, std::string& memberName, int& index,
                          std::string& error)
{
    const size_t first = name.find("].");
    if (first == std::string::npos)
        return false;
    if (name.find("].", first + 1) != std::string::npos)
    {
        error = Format("struct parameter '%s' has nested arrays", name.c_str()).c_str();
        return true;
    }
    const size_t open = name.find('[');
    if (open == std::string::npos || open > first)
    {
        error = Format("array index of struct parameter '%s' cannot be recognized", name.c_str()).c_str();
        return true;
    }
    const std::string indexText = name.substr(open + 1, first - open - 1);
    index = std::atoi(indexText.c_str());
    // atoi gives 0 both for "0" and for text that is no number, so a zero result is accepted only
    // when the text is exactly "0".
    if (indexText == "0" || index != 0)
    {
        structName = name.substr(0, open);
        memberName = name.substr(first + 2);
        return true;
    }
    error = Format("array index of struct parameter '%s' cannot be recognized", name.c_str()).c_str();
    return true;
}
} // namespace glsl
