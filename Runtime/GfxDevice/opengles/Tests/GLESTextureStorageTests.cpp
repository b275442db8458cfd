// Texture storage on Mesa: uploads into immutable storage (and level by level
// where there is none), re-uploads that no longer fit it, sRGB textures written
// by compute kernels through linear views, buffers read as textures through a
// texture id of their own.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTexelReadback.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace gles_texture_storage_tests
{
using Rgba = std::array<uint8_t, 4>;

// Puts texels into textures by upload, by clearing and by compute kernel, then compares the
// device's record, the GL objects and the values read back. The helpers build the inputs: kernels
// and compute buffers are noted in m_Programs and m_Buffers for TearDown, while deleting a texture
// is left to the test. A kernel runs in a fixed order: program set, resources bound, dispatch,
// read-back. Reading texels back makes the device forget its bindings. An upload may put another
// GL texture behind an id, so tests look the record up again after one.
class GLESTextureStorageTest : public GLESDeviceFixture
{
protected:
    void TearDown() override
    {
        // Both loops need m_Device, so the base class's TearDown has to come after them.
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        for (ComputeProgramHandle& program : m_Programs)
            m_Device->DestroyComputeProgram(program);
        GLESDeviceFixture::TearDown();
    }

    ApiGLES& GL() { return m_Device->GetApi(); }

    std::vector<Rgba> Texels(uint32_t name, uint32_t target, int level, int layer, int width, int height)
    {
        return ReadTexelsGLES(*m_Device, name, target, level, layer, width, height);
    }

    GLint TexParameter(const TextureGLES& record, GLenum name)
    {
        // A failed query leaves the value alone, and -1 is no valid answer for the parameters
        // asked for here.
        GLint value = -1;
        // GL answers for the texture bound to the target on the active unit, so the record's
        // texture has to be bound there first.
        m_Device->BindTextureForEdit(record.texture, record.target);
        GL().glGetTexParameteriv(record.target, name, &value);
        return value;
    }

    ComputeProgramHandle Program(const std::string& body)
    {
        // The local size is fixed at 4 x 4, so one group runs 16 invocations: one for each texel
        // of a 4 x 4 image or each float of a 64 byte buffer. A body must not give its own version
        // or local size.
        const std::string source = "#version 320 es\nlayout(local_size_x = 4, local_size_y = 4) in;\n" + body;
        ComputeProgramHandle program =
            m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
        // Noted even if the program did not compile, so callers have to check IsValid before they
        // use it.
        m_Programs.push_back(program);
        return program;
    }

    GfxBuffer* ComputeBuffer(size_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetStructured;
        desc.mode = kGfxBufferModeDynamic;
        // Resource bindings name a buffer by this id and not by its pointer, so a buffer that
        // kernels use needs one.
        desc.computeBufferID = m_Device->CreateComputeBufferID();
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, nullptr, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    std::vector<float> Read(GfxBuffer* buffer, size_t count)
    {
        // Floats of 4 bytes each. The tests expect no negative value, so a -1 left over shows that
        // nothing was read into that place.
        std::vector<float> values(count, -1.0f);
        m_Device->GetComputeBufferData(buffer, values.data(), count * 4, 0);
        return values;
    }

    // A 4 x 4 texture of one colour under a new id.
    TextureID Texture(GraphicsFormat format, Rgba colour)
    {
        const TextureID texture = m_Device->CreateTextureID();
        // 16 texels of 4 bytes fill the one level with 64 bytes, whichever 8-bit RGBA format is
        // asked for.
        std::vector<Rgba> pixels(16, colour);
        m_Device->UploadTexture2D(texture, kTexDim2D, pixels[0].data(), int(pixels.size() * 4), 4, 4, format, 1, 0, 0);
        return texture;
    }

    // Writes one colour into every texel of the image at binding 0 with a 4 x 4 kernel.
    void WriteImage(TextureID texture)
    {
        // The colours are whole 255ths, so an RGBA8 image holds exactly {64, 128, 255, 0}
        // afterwards.
        ComputeProgramHandle program = Program("layout(rgba8, binding = 0) writeonly uniform highp image2D img;\n"
                                               "void main() { imageStore(img, ivec2(gl_GlobalInvocationID.xy),"
                                               " vec4(64.0 / 255.0, 128.0 / 255.0, 1.0, 0.0)); }\n");
        // This only leaves WriteImage. The calling test goes on and fails at its own checks.
        ASSERT_TRUE(program.IsValid());
        ComputeResourceBindings bindings;
        bindings.outCount = 1;
        bindings.outTextures[0] = texture;
        // The flag says that the output is an image, and the number joined to it is the binding in
        // the shader, here 0.
        bindings.outBindPoints[0] = ComputeResourceBindings::kComputeBindingImage | 0u;
        m_Device->SetComputeProgram(program);
        m_Device->UpdateComputeResources(bindings);
        // One group of 4 x 4 invocations covers a 4 x 4 texture exactly. A larger one would be
        // written only in its first corner.
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
    }

    // In the order they were made. A test that deletes a buffer itself must also take it out of
    // here, or TearDown deletes it again.
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<ComputeProgramHandle> m_Programs;
};

// Levels of 8 x 8 RGBA8 images, level i of image j all {10 * j + i, 20 + i, 30, 255}.
std::vector<uint8_t> Levels(int images, int levels, int depth = 1)
{
    // The data runs image by image, each with its whole chain from the largest level down. Three
    // levels of one image are 64 + 16 + 4 texels, 336 bytes.
    std::vector<uint8_t> data;
    for (int image = 0; image < images; ++image)
        for (int level = 0; level < levels; ++level)
        {
            // Depth halves along with the sides, as in a 3D texture: a depth of 4 gives 4, 2 and 1
            // slices. Cube faces and array layers count as images instead and keep their number at
            // every level.
            const int side = std::max(8 >> level, 1), slices = std::max(depth >> level, 1);
            for (int i = 0; i < side * side * slices; ++i)
                data.insert(data.end(), {uint8_t(10 * image + level), uint8_t(20 + level), 30, 255});
        }
    return data;
}

TEST_F(GLESTextureStorageTest, UploadsOfEveryDimensionLandInEveryLevelWithOrWithoutImmutableStorage)
{
    // The loop switches this capability on by hand, which makes sense only on a driver that really
    // has it.
    ASSERT_TRUE(GL().GetCaps().hasTextureStorage) << "OpenGL ES 3 has immutable storage";
    const struct
    {
        TextureDimension dim;
        GLenum target;
        // The depth expected in the record: faces for a cube, slices for a 3D texture, layers for
        // an array and 1 for a plain 2D texture.
        int images, depth, recordDepth;
    } cases[] = {{kTexDim2D, GL_TEXTURE_2D, 1, 1, 1},
                 {kTexDimCUBE, GL_TEXTURE_CUBE_MAP, 6, 1, 6},
                 {kTexDim3D, GL_TEXTURE_3D, 1, 4, 4},
                 {kTexDim2DArray, GL_TEXTURE_2D_ARRAY, 3, 1, 3}};
    for (bool storage : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "dimension " << int(c.dim) << (storage ? " in storage" : " by level"));
            // Only the capability record changes, not the driver, so the same uploads go both ways
            // and must give the same texels.
            GL().GetCapsForTests().hasTextureStorage = storage;
            const std::vector<uint8_t> data = Levels(c.images, 3, c.depth);
            const TextureID texture = m_Device->CreateTextureID();
            // The bytes of one face or layer with all its levels, 336 here. For the 2D and 3D
            // cases it is the whole data.
            const size_t image = data.size() / size_t(c.images);
            switch (c.dim)
            {
            case kTexDim2D:
                m_Device->UploadTexture2D(texture, c.dim, data.data(), int(data.size()), 8, 8, kFormatR8G8B8A8_UNorm, 3,
                                          0, 0);
                break;
            case kTexDimCUBE:
                m_Device->UploadTextureCube(texture, data.data(), int(data.size()), int(image), 8,
                                            kFormatR8G8B8A8_UNorm, 3, 0);
                break;
            case kTexDim3D:
                m_Device->UploadTexture3D(texture, data.data(), int(data.size()), 8, 8, 4, kFormatR8G8B8A8_UNorm, 3, 0);
                break;
            default:
                m_Device->UploadTexture2DArray(texture, data.data(), image, 8, 8, c.images, kFormatR8G8B8A8_UNorm, 3,
                                               0);
                break;
            }
            // Asked before anything is read back, so an error found here comes from the upload.
            EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
            const TextureGLES* record = m_Device->FindTexture(texture);
            ASSERT_NE(nullptr, record);
            EXPECT_EQ(c.target, record->target);
            EXPECT_EQ(storage, record->immutable);
            // GL is asked as well, since the record's flag alone would not show how the texture
            // was really made.
            EXPECT_EQ(storage ? GL_TRUE : GL_FALSE, TexParameter(*record, GL_TEXTURE_IMMUTABLE_FORMAT));
            if (storage)
            {
                EXPECT_EQ(3, TexParameter(*record, GL_TEXTURE_IMMUTABLE_LEVELS));
            }
            EXPECT_EQ(3, record->mipCount);
            EXPECT_EQ(kFormatR8G8B8A8_UNorm, record->format);
            EXPECT_EQ(uint32_t(GL_RGBA8), record->internalFormat);
            EXPECT_EQ(8, record->width);
            EXPECT_EQ(c.recordDepth, record->depth);
            // The first and last image (or slice) of the first and last level.
            for (int level : {0, 2})
                for (int layer : {0, (c.dim == kTexDim3D ? std::max(c.depth >> level, 1) : c.images) - 1})
                {
                    const int side = 8 >> level;
                    // All slices of a 3D texture belong to image 0 and share its values. For an
                    // array, layer 2 of level 2 should hold {22, 22, 30, 255}. At level 2 the 3D
                    // texture is down to one slice, so both passes read layer 0.
                    const uint8_t imageIndex = uint8_t(c.dim == kTexDim3D ? 0 : layer);
                    const Rgba expected = {uint8_t(10 * imageIndex + level), uint8_t(20 + level), 30, 255};
                    EXPECT_EQ(std::vector<Rgba>(size_t(side * side), expected),
                              Texels(record->texture, c.target, level, layer, side, side))
                        << "level " << level << " layer " << layer;
                }
            m_Device->DeleteTexture(texture);
        }
}

TEST_F(GLESTextureStorageTest, StorageAndViewsAreOnlyWhereTheirEntryPointsLoaded)
{
    // The device's own level: copies between textures are there (OpenGL ES 3.2).
    EXPECT_TRUE(GL().GetCaps().hasCopyImage);
    EXPECT_EQ(31, GetGraphicsCaps().m_CopyTextureSupport);
    for (GfxDeviceLevelGL requested : {kGfxLevelES2, kGfxLevelES3, kGfxLevelES31, kGfxLevelES31AEP})
    {
        SCOPED_TRACE(int(requested));
        // An ApiGLES apart from the device's own, so each level is detected afresh and the
        // device's entry points stay as they are.
        ApiGLES api;
        // The checks below go by this variable as it stands after Init, not by the level
        // requested.
        GfxDeviceLevelGL level = requested;
        ASSERT_TRUE(api.Init(level));
        const DriverCapsGLES& caps = api.GetCaps();
        // Core from OpenGL ES 3.0; below it only with the extension, which llvmpipe does not list.
        const bool storage = level >= kGfxLevelES3 || caps.HasExtension("GL_EXT_texture_storage");
        EXPECT_EQ(storage, caps.hasTextureStorage);
        EXPECT_EQ(storage, api.glTexStorage2D != nullptr);
        const bool views = caps.HasExtension("GL_OES_texture_view") || caps.HasExtension("GL_EXT_texture_view");
        // A view can only be made of a texture with immutable storage, so the extension alone is
        // not enough.
        EXPECT_EQ(storage && views, caps.hasTextureView);
        if (caps.hasTextureView)
        {
            EXPECT_NE(nullptr, api.glTextureView);
        }
    }
}

TEST_F(GLESTextureStorageTest, RenderTexturesHaveImmutableStorageThatKernelsWriteAsImages)
{
    RenderSurfaceHandle surface =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, kTexDim2D, kRTFormatDefault, 0);
    ASSERT_TRUE(surface.IsValid());
    const TextureID texture = surface.object->textureID;
    // The pointer is used to the end of the test, which works because nothing in between uploads
    // to or recreates the texture.
    const TextureGLES* record = m_Device->FindTexture(texture);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->immutable);
    EXPECT_EQ(GL_TRUE, TexParameter(*record, GL_TEXTURE_IMMUTABLE_FORMAT));
    EXPECT_EQ(uint32_t(GL_RGBA8), record->internalFormat);
    // Drawn into, then written by a kernel through the image binding.
    GfxRenderTargetSetup setup;
    setup.color[0] = surface;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(std::vector<Rgba>(16, Rgba{255, 0, 0, 255}), Texels(record->texture, GL_TEXTURE_2D, 0, 0, 4, 4));
    // Takes the surface off the render targets, so that it is not a framebuffer attachment and a
    // kernel's image at once.
    m_Device->SetRenderTargets(GfxRenderTargetSetup());
    WriteImage(texture);
    // The kernel's colour differs from the cleared red in all four channels, so a channel that was
    // not written would show.
    EXPECT_EQ(std::vector<Rgba>(16, Rgba{64, 128, 255, 0}), Texels(record->texture, GL_TEXTURE_2D, 0, 0, 4, 4));
    // GL_RGBA8 matches the rgba8 image in the shader as it is, so no linear view is made for it.
    EXPECT_EQ(0u, record->view);
    EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
    m_Device->DestroyRenderSurface(surface);
}

