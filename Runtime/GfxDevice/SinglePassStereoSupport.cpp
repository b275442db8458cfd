/*
 * Keeps each eye's matrices, viewport and scissor for single-pass stereo and passes them to
 * platform hooks. Two stores exist side by side: m_Eyes holds what SetupStereoMatrixParams was
 * given, while m_Globals caches constant buffer contents that are uploaded at fixed byte offsets.
 * InitSinglePassStereoSupport comes first, since it supplies the hooks and the device that the
 * rest test for null. Around a draw, BeforeDrawCallStereo hides a masked-out eye,
 * DrawBuffersStereo issues the draws, and AfterDrawCallStereo uploads the hidden eye's matrices
 * again. A projection goes in before its view, because the setters rebuild the view-projection
 * only for a view.
 */
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

Matrix4x4f* SinglePassStereoSupportExt::EyeMatrices::Find(int param)
{
    switch (param)
    {
    case kShaderMatProj:
        return &projection;
    case kShaderMatView:
        return &view;
    case kShaderMatInvView:
        return &invView;
    case kShaderMatViewProj:
        return &viewProjection;
    // The bare numbers from here on are the ones named kMatWorldToCamera, kMatCameraToWorld,
    // kMatCameraProjection and kMatCameraInvProjection further down.
    case 4:
        return &worldToCamera;
    case 5:
        return &cameraToWorld;
    case 16:
        return &cameraProjection;
    case 17:
        return &cameraInvProjection;
    default:
        return nullptr;
    }
}

namespace stereo_support_detail
{
// Byte offsets of eye 0's entries in a globals buffer; eye 1's follow at +64 (matrices) or +16.
constexpr int kCameraProjectionOffset = 512;
// The offsets follow the field order of StereoGlobalsConstantBuffer, two 64-byte matrices per
// entry, so 512 + 2 * 64 = 640. Reordering that struct means changing them too.
constexpr int kCameraInvProjectionOffset = 640;
constexpr int kWorldToCameraOffset = 768;
constexpr int kCameraToWorldOffset = 896;
constexpr int kCameraPositionOffset = 1024;
// Built-in matrices the per-eye buffer takes besides projection (0) and view (1).
constexpr int kMatWorldToCamera = 4;
constexpr int kMatCameraToWorld = 5;
constexpr int kMatCameraProjection = 16;
constexpr int kMatCameraInvProjection = 17;
Matrix4x4f MakeZeroMatrix()
{
    // All 16 elements are written, so the result does not rest on what the default constructor
    // leaves.
    Matrix4x4f m;
    for (int i = 0; i < 16; i++)
        m[i] = 0.0f;
    return m;
}
const Matrix4x4f s_kZeroMatrix = MakeZeroMatrix();

int NameID(const char* name)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    return id.index;
}

CbKey Key(int nameId, size_t size)
{
    // The name fills the low 32 bits and the size the high ones, so name 7 with 16 bytes gives
    // 0x0000001000000007. One name at two sizes makes two distinct keys.
    return CbKey(uint32_t(nameId)) | (CbKey(size) << 32);
}

// The eye-index buffers: one index per eye, or (with the implementation's flag) both in one.
void UploadEyeIndexBuffers(GfxDevice& device, bool eyeIndices)
{
    if (eyeIndices)
    {
        const float zeros[8] = {};
        // The first four floats belong to eye 0 and the last four to eye 1. One buffer thus serves
        // both eyes, which is why perEye is passed twice below.
        const float leftRight[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        const int mono = NameID("OrreryStereoEyeIndices"), perEye = NameID("OrreryStereoEyeIndices_LeftRight");
        device.UpdateConstantBuffer(Key(mono, sizeof(zeros)), zeros, sizeof(zeros));
        device.UpdateConstantBuffer(Key(perEye, sizeof(leftRight)), leftRight, sizeof(leftRight));
        device.SetStereoConstantBuffers(perEye, perEye, mono, sizeof(zeros));
        return;
    }
    // The rows are mono, left and right, in the order of names. Only the right eye's row starts
    // with 1, and mono reads as eye 0.
    const uint32_t indices[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}};
    const int names[3] = {NameID("OrreryStereoEyeIndex"), NameID("OrreryEyeIndex_Left"),
                          NameID("OrreryEyeIndex_Right")};
    for (int i = 0; i < 3; i++)
        device.UpdateConstantBuffer(Key(names[i], sizeof(indices[i])), indices[i], sizeof(indices[i]));
    device.SetStereoConstantBuffers(names[1], names[2], names[0], sizeof(indices[0]));
}
} // namespace stereo_support_detail

