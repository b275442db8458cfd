/*
 * Skins meshes on the GPU by drawing their vertices as points with rasterisation off and capturing
 * the vertex shader's outputs in a destination buffer. A pose update packs each bone's matrix into
 * three rows and stores them through plain uniforms, a uniform block or a float texture. A skin
 * request finds or builds a program for its bone count, influences, channels and storage method,
 * then joins a queue that a flush runs grouped by program. The pose must be updated before a
 * request uses it, because the update picks the method. Program cache and queue are globals
 * without a lock.
 */
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

namespace tf_skinning_detail
{
constexpr ShaderChannelMask kPositionBit = 1u << kShaderChannelVertex;
constexpr ShaderChannelMask kNormalBit = 1u << kShaderChannelNormal;
constexpr ShaderChannelMask kTangentBit = 1u << kShaderChannelTangent;

// One program per whole combination: a key folded into fewer bits would let two
// combinations share a program.
struct TFShaderKey
{
    int boneCount;
    int bonesPerVertex;
    ShaderChannelMask channels;
    int methodKind;
    bool operator<(const TFShaderKey& o) const
    {
        // std::tie compares the fields in turn, which gives the strict order std::map needs. A new
        // field has to be added on both sides, or keys that differ in it would count as equal.
        return std::tie(boneCount, bonesPerVertex, channels, methodKind) <
               std::tie(o.boneCount, o.bonesPerVertex, o.channels, o.methodKind);
    }
};

struct TFShader
{
    uint32_t program = 0;
    uint32_t vertexShader = 0;
    // Holds the location of the bones uniform or, for the uniform block method, the block's index.
    // GL reports a missing uniform as -1, and GL_INVALID_INDEX also becomes -1 as a signed number.
    int32_t bonesLocation = -1;
};

// The source description and the numbers are copies, while shader, buffers and pose are plain
// pointers that must stay valid until the flush. The bones are read at that time too, so a waiting
// pose has to keep the method and bone count its shader was chosen for.
struct DeferredSkinningOperation
{
    VertexStreamSource source;
    const TFShader* shader;
    GfxBuffer* destination;
    GPUSkinPoseBuffer* pose;
    GfxBuffer* boneWeights;
    int32_t vertexCount;
    int32_t bonesPerVertex;
    ShaderChannelMask channels;
};

// Device-thread globals, made on first use.
std::map<TFShaderKey, TFShader>* s_TFShaders = nullptr;
// The key is the program's name, so a flush runs the requests of one program together; requests
// with equal keys keep the order in which they were queued.
std::multimap<uint32_t, DeferredSkinningOperation>* s_CurrTFQueue = nullptr;
uint32_t s_TFFragShader = 0;

bool IsESLevel(const GfxDeviceGLES& device)
{
    // A range test, which holds as long as the ES levels lie next to each other in the enum.
    return device.GetLevel() >= kGfxLevelES2 && device.GetLevel() <= kGfxLevelES31AEP;
}

// A compiled shader of `type`, or 0 after printing `failure`.
uint32_t CompileShader(const ApiGLES& api, GLenum type, const std::string& text, const char* failure)
{
    GLuint shader = api.glCreateShader(type);
    const GLchar* source = text.c_str();
    api.glShaderSource(shader, 1, &source, nullptr);
    api.glCompileShader(shader);
    if (!api.CheckShader(shader))
    {
        printf_console("%s", failure);
        return 0;
    }
    return shader;
}

// The program of a request, made and cached on first use; null when it cannot be built.
const TFShader* FindOrCreateShader(GfxDeviceGLES& device, int boneCount, int bonesPerVertex, ShaderChannelMask channels,
                                   int methodKind)
{
    if (s_TFShaders == nullptr)
        s_TFShaders = new std::map<TFShaderKey, TFShader>();
    const TFShaderKey key = {boneCount, bonesPerVertex, channels, methodKind};
    auto found = s_TFShaders->find(key);
    // Queued operations keep this pointer. Elements of a std::map stay where they are when others
    // are inserted, so it remains valid until the cache is cleared.
    if (found != s_TFShaders->end())
        return &found->second;

    const ApiGLES& api = device.GetApi();
    const bool es = IsESLevel(device);
    // One fragment shader serves all the programs, since its output is never rasterised; OpenGL ES
    // still needs one to link a program.
    if (s_TFFragShader == 0)
        s_TFFragShader = CompileShader(api, GL_FRAGMENT_SHADER, TransformFeedbackSkinning::FragmentShaderSource(es),
                                       "ERROR: Unable to compile Transform Feedback fragment shader!\n");
    if (s_TFFragShader == 0)
        return nullptr;
    const uint32_t vertexShader = CompileShader(
        api, GL_VERTEX_SHADER,
        TransformFeedbackSkinning::VertexShaderSource(es, boneCount, bonesPerVertex, channels, methodKind),
        "ERROR: Unable to compile Transform Feedback vertex shader!\n");
    if (vertexShader == 0)
        return nullptr;

    GLuint program = api.glCreateProgram();
    api.glAttachShader(program, vertexShader);
    api.glAttachShader(program, s_TFFragShader);
    // The outputs are captured in this order without gaps: with all three, position at byte 0,
    // normal at 12 and tangent at 24, 40 bytes a vertex. RunOperation reads its source attributes
    // at the same offsets.
    const GLchar* outputs[3];
    GLsizei outputCount = 0;
    if (channels & kPositionBit)
        outputs[outputCount++] = "out_pos";
    if (channels & kNormalBit)
        outputs[outputCount++] = "out_normal";
    if (channels & kTangentBit)
        outputs[outputCount++] = "out_tangent";
    // Has to come before glLinkProgram, because the list of captured outputs takes effect at link
    // time.
    api.glTransformFeedbackVaryings(program, outputCount, outputs, GL_INTERLEAVED_ATTRIBS);
    api.glLinkProgram(program);
    if (!api.CheckProgram(program))
    {
        printf_console("ERROR: Unable to link Transform Feedback shader!\n");
        GLuint shader = vertexShader;
        api.glDeleteShader(shader);
        return nullptr;
    }

    TFShader shader;
    shader.program = program;
    shader.vertexShader = vertexShader;
    if (methodKind == TFMethod::kUniformBuffer)
    {
        const GLuint block = api.glGetUniformBlockIndex(program, "MtxBlock");
        shader.bonesLocation = int32_t(block);
        // Binding point 0 is where UniformBufferTFMethod::BindForRendering puts its buffer.
        if (block != GL_INVALID_INDEX)
            api.glUniformBlockBinding(program, block, 0);
    }
    else
    {
        shader.bonesLocation = api.glGetUniformLocation(program, "bones");
        if (methodKind == TFMethod::kTexture)
        {
            // glUniform1i writes to the program in use, so this one is made current first. The
            // sampler's unit stays with the program, which is why
            // TextureTFMethod::BindForRendering can ignore its location and just bind the texture
            // to unit 0.
            device.UseProgram(program);
            api.glUniform1i(shader.bonesLocation, 0);
        }
    }
    return &s_TFShaders->emplace(key, shader).first->second;
}

// Attribute `location` reads `dimension` values of `type` at `offset` of the bound array buffer.
void BindAttribute(const ApiGLES& api, GLuint location, int dimension, GLenum type, size_t offset, uint32_t stride)
{
    // Integer indices go in as converted floats: the shader reads them as floats.
    api.glVertexAttribPointer(location, dimension, type, GL_FALSE, GLsizei(stride),
                              reinterpret_cast<const void*>(offset));
    api.glEnableVertexAttribArray(location);
}

// Skins one mesh: capture target, program, bones and attributes are bound, then each vertex is
// drawn as one point. It relies on Flush for the vertex array and for switching rasterisation off.
void RunOperation(GfxDeviceGLES& device, const DeferredSkinningOperation& op)
{
    const ApiGLES& api = device.GetApi();
    BufferGLES* destination = static_cast<BufferGLES*>(op.destination);
    const size_t size = size_t(destination->GetDesc().size);
    device.EnsureBuffer(destination->m_DataBuffer, size, destination->m_Usage, false);
    // The storage must exist before the capture, as transform feedback writes into a buffer but
    // does not allocate it.
    destination->m_DataBuffer->EnsureStorage(size);
    api.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, destination->GetName());

