/*
 * Turns a blob of GLSL text into linked GL programs and feeds them their uniforms at draw time.
 * Construction splits the text into stages, compiles and links them, and reflects the result into
 * parameters, uniform locations and constant buffers. Applying prepared values writes
 * default-block uniforms to a CPU cache and the others to constant buffers; binding then selects a
 * program and sends the cached values it has not received. Sources with the instancing marker are
 * kept, so that further variants can be compiled for other array sizes. Variants share the cache
 * and the parameters but have their own locations.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include "Runtime/GfxDevice/opengles/DriverWorkaroundsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Pairs attribute names with the vertex channel they read, with two spellings for a channel. The
// order matters: BindVertexProgramAttributes walks the table from the top and hands out locations
// as it finds names.
const KnownGLSLAttribute kKnownGLSLAttributes[18] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},         {"in_NORMAL0", 1},   {"_glesColor", 2},           {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3}, {"_glesMultiTexCoord1", 4},  {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5}, {"in_TEXCOORD2", 5}, {"_glesMultiTexCoord3", 6},  {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},        {"in_TANGENT0", 7}};

namespace glsl_program_gles
{
// Sets the stage numbering used throughout: 0 vertex, 1 fragment, 2 geometry, 3 hull (tessellation
// control), 4 domain (tessellation evaluation). Sources, shader names and m_HasStage are indexed
// by it, so this table and kStageTypes must keep the same order.
const char* const kStageBlocks[5] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
const GLenum kStageTypes[5] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER, GL_TESS_CONTROL_SHADER,
                               GL_TESS_EVALUATION_SHADER};
// SwitchProgram inserts its own definition right in front of this line, so the block that the
// #ifndef guards is skipped in a variant.
const char* const kInstancingMarker = "#ifndef ORRERY_RUNTIME_INSTANCING_ARRAY_SIZE";

// Text of nothing but blanks becomes an empty string, which is how the compile recognises a stage
// that is absent.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \n\t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \n\t");
    return text.substr(first, last - first + 1);
}

// Deletes the stage shaders of one compile whatever its outcome; a linked
// program keeps its own reference. A failed check has already deleted its shader.
struct AutoDeleteShaders
{
    const ApiGLES& api;
    // A zero entry means that no shader was made for the stage, and the destructor passes over it.
    GLuint shaders[5] = {};
    ~AutoDeleteShaders()
    {
        for (GLuint shader : shaders)
            if (shader != 0 && shader != kDeletedGLName)
                api.glDeleteShader(shader);
    }
};

// Starts a compile without looking at its result; CompileProgram checks the stages afterwards
// through CheckShader. GL copies the text in glShaderSource, so the string may go away after the
// call.
GLuint CreateShader(const ApiGLES& api, GLenum type, const std::string& source)
{
    GLuint shader = api.glCreateShader(type);
    if (shader == 0)
        return 0;
    const char* text = source.c_str();
    api.glShaderSource(shader, 1, &text, nullptr);
    api.glCompileShader(shader);
    return shader;
}

// NVIDIA drivers without vertex texture fetch refuse a vertex stage that asks for
// external images: the directive naming them goes (to the end of its line).
std::string WithoutExternalImageExtension(std::string source)
{
    const size_t mention = source.find("GL_OES_EGL_image_external");
    if (mention == std::string::npos)
        return source;
    // Searching backwards from the mention finds the directive that names the extension and not an
    // earlier one for something else.
    const size_t directive = source.rfind("#extension", mention);
    if (directive == std::string::npos)
        return source;
    // The newline itself stays in the source, so the line numbers in compile messages do not
    // shift.
    const size_t end = source.find('\n', mention);
    source.erase(directive, end == std::string::npos ? std::string::npos : end - directive);
    return source;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    // The length test must come first: for a shorter text the subtraction would wrap round.
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}
// The value parameter shape of a GL uniform type: base type, rows, columns; false for other types.
bool ValueShape(GLenum type, ShaderParamType& base, int& rows, int& cols, bool& matrix)
{
    matrix = false;
    rows = 1;
    switch (type)
    {
    case GL_FLOAT:
        base = kShaderParamFloat;
        cols = 1;
        return true;
    case GL_FLOAT_VEC2:
        base = kShaderParamFloat;
        cols = 2;
        return true;
    case GL_FLOAT_VEC3:
        base = kShaderParamFloat;
        cols = 3;
        return true;
    case GL_FLOAT_VEC4:
        base = kShaderParamFloat;
        cols = 4;
        return true;
    case GL_INT:
        base = kShaderParamInt;
        cols = 1;
        return true;
    case GL_INT_VEC2:
        base = kShaderParamInt;
        cols = 2;
        return true;
    case GL_INT_VEC3:
        base = kShaderParamInt;
        cols = 3;
        return true;
    case GL_INT_VEC4:
        base = kShaderParamInt;
        cols = 4;
        return true;
    case GL_UNSIGNED_INT:
        base = kShaderParamUInt;
        cols = 1;
        return true;
    case GL_UNSIGNED_INT_VEC2:
        base = kShaderParamUInt;
        cols = 2;
        return true;
    case GL_UNSIGNED_INT_VEC3:
        base = kShaderParamUInt;
        cols = 3;
        return true;
    case GL_UNSIGNED_INT_VEC4:
        base = kShaderParamUInt;
        cols = 4;
        return true;
    case GL_BOOL:
        base = kShaderParamBool;
        cols = 1;
        return true;
    case GL_BOOL_VEC2:
        base = kShaderParamBool;
        cols = 2;
        return true;
    case GL_BOOL_VEC3:
        base = kShaderParamBool;
        cols = 3;
        return true;
    case GL_BOOL_VEC4:
        base = kShaderParamBool;
        cols = 4;
        return true;
    default:
        break;
    }
    // These are set before the type is known to be a matrix, so the outputs mean something only
    // when the result is true. GLSL names the columns first: GL_FLOAT_MAT2x3 has 2 columns and 3
    // rows.
    base = kShaderParamFloat;
    matrix = true;
    switch (type)
    {
    case GL_FLOAT_MAT2:
        rows = 2;
        cols = 2;
        return true;
    case GL_FLOAT_MAT3:
        rows = 3;
        cols = 3;
        return true;
    case GL_FLOAT_MAT4:
        rows = 4;
        cols = 4;
        return true;
    case GL_FLOAT_MAT2x3:
        rows = 3;
        cols = 2;
        return true;
    case GL_FLOAT_MAT2x4:
        rows = 4;
        cols = 2;
        return true;
    case GL_FLOAT_MAT3x2:
        rows = 2;
        cols = 3;
        return true;
    case GL_FLOAT_MAT3x4:
        rows = 4;
        cols = 3;
        return true;
    case GL_FLOAT_MAT4x2:
        rows = 2;
        cols = 4;
        return true;
    case GL_FLOAT_MAT4x3:
        rows = 3;
        cols = 4;
        return true;
    default:
        return false;
    }
}

// The texture dimension of a sampler type; kTexDimNone for a non-sampler.
TextureDimension SamplerDimension(GLenum type, bool& multisampled)
{
    // Integer, unsigned and shadow samplers give the same dimension as the plain ones;
    // multisampling is reported through the flag, since it has no dimension of its own.
    multisampled = false;
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return kTexDim2D;
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE:
        multisampled = true;
        return kTexDim2D;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
        return kTexDim3D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
        return kTexDimCUBE;
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
        return kTexDim2DArray;
    case GL_SAMPLER_CUBE_MAP_ARRAY:
    case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
        return kTexDimCubeArray;
    case GL_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER:
        return kTexDimBuffer;
    default:
        return kTexDimNone;
    }
}
} // namespace glsl_program_gles

using namespace glsl_program_gles;

// Uniform cache.

void UniformCacheGLES::Create(const std::vector<GpuProgramParameters::ValueParameter>& params, const UniformLocations&)
{
    // Lays the values out in parameter order, so that an entry's index here is also its index in
    // the parameter list and in the locations. Offsets count 32-bit elements and not bytes: a
    // four-float vector, a 4 x 4 matrix and a float start at 0, 4 and 20.
    m_Uniforms.clear();
    m_Counts.clear();
    size_t offset = 0;
    for (const GpuProgramParameters::ValueParameter& param : params)
    {
        Uniform uniform;
        uniform.m_Name = param.m_Name.index;
        uniform.m_Offset = int32_t(offset);
        m_Uniforms.push_back(uniform);
        // An array size of 0 marks a single value, which still needs room for one.
        const size_t count = size_t(param.m_RowCount) * size_t(std::max(param.m_ArraySize, 1)) * param.m_ColCount;
        m_Counts.push_back(uint32_t(count));
        offset += count;
    }
    m_Data.assign(offset, kUnsetElement);
}

// Stores a parameter's new value and stamps it with the apply ID when it counts as changed; Submit
// picks its uploads by that stamp. Elements beyond the parameter's own size are cut off, so a
// write cannot run into the next value, and a shorter write leaves the remaining elements as they
// were.
void UniformCacheGLES::Write(size_t index, const uint32_t* elements, size_t count, uint32_t applyID)
{
    if (index >= m_Uniforms.size() || count == 0)
        return;
    count = std::min<size_t>(count, m_Counts[index]);
    uint32_t* data = m_Data.data() + m_Uniforms[index].m_Offset;
    // The comparison is by bits. Values longer than kCompareLimit skip it and count as changed
    // even when they are equal.
    if (count <= kCompareLimit && std::memcmp(data, elements, count * 4) == 0)
        return;
    std::memcpy(data, elements, count * 4);
    m_Uniforms[index].m_ChangeID = applyID;
}

// Sends the values changed since the given program last received them. The matching program must
// be current, because the glUniform calls act on whichever one is.
void UniformCacheGLES::Submit(const ApiGLES& api, uint32_t lastSubmitted,
                              const std::vector<GpuProgramParameters::ValueParameter>& params,
                              const UniformLocations& locations) const
{
    // The three lists run in parallel; taking the shortest keeps the index valid in each of them.
    const size_t count = std::min({m_Uniforms.size(), params.size(), locations.values.size()});
    for (size_t i = 0; i < count; ++i)
    {
        const Uniform& uniform = m_Uniforms[i];
        const GLint location = locations.values[i];
        // The test is "less than", so a value written under the same ID as the last submit is sent
        // again and not missed. A negative location is a uniform this program does not have.
        if (uniform.m_ChangeID < lastSubmitted || location < 0)
            continue;
        const GpuProgramParameters::ValueParameter& param = params[i];
        const GLsizei n = GLsizei(std::max(param.m_ArraySize, 1));
        const uint32_t* data = m_Data.data() + uniform.m_Offset;
        const float* floats = reinterpret_cast<const float*>(data);
        if (param.m_RowCount == 4 && param.m_ColCount == 4)
        {
            // Flag 2 marks a matrix that the shader declares as an array of vec4 columns. GL
            // refuses the matrix call for those, so n matrices go out as 4 * n vectors.
            if (param.m_Flags & 2)
                api.glUniform4fv(location, 4 * n, floats);
            else
                api.glUniformMatrix4fv(location, n, GL_FALSE, floats);
        }
        else if (param.m_RowCount == 3 && param.m_ColCount == 3)
        {
            // The 3 x 3 values are cached: leaving them unsent would draw with stale matrices.
            api.glUniformMatrix3fv(location, n, GL_FALSE, floats);
        }
        else if (param.m_RowCount == 1 && param.m_ColCount >= 1 && param.m_ColCount <= 4)
        {
            // GL wants the call to match the uniform's type. The cache holds raw 32-bit elements
            // that ApplyDefaultBlock has already turned into integers where needed, so the pointer
            // is reinterpreted here and nothing is converted.
            const int cols = param.m_ColCount;
            if (param.m_Type == kShaderParamFloat || param.m_Type == kShaderParamHalf)
            {
                auto* const calls = cols == 1   ? api.glUniform1fv
                                    : cols == 2 ? api.glUniform2fv
                                    : cols == 3 ? api.glUniform3fv
                                                : api.glUniform4fv;
                calls(location, n, floats);
            }
            else if (param.m_Type == kShaderParamUInt && api.glUniform1uiv != nullptr)
            {
                auto* const calls = cols == 1   ? api.glUniform1uiv
                                    : cols == 2 ? api.glUniform2uiv
                                    : cols == 3 ? api.glUniform3uiv
                                                : api.glUniform4uiv;
                calls(location, n, data);
            }
            else
            {
                // Integers and bools go this way, as do unsigned values where the unsigned calls
                // were not loaded.
                auto* const calls = cols == 1   ? api.glUniform1iv
                                    : cols == 2 ? api.glUniform2iv
                                    : cols == 3 ? api.glUniform3iv
                                                : api.glUniform4iv;
                calls(location, n, reinterpret_cast<const GLint*>(data));
            }
        }
    }
}

// Source handling.

void SplitSourceIntoHeaderAndProgram(const std::string& text, std::string& header, std::string& program)
{
    // Finds the first position that is not blank, a directive or a comment, and cuts there. In
    // "#version 300 es", a "//" line and then "void main()", the header ends just before "void".
    // Joining both parts gives the original text back.
    size_t pos = 0;
    const size_t size = text.size();
    while (pos < size)
    {
        const char c = text[pos];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            ++pos;
            continue;
        }
        if (c == '#' || text.compare(pos, 2, "//") == 0)
        {
            // To the end of the line; a "/*" comment opened on it runs to its close.
            size_t end = text.find('\n', pos);
            // A block comment that opens on this line can hide several more lines, so the line's
            // own end is not enough: the skip goes on to the end of the line on which the comment
            // closes. One that never closes takes the rest of the text.
            const size_t comment = text.find("/*", pos);
            if (comment != std::string::npos && (end == std::string::npos || comment < end))
            {
                const size_t close = text.find("*/", comment + 2);
                end = close == std::string::npos ? size : text.find('\n', close + 2);
            }
            pos = end == std::string::npos ? size : end + 1;
            continue;
        }
        if (text.compare(pos, 2, "/*") == 0)
        {
            const size_t close = text.find("*/", pos + 2);
            pos = close == std::string::npos ? size : close + 2;
            continue;
        }
        break;
    }
    header = text.substr(0, pos);
    program = text.substr(pos);
}