void SinglePassStereoSupportExt::InitSinglePassStereoSupport(ISinglePassStereoImpl* impl, GfxDevice* device)
{
    // A null impl keeps the hooks of an earlier call, whereas the device is replaced even by null.
    if (impl != nullptr)
        m_Impl = impl;
    m_Device = device;
    // The shared buffer covers the whole target; the per-eye one halves it side by side.
    for (int eye = 0; eye < 2; eye++)
        m_Globals[0].scaleOffset[eye] = Vector4f(1, 1, 0, 0);
    m_Globals[1].scaleOffset[0] = Vector4f(0.5f, 1, 0, 0);
    // With scale 0.5 and offset 0.5, x from 0 to 1 lands in 0.5 to 1, the right half of the
    // target.
    m_Globals[1].scaleOffset[1] = Vector4f(0.5f, 1, 0.5f, 0);
    // Without platform hooks there are no stereo buffers to make or link.
    if (m_Impl != nullptr)
    {
        using namespace stereo_support_detail;
        // The scale and offset values are filled in above first, because the hooks receive the
        // addresses of these structs as the buffers' data.
        const int mono = NameID("OrreryStereoGlobals"), perEye = NameID("OrreryStereoGlobals_LeftRight");
        m_Impl->InitStereoGlobalsBuffersPlatform(0, mono, sizeof(m_Globals[0]), &m_Globals[0]);
        m_Impl->InitStereoGlobalsBuffersPlatform(1, perEye, sizeof(m_Globals[1]), &m_Globals[1]);
        if (m_Device != nullptr)
        {
            // Left and right share one name here, since every entry of the per-eye buffer already
            // holds both eyes.
            m_Device->SetStereoConstantBuffers(perEye, perEye, mono, sizeof(m_Globals[0]));
            UploadEyeIndexBuffers(*m_Device, m_Impl->UsesStereoEyeIndices());
        }
    }
    m_Mode = kSinglePassStereoNone;
    m_ActiveEye = kMonoOrStereoscopicEyeMono;
    m_ConstantsSaved = false;
    m_BothEyesDrawn = true;
}

void SinglePassStereoSupportExt::SetSinglePassStereo(SinglePassStereo mode)
{
    // Read before m_Mode is overwritten, because leaving side by side has to be told apart below.
    const SinglePassStereo previous = m_Mode;
    m_Mode = mode;
    // Each stereo mode starts on the left eye, which matches the left viewport applied below for
    // side by side.
    m_ActiveEye = mode == kSinglePassStereoNone ? kMonoOrStereoscopicEyeMono : kMonoOrStereoscopicEyeLeft;
    if (m_Impl == nullptr || m_Device == nullptr)
        return;
    // Entering side by side applies the stored left viewport, so SetStereoViewport should have run
    // by then. Going from there to none puts the device's full viewport back; other changes leave
    // the viewport alone.
    if (mode == kSinglePassStereoSideBySide)
        m_Impl->SetViewportPlatform(m_Viewports[0]);
    else if (mode == kSinglePassStereoNone && previous == kSinglePassStereoSideBySide)
        m_Impl->SetViewportPlatform(m_Device->GetPlatformAdjustedViewport());
}

void SinglePassStereoSupportExt::UploadGlobal(int buffer, int offset, int eye, const Matrix4x4f& m)
{
    // Only the platform's buffer changes, not m_Globals, which lets the draw hooks override a
    // matrix for a while. Eye 1's view goes to 128 + 64 = 192.
    if (m_Impl != nullptr)
        m_Impl->SetStereoConstantPlatform(buffer, unsigned(offset + 64 * eye), m);
}

