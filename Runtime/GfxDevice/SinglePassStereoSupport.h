#pragma once
// The per-eye half of a graphics device: each eye's built-in matrices,
// viewport and scissor, and the single-pass stereo mode. A device embeds one
// and forwards its stereo operations to it; platform hooks (ISinglePassStereoImpl)
// get the values a back end must apply. Without hooks the values are only stored.
//
//   m_StereoSupport.InitSinglePassStereoSupport(nullptr, this);
//   m_StereoSupport.SetupStereoMatrixParams(kMonoOrStereoscopicEyeLeft, kShaderMatView, view);
//   m_StereoSupport.GetStereoMatrix(kMonoOrStereoscopicEyeLeft, kShaderMatView);
//
// Used by the thread that owns its device.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

class GfxDevice;

class VertexDeclaration;

// The platform hooks a device implements for stereo.
class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() = default;
    virtual void SetViewportPlatform(const RectT<int>& rect) = 0;
    virtual void EnableScissorRectsPlatform() = 0;
    virtual void SetScissorRectPlatform(const RectT<int>& rect) = 0;
    // Binds each constant buffer's copy for `eye`; with stereoOnly, only those that have per-eye copies.
    virtual void UpdateActiveConstantBuffersPlatform(MonoOrStereoscopicEye eye, bool stereoOnly) = 0;
    // Makes globals buffer `index` as the constant buffer (nameId, size) holding `data`.
    virtual void InitStereoGlobalsBuffersPlatform(int index, int nameId, size_t size, const void* data) = 0;
    virtual void SetStereoGlobalsBufferPlatform(int index, const void* data) = 0;
    virtual void SetStereoConstantPlatform(int buffer, unsigned offset, const Matrix4x4f& matrix) = 0;
    virtual void SetStereoConstantPlatform(int buffer, unsigned offset, const Vector4f& vector) = 0;
    // One eye's draw (or both, with stereo instancing doubling the instances).
    virtual void DrawBufferRangesPlatform(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams,
                                          int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                          VertexDeclaration* vertexDecl, ShaderChannelMask channels,
                                          unsigned long maxVertices, bool bothEyes) = 0;

    // Whether shaders read both eyes' indices from one buffer ("OrreryStereoEyeIndices")
    // rather than one index per eye.
    bool UsesStereoEyeIndices() const { return m_StereoEyeIndices; }

protected:
    bool m_StereoEyeIndices = false;
};

// The stereo globals shaders read: two of each entry, eye 0 then eye 1.
struct StereoGlobalsConstantBuffer
{
    Matrix4x4f projection[2]; // device-adjusted
    Matrix4x4f view[2];
    Matrix4x4f invView[2];
    Matrix4x4f viewProjection[2];
    Matrix4x4f cameraProjection[2];
    Matrix4x4f cameraInvProjection[2];
    Matrix4x4f worldToCamera[2];
    Matrix4x4f cameraToWorld[2];
    Vector4f cameraPosition[2]; // w = 1
    Vector4f scaleOffset[2];    // x scale, y scale, x offset, y offset
};
static_assert(sizeof(StereoGlobalsConstantBuffer) == 1088, "shaders read 1088 bytes of stereo globals");

class SinglePassStereoSupportExt
{
public:
    void InitSinglePassStereoSupport(ISinglePassStereoImpl* impl, GfxDevice* device);
    void SetSinglePassStereo(SinglePassStereo mode);
    SinglePassStereo GetSinglePassStereo() const { return m_Mode; }

    void SetCopyMonoTransformsToStereo(bool copy) { m_CopyMonoTransforms = copy; }
    bool GetCopyMonoTransformsToStereo() const { return m_CopyMonoTransforms; }