// Gives a fragment shader a default float precision when its text states none of the two searched
// for. The statement goes after the leading directives, because GLSL wants #version first and
// #extension before other code.
std::string AddFragmentPrecision(const std::string& source, bool highp)
{
    if (source.find("precision highp float") != std::string::npos ||
        source.find("precision mediump float") != std::string::npos)
        return source;
    std::string header, program;
    SplitSourceIntoHeaderAndProgram(source, header, program);
    return header + (highp ? "precision highp float" : "precision mediump float") + ";\n" + program;
}

// Binds the attributes named in the source to consecutive locations and collects their channels as
// bits. A source with in_POSITION0 and in_TEXCOORD0 gets locations 0 and 1 and the mask 1 | 8 = 9.
// It has to run before glLinkProgram, since attribute bindings take effect at the next link. The
// mask is not written when the limit is exceeded.
bool BindVertexProgramAttributes(const ApiGLES& api, const std::string& vertexSource, uint32_t program,
                                 int& channelMask, int maxAttributes)
{
    int mask = 0;
    GLuint location = 0;
    for (const KnownGLSLAttribute& attribute : kKnownGLSLAttributes)
    {
        if (vertexSource.find(attribute.name) == std::string::npos)
            continue;
        if (int(location) >= maxAttributes)
        {
            ErrorStringMsg("Shader uses too many vertex attributes for this platform (max is %i)", maxAttributes);
            return false;
        }
        api.glBindAttribLocation(program, location++, attribute.name);
        mask |= 1 << attribute.channel;
    }
    channelMask = mask;
    return true;
}