TEST_F(GLESTextureStorageTest, AReuploadThatNoLongerFitsTheStorageGetsANewTextureThatSamplesAsTheOldOne)
{
    const TextureID texture = Texture(kFormatR8G8B8A8_UNorm, {1, 2, 3, 4});
    GfxTextureSamplingParams point;
    // Filter 0 and wrap 1 have to end up as GL_NEAREST and GL_CLAMP_TO_EDGE. A new GL texture
    // starts with linear magnification and repeat, so one that did not take over the settings
    // fails the checks below.
    point.filterMode = 0;
    point.wrapU = point.wrapV = 1;
    m_Device->SetTextureSamplingParams(texture, point);
    // The GL name is copied, as the record may hold another one after the next upload.
    const uint32_t first = m_Device->FindTexture(texture)->texture;
    // Same size and format: the storage takes it.
    std::vector<Rgba> pixels(16, Rgba{5, 6, 7, 8});
    m_Device->UploadTexture2D(texture, kTexDim2D, pixels[0].data(), 64, 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    EXPECT_EQ(first, m_Device->FindTexture(texture)->texture);
    EXPECT_EQ(pixels, Texels(first, GL_TEXTURE_2D, 0, 0, 4, 4));
    // Another size with two levels: a new texture, the old one gone.
    const std::vector<uint8_t> data = Levels(1, 2);
    // Immutable storage cannot change its size, format or number of levels, so the device has to
    // put another GL texture behind the same id.
    m_Device->UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 8, 8, kFormatR8G8B8A8_UNorm, 2, 0, 0);
    EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
    const TextureGLES* record = m_Device->FindTexture(texture);
    ASSERT_NE(nullptr, record);
    EXPECT_NE(first, record->texture);
    EXPECT_EQ(GL_FALSE, GL().glIsTexture(first));
    EXPECT_EQ(2, record->mipCount);
    // Level 1 of the new data is 4 x 4 and holds {0 + 1, 20 + 1, 30, 255}.
    EXPECT_EQ(std::vector<Rgba>(16, Rgba{1, 21, 30, 255}), Texels(record->texture, GL_TEXTURE_2D, 1, 0, 4, 4));
    EXPECT_EQ(GL_NEAREST, TexParameter(*record, GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, TexParameter(*record, GL_TEXTURE_WRAP_S));
    // Another format of the same size: new again.
    const uint32_t second = record->texture;
    // The bytes and sizes are the same as before and only the format differs, so a comparison of
    // sizes alone would wrongly keep the storage.
    m_Device->UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 8, 8, kFormatR8G8B8A8_SRGB, 2, 0, 0);
    EXPECT_NE(second, m_Device->FindTexture(texture)->texture);
    EXPECT_EQ(uint32_t(GL_SRGB8_ALPHA8), m_Device->FindTexture(texture)->internalFormat);
    EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
}