    device.UseProgram(op.shader->program);
    TFMethod* method = static_cast<TransformFeedbackSkinPoseBuffer*>(op.pose)->GetMethod();
    // Comes after UseProgram because UniformTFMethod uploads with glUniform4fv, which writes to
    // the program in use.
    method->BindForRendering(op.shader->bonesLocation);

    // Locations follow channel order, as the shader's layout declares them: position,
    // normal, the indices (second texture coordinate), the weights (third), the tangent.
    const bool normals = (op.channels & kNormalBit) != 0;
    const bool tangents = (op.channels & kTangentBit) != 0;
    const BufferGLES* source = static_cast<const BufferGLES*>(op.source.buffer);
    const BufferGLES* weights = static_cast<const BufferGLES*>(op.boneWeights);
    GLuint location = 0;
    api.glBindBuffer(GL_ARRAY_BUFFER, source->GetName());
    BindAttribute(api, location++, 3, GL_FLOAT, 0, op.source.stride);
    if (normals)
        BindAttribute(api, location++, 3, GL_FLOAT, 12, op.source.stride);
    // With normals and four bones: position 0, normal 1, indices 2, weights 3, tangent 4. With one
    // bone and no normals: position 0, index 1, tangent 2, as a single bone has no weights.
    // VertexShaderSource counts the same way, and the two must change together.
    const GLuint tangentLocation = location + (op.bonesPerVertex > 1 ? 2 : 1);
    if (tangents)
        BindAttribute(api, tangentLocation, 4, GL_FLOAT, normals ? 24 : 12, op.source.stride);
    api.glBindBuffer(GL_ARRAY_BUFFER, weights->GetName());
    // Weights come first, then indices. Four bones take 16 bytes of each, so the indices start at
    // 16 and the stride is 32; two bones give 8 and 16. One bone is a lone index of 4 bytes.
    const uint32_t weightStride = op.bonesPerVertex == 4 ? 32 : op.bonesPerVertex == 2 ? 16 : 4;
    if (op.bonesPerVertex > 1)
    {
        const int n = op.bonesPerVertex;
        BindAttribute(api, location, n, GL_INT, size_t(n) * 4, weightStride);
        BindAttribute(api, location + 1, n, GL_FLOAT, 0, weightStride);
    }
    else
        BindAttribute(api, location, 1, GL_INT, 0, weightStride);
    source->RecordRender(device.GetBufferPool());
    weights->RecordRender(device.GetBufferPool());

