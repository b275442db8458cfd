// The OpenGL ES device's draw path: programs and their values, buffers, vertex
// layouts, textures and the draw calls themselves.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gles_draw_detail
{
// GL type and normalisation of a vertex component format at a device level; false when GL has none.
bool VertexComponent(uint8_t format, GfxDeviceLevelGL level, GLenum& type, GLboolean& normalized)
{
    // The plain integer cases rely on this default and set the type alone. When the function
    // returns false, type keeps whatever the caller put in it.
    normalized = GL_FALSE;
    switch (format)
    {
    case kVertexFormatFloat:
        type = GL_FLOAT;
        return true;
    case kVertexFormatFloat16:
        // OpenGL ES 2.0 has half floats only by GL_OES_vertex_half_float, under its own value.
        type = level == kGfxLevelES2 ? 0x8D61 /* GL_HALF_FLOAT_OES */ : GL_HALF_FLOAT;
        return true;
    // Normalised bytes reach the shader divided by 255, so 255 reads as 1.0 and 51 as 0.2. The
    // number of components is not decided here; it comes from the channel's dimension.
    case kVertexFormatUNorm8:
    case kVertexFormatColor:
        type = GL_UNSIGNED_BYTE;
        normalized = GL_TRUE;
        return true;
    case kVertexFormatSNorm8:
        type = GL_BYTE;
        normalized = GL_TRUE;
        return true;
    case kVertexFormatUNorm16:
        type = GL_UNSIGNED_SHORT;
        normalized = GL_TRUE;
        return true;
    case kVertexFormatSNorm16:
        type = GL_SHORT;
        normalized = GL_TRUE;
        return true;
    // From here on the integers are not normalised. SetVertexState passes them through
    // glVertexAttribPointer, which converts them to floats of the same value: a byte of 200
    // arrives as 200.0.
    case kVertexFormatUInt8:
        type = GL_UNSIGNED_BYTE;
        return true;
    case kVertexFormatSInt8:
        type = GL_BYTE;
        return true;
    case kVertexFormatUInt16:
        type = GL_UNSIGNED_SHORT;
        return true;
    case kVertexFormatSInt16:
        type = GL_SHORT;
        return true;
    case kVertexFormatUInt32:
        type = GL_UNSIGNED_INT;
        return true;
    case kVertexFormatSInt32:
        type = GL_INT;
        return true;
    // SetVertexState drops a channel whose format ends here, and its attribute is then disabled.
    default:
        return false;
    }
}

// The attribute location each channel gets: the order the program binds them in.
int AttributeLocation(int channel, ShaderChannelMask programChannels)
{
    // Counts the program's channels below this one, which packs the locations without gaps. With
    // channels 0, 1 and 3 in the mask, channel 3 gets location 2.
    int location = 0;
    for (int c = 0; c < channel; ++c)
        if (programChannels & (1u << c))
            ++location;
    return location;
}

// A draw the ranged stereo hook cannot take (no vertex ranges, or counts the GPU holds),
// wrapped as DrawBuffers wraps its ranges: side by side once for each eye the mask
// holds, in that eye's viewport; otherwise once, told whether instancing draws both eyes.
template <class Draw>
void DrawMonoOrStereo(SinglePassStereoSupportExt& stereo, SinglePassStereo mode, TargetEyeMask mask, Draw&& draw)
{
    // Mono returns before either stereo hook, so the Before and After calls below stay paired.
    if (mode == kSinglePassStereoNone)
    {
        draw(false);
        return;
    }
    stereo.BeforeDrawCallStereo();
    if (mode == kSinglePassStereoSideBySide)
    {
        // The eye that is already active draws first, which saves a switch when the mask holds
        // that eye alone. With mask 1 and the right eye active, the first test is 1 & 2 = 0 and
        // draws nothing; the second is 1 & 1, so the left eye draws after the switch.
        const int active = stereo.GetActiveMonoOrStereoscopicEye() == kMonoOrStereoscopicEyeRight ? 1 : 0;
        if ((int(mask) & (1 << active)) != 0)
            draw(false);
        if ((int(mask) & (1 << (1 - active))) != 0)
        {
            stereo.BeforeSecondEyeDrawCall();
            draw(false);
        }
    }
    else if (int(mode) <= int(kSinglePassStereoMultiview))
        draw(mode == kSinglePassStereoInstancing && mask != kTargetEyeMaskLeft);
    stereo.AfterDrawCallStereo();
}
} // namespace gles_draw_detail

using namespace gles_draw_detail;

// Programs.

void GfxDeviceGLES::UseProgram(uint32_t program)
{
    // m_CurrentProgram mirrors GL's own binding. A program switched by other means without
    // updating it would make this test skip a glUseProgram that is needed.
    if (program == m_CurrentProgram)
        return;
    m_Api.glUseProgram(program);
    m_CurrentProgram = program;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldToObjectMatrix()
{
    const Matrix4x4f& world = GetWorldMatrix();
    // The inverse is computed on demand and kept until the world matrix changes. The 64 bytes are
    // the sixteen floats; comparing bits can at worst cause a needless inversion, as between 0 and
    // -0.
    if (!m_WorldToObjectValid || std::memcmp(world.GetPtr(), m_WorldToObjectSource.GetPtr(), 64) != 0)
    {
        m_WorldToObjectSource = world;
        InvertMatrix4x4_General3D(world.GetPtr(), m_WorldToObject.GetPtr());
        m_WorldToObjectValid = true;
    }
    return m_WorldToObject;
}

void GfxDeviceGLES::ForgetProgram(uint32_t program)
{
    // GL may give a deleted program's number to a new one. If the number stayed recorded as bound,
    // UseProgram would take the new program for the old and skip the switch.
    if (m_CurrentProgram == program)
        InvalidateProgramBinding();
    if (m_ActiveProgram != nullptr && m_ActiveProgram->GetGLProgram() == program)
    {
        // Program and parameters are cleared together. Draws test for a null program and return,
        // so nothing is drawn until SetShadersThreadable sets another.
        m_ActiveProgram = nullptr;
        m_ActiveParams = nullptr;
    }
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                         const uint8_t* const* paramsData)
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    // One GLSL program holds every stage: it sits in the vertex slot.
    GpuProgram* program = programs != nullptr ? programs[kShaderVertex] : nullptr;
    // The implementation type is tested before the cast, because the slot holds a base pointer
    // that may be another kind of program.
    GlslGpuProgramGLES* glsl = program != nullptr && program->m_ImplType == kGLSLImplType
                                   ? static_cast<GlslGpuProgramGLES*>(program)
                                   : nullptr;
    const GpuProgramParameters* programParams = params != nullptr ? params[kShaderVertex] : nullptr;
    // A program that is unsupported or comes without parameters is treated like no program at all,
    // so later draws return early instead of drawing with half a state.
    if (glsl != nullptr && (!glsl->IsSupported() || programParams == nullptr))
        glsl = nullptr;
    m_ActiveProgram = glsl;
    m_ActiveParams = glsl != nullptr ? programParams : nullptr;
    if (glsl == nullptr)
        return;
    glsl->MarkNeedsUse();
    m_ConstantBuffers.ResetBinds();
    const uint8_t* data = paramsData != nullptr ? paramsData[kShaderVertex] : nullptr;
    if (data != nullptr)
    {
        // The prepared values are one packed stream: the program's own values, then textures, then
        // buffers. Each reader returns where the next must start, or null to end the reading, and
        // end bounds them all.
        const uint8_t* end = data + programParams->GetMaxPreparedSize();
        data = glsl->ApplyGpuProgramGLES(m_ApplyID, *programParams, data, end, true);
        // The texture part is read only when at least four bytes are left, so a stream that ends
        // after the program's values is not overrun.
        if (data != nullptr && end - data >= 4)
            data = GpuProgram::ApplyTextureParameters(data, *this, kShaderFragment);
        if (data != nullptr && data < end)
            ApplyBufferParameters(*programParams, data, end);
    }
    // The values above were applied under the old number. Changing it afterwards means that Bind
    // in BeforeDrawCall receives a different one for this state.
    ++m_ApplyID;
}