// Collects the clip distances that are indexed with a literal digit: a source using
// gl_ClipDistance[0] and gl_ClipDistance[2] gives 1 | 4 = 5. An index that is a variable adds
// nothing.
uint32_t FindClipPlaneMask(const std::string& vertexSource)
{
    static const char kName[] = "gl_ClipDistance[";
    uint32_t mask = 0;
    for (size_t at = vertexSource.find(kName); at != std::string::npos; at = vertexSource.find(kName, at + 1))
    {
        // sizeof counts the terminating zero, so one less lands on the character after the
        // bracket.
        const size_t digit = at + sizeof(kName) - 1;
        if (digit < vertexSource.size() && vertexSource[digit] >= '0' && vertexSource[digit] <= '7')
            mask |= 1u << (vertexSource[digit] - '0');
    }
    return mask;
}

// Reflection.

namespace glsl_reflection_detail
{
// Image (load/store) uniform types; the buffer kinds get bit 0x40000000 in their unit.
bool IsImageType(GLenum type, bool& buffer)
{
    switch (type)
    {
    case GL_IMAGE_BUFFER:
    case GL_INT_IMAGE_BUFFER:
    case GL_UNSIGNED_INT_IMAGE_BUFFER:
        buffer = true;
        return true;
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
        buffer = false;
        return true;
    default:
        return false;
    }
}

// A struct array of a uniform block (instancing's per-instance records), gathered
// while its members are met and added once its offset and size are known.
struct StructMember
{
    std::string name;
    GLint offset; // in the block, until the struct's own offset is known
    GLint arraySize;
    ShaderParamType base;
    int rows, cols;
    bool matrix;
    uint8_t flags;
};
// The stride is the distance in bytes between two elements, and offset is the lowest member offset
// met in element 0.
struct StructArray
{
    std::string name;
    GLint block, offset, stride, arraySize;
    std::vector<StructMember> members;
};

// The name alone is not enough, as two blocks may each hold a struct array of that name. The
// pointer is good only until the vector grows.
StructArray* FindStruct(std::vector<StructArray>& structs, GLint block, const std::string& name)
{
    for (StructArray& s : structs)
        if (s.block == block && s.name == name)
            return &s;
    return nullptr;
}
} // namespace glsl_reflection_detail