    // Points yield one captured vertex for each input vertex, in the same order, so the
    // destination can be used with the mesh's own indices.
    api.glBeginTransformFeedback(GL_POINTS);
    api.glDrawArrays(GL_POINTS, 0, op.vertexCount);
    api.glEndTransformFeedback();
    // An attribute left enabled would make a later operation with fewer attributes fetch from this
    // one's buffers. Without tangents the last location was not enabled, and disabling it has no
    // effect.
    for (GLuint l = 0; l <= tangentLocation; ++l)
        api.glDisableVertexAttribArray(l);

    method->DoneRendering();
    destination->m_DataBuffer->RecordUpdate(device.GetBufferPool());
}

void Flush(GfxDeviceGLES& device)
{
    if (s_CurrTFQueue == nullptr || s_CurrTFQueue->empty())
        return;
    const ApiGLES& api = device.GetApi();
    // GL refuses draws into an incomplete framebuffer even with rasterisation off: the
    // device's targets are bound as for any draw.
    device.Prepare();
    // A vertex array of the batch's own: the device's keeps its attributes.
    GLuint vertexArray = 0;
    if (api.glGenVertexArrays != nullptr)
    {
        api.glGenVertexArrays(1, &vertexArray);
        api.glBindVertexArray(vertexArray);
    }
    // Set once around the whole batch: the points are drawn for their captured outputs, not for
    // pixels.
    device.SetCapability(GL_RASTERIZER_DISCARD, true);
    for (const auto& entry : *s_CurrTFQueue)
        RunOperation(device, entry.second);
    s_CurrTFQueue->clear();
    device.SetCapability(GL_RASTERIZER_DISCARD, false);
    if (api.GetCaps().maxUniformBufferBindings > 0)
        api.glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    api.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    api.glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (vertexArray != 0)
    {
        api.glBindVertexArray(0);
        api.glDeleteVertexArrays(1, &vertexArray);
    }
    // Vertex arrays were bound here directly through GL, so whatever binding the device remembers
    // no longer holds.
    device.ForgetVertexArrayBinding();
}
} // namespace tf_skinning_detail

// Bone methods.