// The stage is ignored, because GL's texture units are shared by all stages of a program. An index
// outside the device's units is skipped without an error.
void GfxDeviceGLES::SetTextures(ShaderType, int count, const GfxTextureParam* textures)
{
    for (int i = 0; i < count && textures != nullptr; ++i)
    {
        const TextureGLES* texture = FindTexture(textures[i].texture);
        if (textures[i].textureIndex < 0 || textures[i].textureIndex >= m_Api.GetCaps().maxTextureUnits)
            continue;
        // This only notes that the texture will be read. The barrier itself is issued by
        // DoMemoryBarriers in BeforeDrawCall, together with those of the draw's other inputs.
        if (texture != nullptr)
            AddPendingBarrier(GetTextureWriteStamp(textures[i].texture), gl::kBarrierTextureFetch);
        // An unknown id samples nothing: name 0 on the 2D target.
        BindTextureUnit(textures[i].textureIndex, texture != nullptr ? texture->texture : 0,
                        texture != nullptr ? texture->target : GL_TEXTURE_2D);
    }
}

// Vertex layouts and draws.

VertexDeclaration* GfxDeviceGLES::DeclarationCache::CreateVertexDeclaration(const VertexChannelsInfo& info)
{
    // The opaque declaration type is this record.
    return reinterpret_cast<VertexDeclaration*>(new VertexDeclarationGLES{info});
}

void GfxDeviceGLES::DeclarationCache::DestroyVertexDeclaration(VertexDeclaration* decl)
{
    // The pointer must be cast back to the type it was created as, since the opaque type says
    // nothing about what is to be destroyed.
    delete reinterpret_cast<VertexDeclarationGLES*>(decl);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    // The pointer returned really leads to a VertexDeclarationGLES, which SetVertexState relies on
    // when it casts it back.
    return m_Declarations.GetVertexDecl(channels);
}

// Brings GL up to date for one draw: vertex array, program and uniforms, constant buffers,
// random-write targets, then barriers. Callers note their reads and set the barrier mask before
// it, and call SetVertexState after it, because a change of vertex array discards what is known of
// the attributes.
void GfxDeviceGLES::BeforeDrawCall()
{
    Prepare();
    if (m_Api.GetCaps().hasVertexArrayObject)
    {
        // The default vertex array is not usable on every context: one of our own per context.
        void* context = EAGLContext::currentContext();
        // Vertex array objects are not shared between contexts, even within one share group. A
        // name made in one context means nothing in another, so the array is looked up per context
        // and bound again on a switch.
        if (context != m_VertexArrayContext)
        {
            uint32_t& vao = m_Contexts.Current().m_VertexArray;
            if (vao == 0)
            {
                GLuint name = 0;
                m_Api.glGenVertexArrays(1, &name);
                vao = name;
            }
            m_Api.glBindVertexArray(vao);
            m_VertexArrayContext = context;
            m_BoundVertexArray = vao;
            // What this vertex array holds is not known here.
            m_AttributesKnown = false;
            // Empty records match no real attribute, so the next SetVertexState specifies again
            // all the pointers it needs. With m_AttributesKnown false it also sets each enable
            // flag outright.
            for (AttributeRecord& record : m_Attributes)
                record = AttributeRecord();
        }
    }
    // The vertex array is in place by now even without a program; everything below needs the
    // program and its parameters.
    if (m_ActiveProgram == nullptr || m_ActiveParams == nullptr)
        return;
    // The program must be current before the uniform uploads that follow, as GL writes uniforms
    // into the program in use.
    m_ActiveProgram->Bind(m_ApplyID, *m_ActiveParams, m_InstanceCount);
    EnableClipPlanes(m_ActiveProgram->GetClipPlaneMask());
    // Every program keeps its own uniforms: one bound later still needs the world matrix.
    m_WorldMatrixUploads += uint64_t(m_ActiveProgram->SubmitWorldMatrices(
        *m_ActiveParams, GetWorldMatrix(),
        [](void* device) -> const Matrix4x4f& { return static_cast<GfxDeviceGLES*>(device)->GetWorldToObjectMatrix(); },
        this));
    // Constant data set since the last draw has to reach its buffers before the draw is issued, so
    // this follows the program's own values.
    m_ConstantBuffers.UpdateBuffers();
    // Writes bound for an earlier dispatch keep waiting for it.
    const size_t firstWrite = m_UnstampedWrites.size();
    // A negative index means that no random-write target is set. Eight is the number of slots that
    // both loops allow.
    if (m_MaxRandomWriteIndex >= 0)
    {
        // Random-write targets: images at their slots, and storage buffers (with their counters)
        // at the slots the program's blocks name. The draw may write them all.
        for (int slot = 0; slot <= m_MaxRandomWriteIndex && slot < 8; ++slot)
            if (m_RandomWriteTextures[slot].m_ID != 0)
                SetImageTexture(m_RandomWriteTextures[slot], slot);
        // The program decides which storage buffers are bound: a slot is used when one of its
        // blocks names it and a valid buffer sits there. Blocks without a name index are passed
        // over.
        for (const GpuProgramParameters::BufferParameter& buffer : m_ActiveParams->GetBufferParams())
            if (buffer.m_Index >= 0 && buffer.m_Index < 8 && buffer.m_Name.index != -1 &&
                m_RandomWriteBuffers[buffer.m_Index].IsValid())
            {
                // The counter's place comes from the program's parameter, not from the buffer,
                // because the program lays out where its counters live.
                ComputeBufferCounter counter;
                counter.bindIndex = buffer.m_CounterIndex;
                counter.offset = buffer.m_CounterOffset;
                SetComputeBuffer(m_RandomWriteBuffers[buffer.m_Index], buffer.m_Index, counter, true, true);
            }
    }
    // Barriers come last, once all reads and writes of this draw are noted. The draw's own writes
    // are stamped after them, so this barrier is not taken to cover writes that have yet to
    // happen.
    DoMemoryBarriers();
    StampWrites(firstWrite);
}

// Must run before BeforeDrawCall, which issues the barriers noted here. Vertex and index reads
// have different barrier bits, so a buffer used for both is noted under each.
void GfxDeviceGLES::NoteStreamReads(const VertexStreamSource* streams, int streamCount, const GfxBuffer* indexBuffer)
{
    // Only compute buffers are written by shaders; the others have no stamp.
    for (int i = 0; i < streamCount && streams != nullptr; ++i)
        if (const BufferGLES* buffer = static_cast<const BufferGLES*>(streams[i].buffer))
            AddPendingBarrier(buffer->m_WriteStamp, gl::kBarrierVertexAttribArray);
    // The index buffer is optional: a null one means a draw without indices and leaves nothing to
    // wait for.
    if (indexBuffer != nullptr)
        AddPendingBarrier(static_cast<const BufferGLES*>(indexBuffer)->m_WriteStamp, gl::kBarrierElementArray);
}