TEST_F(GLESTextureStorageTest, MipLevelsBeyondTheChainAreDroppedWithAWarning)
{
    // 4 x 4 has three levels; the data holds five (the last two 1 x 1).
    std::vector<uint8_t> data((16 + 4 + 1 + 1 + 1) * 4, 200);
    const TextureID texture = m_Device->CreateTextureID();
    LogCapture log;
    // The three real levels use 21 texels, 84 of the 92 bytes, and the two extra ones come after
    // them.
    m_Device->UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 4, 4, kFormatR8G8B8A8_UNorm, 5, 0, 0);
    EXPECT_TRUE(log.Contains("5 mip levels given for a 4x4 texture, which has 3"));
    EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
    ASSERT_NE(nullptr, m_Device->FindTexture(texture));
    EXPECT_EQ(3, m_Device->FindTexture(texture)->mipCount);
    // Level 2 is the last that exists, so the upload must keep the whole chain and drop only what
    // lies beyond it.
    EXPECT_EQ(std::vector<Rgba>(1, Rgba{200, 200, 200, 200}),
              Texels(m_Device->FindTexture(texture)->texture, GL_TEXTURE_2D, 2, 0, 1, 1));
}

TEST_F(GLESTextureStorageTest, AnUploadWritesItsOwnTextureWhateverUnitWasActive)
{
    const TextureID a = Texture(kFormatR8G8B8A8_UNorm, {10, 10, 10, 10});
    const TextureID b = Texture(kFormatR8G8B8A8_UNorm, {20, 20, 20, 20});
    // a on unit 0 (its upload bound it there), b on unit 3, which is now the active unit.
    m_Device->BindTextureUnit(0, m_Device->FindTexture(a)->texture, GL_TEXTURE_2D);
    m_Device->BindTextureUnit(3, m_Device->FindTexture(b)->texture, GL_TEXTURE_2D);
    std::vector<Rgba> pixels(16, Rgba{30, 30, 30, 30});
    // GL uploads into the texture bound on the active unit. If the device relied on a being bound
    // to unit 0 without making that unit active, these texels would land in b on unit 3.
    m_Device->UploadTexture2D(a, kTexDim2D, pixels[0].data(), 64, 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    EXPECT_EQ(pixels, Texels(m_Device->FindTexture(a)->texture, GL_TEXTURE_2D, 0, 0, 4, 4));
    // b has to keep its own colour, which shows that the upload did not go to the active unit's
    // old texture.
    EXPECT_EQ(std::vector<Rgba>(16, Rgba{20, 20, 20, 20}),
              Texels(m_Device->FindTexture(b)->texture, GL_TEXTURE_2D, 0, 0, 4, 4));
}

TEST_F(GLESTextureStorageTest, AKernelWritesAnSRGBTextureThroughALinearViewDeletedWithIt)
{
    ASSERT_TRUE(GL().GetCaps().hasTextureView) << "llvmpipe has GL_OES_texture_view";
    const TextureID texture = Texture(kFormatR8G8B8A8_SRGB, {0, 0, 0, 0});
    // Image formats in GL have no sRGB kind, so the kernel needs a GL_RGBA8 view that shares the
    // texture's storage.
    WriteImage(texture);
    EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
    const TextureGLES* record = m_Device->FindTexture(texture);
    ASSERT_NE(nullptr, record);
    const uint32_t name = record->texture;
    // Not const, as it later takes the name of the second view.
    uint32_t view = record->view;
    ASSERT_NE(0u, view);
    EXPECT_EQ(GL_TRUE, GL().glIsTexture(view));
    // The bytes the kernel wrote are its linear values, not sRGB-encoded ones (64 would become 137).
    EXPECT_EQ(std::vector<Rgba>(16, Rgba{64, 128, 255, 0}), Texels(name, GL_TEXTURE_2D, 0, 0, 4, 4));
    // A second dispatch reuses the view; after a lost context (whose objects are gone) one is made again.
    WriteImage(texture);
    EXPECT_EQ(view, m_Device->FindTexture(texture)->view);
    // The device forgets the view's name here without deleting the object, as after a real loss
    // there would be nothing left to delete.
    m_Device->ReloadResources();
    EXPECT_EQ(0u, m_Device->FindTexture(texture)->view);
    WriteImage(texture);
    const uint32_t again = m_Device->FindTexture(texture)->view;
    EXPECT_NE(0u, again);
    // The names are sure to differ only because the first view still exists, and GL does not hand
    // out a name in use. The stale view may therefore be deleted only after this.
    EXPECT_NE(view, again);
    GLuint stale = view; // still alive here, as the context was not really lost
    GL().glDeleteTextures(1, &stale);
    view = again;
    m_Device->DeleteTexture(texture);
    EXPECT_EQ(nullptr, m_Device->FindTexture(texture));
    // A view is a texture object of its own and outlives the texture it was made from, so the
    // device has to delete both names.
    EXPECT_EQ(GL_FALSE, GL().glIsTexture(view));
    EXPECT_EQ(GL_FALSE, GL().glIsTexture(name));
}

TEST_F(GLESTextureStorageTest, AnSRGBTextureThatCannotBeViewedIsNotBoundAndKeepsItsTexels)
{
    const Rgba colour = {9, 9, 9, 9};
    // Each case takes away one thing that a linear view needs: the view functions, immutable
    // storage or an sRGB format that has a matching image format.
    const struct
    {
        const char* name;
        bool views, storageAtUpload;
        GLenum internalFormat;
        const char* message;
    } cases[] = {
        {"no texture views", false, true, GL_SRGB8_ALPHA8, "does not have; nothing is bound"},
        {"storage by level", true, false, GL_SRGB8_ALPHA8, "without immutable storage"},
        {"no alpha", true, true, GL_SRGB8, "without alpha cannot be bound as an image"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both capabilities are set in every pass, so none carries over from the case before.
        // Storage is decided at upload, so this has to come before the texture is made.
        GL().GetCapsForTests().hasTextureStorage = c.storageAtUpload;
        GL().GetCapsForTests().hasTextureView = c.views;
        TextureID texture;
        if (c.internalFormat == GL_SRGB8)
        {
            // No graphics format of the device maps to it: a texture from elsewhere, as a plug-in hands it in.
            GLuint name = 0;
            GL().glGenTextures(1, &name);
            // Bound through the device and not with glBindTexture, so that the bindings it
            // remembers stay true.
            m_Device->BindTextureForEdit(name, GL_TEXTURE_2D);
            GL().glTexStorage2D(GL_TEXTURE_2D, 1, GL_SRGB8, 4, 4);
            // 16 texels of 3 bytes. A row is 12 bytes, a multiple of GL's default unpack alignment
            // of 4, so no padding is read between rows.
            std::vector<uint8_t> rgb(48, colour[0]);
            GL().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            texture = m_Device->CreateTextureID();
            m_Device->SetTexture(texture, GL_TEXTURE_2D, name);
        }
        else
            texture = Texture(kFormatR8G8B8A8_SRGB, colour);
        // Starts after the texture is made, so the message has to come from binding the image or
        // from the dispatch.
        LogCapture log;
        // The kernel still runs, with no image at binding 0. GL drops such writes without an
        // error, which the checks below rely on.
        WriteImage(texture);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
        const TextureGLES* record = m_Device->FindTexture(texture);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(0u, record->view);
        // sRGB without alpha cannot be a framebuffer attachment to read it back.
        if (c.internalFormat != GL_SRGB8)
        {
            EXPECT_EQ(std::vector<Rgba>(16, colour), Texels(record->texture, GL_TEXTURE_2D, 0, 0, 4, 4));
        }
        m_Device->DeleteTexture(texture);
    }
}

TEST_F(GLESTextureStorageTest, ABufferReadAsATextureIsATextureIdThatTheTexturePathsReachAndItsDeletionReleases)
{
    ASSERT_TRUE(GL().GetCaps().hasTextureBuffer) << "llvmpipe has GL_OES_texture_buffer";
    // 64 bytes are 16 floats, one for each invocation of a single group.
    GfxBuffer* source = ComputeBuffer(64);
    GfxBuffer* output = ComputeBuffer(64);
    std::vector<float> values;
    for (int i = 0; i < 16; ++i)
        values.push_back(float(i) + 0.5f);
    m_Device->SetComputeBufferData(source, values.data(), 64, 0);
    // The first bind as a sampled texture makes the texture under its own id.
    m_Device->SetComputeBuffer(source->GetDesc().computeBufferID, int(GfxDeviceGLES::kBindingAsSampledTexture | 5u),
                               ComputeBufferCounter(), true, false);
    // The id belongs to the GLES buffer and not to the general GfxBuffer, hence the cast. It is
    // read only after the bind, which is what creates it.
    const TextureID id = static_cast<BufferGLES*>(source)->m_BufferTexture;
    ASSERT_TRUE(id.IsValid());
    const TextureGLES* record = m_Device->FindTexture(id);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0x8C2Au, record->target);
    EXPECT_EQ(kFormatR32_SFloat, record->format);
    EXPECT_EQ(uint32_t(GL_R32F), record->internalFormat);
    // The map holds the address of the record as the native texture, not the GL name.
    EXPECT_EQ(intptr_t(record), TextureIdMap::QueryNativeTexture(id));
    // Copied now, because the record is gone once the buffer is deleted and the name is still
    // needed for the last check.
    const uint32_t name = record->texture;

    // Through the texture binding path: the id as a kernel's input texture on unit 2.
    ComputeProgramHandle sample = Program("layout(binding = 2) uniform highp samplerBuffer src;\n"
                                          "layout(std430, binding = 1) buffer Out { float b[]; };\n"
                                          "void main() { uint i = gl_LocalInvocationIndex;\n"
                                          "  b[i] = texelFetch(src, int(i)).r * 2.0; }\n");
    ASSERT_TRUE(sample.IsValid());
    // The numbers repeat the shader's bindings: texture unit 2 for src and buffer binding 1 for
    // Out. The output bind point has no image flag, so it names a buffer.
    ComputeResourceBindings bindings;
    bindings.textureCount = 1;
    bindings.textures[0] = id;
    bindings.textureBindPoints[0] = 2;
    bindings.outCount = 1;
    bindings.outBuffers[0] = output->GetDesc().computeBufferID;
    bindings.outBindPoints[0] = 1;
    m_Device->SetComputeProgram(sample);
    m_Device->UpdateComputeResources(bindings);
    m_Device->DispatchComputeProgram(sample, 1, 1, 1);
    std::vector<float> doubled;
    for (float v : values)
        doubled.push_back(v * 2.0f);
    // The values run from 0.5 to 15.5. Floats hold these and their doubles exactly, so a plain
    // comparison is enough.
    EXPECT_EQ(doubled, Read(output, 16));

    // Through the image path: the id bound as an image, written by a kernel, read back from the buffer.
    ComputeProgramHandle write = Program("layout(r32f, binding = 3) writeonly uniform highp imageBuffer dst;\n"
                                         "void main() { int i = int(gl_LocalInvocationIndex);\n"
                                         "  imageStore(dst, i, vec4(float(i) * 4.0)); }\n");
    ASSERT_TRUE(write.IsValid());
    m_Device->SetComputeProgram(write);
    // Unit 3 is the binding of dst in the shader. The image has to be bound before the dispatch
    // that writes to it.
    m_Device->SetImageTexture(id, 3);
    m_Device->DispatchComputeProgram(write, 1, 1, 1);
    std::vector<float> written;
    for (int i = 0; i < 16; ++i)
        written.push_back(float(i) * 4.0f);
    // A buffer texture has no storage of its own, so what the kernel stores is found in source,
    // where it replaces the earlier values.
    EXPECT_EQ(written, Read(source, 16));
    EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());

    m_Device->DeleteBuffer(source);
    // source was made first and so is the first entry. It is taken out so that TearDown does not
    // delete it twice, while output stays for TearDown.
    m_Buffers.erase(m_Buffers.begin());
    // Deleting the buffer has to clear all three places: the device's record, the id's entry in
    // the map and the GL texture itself.
    EXPECT_EQ(nullptr, m_Device->FindTexture(id));
    EXPECT_EQ(0, TextureIdMap::QueryNativeTexture(id));
    EXPECT_EQ(GL_FALSE, GL().glIsTexture(name));
}
} // namespace gles_texture_storage_tests
