// The OpenGL ES device's render state: the state objects are applied only when
// a different one is set, and capabilities are enabled only when they change.
// InvalidateState forgets everything, for when GL was touched behind the cache.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace gles_state_detail
{
// The capabilities the cache tracks, by bit.
const GLenum kCaps[] = {GL_BLEND,       GL_DEPTH_TEST,          GL_STENCIL_TEST,
                        GL_CULL_FACE,   GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE,
                        GL_SCISSOR_TEST};
// An entry's index in kCaps is its bit in m_KnownCaps and m_EnabledCaps, so the table can hold at
// most 32 entries.
constexpr int kCapCount = int(sizeof(kCaps) / sizeof(kCaps[0]));

constexpr GLenum kClipDistance0 = 0x3000;   // GL_CLIP_DISTANCE0_EXT
constexpr GLenum kFramebufferSRGB = 0x8DB9; // GL_FRAMEBUFFER_SRGB_EXT

// Returns the position in kCaps, GL_CULL_FACE giving 3 for example, or -1 for a capability the
// cache does not track.
int CapBit(GLenum cap)
{
    for (int i = 0; i < kCapCount; ++i)
        if (kCaps[i] == cap)
            return i;
    return -1;
}
} // namespace gles_state_detail

using namespace gles_state_detail;

// Tracked capabilities reach GL only when their recorded value differs or is not known; one
// outside kCaps is sent on every call. GL_CULL_FACE, for instance, has bit 3 and so mask 8 in both
// words.
void GfxDeviceGLES::SetCapability(uint32_t cap, bool enabled)
{
    const int bit = CapBit(cap);
    if (bit >= 0)
    {
        const uint32_t mask = 1u << bit;
        // A clear bit in m_EnabledCaps can mean "disabled" or "never set", so the call is skipped
        // only when the known bit is there too.
        if ((m_KnownCaps & mask) && ((m_EnabledCaps & mask) != 0) == enabled)
            return;
        m_KnownCaps |= mask;
        m_EnabledCaps = enabled ? (m_EnabledCaps | mask) : (m_EnabledCaps & ~mask);
    }
    ++m_StateCalls;
    if (enabled)
        m_Api.glEnable(cap);
    else
        m_Api.glDisable(cap);
}

// Without the coherent variant, advanced blend equations give undefined results where draws
// overlap unless a barrier stands between them. Coherent drivers order this themselves and need no
// call.
void GfxDeviceGLES::RenderTargetBarrier()
{
    const DriverCapsGLES& caps = m_Api.GetCaps();
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent && m_Api.glBlendBarrier != nullptr)
        m_Api.glBlendBarrier();
}

// Puts the records into values that no real request equals, so the next setter of each kind goes
// through to GL. The front face is the exception: it is sent again at once.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // No stencil reference from 0 to 255 equals -1, so the next SetStencilState sends its calls
    // even for the same state object.
    m_StencilRef = -1;
    OnContextChanged();
    // Makes the next EnableClipPlanes send each plane the context has instead of only the
    // differences.
    m_ClipPlanesKnown = false;
    m_SRGBWriteApplied = -1;
    // Both back-face modes start over (the base forgets the user's).
    m_BackfaceMode = false;
    // ApplyFrontFace computes 0 or 1, so -1 forces the glFrontFace call. It has to be set before
    // that call, and after m_BackfaceMode is reset, because the face is derived from it.
    m_FrontFace = -1;
    ApplyFrontFace();
    // Cube maps filtered across their faces ("force-desktop-glcontext" below the desktop levels). OpenGL ES
    // contexts refuse the enable (GL_INVALID_ENUM): from 3.0 they always filter so, below it they cannot.
    constexpr GLenum kTextureCubeMapSeamless = 0x884F;
    if (GetGraphicsCaps().gles.m_HasSeamlessCubeMap && !m_Api.GetCaps().isES)
        m_Api.glEnable(kTextureCubeMapSeamless);
}

// The two back-face flags cancel out: with both off or both on the face is 0 and clockwise
// triangles are front; with just one on it is 1 and counter-clockwise ones are.
void GfxDeviceGLES::ApplyFrontFace()
{
    const int face = m_BackfaceMode == m_UserBackfaceMode ? 0 : 1;
    if (face == m_FrontFace)
        return;
    m_FrontFace = face;
    m_Api.glFrontFace(face == 0 ? GL_CW : GL_CCW);
    ++m_StateCalls;
}

// Combines with the mode of SetBackfaceMode in ApplyFrontFace, so turning this on while that one
// is on restores clockwise fronts.
void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enable;
    m_StateChanged = true;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetBackfaceMode(bool backface)
{
    if (backface == m_BackfaceMode)
        return;
    m_BackfaceMode = backface;
    ApplyFrontFace();
}