// Compares the wanted attributes with the recorded ones and sends GL just the differences. A null
// declaration skips the channel loop and leaves the enabled mask at 0, so all attributes end up
// disabled; the draws without geometry use that.
void GfxDeviceGLES::SetVertexState(const VertexStreamSource* streams, int streamCount, VertexDeclaration* vertexDecl,
                                   ShaderChannelMask channels, uint32_t firstVertex, uint32_t defaultVertexCount)
{
    const VertexChannelsInfo* info =
        vertexDecl != nullptr ? &reinterpret_cast<const VertexDeclarationGLES*>(vertexDecl)->info : nullptr;
    // Locations follow the channels the program bound, not what the caller offers: immediate
    // drawing offers all seven, and ranking a channel among those would shift it onto another attribute.
    const ShaderChannelMask programChannels = m_ActiveProgram != nullptr && m_ActiveProgram->GetVertexChannels() != 0
                                                  ? m_ActiveProgram->GetVertexChannels()
                                                  : channels;
    // Sixteen matches the attribute records and the enable loop below, even where the driver
    // offers more locations.
    const int maxAttributes = std::min(m_Api.GetCaps().maxVertexAttributes, 16);
    uint32_t enabled = 0;
    for (int channel = 0; channel < kShaderChannelCount && info != nullptr; ++channel)
    {
        if (!(programChannels & (1u << channel)))
            continue;
        const ChannelInfo& c = info->channels[channel];
        const GLuint location = GLuint(AttributeLocation(channel, programChannels));
        GLenum type = GL_FLOAT;
        GLboolean normalized = GL_FALSE;
        // Dimension 0 marks a channel the mesh does not have. A stream equal to streamCount is let
        // through on purpose, as it selects the device's default stream; only larger numbers are
        // dropped.
        if (c.dimension == 0 || c.stream > streamCount || !VertexComponent(c.format, GetLevel(), type, normalized))
            continue;
        // The stream after the last is the device's: constant values for channels the mesh lacks.
        VertexStreamSource source;
        if (c.stream == streamCount)
        {
            // With no vertex count to cover, no default buffer is requested and the attribute is
            // left disabled.
            if (defaultVertexCount == 0)
                continue;
            source = GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlackWhite, defaultVertexCount);
        }
        else
            source = streams[c.stream];
        if (source.buffer == nullptr)
            continue;
        // Locations grow with the channel number, so the channels that lose their place here are
        // the last ones the program uses.
        if (int(location) >= maxAttributes)
        {
            printf_console("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n",
                           int(location), maxAttributes);
            continue;
        }
        const BufferGLES* buffer = static_cast<const BufferGLES*>(source.buffer);
        // The bit is set before the comparison with the old record. An unchanged attribute skips
        // the GL calls but must still count as enabled in the loop below.
        enabled |= 1u << location;
        AttributeRecord record;
        // A buffer a draw reads is not written before its frame completes.
        buffer->RecordRender(m_BufferPool);
        // The buffer name belongs in the record: glVertexAttribPointer captures the buffer bound
        // at that moment, so the same layout in another buffer needs a new call.
        record.buffer = buffer->GetName();
        record.type = type;
        // The stride also sets how far the start moves for a first vertex. With stride 32, channel
        // offset 12 and firstVertex 100, the offset is 12 + 3200 = 3212.
        record.stride = source.stride;
        // Without base-vertex draws the first vertex moves the attribute's start instead.
        record.offset = c.offset + uintptr_t(source.stride) * firstVertex;
        record.dimension = c.dimension;
        record.normalized = normalized;
        if (m_Attributes[location] == record)
            continue;
        m_Attributes[location] = record;
        // The bind must come right before the pointer call. It makes the last argument a byte
        // offset into this buffer instead of an address in memory.
        m_Api.glBindBuffer(GL_ARRAY_BUFFER, buffer->GetName());
        m_Api.glVertexAttribPointer(location, c.dimension, type, normalized, GLsizei(source.stride),
                                    reinterpret_cast<const void*>(record.offset));
    }
    // Toggles only the locations that differ. Going from mask 1011 to 0111 enables location 2 and
    // disables location 3. While the state is unknown, all sixteen are set one way or the other.
    for (GLuint location = 0; location < 16; ++location)
    {
        const uint32_t bit = 1u << location;
        const bool known = m_AttributesKnown;
        if ((enabled & bit) && (!known || !(m_EnabledAttributes & bit)))
            m_Api.glEnableVertexAttribArray(location);
        else if (!(enabled & bit) && (!known || (m_EnabledAttributes & bit)))
            m_Api.glDisableVertexAttribArray(location);
    }
    m_EnabledAttributes = enabled;
    m_AttributesKnown = true;
    // DrawBufferRanges compares this with a range's base vertex to tell whether the attributes
    // must be set up again.
    m_VertexStateFirstVertex = firstVertex;
}

namespace gles_draw_detail
{
// The vertex count the default stream must cover: the highest vertex any range reads.
uint32_t DefaultVertexCount(const DrawBuffersRange* ranges, int rangeCount)
{
    // The sum is kept in 64 bits so that a large first vertex plus its count cannot wrap to a
    // small number. Ranges of 100 vertices from 0 and 50 from 300 give max(100, 350) = 350.
    uint64_t count = 0;
    for (int i = 0; i < rangeCount; ++i)
        count = std::max(count, uint64_t(ranges[i].firstVertex) + ranges[i].vertexCount);
    return uint32_t(std::min<uint64_t>(count, UINT32_MAX));
}
} // namespace gles_draw_detail

uint32_t GfxDeviceGLES::FirstVertexOfState(const GfxBuffer* indexBuffer, const DrawBuffersRange* ranges,
                                           int rangeCount) const
{
    // Base-vertex draws keep the attributes at the streams' start; otherwise the first range's
    // base vertex is where they start, so that it needs no second set-up.
    if (m_Api.GetCaps().hasDrawElementsBaseVertex || indexBuffer == nullptr || rangeCount <= 0)
        return 0;
    // A following range with a different base vertex makes DrawBufferRanges call SetVertexState
    // again.
    return ranges[0].baseVertex;
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams,
                                int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                VertexDeclaration* vertexDecl, ShaderChannelMask channels)
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    // All four are needed further down: program and parameters by BeforeDrawCall, the declaration
    // by SetVertexState, the ranges for their vertex counts.
    if (m_ActiveProgram == nullptr || m_ActiveParams == nullptr || vertexDecl == nullptr || ranges == nullptr)
        return;
    // Reads are noted and the mask chosen before BeforeDrawCall, because that is where pending
    // barriers are issued. Noted later, they would miss this draw.
    NoteStreamReads(streams, streamCount, indexBuffer);
    SetBarrierMask(gl::kDrawBarrierMask);
    BeforeDrawCall();
    // Single-pass stereo draws each eye (or both at once) through the ranged hook; in mono
    // the wrappers would only bind the buffers BeforeDrawCall has bound.
    if (m_SinglePassStereo != kSinglePassStereoNone)
    {
        // The stereo path does not set the vertex state here. DrawBufferRangesPlatform sets it for
        // itself, and the After call closes what the Before call opened.
        m_StereoSupport.BeforeDrawCallStereo();
        m_StereoSupport.DrawBuffersStereo(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount,
                                          vertexDecl, channels, 0);
        m_StereoSupport.AfterDrawCallStereo();
        return;
    }
    // The inputs are bundled because the range loop may need them again to move the attributes to
    // another base vertex.
    const VertexInputsGLES inputs = {streams, streamCount, vertexDecl, channels,
                                     DefaultVertexCount(ranges, rangeCount)};
    SetVertexState(streams, streamCount, vertexDecl, channels, FirstVertexOfState(indexBuffer, ranges, rangeCount),
                   inputs.defaultVertexCount);
    DrawBufferRanges(indexBuffer, indexStride, inputs, ranges, rangeCount, 1);
}