bool UniformTFMethod::IsSupported(int boneCount)
{
    // Four components make a vec4, 10 of these are held back and a bone takes 3. With 1024
    // components: 256 - 10 = 246, and 246 / 3 = 82, so 81 bones pass and 82 do not. Update repeats
    // the formula for its choice, so a change belongs in both places.
    return boneCount < (GetGraphicsCaps().gles.m_MaxVertexUniformComponents / 4 - 10) / 3;
}

float* UniformTFMethod::MapBoneBuffer(size_t floatCount)
{
    // The size is made exact because BindForRendering derives the upload from it: 16 bones give
    // 192 floats, which go up as 48 vectors.
    if (m_Data.size() != floatCount)
        m_Data.resize(floatCount);
    return m_Data.data();
}

void UniformTFMethod::BindForRendering(int location)
{
    m_Device.GetApi().glUniform4fv(location, GLsizei(m_Data.size() / 4), m_Data.data());
}

bool UniformBufferTFMethod::IsSupported(const GfxDeviceGLES& device, int boneCount)
{
    const DriverCapsGLES& caps = const_cast<GfxDeviceGLES&>(device).GetApi().GetCaps();
    // A bone is three vec4s of 16 bytes, 48 in all, so a block of 16384 bytes holds 341 bones.
    return caps.hasUniformBuffer && caps.maxUniformBlockSize / 48 >= boneCount;
}

UniformBufferTFMethod::~UniformBufferTFMethod()
{
    m_Device.GetBufferPool().ReleaseBuffer(m_Buffer);
}

float* UniformBufferTFMethod::MapBoneBuffer(size_t floatCount)
{
    BufferPoolGLES& pool = m_Device.GetBufferPool();
    const size_t bytes = floatCount * 4;
    // A buffer that is in flight, stale or too small is exchanged instead of rewritten, so an
    // update does not change the bones under a draw already issued.
    if (m_Buffer != nullptr && (pool.IsInFlight(*m_Buffer) || pool.IsStale(*m_Buffer) || m_Buffer->GetSize() < bytes))
    {
        pool.ReleaseBuffer(m_Buffer);
        m_Buffer = nullptr;
    }
    if (m_Buffer == nullptr)
        m_Buffer = pool.AcquireBuffer(bytes, DataBufferGLES::kUniform, false);
    // The mapping discards the old contents, so a slot that Update does not write has no defined
    // value.
    return static_cast<float*>(m_Buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
}

void UniformBufferTFMethod::UnmapBoneBuffer()
{
    m_Buffer->Unmap(m_Device.GetBufferPool());
    m_Buffer->RecordUpdate(m_Device.GetBufferPool());
}

void UniformBufferTFMethod::BindForRendering(int)
{
    m_Device.GetApi().glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_Buffer->GetName());
}

void UniformBufferTFMethod::DoneRendering()
{
    // Reports the draw to the pool, which MapBoneBuffer later asks whether the buffer is still in
    // flight.
    m_Buffer->RecordRender(m_Device.GetBufferPool());
}

TextureTFMethod::TextureTFMethod(GfxDeviceGLES& device) : TFMethod(kTexture, device)
{
    GLuint names[3] = {};
    device.GetApi().glGenTextures(3, names);
    std::copy(names, names + 3, m_Textures);
}

TextureTFMethod::~TextureTFMethod()
{
    // Only unit 0 ever holds them, and only while a batch draws.
    GLuint names[3] = {m_Textures[0], m_Textures[1], m_Textures[2]};
    m_Device.GetApi().glDeleteTextures(3, names);
}

bool TextureTFMethod::IsBoneCountSupported(int boneCount) const
{
    // Each bone takes one row of the texture, so the height sets the limit; the width is 3 texels
    // for any skeleton.
    return boneCount <= GetGraphicsCaps().m_MaxTextureSize;
}

float* TextureTFMethod::MapBoneBuffer(size_t floatCount)
{
    m_BoneCount = int32_t(floatCount / 12);
    // The array may be larger than the pose needs, because the upload goes by m_BoneCount and not
    // by its size.
    if (m_Data.size() < floatCount)
        m_Data.resize(floatCount);
    return m_Data.data();
}