// Overrides the cull mode of whatever raster state is set; kCullUnknown lifts the override.
void GfxDeviceGLES::SetForceCullMode(CullMode mode)
{
    if (mode == m_ForcedCullMode)
        return;
    m_ForcedCullMode = mode;
    m_StateChanged = true;
    // Null derives the state again from the one requested last, so the new mode applies without
    // the caller setting a raster state. Before any has been requested this does nothing, and the
    // mode takes effect with the first one.
    SetRasterState(nullptr);
}

// The request is kept even where the context cannot switch the conversion.
void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_SRGBWriteRequested = enable;
    UpdateSRGBWrite();
}

// Reports the request only where the context can act on it; without write control the answer is
// false whatever was asked.
bool GfxDeviceGLES::GetSRGBWrite()
{
    const DriverCapsGLES& caps = m_Api.GetCaps();
    return caps.hasSRGB && caps.hasSRGBWriteControl && m_SRGBWriteRequested;
}

void GfxDeviceGLES::UpdateSRGBWrite()
{
    const DriverCapsGLES& caps = m_Api.GetCaps();
    if (!caps.hasSRGB)
        return;
    const int wanted = m_SRGBWriteRequested ? 1 : 0;
    // m_SRGBWriteApplied is -1 after InvalidateState, which differs from both 0 and 1 and so
    // forces the call.
    if (wanted != m_SRGBWriteApplied && caps.hasSRGBWriteControl)
    {
        if (wanted)
            m_Api.glEnable(kFramebufferSRGB);
        else
            m_Api.glDisable(kFramebufferSRGB);
        ++m_StateCalls;
    }
    m_SRGBWriteApplied = wanted;
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr)
        return;
    // A target without colour storage is never written; a zero mask needs no blending.
    const RenderSurfaceBase* color = m_ActiveTargets.colorCount > 0 ? m_ActiveTargets.color[0].object : nullptr;
    if (color != nullptr && (color->flags & kSurfaceCreateNotCreated))
        state = m_NoColorWriteBlendState;
    else if (state->sourceState.renderTarget[0].writeMask == 0 && m_NoColorWriteBlendState != nullptr)
        state = m_NoColorWriteBlendState;
    // Compared after the substitution above: two different states with a zero write mask both
    // become m_NoColorWriteBlendState, and the second costs no GL call.
    if (state == m_BlendState)
        return;
    m_BlendState = state;
    const GfxBlendRenderTarget& rt = state->sourceState.renderTarget[0];
    // One and Zero with Add on colour and alpha yield source * 1 + destination * 0, the source
    // itself, so blending can be off with the same result.
    const bool blending =
        !(rt.srcBlend == kBlendOne && rt.dstBlend == kBlendZero && rt.srcBlendAlpha == kBlendOne &&
          rt.dstBlendAlpha == kBlendZero && rt.blendOp == kBlendOpAdd && rt.blendOpAlpha == kBlendOpAdd);
    SetCapability(GL_BLEND, blending);
    // Advanced equations (21 to 35) replace the factors and apply to colour and alpha alike.
    constexpr uint8_t kFirstAdvancedOp = 21, kLastAdvancedOp = 35;
    if (blending && rt.blendOp >= kFirstAdvancedOp && rt.blendOp <= kLastAdvancedOp &&
        GetGraphicsCaps().m_HasAdvancedBlend)
    {
        // Ordered by blend op, starting at 21: op 21 picks index 0, GL_MULTIPLY, op 24 index 3,
        // GL_DARKEN, and op 35 index 14, GL_HSL_LUMINOSITY. A change to the order or the length
        // must go with the two bounds.
        static const GLenum kAdvanced[] = {GL_MULTIPLY,       GL_SCREEN,     GL_OVERLAY,       GL_DARKEN,
                                           GL_LIGHTEN,        GL_COLORDODGE, GL_COLORBURN,     GL_HARDLIGHT,
                                           GL_SOFTLIGHT,      GL_DIFFERENCE, GL_EXCLUSION,     GL_HSL_HUE,
                                           GL_HSL_SATURATION, GL_HSL_COLOR,  GL_HSL_LUMINOSITY};
        m_Api.glBlendEquation(kAdvanced[rt.blendOp - kFirstAdvancedOp]);
        ++m_StateCalls;
    }
    else if (blending)
    {
        m_Api.glBlendFuncSeparate(TranslateGLES::BlendFactor(rt.srcBlend), TranslateGLES::BlendFactor(rt.dstBlend),
                                  TranslateGLES::BlendFactor(rt.srcBlendAlpha),
                                  TranslateGLES::BlendFactor(rt.dstBlendAlpha));
        ++m_StateCalls;
        // Min and max (3 and 4) are an error without them (OpenGL ES 2.0 without
        // GL_EXT_blend_minmax): they add instead, so that the equation of an earlier
        // state does not stay in force.
        constexpr uint8_t kBlendOpMin = 3, kBlendOpMax = 4;
        const bool minMaxBlending = GetGraphicsCaps().m_HasBlendMinMax;
        const auto equation = [minMaxBlending](uint8_t op)
        {
            return !minMaxBlending && (op == kBlendOpMin || op == kBlendOpMax) ? GLenum(GL_FUNC_ADD)
                                                                               : TranslateGLES::BlendEquation(op);
        };
        m_Api.glBlendEquationSeparate(equation(rt.blendOp), equation(rt.blendOpAlpha));
        ++m_StateCalls;
    }
    // The mask holds red in bit 3 down to alpha in bit 0, so 14 writes colour but not alpha. It is
    // sent with blending off as well, since GL applies it either way.
    m_Api.glColorMask((rt.writeMask & 8) != 0, (rt.writeMask & 4) != 0, (rt.writeMask & 2) != 0,
                      (rt.writeMask & 1) != 0);
    ++m_StateCalls;
    SetCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, state->sourceState.alphaToMask != 0);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr || state == m_DepthState)
        return;
    m_DepthState = state;
    const GfxDepthState& depth = state->sourceState;
    // Depth writes need the test on: a disabled function is "always" with the test on.
    const bool test = depth.depthFunc != kFuncDisabled || depth.depthWrite;
    SetCapability(GL_DEPTH_TEST, test);
    // With the test off GL ignores the function, so the old one may stay; a later state that turns
    // the test on sends its own.
    if (test)
    {
        m_Api.glDepthFunc(depth.depthFunc == kFuncDisabled ? GL_ALWAYS
                                                           : TranslateGLES::CompareFunction(depth.depthFunc));
        ++m_StateCalls;
    }
    m_Api.glDepthMask(depth.depthWrite ? GL_TRUE : GL_FALSE);
    ++m_StateCalls;
}