void GfxDeviceGLES::DrawBufferRangesPlatform(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams,
                                             int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                             VertexDeclaration* vertexDecl, ShaderChannelMask channels, unsigned long,
                                             bool bothEyes)
{
    // Barriers, program and uniforms are not touched in this function. It expects BeforeDrawCall
    // to have run for this draw, as DrawBuffers does before it enters the stereo path.
    if (m_ActiveProgram == nullptr || m_ActiveParams == nullptr || vertexDecl == nullptr || ranges == nullptr)
        return;
    const VertexInputsGLES inputs = {streams, streamCount, vertexDecl, channels,
                                     DefaultVertexCount(ranges, rangeCount)};
    SetVertexState(streams, streamCount, vertexDecl, channels, FirstVertexOfState(indexBuffer, ranges, rangeCount),
                   inputs.defaultVertexCount);
    // Stereo instancing draws every instance once per eye.
    DrawBufferRanges(indexBuffer, indexStride, inputs, ranges, rangeCount, bothEyes ? 2 : 1);
}

void GfxDeviceGLES::DrawBufferRanges(GfxBuffer* indexBuffer, int indexStride, const VertexInputsGLES& inputs,
                                     const DrawBuffersRange* ranges, int rangeCount, uint32_t instanceMultiplier)
{
    // A null index buffer selects array draws for all the ranges. The attributes must already be
    // set for some first vertex, since the loop compares against m_VertexStateFirstVertex.
    const BufferGLES* indices = static_cast<const BufferGLES*>(indexBuffer);
    if (indices != nullptr)
    {
        // The element buffer binding belongs to the vertex array object, so it must follow
        // BeforeDrawCall, which may switch that array.
        m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetName());
        indices->RecordRender(m_BufferPool);
    }
    const bool baseVertexDraws = m_Api.GetCaps().hasDrawElementsBaseVertex;
    // Strides other than 2 and 4 also land on the 16-bit type here, but the loop skips such ranges
    // before the type is used.
    const GLenum indexType = indexStride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    bool batchCounted = false;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        const GLenum mode = m_ActiveProgram->DrawMode(range.topology);
        // An instance count of 0 stands for an ordinary draw and becomes 1. With both eyes the
        // multiplier is 2, so 0 gives 2 instances and 5 gives 10.
        const GLsizei instances = GLsizei(std::max<uint32_t>(range.instanceCount, 1) * instanceMultiplier);
        // The base vertex is added to indices; a non-indexed range names its vertices itself.
        const uint32_t baseVertex = indices != nullptr ? range.baseVertex : 0;
        // Without base-vertex draws the attributes themselves must start at the range's base
        // vertex. Ranges with bases 0, 0 and 400 cost one extra set-up, at the third.
        if (!baseVertexDraws && baseVertex != m_VertexStateFirstVertex)
            SetVertexState(inputs.streams, inputs.streamCount, inputs.vertexDecl, inputs.channels, baseVertex,
                           inputs.defaultVertexCount);
        if (indices != nullptr)
        {
            // Computed in 64 bits, so a huge index count cannot wrap around and pass the size
            // test. From byte 600, 300 indices of 2 bytes end at 1200, which just fits a buffer of
            // 1200 bytes.
            const uint64_t end = uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * uint64_t(indexStride);
            // Counts come from asset data: a range past the index buffer is not drawn.
            if (indexStride != 2 && indexStride != 4)
                continue;
            // 32-bit indices are optional in OpenGL ES 2.0. The range is dropped with a warning,
            // and the loop goes on to the next.
            if (indexStride == 4 && !GetGraphicsCaps().m_Has32BitIndexBuffer)
            {
                WarningString("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
                continue;
            }
            if (end > indices->GetDesc().size)
            {
                ErrorStringMsg("OpenGL ES: draw of %u indices from byte %u runs past the index buffer",
                               range.indexCount, range.firstIndexByte);
                continue;
            }
            const void* offset = reinterpret_cast<const void*>(uintptr_t(range.firstIndexByte));
            // Where the instanced call is missing, the range is still drawn, once and without
            // instancing.
            const bool instanced = instances > 1 && m_Api.glDrawElementsInstanced != nullptr;
            // A zero base vertex takes the plain calls below. Without base-vertex support a
            // non-zero one takes them too, because SetVertexState has already moved the
            // attributes.
            if (baseVertex != 0 && baseVertexDraws)
            {
                if (instanced)
                    m_Api.glDrawElementsInstancedBaseVertex(mode, GLsizei(range.indexCount), indexType, offset,
                                                            instances, GLint(baseVertex));
                else
                    m_Api.glDrawElementsBaseVertex(mode, GLsizei(range.indexCount), indexType, offset,
                                                   GLint(baseVertex));
            }
            else if (instanced)
                m_Api.glDrawElementsInstanced(mode, GLsizei(range.indexCount), indexType, offset, instances);
            else
                m_Api.glDrawElements(mode, GLsizei(range.indexCount), indexType, offset);
        }
        else if (instances > 1 && m_Api.glDrawArraysInstanced != nullptr)
            m_Api.glDrawArraysInstanced(mode, GLint(range.firstVertex), GLsizei(range.vertexCount), instances);
        else
            m_Api.glDrawArrays(mode, GLint(range.firstVertex), GLsizei(range.vertexCount));
        ++m_DrawCalls;
        // One batch per call that drew anything; refused ranges count nowhere.
        if (!batchCounted)
            ++GetFrameStats().GetDraw().batches;
        batchCounted = true;
        // An indexed range counts its indices as the vertices drawn, and the instance count passed
        // on already includes the doubling for two eyes.
        CountDrawnRange(range.topology, indices != nullptr ? range.indexCount : range.vertexCount, range.vertexCount,
                        uint32_t(instances));
    }
}

// An unknown id gives null without a message; arguments that do not fit give null and an error. In
// a buffer of 32 bytes, 16 bytes of arguments may start at 16 but not at 20, since 20 + 16 = 36.
// The caller does not own the result.
BufferGLES* GfxDeviceGLES::FindArgumentsBuffer(ComputeBufferID id, uint32_t offset, uint32_t size) const
{
    auto it = m_ComputeBuffers.find(id.m_ID);
    if (it == m_ComputeBuffers.end() || it->second == nullptr)
        return nullptr;
    // Offsets come from scripts: the arguments must lie inside the buffer, aligned as GL needs.
    if ((offset & 3u) != 0 || uint64_t(offset) + size > it->second->GetDesc().size)
    {
        ErrorStringMsg("OpenGL ES: indirect arguments at byte %u do not fit the buffer", offset);
        return nullptr;
    }
    return it->second;
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                        VertexDeclaration* vertexDecl, ShaderChannelMask channels,
                                        GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    // Indexed arguments are five words, the others four.
    BufferGLES* args = FindArgumentsBuffer(argsBuffer, argsOffset, indexBuffer != nullptr ? 20 : 16);
    // FindArgumentsBuffer has already reported a bad offset, so this return stays silent. Without
    // indirect draws on the device nothing is drawn either.
    if (args == nullptr || vertexDecl == nullptr || !m_Api.GetCaps().hasDrawIndirect || m_ActiveProgram == nullptr)
        return;
    // Arguments a shader wrote need the command barrier, read by the draw itself.
    NoteStreamReads(streams, streamCount, indexBuffer);
    // Noted before BeforeDrawCall, which issues it. The indirect mask differs from the plain draw
    // mask because this draw also reads its arguments from a buffer.
    AddPendingBarrier(args->m_WriteStamp, gl::kBarrierCommand);
    SetBarrierMask(gl::kIndirectDrawBarrierMask);
    BeforeDrawCall();
    // The vertex count sits in the GPU's buffer and is not known here, so no first vertex or
    // default count is passed.
    SetVertexState(streams, streamCount, vertexDecl, channels);
    // While a buffer is bound to this target, the pointer given to an indirect draw is a byte
    // offset into it. The draws below depend on that.
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, args->GetName());
    // Marks the arguments as read by this frame, so that the pool does not hand the buffer out for
    // writing before the GPU is done with it.
    args->RecordRender(m_BufferPool);
    const void* offset = reinterpret_cast<const void*>(uintptr_t(argsOffset));
    if (indexBuffer != nullptr)
        m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<BufferGLES*>(indexBuffer)->GetName());
    // The instance count is the GPU's: stereo instancing cannot double it.
    DrawMonoOrStereo(m_StereoSupport, m_SinglePassStereo, GetSinglePassStereoEyeMask(),
                     [&](bool)
                     {
                         // This runs once per eye in side-by-side stereo. Both runs read the same
                         // arguments, and each is counted as a draw call.
                         if (indexBuffer != nullptr)
                         {
                             // No index stride is passed to this function, so the index type comes
                             // from the buffer's own description; any stride but 4 is read as
                             // 16-bit.
                             const GLenum type =
                                 indexBuffer->GetDesc().stride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
                             m_Api.glDrawElementsIndirect(m_ActiveProgram->DrawMode(topology), type, offset);
                         }
                         else
                             m_Api.glDrawArraysIndirect(m_ActiveProgram->DrawMode(topology), offset);
                         ++m_DrawCalls;
                     });
    // The arguments buffer is unbound again so that this draw leaves no binding behind on the
    // indirect target.
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}