void SinglePassStereoSupportExt::UploadGlobal(int buffer, int offset, int eye, const Vector4f& v)
{
    // Vectors are 16 bytes wide, so eye 1's camera position goes to 1024 + 16 = 1040.
    if (m_Impl != nullptr)
        m_Impl->SetStereoConstantPlatform(buffer, unsigned(offset + 16 * eye), v);
}

void SinglePassStereoSupportExt::ApplyEyeViewport(int eye)
{
    if (m_Impl == nullptr)
        return;
    // The mask maps mono, value 2, to eye 0 and keeps the index within the two stored rectangles.
    m_Impl->SetViewportPlatform(m_Viewports[eye & 1]);
    // Scissors follow the eye only once SetStereoScissorRects has supplied a pair.
    if (m_ScissorRectsEnabled)
        m_Impl->SetScissorRectPlatform(m_ScissorRects[eye & 1]);
}

// Writes m_Eyes only and uploads nothing; SetStereoMatrixCommon is the path to the constant
// buffers.
void SinglePassStereoSupportExt::SetupStereoMatrixParams(MonoOrStereoscopicEye eye, BuiltinShaderMatrixParam param,
                                                         const Matrix4x4f& m)
{
    // The inverse view and the view-projection follow from the others.
    if (param == kShaderMatInvView || param == kShaderMatViewProj || m_Eyes[0].Find(param) == nullptr)
    {
        ErrorString("Trying to set an unsupported stereo matrix.");
        return;
    }
    for (int e = 0; e < 2; e++)
        if (eye == kMonoOrStereoscopicEyeMono || e == (eye & 1))
        {
            *m_Eyes[e].Find(param) = m;
            // The product is rebuilt for a view but not for a projection. After a projection
            // change alone, UpdateStereoViewProjectionMatrix brings it up to date.
            if (param == kShaderMatView)
                MultiplyMatrices4x4(m_Eyes[e].projection, m_Eyes[e].view, m_Eyes[e].viewProjection);
        }
}

// Stores the matrix in m_Globals and uploads it together with whatever derives from it. The matrix
// itself is not put into m_Eyes, so GetStereoMatrix does not return it.
void SinglePassStereoSupportExt::SetStereoMatrixCommon(MonoOrStereoscopicEye eye, BuiltinShaderMatrixParam param,
                                                       const Matrix4x4f& m)
{
    using namespace stereo_support_detail;
    // Eyes 0 and 1 write their slot of the per-eye buffer, mono slot 0 of the shared one.
    const int buffer = eye == kMonoOrStereoscopicEyeMono ? 0 : 1;
    const int slot = eye == kMonoOrStereoscopicEyeMono ? 0 : (eye & 1);
    StereoGlobalsConstantBuffer& g = m_Globals[buffer];
    switch (int(param))
    {
    case kShaderMatProj:
    {
        g.projection[slot] = m;
        // The cached projection is the device-adjusted one, and the view case multiplies with it.
        // Without a device the matrix stays as given.
        if (m_Device != nullptr)
            m_Device->CalculateDeviceProjectionMatrix(g.projection[slot], GetGraphicsCaps().m_UsesOpenGLClipSpace,
                                                      m_Device->GetInvertProjectionMatrix());
        UploadGlobal(buffer, kProjectionOffset, slot, g.projection[slot]);
        break;
    }
    case kShaderMatView:
        g.view[slot] = m;
        // A new view changes three entries: the view, its inverse and the view-projection. All are
        // computed in the cache first and then uploaded, so shaders get a matching set.
        InvertMatrix4x4_General3D(m.GetPtr(), g.invView[slot].GetPtr());
        MultiplyMatrices4x4(g.projection[slot], g.view[slot], g.viewProjection[slot]);
        UploadGlobal(buffer, kViewOffset, slot, g.view[slot]);
        UploadGlobal(buffer, kInvViewOffset, slot, g.invView[slot]);
        UploadGlobal(buffer, kViewProjectionOffset, slot, g.viewProjection[slot]);
        // Refreshes the separate product in m_Eyes from the view and projection stored there, not
        // from m.
        UpdateStereoViewProjectionMatrix(eye, true);
        break;
    case kMatWorldToCamera:
        g.worldToCamera[slot] = m;
        UploadGlobal(buffer, kWorldToCameraOffset, slot, m);
        break;
    case kMatCameraProjection:
        g.cameraProjection[slot] = m;
        UploadGlobal(buffer, kCameraProjectionOffset, slot, m);
        break;
    case kMatCameraInvProjection:
        g.cameraInvProjection[slot] = m;
        UploadGlobal(buffer, kCameraInvProjectionOffset, slot, m);
        break;
    case kMatCameraToWorld:
    {
        g.cameraToWorld[slot] = m;
        // The position is taken out of the same matrix, so the two entries cannot drift apart.
        const Vector3f position = m.GetPosition();
        g.cameraPosition[slot] = Vector4f(position.x, position.y, position.z, 1.0f);
        UploadGlobal(buffer, kCameraToWorldOffset, slot, m);
        UploadGlobal(buffer, kCameraPositionOffset, slot, g.cameraPosition[slot]);
        break;
    }
    default:
        ErrorString("Invalid param to SetStereoMatrix()");
        break;
    }
}

