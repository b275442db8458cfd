#include "Runtime/GfxDevice/SinglePassStereoSupport.h"

#include "Runtime/GfxDevice/GfxDevice.h"

Matrix4x4f& SinglePassStereoSupportExt::EyeMatrices::Get(BuiltinShaderMatrixParam param)
{
    switch (param)
    {
    case kShaderMatView:
        return view;
    case kShaderMatInvView:
        return invView;
    case kShaderMatViewProj:
        return viewProjection;
    default:
        return projection;
    }
}

void SinglePassStereoSupportExt::InitSinglePassStereoSupport(ISinglePassStereoImpl* impl, GfxDevice* device)
{
    m_Impl = impl;
    m_Device = device;
    if (m_Impl != nullptr)
        m_Impl->InitStereoGlobalsBuffersPlatform();
}

void SinglePassStereoSupportExt::SetSinglePassStereo(SinglePassStereo mode)
{
    m_Mode = mode;
    if (m_Impl == nullptr || m_Device == nullptr)
        return;
    if (mode == kSinglePassStereoSideBySide)
        m_Impl->SetViewportPlatform(m_Viewports[0]);
    else
        m_Impl->SetViewportPlatform(m_Device->GetPlatformAdjustedViewport());
}

void SinglePassStereoSupportExt::SetupStereoMatrixParams(MonoOrStereoscopicEye eye, BuiltinShaderMatrixParam param,
                                                         const Matrix4x4f& m)
{
    if (eye == kMonoOrStereoscopicEyeMono)
    {
        m_Eyes[0].Get(param) = m;
        m_Eyes[1].Get(param) = m;
        return;
    }
    m_Eyes[eye & 1].Get(param) = m;
}

void SinglePassStereoSupportExt::SetStereoMatrixCommon(MonoOrStereoscopicEye, BuiltinShaderMatrixParam,
                                                       const Matrix4x4f&)
{
    // The stereo constant buffers belong to the platform hooks; without them the
    // stored matrices are all there is.
}

const Matrix4x4f& SinglePassStereoSupportExt::GetStereoMatrix(MonoOrStereoscopicEye eye,
                                                              BuiltinShaderMatrixParam param) const
{
    return const_cast<EyeMatrices&>(m_Eyes[eye == kMonoOrStereoscopicEyeMono ? 0 : (eye & 1)]).Get(param);
}

void SinglePassStereoSupportExt::UpdateStereoViewProjectionMatrix(MonoOrStereoscopicEye eye, bool)
{
    for (int e = 0; e < 2; ++e)
    {
        if (eye != kMonoOrStereoscopicEyeMono && e != (eye & 1))
            continue;
        MultiplyMatrices4x4(m_Eyes[e].projection, m_Eyes[e].view, m_Eyes[e].viewProjection);
    }
}

void SinglePassStereoSupportExt::SetStereoViewport(StereoscopicEye eye, const RectT<int>& rect, bool storedOnly)
{
    m_Viewports[eye & 1] = rect;
    if (!storedOnly && m_Impl != nullptr && m_Mode == kSinglePassStereoSideBySide && eye == kStereoscopicEyeLeft)
        m_Impl->SetViewportPlatform(rect);
}

void SinglePassStereoSupportExt::SetStereoScissorRects(const RectT<int>* rects)
{
    if (rects == nullptr)
        return;
    m_ScissorRects[0] = rects[0];
    m_ScissorRects[1] = rects[1];
    if (m_Impl != nullptr)
        m_Impl->SetScissorRectPlatform(rects[0]);
}

void SinglePassStereoSupportExt::SaveStereoConstants()
{
    m_SavedEyes[0] = m_Eyes[0];
    m_SavedEyes[1] = m_Eyes[1];
}

void SinglePassStereoSupportExt::RestoreStereoConstants()
{
    m_Eyes[0] = m_SavedEyes[0];
    m_Eyes[1] = m_SavedEyes[1];
}

namespace
{
constexpr int kSharedGlobalsBuffer = 0;
}

void SinglePassStereoSupportExt::AfterSetViewMatrix()
{
    if (m_Impl == nullptr || m_Device == nullptr)
        return;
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
    AfterSetProjectionMatrix();
    AfterUpdateViewProjectionMatrix();
}