void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    // Zero or fewer vertices leave nothing to draw, and returning here also spares the state
    // set-up.
    if (m_ActiveProgram == nullptr || vertexCount <= 0)
        return;
    SetBarrierMask(gl::kDrawBarrierMask);
    BeforeDrawCall();
    // The shader makes its positions: no attribute reads a buffer.
    SetVertexState(nullptr, 0, nullptr, 0);
    const GLenum mode = m_ActiveProgram->DrawMode(topology);
    // Side-by-side stereo runs the lambda once per eye in the mask. Instanced stereo runs it once
    // with bothEyes true, unless the mask holds the left eye alone, which then needs no doubling.
    DrawMonoOrStereo(m_StereoSupport, m_SinglePassStereo, GetSinglePassStereoEyeMask(),
                     [&](bool bothEyes)
                     {
                         // Stereo instancing draws every instance once per eye.
                         const int instances = std::max(instanceCount, 1) * (bothEyes ? 2 : 1);
                         // One instance takes the plain call, which needs no instancing support.
                         // Where the instanced call is missing, several instances fall back to a
                         // single draw.
                         if (instances > 1 && m_Api.glDrawArraysInstanced != nullptr)
                             m_Api.glDrawArraysInstanced(mode, 0, vertexCount, instances);
                         else
                             m_Api.glDrawArrays(mode, 0, vertexCount);
                         ++m_DrawCalls;
                     });
}

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    // Without indices the arguments are four words, hence 16 bytes. The size test happens in the
    // lookup, before any GL state changes.
    BufferGLES* args = FindArgumentsBuffer(argsBuffer, argsOffset, 16);
    if (args == nullptr || m_ActiveProgram == nullptr || !m_Api.GetCaps().hasDrawIndirect)
        return;
    // The order matters: note the command read, set the mask, then BeforeDrawCall issues the
    // barrier. Arguments written by a compute shader could otherwise be read before they arrive.
    AddPendingBarrier(args->m_WriteStamp, gl::kBarrierCommand);
    SetBarrierMask(gl::kIndirectDrawBarrierMask);
    BeforeDrawCall();
    SetVertexState(nullptr, 0, nullptr, 0);
    // Bound after BeforeDrawCall and kept for all eyes, since the offset in the lambda is relative
    // to this buffer.
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, args->GetName());
    args->RecordRender(m_BufferPool);
    DrawMonoOrStereo(m_StereoSupport, m_SinglePassStereo, GetSinglePassStereoEyeMask(),
                     [&](bool)
                     {
                         m_Api.glDrawArraysIndirect(m_ActiveProgram->DrawMode(topology),
                                                    reinterpret_cast<const void*>(uintptr_t(argsOffset)));
                         ++m_DrawCalls;
                     });
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}

// Draws with indices but no vertex streams, so the shader works from the vertex index alone. The
// index range is tested before any state is touched, and a refused draw changes nothing in GL.
void GfxDeviceGLES::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                            int instanceCount, int firstIndex)
{
    const BufferGLES* indices = static_cast<const BufferGLES*>(indexBuffer);
    if (indices == nullptr || m_ActiveProgram == nullptr || indexCount <= 0 || firstIndex < 0)
        return;
    const uint32_t stride = indices->GetDesc().stride == 4 ? 4 : 2;
    // The first index becomes a byte offset: index 30 of 2-byte indices starts at byte 60. The
    // 64-bit type keeps this and the end below from overflowing.
    const uint64_t start = uint64_t(firstIndex) * stride;
    if (start + uint64_t(indexCount) * stride > indices->GetDesc().size)
    {
        ErrorStringMsg("OpenGL ES: draw of %d indices from index %d runs past the index buffer", indexCount,
                       firstIndex);
        return;
    }
    // There are no vertex streams here, so the index buffer is the one input that may have to wait
    // for a shader's writes.
    NoteStreamReads(nullptr, 0, indices);
    SetBarrierMask(gl::kDrawBarrierMask);
    BeforeDrawCall();
    SetVertexState(nullptr, 0, nullptr, 0);
    // Follows BeforeDrawCall because the vertex array bound there is what stores this binding.
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetName());
    indices->RecordRender(m_BufferPool);
    const GLenum mode = m_ActiveProgram->DrawMode(topology);
    const GLenum type = stride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const void* offset = reinterpret_cast<const void*>(uintptr_t(start));
    DrawMonoOrStereo(m_StereoSupport, m_SinglePassStereo, GetSinglePassStereoEyeMask(),
                     [&](bool bothEyes)
                     {
                         // A count of 0 or less still draws once. With both eyes, 3 instances
                         // become 6.
                         const int instances = std::max(instanceCount, 1) * (bothEyes ? 2 : 1);
                         if (instances > 1 && m_Api.glDrawElementsInstanced != nullptr)
                             m_Api.glDrawElementsInstanced(mode, indexCount, type, offset, instances);
                         else
                             m_Api.glDrawElements(mode, indexCount, type, offset);
                         ++m_DrawCalls;
                     });
}

void GfxDeviceGLES::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                    ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    // Indexed arguments take five words, hence 20 bytes, against 16 for draws without indices.
    BufferGLES* args = FindArgumentsBuffer(argsBuffer, argsOffset, 20);
    if (args == nullptr || indexBuffer == nullptr || m_ActiveProgram == nullptr || !m_Api.GetCaps().hasDrawIndirect)
        return;
    // Two kinds of read are noted, the index buffer and the arguments, because either may have
    // been written by a shader and they wait on different barrier bits.
    NoteStreamReads(nullptr, 0, indexBuffer);
    AddPendingBarrier(args->m_WriteStamp, gl::kBarrierCommand);
    SetBarrierMask(gl::kIndirectDrawBarrierMask);
    BeforeDrawCall();
    SetVertexState(nullptr, 0, nullptr, 0);
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, args->GetName());
    args->RecordRender(m_BufferPool);
    // The arguments and the indices use separate targets, so both stay bound through the draws of
    // all eyes.
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<BufferGLES*>(indexBuffer)->GetName());
    const GLenum type = indexBuffer->GetDesc().stride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    DrawMonoOrStereo(m_StereoSupport, m_SinglePassStereo, GetSinglePassStereoEyeMask(),
                     [&](bool)
                     {
                         m_Api.glDrawElementsIndirect(m_ActiveProgram->DrawMode(topology), type,
                                                      reinterpret_cast<const void*>(uintptr_t(argsOffset)));
                         ++m_DrawCalls;
                     });
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}