const Matrix4x4f& SinglePassStereoSupportExt::GetStereoMatrix(MonoOrStereoscopicEye eye,
                                                              BuiltinShaderMatrixParam param) const
{
    // The cast is needed because Find is not const; nothing is written through it. Mono reads eye
    // 0.
    EyeMatrices& matrices = const_cast<EyeMatrices&>(m_Eyes[eye == kMonoOrStereoscopicEyeMono ? 0 : (eye & 1)]);
    // The inverse view is refused although Find knows it, while the view-projection may be read. A
    // refused parameter logs an error and yields identity, so the returned reference is valid
    // either way.
    Matrix4x4f* found = param == kShaderMatInvView ? nullptr : matrices.Find(param);
    if (found == nullptr)
    {
        ErrorString("Trying to get an unsupported stereo matrix.");
        return Matrix4x4f::identity;
    }
    return *found;
}

void SinglePassStereoSupportExt::UpdateStereoViewProjectionMatrix(MonoOrStereoscopicEye eye, bool)
{
    for (int e = 0; e < 2; ++e)
    {
        // Mono passes this test for both eyes; a single eye skips the other one.
        if (eye != kMonoOrStereoscopicEyeMono && e != (eye & 1))
            continue;
        MultiplyMatrices4x4(m_Eyes[e].projection, m_Eyes[e].view, m_Eyes[e].viewProjection);
    }
}

void SinglePassStereoSupportExt::SetStereoViewport(StereoscopicEye eye, const RectT<int>& rect, bool storedOnly)
{
    m_Viewports[eye & 1] = rect;
    // The right rectangle is only stored here, because BeforeSecondEyeDrawCall applies it when the
    // drawing switches eyes.
    if (!storedOnly && m_Impl != nullptr && m_Mode == kSinglePassStereoSideBySide && eye == kStereoscopicEyeLeft)
        m_Impl->SetViewportPlatform(rect);
}

void SinglePassStereoSupportExt::SetStereoScissorRects(const RectT<int>* rects)
{
    // Null keeps the earlier rectangles and flag; otherwise rects must point to two entries, left
    // then right.
    if (rects == nullptr)
        return;
    m_ScissorRects[0] = rects[0];
    m_ScissorRects[1] = rects[1];
    m_ScissorRectsEnabled = true;
    if (m_Impl != nullptr)
    {
        m_Impl->EnableScissorRectsPlatform();
        // Mono and left both take rectangle 0.
        m_Impl->SetScissorRectPlatform(m_ScissorRects[m_ActiveEye == kMonoOrStereoscopicEyeRight ? 1 : 0]);
    }
}