// Reads a linked program's uniforms, blocks and buffers into params and fills the locations that
// Submit uses. The program must be current, because sampler units are assigned with glUniform1i on
// the way. Variants pass activeUniforms to get the indices by which FindUniformLocations finds the
// same uniforms again.
void FillParamsBaseGLES(const ApiGLES& api, uint32_t program, GpuProgramParameters& params,
                        PropertyNamesSet* propertyNames, ActiveUniformIndices* activeUniforms,
                        UniformLocations& locations)
{
    const bool uniformBuffers = api.GetCaps().hasUniformBuffer && api.GetLevel() >= kGfxLevelES3;
    if (uniformBuffers)
    {
        GLint blocks = 0;
        api.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            // Block i is tied to binding point i, and the same number is given to the constant
            // buffer. FindUniformLocations repeats this for variants, so one set of bindings
            // serves them all.
            api.glUniformBlockBinding(program, GLuint(i), GLuint(i));
            char name[1025] = {};
            api.glGetActiveUniformBlockName(program, GLuint(i), 1024, nullptr, name);
            GLint size = 0;
            api.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            params.AddConstantBuffer(name, size, i, std::strncmp(name, "OrreryInstancing", 16) == 0 ? 1 : 0);
        }
    }
    // Storage blocks and atomic counters need the program-interface queries of OpenGL ES 3.1.
    const bool storage = api.GetCaps().hasCompute && api.glGetProgramInterfaceiv != nullptr &&
                         api.glGetProgramResourceName != nullptr && api.glGetProgramResourceiv != nullptr;
    struct CounterCandidate
    {
        std::string buffer;
        GLint binding, offset;
    };
    // Counters are set aside here because the storage blocks they belong to are listed after the
    // uniforms.
    std::vector<CounterCandidate> counters;
    GLint uniforms = 0;
    api.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    int unit = 0;
    std::vector<std::pair<GLint, GLint>> locationOfUniform; // (location, active index) of default-block values
    std::vector<glsl_reflection_detail::StructArray> structs;
    // Struct parameters serve instancing only.
    const bool instancing = GetGraphicsCaps().m_HasInstancing;
    for (GLint i = 0; i < uniforms; ++i)
    {
        char rawName[1025] = {};
        GLint arraySize = 0;
        GLenum type = 0;
        api.glGetActiveUniform(program, GLuint(i), 1024, nullptr, &arraySize, &type, rawName);
        std::string name(rawName);
        if (name.compare(0, 3, "gl_") == 0)
            continue;
        GLint location = api.glGetUniformLocation(program, rawName);
        GLint block = -1;
        // A uniform inside a block has no location. From here on the variable holds its byte
        // offset in the block instead, and block tells the two meanings apart: -1 stands for the
        // default block.
        if (location == -1 && uniformBuffers)
        {
            const GLuint index = GLuint(i);
            api.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &location);
            api.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        }
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            // A counter named after a storage buffer ("<buffer>_counter") counts into that buffer.
            if (storage && name.size() >= 9 && EndsWith(name, "_counter"))
            {
                const GLenum counterProperties[] = {GL_ATOMIC_COUNTER_BUFFER_INDEX, GL_OFFSET};
                GLint values[2] = {-1, 0}, binding = -1;
                api.glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 2, counterProperties, 2, nullptr, values);
                const GLint buffer = values[0], offset = values[1];
                const GLenum property = GL_BUFFER_BINDING;
                if (buffer >= 0)
                    api.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(buffer), 1, &property, 1,
                                               nullptr, &binding);
                // Cuts off the 8 characters of "_counter": "particles_counter" has 17 and leaves
                // "particles".
                counters.push_back({name.substr(0, name.size() - 8), binding, offset});
            }
            continue;
        }
        glsl_reflection_detail::StructArray* structArray = nullptr;
        {
            std::string structName, memberName, problem;
            int element = 0;
            if (glsl::IsStructArrayUniform(name, structName, memberName, element, problem))
            {
                if (!instancing)
                {
                    WarningStringMsg("GLSL: ignoring struct parameter '%s'.", name.c_str());
                    continue;
                }
                if (block == -1)
                {
                    ErrorStringMsg("GLSL: struct parameter '%s' resides outside of a uniform block.", name.c_str());
                    continue;
                }
                if (!problem.empty())
                {
                    ErrorStringMsg("GLSL: %s. Ignoring.", problem.c_str());
                    continue;
                }
                structArray = glsl_reflection_detail::FindStruct(structs, block, structName);
                // Element 0 describes the members; later elements just raise the array size.
                // Meeting element 7 makes it at least 8. Element 0 must have come first, otherwise
                // there is no struct to extend.
                if (element > 0)
                {
                    if (structArray == nullptr)
                        ErrorStringMsg("GLSL: unexpected struct parameter '%s'.", name.c_str());
                    else
                        structArray->arraySize = std::max(structArray->arraySize, GLint(element) + 1);
                    continue;
                }
                // The same member of the second element gives the struct's size.
                const std::string second = structName + "[1]." + memberName;
                const GLchar* secondName = second.c_str();
                GLuint secondIndex = GL_INVALID_INDEX;
                if (api.glGetUniformIndices != nullptr)
                    api.glGetUniformIndices(program, 1, &secondName, &secondIndex);
                if (secondIndex == GL_INVALID_INDEX)
                {
                    ErrorStringMsg("GLSL: Cannot determine the struct size for '%s'.", structName.c_str());
                    continue;
                }
                GLint secondOffset = 0;
                api.glGetActiveUniformsiv(program, 1, &secondIndex, GL_UNIFORM_OFFSET, &secondOffset);
                if (structArray == nullptr)
                {
                    // The distance between the same member in elements 0 and 1 is the stride. A
                    // member at offset 16 in the first and 96 in the second gives 80.
                    structs.push_back({structName, block, location, secondOffset - location, 1, {}});
                    structArray = &structs.back();
                }
                // Members may be met in any order, so the struct begins at the lowest offset so
                // far. This is why members keep their block offset until the loop is over.
                structArray->offset = std::min(structArray->offset, location);
                // From here the member goes through the same type handling as a plain uniform,
                // under its own name.
                name = memberName;
            }
        }
        ShaderParamType base = kShaderParamFloat;
        int rows = 1, cols = 1;
        bool matrix = false;
        uint8_t matrixFlags = 1;
        // A matrix written as an array of vec4 carries its size in its name: the digits at
        // positions 10 and 12 with an x between them, followed by the real name from position 13.
        if (name.compare(0, 10, "hlslcc_mtx") == 0)
        {
            if (type != GL_FLOAT_VEC4)
            {
                ErrorString("GLSL: Invalid type in hlslcc vectorized matrix");
                continue;
            }
            const int a = name.size() > 12 ? name[10] - '0' : 0;
            const int b = name.size() > 12 ? name[12] - '0' : 0;
            if (a < 2 || a > 4 || b < 2 || b > 4 || name[11] != 'x')
            {
                ErrorString("GLSL: Invalid matrix dimensions in shader!");
                continue;
            }
            rows = a;
            cols = b;
            matrix = true;
            // Bit 1 says matrix and bit 2 says it is held in vec4 columns. The apply functions
            // test the first, and UniformCacheGLES::Submit tests the second.
            matrixFlags = 3;
            name = name.substr(13);
            // GL counts the vec4 elements, so dividing by the column count gives the matrices.
            // "hlslcc_mtx4x4M[0]" with 4 elements is one matrix, and its "[0]" is removed here.
            // With 8 elements it is an array of two and keeps the suffix for the array handling
            // below.
            arraySize /= b;
            if (arraySize == 1 && name.size() > 3 && name[name.size() - 3] == '[')
                name.resize(name.size() - 3);
        }
        else if (!ValueShape(type, base, rows, cols, matrix))
        {
            bool multisampled = false, imageBuffer = false;
            const TextureDimension dim = SamplerDimension(type, multisampled);
            if (dim == kTexDimNone && glsl_reflection_detail::IsImageType(type, imageBuffer))
            {
                // Images keep the unit the shader bound them to.
                GLint imageUnit = 0;
                if (api.glGetUniformiv != nullptr)
                    api.glGetUniformiv(program, location, &imageUnit);
                if (EndsWith(name, "[0]"))
                    name.resize(name.size() - 3);
                params.AddUAVParam(name.c_str(), imageUnit | (imageBuffer ? 0x40000000 : 0), imageUnit, propertyNames);
                continue;
            }
            if (dim == kTexDimNone)
                continue;
            if (EndsWith(name, "[0]"))
                name.resize(name.size() - 3);
            else if (name.compare(0, 11, "hlslcc_zcmp") == 0)
                name = name.substr(11);
            // Samplers take units in the order in which they are met, and their active indices are
            // stored in that same order. FindUniformLocations depends on this: entry k of the list
            // belongs to unit k.
            api.glUniform1i(location, unit);
            // A buffer read through a sampler is bound as a buffer texture on the unit.
            if (dim == kTexDimBuffer)
                params.AddBufferParam(name.c_str(), int(uint32_t(unit) | GfxDeviceGLES::kBindingAsSampledTexture),
                                      propertyNames);
            else
                params.AddTextureParam(name.c_str(), unit, -1, multisampled, dim, propertyNames);
            if (activeUniforms != nullptr)
                activeUniforms->samplers.push_back(i);
            ++unit;
            continue;
        }
        // GL reports an array under the name of its first element. The minimum length of 4 leaves
        // at least one character of name before "[0]".
        const bool nameIsArray = name.size() >= 4 && EndsWith(name, "[0]");
        if (nameIsArray || arraySize > 1)
        {
            if (!nameIsArray)
            {
                ErrorStringMsg("GLSL: unsupported array parameter '%s'", name.c_str());
                continue;
            }
            name.resize(name.size() - 3);
        }
        else
        {
            // Size 0 tells a single value from an array of one element, which comes with "[0]" in
            // its name and keeps size 1.
            arraySize = 0;
            if (name.compare(0, 11, "hlslcc_zcmp") == 0)
                name = name.substr(11);
        }
        if (structArray != nullptr)
        {
            // Members wait here until the struct's own offset is settled; they are added in the
            // loop over structs below.
            structArray->members.push_back({name, location, arraySize, base, rows, cols, matrix, matrixFlags});
            continue;
        }
        // Values in blocks are left out, as their number is an offset and could equal some
        // uniform's location.
        if (block == -1 && location != -1)
            locationOfUniform.emplace_back(location, i);
        if (matrix)
            params.AddMatrixParamWithFlags(name.c_str(), location, arraySize, kShaderParamFloat, rows, cols, block, -1,
                                           matrixFlags, propertyNames);
        else
            params.AddVectorParam(name.c_str(), location, arraySize, base, cols, block, -1, propertyNames);
    }
    for (const glsl_reflection_detail::StructArray& s : structs)
    {
        // The struct is added before its members because they refer to it by the returned index.
        // With the struct at offset 16, a member at 80 is stored as 64.
        const int index = params.AddStructParam(s.block, s.name.c_str(), s.offset, s.stride, s.arraySize);
        for (const glsl_reflection_detail::StructMember& m : s.members)
        {
            // Members sit at their offset in one element.
            if (m.matrix)
                params.AddMatrixParamWithFlags(m.name.c_str(), m.offset - s.offset, m.arraySize, kShaderParamFloat,
                                               m.rows, m.cols, s.block, index, m.flags, propertyNames);
            else
                params.AddVectorParam(m.name.c_str(), m.offset - s.offset, m.arraySize, m.base, m.cols, s.block, index,
                                      propertyNames);
        }
    }
    if (storage)
    {
        // Buffer parameters in binding order.
        // A binding no block uses keeps its place with a name no property has.
        struct Block
        {
            std::string name = "<noninit>";
            GLint binding = 0, counterBinding = -1, counterOffset = -1;
        };
        std::vector<Block> byBinding;
        GLint blocks = 0;
        api.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
        for (GLint b = 0; b < blocks; ++b)
        {
            char rawName[1025] = {};
            api.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(b), 1024, nullptr, rawName);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            api.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(b), 1, &property, 1, nullptr, &binding);
            // The table below is indexed by binding, so the bound also limits its size to 64
            // entries.
            if (binding < 0 || binding > 63)
                continue;
            if (size_t(binding) >= byBinding.size())
                byBinding.resize(size_t(binding) + 1);
            Block& block = byBinding[size_t(binding)];
            block.name = rawName;
            block.binding = binding;
            block.counterOffset = 0;
            // A counter that finds its buffer is taken off the list, and what remains is added
            // separately below. The loop must stop after the erase, which invalidates the
            // iterator.
            for (auto it = counters.begin(); it != counters.end(); ++it)
                if (it->buffer == block.name)
                {
                    block.counterBinding = it->binding;
                    block.counterOffset = it->offset;
                    counters.erase(it);
                    break;
                }
        }
        for (const Block& block : byBinding)
            params.AddBufferParam(block.name.c_str(), block.binding, propertyNames, block.counterBinding,
                                  block.counterOffset);
        // Counters without a storage block of that name still become parameters, with -1 in place
        // of a buffer binding.
        for (const CounterCandidate& counter : counters)
            params.AddBufferParam(counter.buffer.c_str(), -1, propertyNames, counter.binding, counter.offset);
    }
    params.UpdatePrepareValuesMaximumBufferSize();
    locations.values.clear();
    if (activeUniforms != nullptr)
        activeUniforms->values.clear();
    // Builds lists that run parallel to the value parameters: the GL location for each one and,
    // for variants, its active index. Parameters without a match get -1, which keeps the positions
    // aligned.
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
    {
        locations.values.push_back(param.m_Index);
        if (activeUniforms == nullptr)
            continue;
        int32_t active = -1;
        for (const auto& entry : locationOfUniform)
            if (entry.first == param.m_Index)
                active = entry.second;
        activeUniforms->values.push_back(active);
    }
    // Built-in matrices in the default block: their locations (and active indices, for variants).
    for (int i = 0; i < kBuiltinMatrixLocationCount; ++i)
    {
        const GpuProgramParameters::InstanceMatrixParam& m = params.GetInstanceMatrix(i);
        // Key 0 stands for the default block. Matrices in a constant buffer have an offset in
        // place of a location, so they get -1 here and SubmitWorldMatrices writes them through the
        // buffer.
        const bool inDefaultBlock = m.m_Index >= 0 && m.m_CbKey == 0;
        locations.builtins[i] = inDefaultBlock ? m.m_Index : -1;
        if (activeUniforms == nullptr)
            continue;
        activeUniforms->builtins[i] = -1;
        for (const auto& entry : locationOfUniform)
            if (inDefaultBlock && entry.first == m.m_Index)
                activeUniforms->builtins[i] = entry.second;
    }
}