// Textures.

TextureGLES* GfxDeviceGLES::BindTextureForUpload(TextureID texture, uint32_t target)
{
    // Image stores still in flight would land over the uploaded texels.
    MemoryBarrierImmediate(GetTextureWriteStamp(texture), gl::MemoryBarrierBit(gl::kBarrierTextureUpdate));
    // A texture that keeps its target keeps its GL name, and with it the sampling settings made
    // earlier. A new name is made only for an unknown texture or one whose target changes.
    TextureGLES* record = FindTexture(texture);
    if (record != nullptr && record->target != target)
    {
        // A texture's target is fixed at its first bind: another dimension needs a new texture.
        DeleteTextureID(texture, true);
        // The record does not outlive the deletion, so the pointer is dropped and the branch below
        // makes a new one.
        record = nullptr;
    }
    if (record == nullptr)
    {
        GLuint name = 0;
        m_Api.glGenTextures(1, &name);
        record = SetTexture(texture, target, name);
    }
    // SetTextureSamplingParams may have made this name without storage and flagged it. The upload
    // that follows supplies the storage, so the flag is cleared.
    record->placeholder = false;
    // The texture stays bound on return, because the caller's storage, parameter and upload calls
    // all act on the bound texture.
    BindTextureForEdit(record->texture, target);
    return record;
}

bool GfxDeviceGLES::UploadTextureImages(TextureID texture, TextureDimension dim, const uint8_t* data, size_t dataSize,
                                        size_t imageStride, int images, int width, int height, int depth,
                                        GraphicsFormat format, int mipCount)
{
    // The shared upload path. Each image holds its whole mip chain, largest level first and
    // tightly packed, and images lie imageStride apart. An image is an array layer or a cube face;
    // 2D and 3D textures have one, and cube arrays count each face as a layer.
    const FormatDescGLES desc = GetFormatDescGLES(format, GetFormatConditionsGLES(m_Api));
    const DriverCapsGLES& caps = m_Api.GetCaps();
    const GLenum target = TranslateGLES::TextureTarget(dim);
    const bool layered = dim == kTexDim2DArray || dim == kTexDimCubeArray;
    // Arrays count as volumes here because they are filled through the same three-dimensional GL
    // calls and need the same support.
    const bool volume = dim == kTexDim3D || layered;
    const int limit = dim == kTexDim2D ? caps.maxTextureSize : std::min(caps.maxTextureSize, 2048);
    // Sizes and formats come from asset data: checked before GL sees them.
    if (desc.internalFormat == 0 || width < 1 || height < 1 || depth < 1 || images < 1 || width > limit ||
        height > limit || depth > limit || (layered && !caps.hasTexture3D) ||
        (volume && (!caps.hasVolumeTextures || (desc.compressed && m_Api.glCompressedTexImage3D == nullptr))) ||
        (dim == kTexDimCubeArray && !caps.hasCubemapArray) || (dim == kTexDimCUBE && width != height))
    {
        ErrorStringMsg("OpenGL ES: texture upload of %dx%dx%d in format %d refused", width, height, depth * images,
                       int(format));
        return false;
    }
    // A compressed format the driver cannot sample is decoded on the CPU, where a decoder exists.
    if (desc.compressed && !(GetGraphicsCaps().m_FormatUsageFlags[format] & kFormatUsageSample))
        return UploadConvertedTextureImages(texture, dim, data, dataSize, imageStride, images, width, height, depth,
                                            format, mipCount);
    TextureGLES* record = BindTextureForUpload(texture, target);
    // Rows are packed without padding. Five pixels of 3 bytes take 15 bytes, where GL's default
    // alignment of 4 would step 16 and skew the image. The paths after this line put 4 back before
    // they return.
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int layers = layered ? images : 1;
    const int faces = dim == kTexDimCUBE ? images : 1;
    int levels = std::max(mipCount, 1);
    // Every image holds all its mips; each must fit the data given.
    size_t imageBytes = 0;
    // The size of one image with all its levels. An 8x8 texture of 4 bytes per texel with four
    // levels needs 256 + 64 + 16 + 4 = 340 bytes.
    for (int level = 0; level < levels; ++level)
        imageBytes += ComputeMipmapSize(std::max(width >> level, 1), std::max(height >> level, 1),
                                        dim == kTexDim3D ? std::max(depth >> level, 1) : 1, format);
    // The last image needs its own bytes but not a full stride. Six images of 340 bytes at stride
    // 400 need 5 * 400 + 340 = 2340. Null data skips the test, as the upload then only creates
    // storage.
    if (data != nullptr && (imageStride < imageBytes || size_t(images - 1) * imageStride + imageBytes > dataSize))
    {
        ErrorStringMsg("OpenGL ES: texture data of %zu bytes is too short for %d images of %zu bytes", dataSize, images,
                       imageBytes);
        m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        return false;
    }
    // With immutable storage all levels exist at once and GL refuses to define them again, so the
    // loop below must then leave out its per-level allocation.
    const bool immutable =
        PrepareTextureStorage(texture, record, dim, format, levels, width, height, layered ? layers : depth);
    if (GetGraphicsCaps().gles.m_HasTextureSwizzle)
        SetTextureSwizzleGLES(m_Api, target, desc.swizzle);
    // The position of the current level inside an image, the same for all images. At stride 400,
    // level 1 of image 2 in the 340-byte example starts at 2 * 400 + 256 = 1056.
    size_t offset = 0;
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        const int d = dim == kTexDim3D ? std::max(depth >> level, 1) : 1;
        const size_t bytes = ComputeMipmapSize(w, h, d, format);
        auto pixels = [&](int image)
        { return data != nullptr ? data + size_t(image) * imageStride + offset : nullptr; };
        // Arrays without immutable storage: storage for the level, then each layer into it.
        if (layered && !immutable)
        {
            // The compressed call wants the byte size of the whole level, so one layer's bytes are
            // multiplied by the layer count even though no data is passed yet.
            if (desc.compressed)
                m_Api.glCompressedTexImage3D(target, level, desc.internalFormat, w, h, layers, 0,
                                             GLsizei(bytes * layers), nullptr);
            else
                m_Api.glTexImage3D(target, level, GLint(desc.internalFormat), w, h, layers, 0, desc.format, desc.type,
                                   nullptr);
        }
        // Runs once per layer for arrays, six times for a cube, and once for 2D and 3D textures,
        // whose face count is 1.
        for (int image = 0; image < (layered ? layers : faces); ++image)
            TextureImage(*record, dim, image, desc, level, w, h, d, bytes, pixels(image));
        offset += bytes;
    }
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    record->mipCount = std::max(levels, 1);
    // GL assumes a far longer mip chain by default, and a texture that lacks some of those levels
    // is incomplete. The limit tells it where this chain ends.
    m_Api.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, record->mipCount - 1);
    return CheckErrorGLES(&m_Api, "OPENGL texture upload", __FILE__, __LINE__);
}