void TextureTFMethod::UnmapBoneBuffer()
{
    const ApiGLES& api = m_Device.GetApi();
    GLuint& texture = m_Textures[m_Current];
    if (m_TextureHeights[m_Current] < m_BoneCount)
    {
        // Storage of a new height: a new texture (immutable storage cannot grow).
        m_Device.BindTextureUnit(0, 0, GL_TEXTURE_2D);
        // Unit 0 was emptied through the device first, so the device is not left with a deleted
        // name that GL may give out again.
        api.glDeleteTextures(1, &texture);
        api.glGenTextures(1, &texture);
        m_Device.BindTextureUnit(0, texture, GL_TEXTURE_2D);
        // Float texels are not filterable: sampled as they are, from the one level.
        api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (api.glTexStorage2D != nullptr)
            api.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 3, m_BoneCount);
        else
            api.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, m_BoneCount, 0, GL_RGBA, GL_FLOAT, nullptr);
        m_TextureHeights[m_Current] = m_BoneCount;
    }
    else
        m_Device.BindTextureUnit(0, texture, GL_TEXTURE_2D);
    // A row is three texels of 16 bytes, 48 in all, so an alignment of 4 puts no padding between
    // the bones in m_Data.
    api.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    api.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, m_BoneCount, GL_RGBA, GL_FLOAT, m_Data.data());
    m_Device.BindTextureUnit(0, 0, GL_TEXTURE_2D);
}

void TextureTFMethod::BindForRendering(int)
{
    m_Device.BindTextureUnit(0, m_Textures[m_Current], GL_TEXTURE_2D);
}

void TextureTFMethod::DoneRendering()
{
    m_Device.BindTextureUnit(0, 0, GL_TEXTURE_2D);
    // The next upload goes to another of the three textures and not to the one this draw has just
    // read. After index 2 comes 0 again.
    m_Current = (m_Current + 1) % 3;
}

// The pose buffer.

void TransformFeedbackSkinPoseBuffer::Update(const Matrix4x4f* matrices, int boneCount)
{
    // Rounds up to a multiple of 8: 13 becomes 16, 16 stays, and a negative count is taken as 0.
    // The rounded count is part of the shader source and the program key, so skeletons of 9 to 16
    // bones can share a program.
    const int n = (std::max(boneCount, 0) + 7) & ~7;
    // The method is asked again when the count changes; one that cannot hold the new count is
    // dropped, and the choice below is made afresh.
    if (n != m_BoneCount && m_Method != nullptr && !m_Method->IsBoneCountSupported(n))
    {
        delete m_Method;
        m_Method = nullptr;
    }
    m_BoneCount = n;
    if (m_Method == nullptr)
    {
        // Plain uniforms come first, then a uniform block, then a texture. With 1024 components
        // and blocks of 16384 bytes, 80 bones go to uniforms, 88 to a block and 344 to a texture.
        const int uniformLimit = (GetGraphicsCaps().gles.m_MaxVertexUniformComponents / 4 - 10) / 3;
        if (n < uniformLimit)
            m_Method = new UniformTFMethod(m_Device);
        else if (UniformBufferTFMethod::IsSupported(m_Device, n))
            m_Method = new UniformBufferTFMethod(m_Device);
        else
            m_Method = new TextureTFMethod(m_Device);
    }
    float* out = m_Method->MapBoneBuffer(size_t(12) * size_t(n));
    // Null means there is nothing to write to, and the update ends without UnmapBoneBuffer.
    if (out == nullptr)
        return;
    // For 13 bones, slots 13 to 15 of the 16 are left unwritten, so no vertex may index them. With
    // null matrices nothing is written, yet the mapping is still closed below.
    const int written = std::min(n, boneCount);
    for (int bone = 0; bone < written && matrices != nullptr; ++bone)
    {
        const float* m = matrices[bone].m_Data;
        float* row = out + size_t(bone) * 12;
        // The matrix is stored by columns, so element (r, c) is m[r + c * 4], and the loops write
        // the first three rows one after another. The translation in m[12], m[13] and m[14] lands
        // in row[3], row[7] and row[11]. The fourth row is not sent; the shader adds (0, 0, 0, 1)
        // itself.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                row[r * 4 + c] = m[r + c * 4];
    }
    m_Method->UnmapBoneBuffer();
}

// Programs and the queue.