// Does for a variant what reflection did for the first program, without reflecting again. Active
// indices are valid in baseProgram alone, so each one is turned into a name there and that name is
// looked up in the variant, whose locations may differ. The variant must be current for the
// sampler units.
void FindUniformLocations(const ApiGLES& api, uint32_t program, uint32_t baseProgram,
                          const ActiveUniformIndices& indices, UniformLocations& locations)
{
    if (api.GetCaps().hasUniformBuffer && api.GetLevel() >= kGfxLevelES3)
    {
        GLint blocks = 0;
        api.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
            api.glUniformBlockBinding(program, GLuint(i), GLuint(i));
    }
    auto nameOf = [&](GLint index)
    {
        char name[1025] = {};
        GLint size = 0;
        GLenum type = 0;
        api.glGetActiveUniform(baseProgram, GLuint(index), 1024, nullptr, &size, &type, name);
        return std::string(name);
    };
    // New entries start at -1, and parameters with no active index stay there, so Submit skips
    // them.
    locations.values.resize(indices.values.size(), -1);
    for (size_t i = 0; i < indices.values.size(); ++i)
        if (indices.values[i] >= 0)
            locations.values[i] = api.glGetUniformLocation(program, nameOf(indices.values[i]).c_str());
    for (int i = 0; i < kBuiltinMatrixLocationCount; ++i)
        if (indices.builtins[i] != -1)
            locations.builtins[i] = api.glGetUniformLocation(program, nameOf(indices.builtins[i]).c_str());
    // The position in the list is the texture unit, which matches the numbering given out by
    // FillParamsBaseGLES.
    for (size_t k = 0; k < indices.samplers.size(); ++k)
        api.glUniform1i(api.glGetUniformLocation(program, nameOf(indices.samplers[k]).c_str()), GLint(k));
}

// The program.