// Uncompressed data is handled here rather than in UploadTextureImages because short data is
// treated differently: the levels that fit are kept, where the shared path refuses the whole
// upload.
void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, int dataSize, int width,
                                    int height, GraphicsFormat format, int mipCount, TextureUploadFlags, int)
{
    const FormatDescGLES desc = GetFormatDescGLES(format, GetFormatConditionsGLES(m_Api));
    if (desc.internalFormat == 0 || width < 1 || height < 1 || width > m_Api.GetCaps().maxTextureSize ||
        height > m_Api.GetCaps().maxTextureSize)
    {
        ErrorStringMsg("OpenGL ES: texture upload of %dx%d in format %d refused", width, height, int(format));
        return;
    }
    if (desc.compressed)
    {
        // There is one image, so the stride equals the data size. A negative size becomes 0, since
        // converted to size_t it would turn into a huge number and pass the length test.
        UploadTextureImages(texture, kTexDim2D, data, dataSize < 0 ? 0 : size_t(dataSize),
                            dataSize < 0 ? 0 : size_t(dataSize), 1, width, height, 1, format, mipCount);
        return;
    }
    TextureGLES* record = BindTextureForUpload(texture, GL_TEXTURE_2D);
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int levels = std::max(mipCount, 1);
    // Sizes come from asset data: never read past what was given.
    size_t given = 0;
    for (int level = 0; data != nullptr && level < levels; ++level)
    {
        // A running total over the levels. For 256x256 at 4 bytes, level 0 needs 262144 and level
        // 1 brings it to 327680; with 300000 bytes given, levels becomes 1 and only level 0 is
        // uploaded.
        given += size_t(std::max(width >> level, 1)) * size_t(std::max(height >> level, 1)) * desc.bytesPerPixel;
        if (dataSize < 0 || given > size_t(dataSize))
        {
            ErrorStringMsg("OpenGL ES: texture data of %d bytes is too short for mip level %d", dataSize, level);
            levels = level;
            break;
        }
    }
    // When even the first level does not fit, no storage is prepared and the upload loop does not
    // run.
    if (levels > 0)
        PrepareTextureStorage(texture, record, kTexDim2D, format, levels, width, height, 1);
    if (GetLevel() >= kGfxLevelES3)
        SetTextureSwizzleGLES(m_Api, GL_TEXTURE_2D, desc.swizzle);
    size_t offset = 0;
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        const size_t bytes = size_t(w) * size_t(h) * desc.bytesPerPixel;
        // Null data passes null pixels for each level, which defines the level without filling it.
        TextureImage(*record, kTexDim2D, 0, desc, level, w, h, 1, bytes, data != nullptr ? data + offset : nullptr);
        offset += bytes;
    }
    // Kept at 1 or more even when no level was uploaded, so the maximum level set below cannot
    // become -1.
    record->mipCount = std::max(levels, 1);
    m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, record->mipCount - 1);
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                      GraphicsFormat format, int mipCount, TextureUploadFlags)
{
    // A negative int would turn into an enormous size_t in the call below and defeat the length
    // tests there.
    if (dataSize < 0 || faceDataSize < 0)
        return;
    // The faces lie faceDataSize bytes apart, each with its own mip chain, so that size serves as
    // the image stride.
    UploadTextureImages(texture, kTexDimCUBE, data, size_t(dataSize), size_t(faceDataSize), 6, size, size, 1, format,
                        mipCount);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                    int depth, GraphicsFormat format, int mipCount, TextureUploadFlags)
{
    if (dataSize < 0)
        return;
    // A volume is one image whose depth shrinks with each level, so the whole data size also
    // serves as the stride.
    UploadTextureImages(texture, kTexDim3D, data, size_t(dataSize), size_t(dataSize), 1, width, height, depth, format,
                        mipCount);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                         int height, int elementCount, GraphicsFormat format, int mipCount,
                                         TextureUploadFlags)
{
    // A negative element count is raised to 0 for the size alone. The count itself is passed as it
    // is, and UploadTextureImages refuses anything below 1.
    UploadTextureImages(texture, kTexDim2DArray, data, elementSize * size_t(std::max(elementCount, 0)), elementSize,
                        elementCount, width, height, 1, format, mipCount);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size,
                                           int cubeCount, GraphicsFormat format, int mipCount, TextureUploadFlags)
{
    // Six faces per cube, with the count bounded before the product is made: 341 cubes give 2046
    // faces. Any count outside the range gives 0 faces, which UploadTextureImages refuses with an
    // error.
    const int faces = cubeCount > 0 && cubeCount <= 341 ? cubeCount * 6 : 0;
    UploadTextureImages(texture, kTexDimCubeArray, data, faceSize * size_t(faces), faceSize, faces, size, size, 1,
                        format, mipCount);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                           int y, int width, int height, GraphicsFormat format)
{
    TextureGLES* record = FindTexture(texture);
    const FormatDescGLES desc = GetFormatDescGLES(format, GetFormatConditionsGLES(m_Api));
    // Negative sizes count as 0 here, because converting them to size_t would give huge values
    // whose product could wrap. The test below still refuses them.
    const size_t bytes = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * desc.bytesPerPixel;
    // Rectangles and sizes come from scripts and assets: checked before GL sees them.
    if (record == nullptr || data == nullptr || desc.internalFormat == 0 || width < 1 || height < 1 || x < 0 || y < 0 ||
        mipLevel < 0 || mipLevel >= record->mipCount || dataSize < 0 || bytes > size_t(dataSize))
    {
        ErrorStringMsg("OpenGL ES: texture sub-data upload of %dx%d at (%d, %d) refused", width, height, x, y);
        return;
    }
    // Errors left by earlier calls are cleared first, so that the check at the end speaks for this
    // upload. Where the rectangle ends is not compared with the mip's size here; GL judges that.
    while (m_Api.glGetError() != GL_NO_ERROR)
    {
    }
    // Shader writes to this texture must be finished before the new texels go in, or they could
    // land on top of them.
    MemoryBarrierImmediate(GetTextureWriteStamp(texture), gl::MemoryBarrierBit(gl::kBarrierTextureUpdate));
    BindTextureForEdit(record->texture, GL_TEXTURE_2D);
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Owns the converted pixels, so it has to live until glTexSubImage2D has read them. It stays
    // empty when the data can be used as given.
    std::vector<uint8_t> reordered;
    const void* pixels = desc.alphaFirst ? ReorderAlphaFirstGLES(data, bytes, desc.bytesPerPixel, reordered) : data;
    m_Api.glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, desc.format, desc.type, pixels);
    // Alignment 4 is GL's default and what other uploads find, so the tight packing set above does
    // not leak out of this function.
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    CheckErrorGLES(&m_Api, "OPENGL UploadTextureSubData2D", __FILE__, __LINE__);
}

void GfxDeviceGLES::EndFrame()
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    // Depth and stencil contents are not needed past the frame. Telling GL so while the frame is
    // still open lets a tile-based GPU skip writing them back to memory.
    TryInvalidateDepthStencilBuffer(true, false);
    m_InsideFrame = false;
    m_StateChanged = true;
    m_Declarations.Commit();
    // Closes the frame under which the draws recorded their buffers with RecordRender, so it comes
    // after all of the frame's work.
    m_BufferPool.AdvanceFrame();
}