void SinglePassStereoSupportExt::SaveStereoConstants()
{
    m_SavedEyes[0] = m_Eyes[0];
    m_SavedEyes[1] = m_Eyes[1];
    // Slot 2 holds a single saved copy, so a second save replaces the first. The shared buffer in
    // slot 0 is not saved.
    m_Globals[2] = m_Globals[1];
    m_ConstantsSaved = true;
}

// Needs an earlier SaveStereoConstants, since the saved copies are taken without consulting
// m_ConstantsSaved.
void SinglePassStereoSupportExt::RestoreStereoConstants()
{
    m_Eyes[0] = m_SavedEyes[0];
    m_Eyes[1] = m_SavedEyes[1];
    m_Globals[1] = m_Globals[2];
    // The whole buffer is handed over at once, so every entry uploaded since the save is replaced.
    if (m_Impl != nullptr)
        m_Impl->SetStereoGlobalsBufferPlatform(1, &m_Globals[2]);
    m_ConstantsSaved = false;
}

void SinglePassStereoSupportExt::BeforeDrawCallStereo()
{
    // With no device to ask, both eyes count as drawn and nothing is hidden.
    const TargetEyeMask mask = m_Device != nullptr ? m_Device->GetSinglePassStereoEyeMask() : kTargetEyeMaskBoth;
    if (mask != kTargetEyeMaskBoth &&
        (m_Mode == kSinglePassStereoInstancing || m_Mode == kSinglePassStereoMultiview))
    {
        // A left-only mask turns off the doubled draw that DrawBuffersStereo would make for
        // instancing. A right-only mask keeps it and relies on the zero matrices to hide the left
        // eye.
        m_BothEyesDrawn = mask != kTargetEyeMaskLeft;
        // The eye left out collapses its geometry to a point.
        const int hidden = mask == kTargetEyeMaskLeft ? 1 : 0;
        // The zeros go to the platform only, and m_Globals[1] keeps the real matrices for
        // AfterDrawCallStereo. For a left-only mask, eye 1 is hidden by writes at 64 and 384 + 64
        // = 448.
        UploadGlobal(1, kProjectionOffset, hidden, stereo_support_detail::s_kZeroMatrix);
        UploadGlobal(1, kViewProjectionOffset, hidden, stereo_support_detail::s_kZeroMatrix);
        if (mask == kTargetEyeMaskRight)
            ApplyEyeViewport(1);
    }
    if (m_Impl != nullptr)
        m_Impl->UpdateActiveConstantBuffersPlatform(m_ActiveEye, false);
}

void SinglePassStereoSupportExt::AfterDrawCallStereo()
{
    // The mask and mode must still be those BeforeDrawCallStereo saw, or a different eye would be
    // restored than the one hidden.
    const TargetEyeMask mask = m_Device != nullptr ? m_Device->GetSinglePassStereoEyeMask() : kTargetEyeMaskBoth;
    if (mask == kTargetEyeMaskBoth ||
        (m_Mode != kSinglePassStereoInstancing && m_Mode != kSinglePassStereoMultiview))
        return;
    m_BothEyesDrawn = true;
    const int hidden = mask == kTargetEyeMaskLeft ? 1 : 0;
    UploadGlobal(1, kProjectionOffset, hidden, m_Globals[1].projection[hidden]);
    UploadGlobal(1, kViewProjectionOffset, hidden, m_Globals[1].viewProjection[hidden]);
    // Undoes the switch to the right eye's viewport made before the draw.
    if (mask == kTargetEyeMaskRight)
        ApplyEyeViewport(0);
}

void SinglePassStereoSupportExt::BeforeSecondEyeDrawCall()
{
    // This toggles rather than selecting the right eye, so a pair of draws may start with either
    // one.
    m_ActiveEye = m_ActiveEye == kMonoOrStereoscopicEyeLeft ? kMonoOrStereoscopicEyeRight : kMonoOrStereoscopicEyeLeft;
    ApplyEyeViewport(m_ActiveEye);
    // Passing true limits the rebinding to buffers with per-eye copies, as the others do not
    // change between eyes.
    if (m_Impl != nullptr)
        m_Impl->UpdateActiveConstantBuffersPlatform(m_ActiveEye, true);
}