namespace TransformFeedbackSkinning
{
using namespace tf_skinning_detail;

bool IsSupported(const GfxDeviceGLES& device)
{
    const ApiGLES& api = const_cast<GfxDeviceGLES&>(device).GetApi();
    // The entry points are tested besides the level, since the code calls them without further
    // checks. glBindBufferBase is among them because it attaches the capture buffer.
    return device.GetLevel() >= kGfxLevelES3 && api.glBeginTransformFeedback != nullptr &&
           api.glEndTransformFeedback != nullptr && api.glTransformFeedbackVaryings != nullptr &&
           api.glBindBufferBase != nullptr;
}

std::string FragmentShaderSource(bool es)
{
    std::string s = std::string("#version ") + (es ? "300 es" : "150") + "\n" + "\n";
    // ES fragment shaders have no default precision for floats, so the output's declaration would
    // not compile without this line.
    if (es)
        s += "precision lowp float;\n";
    s += "out vec4 outcol;\n";
    s += "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    return s;
}

std::string VertexShaderSource(bool es, int boneCount, int bonesPerVertex, ShaderChannelMask channels, int methodKind)
{
    const bool normals = (channels & kNormalBit) != 0;
    const bool tangents = (channels & kTangentBit) != 0;
    const char* precision = es ? " highp " : " ";
    std::string s = std::string("#version ") + (es ? "300 es\n" : "150\n") + "\n";
    // GLSL 1.50 needs this extension for locations on vertex inputs, while ES 3.00 has them built
    // in.
    if (!es)
        s += "#extension GL_ARB_explicit_attrib_location : enable\n";
    s += "const int max_bone_count = " + std::to_string(boneCount) + ";\nconst" + precision +
         "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst" + precision +
         "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=" + "0" + ") in vec3 in_vertex;\n";
    if (normals)
        s += std::string("layout(location=") + "1" + ") in vec3 in_normal;\n";
    // The first location for bone data, the same number RunOperation's counter has reached after
    // position and normal.
    const int m = normals ? 2 : 1;
    const bool pairs = bonesPerVertex == 2 || bonesPerVertex == 4;
    if (pairs)
    {
        const char* type = bonesPerVertex == 2 ? "vec2" : "vec4";
        s += "layout(location=" + std::to_string(m) + ") in " + type + " in_boneIndices;\n" +
             "layout(location=" + std::to_string(m + 1) + ") in " + type + " in_boneWeights;\n";
    }
    else
        s += "layout(location=" + std::to_string(m) + ") in " + (es ? "highp float" : "float") + " in_boneIndices;\n";
    if (tangents)
        s += "layout(location=" + std::to_string(pairs ? m + 2 : m + 1) + ") in vec4 in_tangent;\n";
    s += "out vec3 out_pos;\n";
    if (normals)
        s += "out vec3 out_normal;\n";
    if (tangents)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    if (methodKind == TFMethod::kUniform)
        s += "uniform vec4 bones[max_bone_count*3];\n";
    else if (methodKind == TFMethod::kUniformBuffer)
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    else // a vertex shader's samplers default to low precision on ES, which drivers may honour
        s += es ? "uniform highp sampler2D bones;\n" : "uniform sampler2D bones;\n";
    // The stored rows go in as the columns of a mat4, which transposes the matrix; the vectors
    // below are therefore multiplied from the left. Bone 5 uses vectors 15, 16 and 17. In the
    // texture form, 0.166, 0.5 and 0.833 are the centres of the three texels across.
    s += "#define GET_MATRIX(idx) ";
    if (methodKind == TFMethod::kUniform)
        s += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    else if (methodKind == TFMethod::kUniformBuffer)
        s += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else
        s += std::string("mat4(") +
             "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), " +
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), " +
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (pairs)
    {
        // The first influence is taken without a test because it initialises the matrix; the
        // others are added when their weight is above zero. Nothing is divided by the sum, so the
        // weights of a vertex must add up to 1 for its position to keep its scale.
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        s += "\tif(in_boneWeights[1] > 0.0)\n";
        s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
        {
            s += "\tif(in_boneWeights[2] > 0.0)\n";
            s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
            s += "\tif(in_boneWeights[3] > 0.0)\n";
            s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
        }
    }
    else
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // With w at 0 the translation drops out, so normals and tangents are turned but not moved.
    // They are not normalised afterwards, so a scaling bone changes their length. The tangent's
    // own w passes through unchanged.
    if (normals)
        s += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    if (tangents)
        s += "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

void SkinMesh(GfxDeviceGLES& device, const VertexStreamSource& source, GfxBuffer* boneWeights, GPUSkinPoseBuffer* pose,
              GfxBuffer* destination, int vertexCount, int bonesPerVertex, ShaderChannelMask channels, bool flush)
{
    TransformFeedbackSkinPoseBuffer* poses = static_cast<TransformFeedbackSkinPoseBuffer*>(pose);
    // An unusable request is left out without ending the call, because the flush below must still
    // run: the request that carries the flag may be the bad one, with good ones waiting before it.
    const bool usable = poses != nullptr && poses->GetMethod() != nullptr && source.buffer != nullptr &&
                        boneWeights != nullptr && destination != nullptr && vertexCount > 0 &&
                        (bonesPerVertex == 1 || bonesPerVertex == 2 || bonesPerVertex == 4);
    if (usable)
    {
        if (const TFShader* shader =
                FindOrCreateShader(device, poses->GetBoneCount(), bonesPerVertex, channels, poses->GetMethod()->m_Kind))
        {
            if (s_CurrTFQueue == nullptr)
                s_CurrTFQueue = new std::multimap<uint32_t, DeferredSkinningOperation>();
            s_CurrTFQueue->emplace(shader->program,
                                   DeferredSkinningOperation{source, shader, destination, pose, boneWeights,
                                                             vertexCount, bonesPerVertex, channels});
        }
    }
    if (flush)
        Flush(device);
}

void CleanupTransformFeedbackShaders(GfxDeviceGLES& device, bool contextAlive)
{
    const ApiGLES& api = device.GetApi();
    // Without a live context the GL names have gone with it, so they are just forgotten.
    if (s_TFFragShader != 0 && contextAlive)
        api.glDeleteShader(s_TFFragShader);
    s_TFFragShader = 0;
    if (s_TFShaders == nullptr)
        return;
    for (auto& entry : *s_TFShaders)
    {
        if (contextAlive)
        {
            // The device drops the program before it is deleted, as GL may give the same name to a
            // later program.
            device.ForgetProgram(entry.second.program);
            api.glDeleteProgram(entry.second.program);
            api.glDeleteShader(entry.second.vertexShader);
        }
    }
    // Queued operations point into this map, so none of them may reach a flush after this.
    // DropQueuedOperations empties the queue without drawing.
    s_TFShaders->clear();
}

void DropQueuedOperations()
{
    if (s_CurrTFQueue != nullptr)
        s_CurrTFQueue->clear();
}

size_t GetCachedProgramCount()
{
    return s_TFShaders != nullptr ? s_TFShaders->size() : 0;
}

size_t GetQueuedOperationCount()
{
    return s_CurrTFQueue != nullptr ? s_CurrTFQueue->size() : 0;
}
} // namespace TransformFeedbackSkinning