void GfxDeviceGLES::SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params)
{
    const DriverCapsGLES& caps = m_Api.GetCaps();
    const TextureDimension dim = params.dimension;
    // Only the dimensions with sampling state, and only those the driver has.
    if (texture.m_ID == 0 || dim < kTexDim2D || dim > kTexDimCubeArray ||
        (dim == kTexDim3D && !caps.hasVolumeTextures) || (dim == kTexDim2DArray && !caps.hasTexture3D) ||
        (dim == kTexDimCubeArray && !caps.hasCubemapArray))
        return;
    TextureGLES* record = FindTexture(texture);
    // Settings made before the first upload are kept: the upload fills the GL name made here.
    const bool created = record == nullptr;
    if (created)
    {
        GLuint name = 0;
        m_Api.glGenTextures(1, &name);
        // Name 0 means GL made no texture, and it must not be recorded as one.
        if (name == 0)
            return;
        record = SetTexture(texture, TranslateGLES::TextureTarget(dim), name);
        // The name has a target but no storage yet. BindTextureForUpload finds the record, keeps
        // the name if the target matches, and clears the flag.
        record->placeholder = true;
    }
    // Multisampled textures have no sampling state: any of it is an error there.
    if (record->target == GL_TEXTURE_2D_MULTISAMPLE)
        return;
    const GraphicsCaps& graphicsCaps = GetGraphicsCaps();
    // Support for mirroring once is asked for only when one of the three axes uses that wrap
    // value, so other textures skip the question.
    const bool once = params.wrapU == 3 || params.wrapV == 3 || params.wrapW == 3;
    const bool mirrorOnce = once && TakesMirrorOnce(); // asked before the texture is bound
    BindTextureForEdit(record->texture, record->target);
    // Trilinear filtering without mip levels is incomplete in GL: it falls back to bilinear.
    // Before the upload only the settings know whether mips will come.
    const bool mips = created ? params.hasMips != 0 : record->mipCount > 1;
    // Linear without mips is the starting point and also the result for filter modes 1 and 2 on a
    // texture that has a single level.
    GLenum minFilter = GL_LINEAR, magFilter = GL_LINEAR;
    if (params.filterMode == 0)
        minFilter = magFilter = GL_NEAREST;
    else if (params.filterMode == 2 && mips)
        minFilter = GL_LINEAR_MIPMAP_LINEAR;
    else if (params.filterMode == 1 && mips)
        minFilter = GL_LINEAR_MIPMAP_NEAREST;
    m_Api.glTexParameteri(record->target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    m_Api.glTexParameteri(record->target, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
    m_Api.glTexParameteri(record->target, GL_TEXTURE_WRAP_S,
                          GLint(TranslateGLES::TextureWrap(params.wrapU, mirrorOnce)));
    m_Api.glTexParameteri(record->target, GL_TEXTURE_WRAP_T,
                          GLint(TranslateGLES::TextureWrap(params.wrapV, mirrorOnce)));
    // Below OpenGL ES 3.0 only 3D textures (GL_OES_texture_3D) have the third coordinate.
    if (caps.hasTexture3D || (caps.hasVolumeTextures && record->target == GL_TEXTURE_3D))
        m_Api.glTexParameteri(record->target, GL_TEXTURE_WRAP_R,
                              GLint(TranslateGLES::TextureWrap(params.wrapW, mirrorOnce)));
    constexpr GLenum kMaxAnisotropy = 0x84FE; // GL_EXT_texture_filter_anisotropic
    // The level is capped at the device's maximum: 16 asked on a device that allows 8 sets 8.
    // Level 0 leaves the texture's current value alone.
    if (params.anisoLevel > 0 && graphicsCaps.m_HasAnisoFilter)
        m_Api.glTexParameteri(record->target, kMaxAnisotropy,
                              std::min(params.anisoLevel, graphicsCaps.m_MaxAnisoLevel));
    // Depth compare: core from OpenGL ES 3.0, GL_EXT_shadow_samplers below.
    if (caps.hasShadowSamplers && params.shadowSamplingMode == kShadowSamplingRawDepth)
        m_Api.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    else if (caps.hasShadowSamplers && params.shadowSamplingMode == kShadowSamplingCompareDepths)
    {
        // A compare lookup gives 1 where the reference depth is less than or equal to the stored
        // one, and 0 elsewhere. Any sampling mode other than these two leaves the texture's
        // compare state unchanged.
        m_Api.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        m_Api.glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    constexpr GLenum kSRGBDecode = 0x8A48, kDecode = 0x8A49, kSkipDecode = 0x8A4A; // GL_EXT_texture_sRGB_decode
    // The colour space is a sampling choice here, not a storage one: skipping the decode hands the
    // shader the stored sRGB values as they are.
    if (graphicsCaps.gles.m_HasSRGBDecode)
        m_Api.glTexParameteri(record->target, kSRGBDecode,
                              params.colorSpace == kTexColorSpaceSRGB ? kDecode : kSkipDecode);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    // Two steps, the sparse texture's part and then the texture itself. BindTextureForUpload uses
    // just the second when it replaces a texture under the same id.
    DeleteSparseTexture(texture);
    DeleteTextureID(texture, true);
}

// Constant buffers.

void GfxDeviceGLES::UpdateConstantBuffer(CbKey key, const void* data, size_t size)
{
    m_ConstantBuffers.UpdateCB(key, data, size);
}

void GfxDeviceGLES::SetStereoConstantBuffers(int leftNameId, int rightNameId, int mainNameId, size_t size)
{
    // The three names are linked to buffers that already exist, so
    // InitStereoGlobalsBuffersPlatform or UpdateConstantBuffer has to create them first. A failed
    // link is reported here.
    if (!m_ConstantBuffers.SetStereoCBs(uint32_t(leftNameId), uint32_t(rightNameId), uint32_t(mainNameId), size))
        ErrorString("OpenGL ES: stereo constant buffers must exist before they are linked");
}

void GfxDeviceGLES::UpdateActiveConstantBuffers(MonoOrStereoscopicEye eye, bool stereoOnly)
{
    // With stereoOnly the update is narrowed to the stereo buffers of the given eye, unlike the
    // call without arguments that BeforeDrawCall makes.
    m_ConstantBuffers.UpdateBuffers(int(eye), stereoOnly);
}

void GfxDeviceGLES::UpdateActiveConstantBuffersPlatform(MonoOrStereoscopicEye eye, bool stereoOnly)
{
    UpdateActiveConstantBuffers(eye, stereoOnly);
}

void GfxDeviceGLES::InitStereoGlobalsBuffersPlatform(int index, int nameId, size_t size, const void* data)
{
    if (index < 0 || index >= 16)
        return;
    // The list grows on demand, and slots not yet initialised hold -1. A first call with index 3
    // makes four slots, of which 0 to 2 stay -1.
    if (m_StereoGlobalsBuffers.size() <= size_t(index))
        m_StereoGlobalsBuffers.resize(size_t(index) + 1, -1);
    // Creates or refills the buffer and keeps the index that UpdateCB returns. The setters below
    // address the buffer by that index, so this must run before them for the same slot.
    m_StereoGlobalsBuffers[size_t(index)] =
        m_ConstantBuffers.UpdateCB(ConstantBuffersGLES::Key(uint32_t(nameId), size), data, size);
}

namespace
{
constexpr size_t kStereoGlobalsSize = 1088; // both eyes' matrices and positions
}

void GfxDeviceGLES::SetStereoGlobalsBufferPlatform(int index, const void* data)
{
    // An index beyond the initialised slots is ignored without an error. The data must hold the
    // full kStereoGlobalsSize bytes, as the whole block is replaced from offset 0.
    if (index >= 0 && size_t(index) < m_StereoGlobalsBuffers.size() && data != nullptr)
        m_ConstantBuffers.SetCBConstant(m_StereoGlobalsBuffers[size_t(index)], 0, data, kStereoGlobalsSize);
}

void GfxDeviceGLES::SetStereoConstantPlatform(int index, unsigned offset, const Matrix4x4f& matrix)
{
    // Changes one matrix inside the block: 64 bytes, sixteen floats, at the byte offset the caller
    // gives.
    if (index >= 0 && size_t(index) < m_StereoGlobalsBuffers.size())
        m_ConstantBuffers.SetCBConstant(m_StereoGlobalsBuffers[size_t(index)], size_t(offset), matrix.GetPtr(), 64);
}

void GfxDeviceGLES::SetStereoConstantPlatform(int index, unsigned offset, const Vector4f& vector)
{
    // The same for one vector. The 16 bytes start at x and run on through the other three
    // components, which relies on their lying next to each other.
    if (index >= 0 && size_t(index) < m_StereoGlobalsBuffers.size())
        m_ConstantBuffers.SetCBConstant(m_StereoGlobalsBuffers[size_t(index)], size_t(offset), &vector.x, 16);
}