    // Stores one built-in matrix of one eye (mono: both eyes): projection, view, world-to-camera (4),
    // camera-to-world (5), camera projection (16) and its inverse (17); others are refused with an error.
    void SetupStereoMatrixParams(MonoOrStereoscopicEye eye, BuiltinShaderMatrixParam param, const Matrix4x4f& m);
    void SetStereoMatrixCommon(MonoOrStereoscopicEye eye, BuiltinShaderMatrixParam param, const Matrix4x4f& m);
    const Matrix4x4f& GetStereoMatrix(MonoOrStereoscopicEye eye, BuiltinShaderMatrixParam param) const;
    // View-projection of the eye from its stored view and projection.
    void UpdateStereoViewProjectionMatrix(MonoOrStereoscopicEye eye, bool storedOnly);

    void SetStereoViewport(StereoscopicEye eye, const RectT<int>& rect, bool storedOnly);
    const RectT<int>& GetStereoViewport(StereoscopicEye eye) const { return m_Viewports[eye & 1]; }
    void SetStereoScissorRects(const RectT<int>* rects);
    const RectT<int>& GetStereoScissorRect(StereoscopicEye eye) const { return m_ScissorRects[eye & 1]; }

    void SaveStereoConstants();
    void RestoreStereoConstants();

    // 0 left, 1 right, 2 mono or both.
    MonoOrStereoscopicEye GetActiveMonoOrStereoscopicEye() const { return m_ActiveEye; }
    // [0] the shared (mono) buffer, [1] the per-eye one, [2] the saved copy of [1].
    const StereoGlobalsConstantBuffer& GetStereoGlobalsCache(int index) const { return m_Globals[index % 3]; }

    // Around every draw of a back end: an eye the device's eye mask leaves out gets zero
    // projections (instancing and multiview) for the draw; side by side draws each eye in turn.
    void BeforeDrawCallStereo();
    void BeforeSecondEyeDrawCall();
    void AfterDrawCallStereo();
    void DrawBuffersStereo(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams,
                           int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                           VertexDeclaration* vertexDecl, ShaderChannelMask channels, uint32_t maxVertices);

    // Called by a back end after it changed its device matrices, in mono too, so the
    // shared globals buffer (index 0) follows the device's view and projection.
    void AfterSetViewMatrix();
    void AfterSetProjectionMatrix();
    void AfterUpdateViewProjectionMatrix();
    void AfterSetInvertProjectionMatrix();

    // Byte offsets in a globals buffer of eye 0's matrices.
    static constexpr int kProjectionOffset = 0;
    static constexpr int kViewOffset = 128;
    static constexpr int kInvViewOffset = 256;
    static constexpr int kViewProjectionOffset = 384;

private:
    struct EyeMatrices
    {
        Matrix4x4f view;
        Matrix4x4f invView;
        Matrix4x4f projection;
        Matrix4x4f viewProjection;
        Matrix4x4f worldToCamera;
        Matrix4x4f cameraToWorld;
        Matrix4x4f cameraProjection;
        Matrix4x4f cameraInvProjection;
        // Null for a parameter the eyes do not keep.
        Matrix4x4f* Find(int param);
    };

    void UploadGlobal(int buffer, int offset, int eye, const Matrix4x4f& m);
    void UploadGlobal(int buffer, int offset, int eye, const Vector4f& v);
    void ApplyEyeViewport(int eye);

    StereoGlobalsConstantBuffer m_Globals[3] = {};
    MonoOrStereoscopicEye m_ActiveEye = kMonoOrStereoscopicEyeMono;
    bool m_ConstantsSaved = false;
    bool m_BothEyesDrawn = true;
    bool m_ScissorRectsEnabled = false;
    ISinglePassStereoImpl* m_Impl = nullptr;
    GfxDevice* m_Device = nullptr;
    SinglePassStereo m_Mode = kSinglePassStereoNone;
    bool m_CopyMonoTransforms = false;
    EyeMatrices m_Eyes[2];
    EyeMatrices m_SavedEyes[2];
    RectT<int> m_Viewports[2];
    RectT<int> m_ScissorRects[2];
};