// The reference is not part of the state object, so both are compared: the same state with
// reference 1 and then 2 must be sent twice.
void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == nullptr || (state == m_StencilState && stencilRef == m_StencilRef))
        return;
    m_StencilState = state;
    m_StencilRef = stencilRef;
    const GfxStencilState& s = state->sourceState;
    SetCapability(GL_STENCIL_TEST, s.stencilEnable != 0);
    // Functions, operations and write mask keep their old values while the test is off. The next
    // enabled state is a different object, so it passes the check above and sends them all.
    if (!s.stencilEnable)
        return;
    m_Api.glStencilFuncSeparate(GL_FRONT, TranslateGLES::CompareFunction(s.stencilFuncFront), stencilRef, s.readMask);
    m_Api.glStencilOpSeparate(GL_FRONT, TranslateGLES::StencilOperation(s.stencilFailOpFront),
                              TranslateGLES::StencilOperation(s.stencilZFailOpFront),
                              TranslateGLES::StencilOperation(s.stencilPassOpFront));
    m_Api.glStencilFuncSeparate(GL_BACK, TranslateGLES::CompareFunction(s.stencilFuncBack), stencilRef, s.readMask);
    m_Api.glStencilOpSeparate(GL_BACK, TranslateGLES::StencilOperation(s.stencilFailOpBack),
                              TranslateGLES::StencilOperation(s.stencilZFailOpBack),
                              TranslateGLES::StencilOperation(s.stencilPassOpBack));
    m_Api.glStencilMask(s.writeMask);
    m_StateCalls += 5;
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    // Null: the one asked for last (not its biased or forced variant, which would be varied twice).
    if (state == nullptr)
        state = m_RequestedRasterState;
    if (state == nullptr)
        return;
    // Kept before any variation. With a requested bias of 1 and a global bias of 2 the variant has
    // 3; deriving again from that variant would give 5.
    m_RequestedRasterState = state;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f || m_ForcedCullMode != kCullUnknown)
    {
        GfxRasterState varied = state->sourceState;
        if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
        {
            // The sum is truncated to an integer: a bias of 1 with a global bias of 0.5 stays 1.
            // The slope bias below keeps its fraction.
            varied.depthBias = int(float(varied.depthBias) + m_GlobalDepthBias);
            varied.slopeScaledDepthBias += m_GlobalSlopeDepthBias;
        }
        if (m_ForcedCullMode != kCullUnknown)
            varied.cullMode = m_ForcedCullMode;
        state = CreateRasterState(varied);
    }
    if (state == m_RasterState)
        return;
    m_RasterState = state;
    const GfxRasterState& raster = state->sourceState;
    // Culling has its own record, so raster states that differ only in depth bias leave it alone.
    if (raster.cullMode != m_CullMode)
    {
        m_CullMode = raster.cullMode;
        SetCapability(GL_CULL_FACE, raster.cullMode == kCullFront || raster.cullMode == kCullBack);
        if (raster.cullMode == kCullFront || raster.cullMode == kCullBack)
        {
            m_Api.glCullFace(raster.cullMode == kCullFront ? GL_FRONT : GL_BACK);
            ++m_StateCalls;
        }
    }
    const bool offset = raster.depthBias != 0 || raster.slopeScaledDepthBias != 0.0f;
    SetCapability(GL_POLYGON_OFFSET_FILL, offset);
    if (offset)
    {
        // GL takes the slope factor first and the constant units second.
        m_Api.glPolygonOffset(raster.slopeScaledDepthBias, float(raster.depthBias));
        ++m_StateCalls;
    }
}