// The device's hooks.

GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // A caller can get null here and may still pass it on: UpdateSkinPoseBuffer then just frees
    // its info, and SkinMesh leaves the request out.
    if (!GetGraphicsCaps().m_HasGPUSkinning || !TransformFeedbackSkinning::IsSupported(*this))
        return nullptr;
    return ORRERY_NEW(TransformFeedbackSkinPoseBuffer, kMemGfxDevice)(*this);
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer)
{
    // Queued operations hold the pose as a plain pointer, so it may be deleted once they have been
    // flushed or dropped.
    TransformFeedbackSkinPoseBuffer* buffer = static_cast<TransformFeedbackSkinPoseBuffer*>(poseBuffer);
    ORRERY_DELETE(buffer, kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer, SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // The fence is completed before cachedPose is read, and before info is freed even when there
    // is no pose buffer.
    if (info->dependsOn.group != nullptr)
        CompleteFenceInternal(info->dependsOn);
    if (poseBuffer != nullptr)
        static_cast<TransformFeedbackSkinPoseBuffer*>(poseBuffer)->Update(info->cachedPose, info->boneCount);
    // The call takes over info and frees it whether or not there was a pose buffer, so the caller
    // must not use it afterwards.
    SkinMeshInfo::Deallocate(info);
}

void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinBuffer, GPUSkinPoseBuffer* poseBuffer,
                              GfxBuffer* destBuffer, int vertexCount, int bonesPerVertex, ShaderChannelMask channels,
                              bool lastThisFrame)
{
    // lastThisFrame becomes the flush flag: earlier requests wait in the queue and are drawn with
    // the one that sets it.
    TransformFeedbackSkinning::SkinMesh(*this, source, skinBuffer, poseBuffer, destBuffer, vertexCount, bonesPerVertex,
                                        channels, lastThisFrame);
}