GlslGpuProgramGLES::GlslGpuProgramGLES(GfxDeviceGLES& device, const GfxProgramBlob& blob,
                                       CreateGpuProgramOutput& output)
    : m_Device(device)
{
    m_ImplType = kGLSLImplType;
    if (blob.size() == 0)
        return;
    // The program counts as unsupported until the last line of the constructor clears this, so
    // each early return below leaves it that way. An empty blob returns before the flag is
    // touched.
    m_NotSupported = 1;
    const std::string text(reinterpret_cast<const char*>(blob.data()), blob.size());
    int mask = -1;
    const char* name = output.m_Source != nullptr && !output.m_Source->empty() ? output.m_Source->c_str() : "<unknown>";
    if (!Create(text, mask))
    {
        Clear();
        printf_console("Note: Creation of internal variant of shader '%s' failed.\n", name);
        return;
    }
    output.m_ShaderChannels = mask;
    m_VertexChannels = uint32_t(mask);
    GpuProgramParameters* params = output.CreateParams();
    const ApiGLES& api = m_Device.GetApi();
    // Reflection sets sampler units, which needs the program current. This call goes past the
    // device's own record of the bound program, hence the InvalidateProgramBinding further down.
    api.glUseProgram(m_Programs[0].m_Program);
    // Active indices are collected only when there are sources to compile variants from; nothing
    // else uses them.
    FillParamsBaseGLES(api, m_Programs[0].m_Program, *params, output.m_PropertyNames,
                       m_HasInstancingSources ? &m_ActiveUniforms : nullptr, m_Programs[0].m_Locations);
    m_UniformCache.Create(params->GetValueParams(), m_Programs[0].m_Locations);
    m_Device.InvalidateProgramBinding();
    // Every constant buffer exists before the first draw.
    for (const GpuProgramParameters::ConstantBuffer& cb : params->GetConstantBuffers())
        m_Device.UpdateConstantBuffer(cb.GetKey(), nullptr, 0);
    if (int(params->GetTextureParams().size()) > api.GetCaps().maxTextureUnits)
    {
        printf_console("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                       name);
        return;
    }
    m_NotSupported = 0;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    Clear();
}

// Splits the text into stages, compiles the first program and reads what draws need to know about
// it. On failure it may leave a program in m_Programs, so the caller has to call Clear.
bool GlslGpuProgramGLES::Create(const std::string& text, int& channelMask)
{
    std::string rest = text, sources[5];
    for (int stage = 0; stage < 5; ++stage)
    {
        std::string remaining;
        sources[stage] = glsl::ExtractDefineBlock(kStageBlocks[stage], rest, &remaining);
        rest = remaining;
    }
    for (int stage = 0; stage < 5; ++stage)
    {
        // What is left after the blocks are taken out is common to the stages and goes in front of
        // each. A block of under three characters does not get it, so a blank one is trimmed to
        // nothing and its stage counts as absent.
        if (sources[stage].size() >= 3)
            sources[stage] = rest + sources[stage];
        sources[stage] = Trim(sources[stage]);
        // The position is taken after the common text is added and the ends are trimmed, since it
        // must be right for the string kept in m_Sources.
        const size_t marker = sources[stage].find(kInstancingMarker);
        m_InsertPositions[stage] = marker == std::string::npos ? -1 : int64_t(marker);
        m_HasInstancingSources |= marker != std::string::npos;
    }
    if (m_HasInstancingSources)
        for (int stage = 0; stage < 5; ++stage)
            m_Sources[stage] = sources[stage];
    GLProgram program;
    program.m_Program = CompileProgram(m_Device, sources, channelMask);
    if (program.m_Program == 0)
        return false;
    m_Programs.push_back(program); // deleted by Clear when a check below fails
    for (int stage = 0; stage < 5; ++stage)
        m_HasStage[stage] = !sources[stage].empty();
    m_ClipPlaneMask = FindClipPlaneMask(sources[0]);
    const ApiGLES& api = m_Device.GetApi();
    if (m_HasStage[3])
    {
        GLint vertices = 0;
        api.glGetProgramiv(program.m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        // Bind passes this number to GL, which has to know how many vertices make up a patch.
        m_PatchVertexCount = vertices;
    }
    if (m_HasStage[2])
    {
        // The input type is kept so that DrawMode can compare it with the topology of a draw.
        GLint input = 0;
        api.glGetProgramiv(program.m_Program, GL_GEOMETRY_INPUT_TYPE, &input);
        switch (input)
        {
        case GL_POINTS:
            m_GeometryInputTopology = kPrimitivePoints;
            break;
        case GL_LINES:
            m_GeometryInputTopology = kPrimitiveLines;
            break;
        case GL_LINE_STRIP:
            m_GeometryInputTopology = kPrimitiveLineStrip;
            break;
        case GL_TRIANGLES:
            m_GeometryInputTopology = kPrimitiveTriangles;
            break;
        case GL_TRIANGLE_STRIP:
            m_GeometryInputTopology = kPrimitiveTriangleStrip;
            break;
        default:
            ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
            return false;
        }
    }
    return true;
}

// Compiles the stages that are present, links them and returns the program, or 0 on failure. The
// shaders are deleted on every way out by AutoDeleteShaders; the program becomes the caller's to
// delete.
uint32_t GlslGpuProgramGLES::CompileProgram(GfxDeviceGLES& device, const std::string sources[5], int& channelMask)
{
    const ApiGLES& api = device.GetApi();
    const DriverCapsGLES& caps = api.GetCaps();
    // Stages the device's shader caps do not list fail the compile, without a message:
    // geometry needs bit 12, hull and domain bit 17 (the upper of the two tessellation bits).
    const uint32_t shaderCaps = GetGraphicsCaps().m_ShaderCaps;
    constexpr uint32_t kTessellationStagesBit = 1u << 17;
    static_assert((kShaderCapsTessellation & kTessellationStagesBit) != 0, "bit 17 is a tessellation bit");
    if ((!sources[2].empty() && (shaderCaps & kShaderCapsGeometryShaders) == 0) ||
        ((!sources[3].empty() || !sources[4].empty()) && (shaderCaps & kTessellationStagesBit) == 0))
        return 0;
    AutoDeleteShaders shaders{api};
    const bool nvidia = caps.identity != nullptr && caps.identity->isNVIDIA;
    const bool adreno = caps.identity != nullptr && caps.identity->isAdreno;
    if (!sources[0].empty())
    {
        if (!caps.hasVertexTextureFetch &&
            (sources[0].find("texture2D") != std::string::npos || sources[0].find("tex2D") != std::string::npos))
            ErrorString("GLES20: vprog textures are used, but not supported.\n");
        else if (nvidia && !caps.hasVertexTextureFetch)
            shaders.shaders[0] = CreateShader(api, GL_VERTEX_SHADER, WithoutExternalImageExtension(sources[0]));
        else
            shaders.shaders[0] = CreateShader(api, GL_VERTEX_SHADER, sources[0]);
    }
    // Up to kGfxLevelES31AEP a fragment shader gets a default precision if it has none; sources
    // for higher levels are compiled as they are.
    if (!sources[1].empty())
        shaders.shaders[1] = CreateShader(api, GL_FRAGMENT_SHADER,
                                          api.GetLevel() <= kGfxLevelES31AEP
                                              ? AddFragmentPrecision(sources[1], caps.hasHighpFragmentFloat)
                                              : sources[1]);
    for (int stage = 2; stage < 5; ++stage)
        if (!sources[stage].empty())
            shaders.shaders[stage] = CreateShader(api, kStageTypes[stage], sources[stage]);
    bool ok = true;
    // The check stands in front of "&& ok" on purpose: the other way round, the first failure
    // would stop the later stages from being checked.
    for (int stage = 0; stage < 5; ++stage)
        if (!sources[stage].empty())
            ok = api.CheckShader(shaders.shaders[stage]) && ok;
    if (!ok)
        return 0;
    const GLuint program = api.glCreateProgram();
    for (GLuint shader : shaders.shaders)
        if (shader != 0)
            api.glAttachShader(program, shader);
    // Locations must be bound between creating the program and linking it, because the link fixes
    // them.
    BindVertexProgramAttributes(api, sources[0], program, channelMask, caps.maxVertexAttributes);
    api.glLinkProgram(program);
    // Adreno drivers lose a tessellated program's control stage when it is detached.
    for (int stage = 0; stage < 5; ++stage)
        if (shaders.shaders[stage] != 0 && !(stage == 3 && adreno))
            api.glDetachShader(program, shaders.shaders[stage]);
    // The check is given a copy, so the name returned below does not depend on what it does to its
    // argument.
    GLuint linked = program;
    return api.CheckProgram(linked) ? program : 0;
}

// Makes the variant for an instancing array size the active one, compiling it on first use.
// Returns true only if the active program changed. When the size is already active, no sources
// were kept or the compile fails, it returns false and the previous variant stays active.
bool GlslGpuProgramGLES::SwitchProgram(uint32_t arraySize)
{
    if (m_Programs.empty() || GetCurrentVariant().m_InstancingArraySize == arraySize)
        return false;
    // m_Programs is sorted by array size. The search gives either the variant or the place where
    // it has to be inserted.
    auto it = std::lower_bound(m_Programs.begin(), m_Programs.end(), arraySize,
                               [](const GLProgram& p, uint32_t size) { return p.m_InstancingArraySize < size; });
    if (it != m_Programs.end() && it->m_InstancingArraySize == arraySize)
    {
        // The top bit is not part of the index: it asks Bind to select the program again, and is
        // carried over here.
        m_ActiveProgram = uint32_t(it - m_Programs.begin()) | (m_ActiveProgram & 0x80000000u);
        return true;
    }
    if (!m_HasInstancingSources)
        return false;
    std::string sources[5];
    char definition[96];
    std::snprintf(definition, sizeof(definition), "#define ORRERY_RUNTIME_INSTANCING_ARRAY_SIZE %u\n", arraySize);
    for (int stage = 0; stage < 5; ++stage)
    {
        // Each variant starts from a fresh copy of the kept source, so m_InsertPositions stays
        // right however many are compiled.
        sources[stage] = m_Sources[stage];
        if (m_InsertPositions[stage] >= 0)
            sources[stage].insert(size_t(m_InsertPositions[stage]), definition);
    }
    int mask = -1;
    GLProgram variant;
    variant.m_InstancingArraySize = arraySize;
    variant.m_Program = CompileProgram(m_Device, sources, mask);
    if (variant.m_Program == 0)
        return false;
    const ApiGLES& api = m_Device.GetApi();
    api.glUseProgram(variant.m_Program);
    // The first program serves as the reference, because m_ActiveUniforms holds indices that were
    // read from it.
    FindUniformLocations(api, variant.m_Program, m_Programs[0].m_Program, m_ActiveUniforms, variant.m_Locations);
    // Inserting at the place found keeps the order that the next search needs. Programs from there
    // on move up by one, so the active index is worked out again below.
    it = m_Programs.insert(it, variant);
    m_ActiveProgram = uint32_t(it - m_Programs.begin());
    // The program was made current with a direct GL call above, so the device is told which one is
    // in use.
    m_Device.OnProgramUsed(variant.m_Program);
    return true;
}

void GlslGpuProgramGLES::SetGpuProgramName(const char* name)
{
    if (m_HasInstancingSources && name != nullptr)
        m_Name = name;
}

// Deletes all variants and leaves the object empty, so a second call, such as the destructor's
// after a failed creation, finds nothing to do. The device forgets a program before GL deletes it,
// as GL may give the same name to a new one.
void GlslGpuProgramGLES::Clear()
{
    for (GLProgram& program : m_Programs)
        if (program.m_Program != 0)
        {
            m_Device.ForgetProgram(program.m_Program);
            m_Device.GetApi().glDeleteProgram(program.m_Program);
        }
    m_Programs.clear();
    m_ActiveProgram = 0;
}

uint32_t GlslGpuProgramGLES::GetGLProgram() const
{
    return m_Programs.empty() ? 0 : GetCurrentVariant().m_Program;
}

// Reads one stream of prepared values: the default block first, then the constant buffers in the
// order of the parameters. It returns the position after the last value read, from which a caller
// can go on, or null when a block could not be read. Nothing is sent to the uniforms here; that
// happens in Bind.
const uint8_t* GlslGpuProgramGLES::ApplyGpuProgramGLES(uint32_t applyID, const GpuProgramParameters& params,
                                                       const uint8_t* values, const uint8_t* end,
                                                       bool bindConstantBuffers)
{
    if (m_Programs.empty() || values == nullptr)
        return values;
    const uint8_t* data = ApplyDefaultBlock(applyID, params, values, end);
    ConstantBuffersGLES& buffers = m_Device.GetConstantBuffers();
    for (const GpuProgramParameters::ConstantBuffer& cb : params.GetConstantBuffers())
    {
        if (data == nullptr)
            return nullptr;
        const int index = buffers.FindCB(cb.GetKey());
        if (bindConstantBuffers)
            buffers.BindCB(index, cb.m_BindIndex);
        data =
            ReadPreparedValueBlock(data, end, cb.m_ValueParams,
                                   [&](const PreparedValue& value) { ApplyToConstantBuffer(buffers, index, value); });
    }
    return data;
}

// Writes one prepared value into a constant buffer, where m_Index is its byte offset. Values
// arrive as floats and are rearranged into the layout of the uniform block.
void GlslGpuProgramGLES::ApplyToConstantBuffer(ConstantBuffersGLES& buffers, int index, const PreparedValue& value)
{
    const GpuProgramParameters::ValueParameter& p = *value.param;
    const bool integer = p.m_Type != kShaderParamFloat && p.m_Type != kShaderParamHalf;
    const float* f = static_cast<const float*>(value.data);
    const size_t offset = size_t(p.m_Index);
    uint8_t bytes[64 * 16];
    auto put = [&](size_t at, float x)
    {
        // Integer parameters need integer bits in the buffer, so the float is converted first: 3.7
        // is stored as the integer 3. memcpy moves the bits without alignment trouble.
        if (integer)
        {
            const int32_t i = int32_t(x);
            std::memcpy(bytes + at, &i, 4);
        }
        else
            std::memcpy(bytes + at, &x, 4);
    };
    if (p.m_Flags & 1)
    {
        if (p.m_RowCount == 4 && p.m_ColCount == 4 && value.count * 64 <= sizeof(bytes))
            buffers.SetCBConstant(index, offset, f, value.count * 64);
        else if (p.m_RowCount == 3 && p.m_ColCount == 3 && value.count * 36 <= sizeof(bytes))
        {
            for (uint32_t m = 0; m < value.count; ++m)
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 3; ++r)
                        put((m * 9 + c * 3 + r) * 4, f[m * 16 + c * 4 + r]);
            buffers.SetCBConstant(index, offset, bytes, value.count * 36);
        }
        return;
    }
    if (value.count * 16 > sizeof(bytes))
        return;
    if (value.count == 1)
    {
        // One value: just its components.
        const size_t cols = p.m_ColCount;
        for (size_t c = 0; c < cols; ++c)
            put(c * 4, f[c]);
        // Only the value's own bytes are written. A three-component vector takes 12 bytes, and the
        // 4 after it may belong to another variable that the block layout placed there.
        buffers.SetCBConstant(index, offset, bytes, cols * 4);
        return;
    }
    // Several: each at a 16-byte stride, unused components zero.
    std::memset(bytes, 0, value.count * 16);
    // In the stream scalars are packed, while vectors sit four floats apart whatever their width.
    // Three two-component vectors are read from f[0], f[4] and f[8] and written at bytes 0, 16 and
    // 32.
    const size_t stride = p.m_ColCount == 1 ? 1 : 4;
    for (uint32_t k = 0; k < value.count; ++k)
        for (size_t c = 0; c < p.m_ColCount; ++c)
            put(k * 16 + c * 4, f[k * stride + c]);
    buffers.SetCBConstant(index, offset, bytes, value.count * 16);
}

// Converts the default-block values to the layout of the uniform cache and stores them there.
// Returns the end of the block in the stream, which is where the constant buffer values begin.
const uint8_t* GlslGpuProgramGLES::ApplyDefaultBlock(uint32_t applyID, const GpuProgramParameters& params,
                                                     const uint8_t* values, const uint8_t* end)
{
    const std::vector<GpuProgramParameters::ValueParameter>& valueParams = params.GetValueParams();
    // Small values convert on the stack; only long arrays allocate.
    uint32_t local[128];
    std::vector<uint32_t> large;
    return ReadPreparedValueBlock(
        values, end, valueParams,
        [&](const PreparedValue& value)
        {
            // The callback gets a pointer into valueParams, so its distance from the start is the
            // parameter's index, which the cache shares.
            const size_t index = size_t(value.param - valueParams.data());
            const GpuProgramParameters::ValueParameter& p = *value.param;
            const bool integer = p.m_Type != kShaderParamFloat && p.m_Type != kShaderParamHalf;
            const bool matrix = (p.m_Flags & 1) != 0;
            if (matrix && !((p.m_RowCount == 4 && p.m_ColCount == 4) || (p.m_RowCount == 3 && p.m_ColCount == 3)))
                return; // other shapes are neither cached nor sent
            const size_t perElement = matrix ? size_t(p.m_RowCount) * p.m_ColCount : p.m_ColCount;
            const size_t total = perElement * value.count;
            uint32_t* elements = local;
            if (total > sizeof(local) / sizeof(local[0]))
            {
                // The pointer is taken after the resize, which may move the storage. The vector is
                // kept between values, so several long arrays can share one allocation.
                large.resize(total);
                elements = large.data();
            }
            const float* f = static_cast<const float*>(value.data);
            size_t n = 0;
            auto push = [&](float x)
            {
                if (integer)
                {
                    const int32_t i = int32_t(x);
                    std::memcpy(&elements[n++], &i, 4);
                }
                else
                    std::memcpy(&elements[n++], &x, 4);
            };
            if (matrix && p.m_RowCount == 4)
            {
                // Matrices of 4 x 4 already have the layout the cache uses and are copied whole.
                std::memcpy(elements, f, total * 4);
                n = total;
            }
            else if (matrix)
            {
                // Each 3 x 3 matrix occupies 16 floats in the stream, while glUniformMatrix3fv
                // wants 9 in a row. The fourth float of each column and the fourth column are
                // dropped: f[0] to f[2], f[4] to f[6] and f[8] to f[10] remain.
                for (uint32_t m = 0; m < value.count; ++m, f += 16)
                    for (int c = 0; c < 3; ++c)
                        for (int r = 0; r < 3; ++r)
                            push(f[c * 4 + r]);
            }
            else if (!integer && (p.m_ColCount == 1 || p.m_ColCount == 4))
            {
                // Float scalars are packed, and four-float vectors are already in cache layout.
                std::memcpy(elements, f, total * 4);
                n = total;
            }
            else if (p.m_ColCount == 1)
            {
                for (size_t k = 0; k < total; ++k)
                    push(f[k]);
            }
            else
            {
                // Vectors come at a stride of four floats but are cached without gaps. Two
                // three-component vectors are read from f[0] to f[2] and f[4] to f[6] and fill
                // elements 0 to 5.
                for (uint32_t k = 0; k < value.count; ++k)
                    for (int c = 0; c < p.m_ColCount; ++c)
                        push(f[k * 4 + c]);
            }
            m_UniformCache.Write(index, elements, n, applyID);
        });
}

// Selects the variant for the array size, makes it current if needed and sends the uniforms it
// lacks. ApplyGpuProgramGLES has to run before this with the same apply ID, or the draw would use
// the values cached earlier.
void GlslGpuProgramGLES::Bind(uint32_t applyID, const GpuProgramParameters& params, uint32_t instancingArraySize)
{
    if (m_Programs.empty())
        return;
    const bool switched = SwitchProgram(instancingArraySize);
    // The program is selected again when the variant changed or the top bit of m_ActiveProgram
    // asks for it. That bit must be cleared before the number is used as an index.
    if (switched || (m_ActiveProgram & 0x80000000u))
    {
        m_ActiveProgram &= 0x7FFFFFFFu;
        m_Device.UseProgram(GetCurrentVariant().m_Program);
        // The patch size is context state: another tessellated program may have changed it.
        const ApiGLES& api = m_Device.GetApi();
        if (HasTessellation() && api.glPatchParameteri != nullptr)
            api.glPatchParameteri(GL_PATCH_VERTICES, m_PatchVertexCount);
    }
    GLProgram& variant = m_Programs[m_ActiveProgram];
    // The cache is shared, but each variant remembers its own last submit. One that was not bound
    // for a while therefore gets the values that changed in between, even if another variant has
    // already had them.
    m_UniformCache.Submit(m_Device.GetApi(), variant.m_LastSubmittedApplyID, params.GetValueParams(),
                          variant.m_Locations);
    variant.m_LastSubmittedApplyID = applyID;
}

// Chooses the GL mode for a draw. With tessellation it is GL_PATCHES whatever the mesh topology,
// as GL takes no other mode for such programs. A mismatch with the geometry stage is reported once
// per program and does not stop the draw.
uint32_t GlslGpuProgramGLES::DrawMode(int topology)
{
    // The input type is compared only when it is not negative, that is, when a geometry stage has
    // set it.
    if (m_GeometryInputTopology >= 0 && topology != m_GeometryInputTopology && !m_TopologyMismatchLogged)
    {
        m_TopologyMismatchLogged = true;
        ErrorString("The given primitive topology does not match with the topology expected by the geometry shader");
    }
    return HasTessellation() ? GL_PATCHES : TranslateGLES::Topology(topology);
}

// Sets the world matrix and its inverse for one draw without going through the uniform cache. The
// variant must be current already. The result counts the glUniform uploads; writes to constant
// buffers are not included.
int GlslGpuProgramGLES::SubmitWorldMatrices(const GpuProgramParameters& params, const Matrix4x4f& world,
                                            const Matrix4x4f& (*inverse)(void*), void* context)
{
    if (m_Programs.empty())
        return 0;
    // The top bit may still be set here, so it is masked off for the index.
    GLProgram& variant = m_Programs[m_ActiveProgram & 0x7FFFFFFFu];
    const ApiGLES& api = m_Device.GetApi();
    int uploads = 0;
    for (int slot = 0; slot < 2; ++slot)
    {
        const GpuProgramParameters::InstanceMatrixParam& m = params.GetInstanceMatrix(slot);
        // Only whole 4x4 matrices are set per draw.
        if (m.m_Index < 0 || m.m_RowCount != 4 || m.m_ColCount != 4)
            continue;
        // Slot 0 is the world matrix and slot 1 its inverse. The inverse is asked for through the
        // callback only when the shader has a whole 4 x 4 parameter for it, so other draws do not
        // pay for computing it.
        const float* value = slot == 0 ? world.GetPtr() : inverse(context).GetPtr();
        if (m.m_CbKey != 0)
        {
            ConstantBuffersGLES& buffers = m_Device.GetConstantBuffers();
            const int index = buffers.FindCB(m.m_CbKey);
            if (index >= 0)
                buffers.SetCBConstant(index, size_t(m.m_Index), value, 64); // unchanged bytes cost nothing
            continue;
        }
        const GLint location = variant.m_Locations.builtins[slot];
        const uint8_t bit = uint8_t(1u << slot);
        // The mask bit says whether m_SentWorld holds a matrix that was really sent; without it
        // the first comparison would run against a value GL never received. The copy belongs to
        // the variant, because uniform values are kept by each GL program.
        if (location < 0 || ((variant.m_SentWorldMask & bit) && std::memcmp(variant.m_SentWorld[slot], value, 64) == 0))
            continue;
        if (m.m_Vectorised)
            api.glUniform4fv(location, 4, value);
        else
            api.glUniformMatrix4fv(location, 1, GL_FALSE, value);
        // The copy and its bit are updated only after an upload, so they keep describing what GL
        // holds.
        std::memcpy(variant.m_SentWorld[slot], value, 64);
        variant.m_SentWorldMask |= bit;
        ++uploads;
    }
    return uploads;
}

// Creates a program for the current device, and returns null when that device is not an OpenGL ES
// one. A shader that fails to compile still gives an object, marked as not supported; the caller
// owns it.
GpuProgram* CreateGlslGpuProgramGLES(ShaderGpuProgramType, const GfxProgramBlob& blob, CreateGpuProgramOutput& output)
{
    GfxDevice& device = GetRealGfxDevice();
    GfxDeviceGLES* gles = dynamic_cast<GfxDeviceGLES*>(&device);
    if (gles == nullptr)
        return nullptr;
    return new GlslGpuProgramGLES(*gles, blob, output);
}