// Texture units.

void GfxDeviceGLES::ActiveTextureUnit(int unit)
{
    // After InvalidateTextureUnits the record is ~0u, which no valid unit equals, so the next call
    // is sent.
    if (uint32_t(unit) == m_ActiveTextureUnit)
        return;
    m_ActiveTextureUnit = uint32_t(unit);
    m_Api.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    ++m_StateCalls;
}

void GfxDeviceGLES::BindTextureUnit(int unit, uint32_t name, uint32_t target)
{
    if (unit < 0 || unit >= kTextureUnitCount)
        return;
    TextureUnitRecord& record = m_TextureUnits[unit];
    // Units without sampler objects of our own sample with the texture's parameters.
    const bool samplers = m_Api.GetCaps().hasSamplerObjects;
    // A matching texture is not enough: a sampler object left on the unit would override the
    // texture's own filter and wrap parameters. BindTextureUnitWithSampler clears record.sampler
    // beforehand when it wants to keep the bound one.
    if (record.name == name && record.target == target && (!samplers || record.sampler == 0))
        return;
    ActiveTextureUnit(unit);
    if (samplers && record.sampler != 0)
    {
        m_Api.glBindSampler(GLuint(unit), 0);
        record.sampler = 0;
        ++m_StateCalls;
    }
    // The unit may have got here only to lose its sampler object, in which case the texture is
    // already bound.
    if (record.name != name || record.target != target)
    {
        // Another target on this unit keeps its own binding; it is left as it was.
        m_Api.glBindTexture(target, name);
        record.name = name;
        record.target = target;
        ++m_TextureBinds;
    }
}

// Clears only the name. The sampler object stays recorded because deleting a texture does not
// unbind it, and BindTextureUnit must still remove it later.
void GfxDeviceGLES::ForgetTextureBindings(uint32_t name)
{
    // GL unbinds a deleted texture from the units, and its name may come back for another.
    for (TextureUnitRecord& record : m_TextureUnits)
        if (record.name == name)
            record.name = 0;
}

void GfxDeviceGLES::InvalidateTextureUnits()
{
    m_ActiveTextureUnit = ~0u;
    for (TextureUnitRecord& record : m_TextureUnits)
        record = TextureUnitRecord();
}

// Clip distances.

void GfxDeviceGLES::EnableClipPlanes(uint32_t mask)
{
    const int count = m_Api.GetCaps().maxClipDistances;
    if (count <= 0)
        return;
    // Drops planes the context lacks: with 8 planes a mask of 0x1FF becomes 0xFF. The reduced mask
    // is also what gets recorded, so missing planes never count as changed.
    mask &= count >= 32 ? ~0u : ((1u << count) - 1u);
    // Exclusive or leaves the planes that differ: going from 0b0011 to 0b0110 gives 0b0101, which
    // disables plane 0, enables plane 2 and leaves plane 1 alone. With nothing known, each plane
    // is sent.
    const uint32_t changed = m_ClipPlanesKnown ? (mask ^ m_EnabledClipPlanes) : ((1u << count) - 1u);
    for (int i = 0; i < count; ++i)
    {
        const uint32_t bit = 1u << i;
        if (!(changed & bit))
            continue;
        if (mask & bit)
            m_Api.glEnable(kClipDistance0 + GLenum(i));
        else
            m_Api.glDisable(kClipDistance0 + GLenum(i));
        ++m_StateCalls;
    }
    m_EnabledClipPlanes = mask;
    m_ClipPlanesKnown = true;
}