void SinglePassStereoSupportExt::DrawBuffersStereo(GfxBuffer* indexBuffer, int indexStride,
                                                   const VertexStreamSource* streams, int streamCount,
                                                   const DrawBuffersRange* ranges, int rangeCount,
                                                   VertexDeclaration* vertexDecl, ShaderChannelMask channels,
                                                   uint32_t maxVertices)
{
    // Mode values above multiview draw nothing.
    if (m_Impl == nullptr || int(m_Mode) > int(kSinglePassStereoMultiview))
        return;
    auto draw = [&](bool bothEyes)
    {
        m_Impl->DrawBufferRangesPlatform(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount,
                                         vertexDecl, channels, maxVertices, bothEyes);
    };
    if (m_Mode == kSinglePassStereoSideBySide)
    {
        // No rendering plug-in here draws both eyes at once: each eye the mask holds gets its draw.
        const int mask = m_Device != nullptr ? int(m_Device->GetSinglePassStereoEyeMask()) : 3;
        // The eye left active by the previous draw goes first, which saves a switch: one draw runs
        // left then right, the next right then left. Bit 0 of the mask is the left eye and bit 1
        // the right.
        const int active = m_ActiveEye == kMonoOrStereoscopicEyeRight ? 1 : 0;
        if ((mask & (1 << active)) != 0)
            draw(false);
        if ((mask & (1 << (1 - active))) != 0)
        {
            // Must precede the draw, as it makes the other eye active and applies its viewport and
            // buffers. That eye stays active afterwards.
            BeforeSecondEyeDrawCall();
            draw(false);
        }
        return;
    }
    // Only instancing asks for both eyes, and then with the flag BeforeDrawCallStereo set, so that
    // call has to come first. Multiview and mono make one plain draw.
    draw(m_Mode == kSinglePassStereoInstancing ? m_BothEyesDrawn : false);
}

namespace
{
constexpr int kSharedGlobalsBuffer = 0;
}

void SinglePassStereoSupportExt::AfterSetViewMatrix()
{
    if (m_Impl == nullptr || m_Device == nullptr)
        return;
    // The values come from the device rather than m_Globals[0], and that cache is not updated. The
    // view-projection is sent along because it depends on the view.
    const BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    m_Impl->SetStereoConstantPlatform(kSharedGlobalsBuffer, kViewOffset, values.GetMatrixParam(kShaderMatView));
    m_Impl->SetStereoConstantPlatform(kSharedGlobalsBuffer, kInvViewOffset, values.GetMatrixParam(kShaderMatInvView));
    m_Impl->SetStereoConstantPlatform(kSharedGlobalsBuffer, kViewProjectionOffset,
                                      values.GetMatrixParam(kShaderMatViewProj));
}

void SinglePassStereoSupportExt::AfterSetProjectionMatrix()
{
    if (m_Impl == nullptr || m_Device == nullptr)
        return;
    // Only the projection is sent; the product follows through AfterUpdateViewProjectionMatrix
    // once the device has recomputed it.
    m_Impl->SetStereoConstantPlatform(kSharedGlobalsBuffer, kProjectionOffset,
                                      m_Device->GetBuiltinParamValues().GetMatrixParam(kShaderMatProj));
}

void SinglePassStereoSupportExt::AfterUpdateViewProjectionMatrix()
{
    if (m_Impl == nullptr || m_Device == nullptr)
        return;
    m_Impl->SetStereoConstantPlatform(kSharedGlobalsBuffer, kViewProjectionOffset,
                                      m_Device->GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj));
}

void SinglePassStereoSupportExt::AfterSetInvertProjectionMatrix()
{
    // Flipping the projection alters it and the product but not the view, so just those two are
    // sent.
    AfterSetProjectionMatrix();
    AfterUpdateViewProjectionMatrix();
}
