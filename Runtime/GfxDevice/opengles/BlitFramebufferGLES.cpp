/*
 * Copies a texture, or a rectangle of one, into the bound framebuffer by drawing one textured
 * triangle. InitializeBlitFramebuffer assembles the GLSL source from format strings according to
 * device level, alpha mode and colour conversion, then fills the quad with the program, buffers
 * and state objects. Both BlitFramebuffer forms reduce their arguments to a UV offset and scale
 * and hand them to Draw, which draws nothing until the quad has a program. GL objects are bound
 * directly here, so the device is told to forget what it tracked about vertex arrays and about a
 * deleted program.
 */
#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <string>

namespace blit_framebuffer_gles_detail
{
// DECLARE_FRAG_COLOR is left undefined here, so the fragment source's #ifdef skips the output
// declaration and the shader writes the built-in gl_FragColor.
const char kES2Defines[] = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
                           "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char kDefines[] = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
                        "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
                        "#define SAMPLE_TEXTURE_2D texture\n";
// The attribute packs the clip-space position in xy and the texture coordinate in zw. With offset
// 0.25 and scale 0.5, the coordinate 1 at the viewport's right edge becomes 0.75.
const char kVertexFormat[] =
    "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
    "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
    "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
// The four %s are, in order, the version line, the defines, an optional helper function and the
// output expression. The version comes first because GLSL allows only blanks and comments before
// #version.
const char kFragmentFormat[] =
    "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
    "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
    "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
// Both curves are computed and step picks one per channel: 0.002 takes the linear part and gives
// about 0.026, while 0.5 takes the power part and gives about 0.735.
const char kLinearToSRGB[] = "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - "
                             "vec3(0.055), step(vec3(0.003130), c));\n}\n";

// A full-screen triangle pair is not needed: one triangle covering the viewport,
// with texture coordinates that reach 0..1 over the visible part.
const float kVertices[12] = {-1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f, -1.0f, 3.0f, 0.0f, 2.0f};
// 16-bit to match the GL_UNSIGNED_SHORT that Draw passes.
const uint16_t kIndices[3] = {0, 1, 2};

// Formats may hold only %s, four at most. Unused trailing arguments are ignored, which lets the
// two-slot vertex format share this function.
std::string FormatSource(const char* format, const char* a, const char* b, const char* c = "", const char* d = "")
{
    // The first pass only measures; the second writes the text, its terminator landing on the
    // string's own.
    const int size = std::snprintf(nullptr, 0, format, a, b, c, d);
    std::string text(size_t(size > 0 ? size : 0), '\0');
    std::snprintf(&text[0], text.size() + 1, format, a, b, c, d);
    return text;
}

const char* VersionLine(GfxDeviceLevelGL level)
{
    // Without a #version line the source is read as GLSL ES 1.00, the language of OpenGL ES 2.0.
    if (level == kGfxLevelES2)
        return "";
    return level >= kGfxLevelCore32 ? "#version 150" : "#version 300 es";
}

// Alpha mode 0 forces the output opaque and any other value keeps the texture's alpha. The sRGB
// curve is applied to the colour channels only, never to alpha.
const char* OutputExpression(int alphaMode, BlitColorSpaceConversion conversion)
{
    if (conversion == kBlitLinearToSRGB)
        return alphaMode == 0 ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(LinearToSRGB(c.rgb), c.a)";
    return alphaMode == 0 ? "vec4(c.rgb, 1.0)" : "c";
}

// Logs the driver's text when a compile or link failed; the quad is built regardless.
template <typename GetStatus, typename GetLog>
void LogFailure(GLuint name, GLenum status, GetStatus getStatus, GetLog getLog, const char* what)
{
    GLint ok = 0;
    getStatus(name, status, &ok);
    if (ok == GL_TRUE)
        return;
    char log[1024] = {};
    getLog(name, GLsizei(sizeof(log)), nullptr, log);
    ErrorStringMsg("-------- GLSL %s: %s", what, log);
}

// Returns 0 only when no shader object could be created. A shader that failed to compile is still
// returned, so the caller has to delete it as well.
GLuint CompileStage(const ApiGLES& api, GLenum type, const std::string& source)
{
    const GLuint shader = api.glCreateShader(type);
    if (shader == 0)
        return 0;
    const char* text = source.c_str();
    api.glShaderSource(shader, 1, &text, nullptr);
    api.glCompileShader(shader);
    LogFailure(shader, GL_COMPILE_STATUS, api.glGetShaderiv, api.glGetShaderInfoLog, "error");
    return shader;
}

// Point filtering with clamped edges, as an inline sampler type (filter bits 0-1, wraps 2-7).
constexpr uint32_t kPointClampSampler = 0 | (1u << 2) | (1u << 4) | (1u << 6);

// `exact`: texels map one to one onto pixels, so they are fetched unfiltered (the
// interpolated coordinates are never quite at texel centres).
void Draw(gles::BlitFramebufferDrawQuad& quad, GfxDeviceGLES& device, TextureID texture, const float uv[4],
          bool exact = false)
{
    ApiGLES& api = device.GetApi();
    const TextureGLES* record = device.FindTexture(texture);
    if (quad.program == 0 || record == nullptr)
        return;
    device.UseProgram(quad.program);
    if (quad.vertexArray != 0)
        api.glBindVertexArray(quad.vertexArray);
    // Called with or without a vertex array, since the bind above went straight to GL and the
    // device's record of it may no longer hold.
    device.ForgetVertexArrayBinding();
    api.glBindBuffer(GL_ARRAY_BUFFER, quad.vertexBuffer);
    api.glEnableVertexAttribArray(0);
    // The stride of 16 bytes is four floats per vertex, and the null pointer means offset 0 in the
    // bound array buffer.
    api.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    // Bound for every draw, because the element binding belongs to the vertex array and is cleared
    // again after each use.
    api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad.indexBuffer);
    if (exact)
        device.BindTextureUnitWithSampler(0, record->texture, record->target, kPointClampSampler);
    else
        device.BindTextureUnit(0, record->texture, record->target);
    // Uniforms go to the current program, so this must follow UseProgram.
    api.glUniform1i(quad.texLocation, 0);
    api.glUniform4fv(quad.uvOffsetAndScaleLocation, 1, uv);
    device.SetBlendState(quad.blendState);
    device.SetDepthState(quad.depthState);
    device.SetStencilState(quad.stencilState, 0);
    device.SetRasterState(quad.rasterState);
    api.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Without a vertex array the enable is context-wide state and would leak into later draws;
    // with one it stays inside the quad's own object.
    if (quad.vertexArray == 0)
        api.glDisableVertexAttribArray(0);
}
} // namespace blit_framebuffer_gles_detail

namespace gles
{
// A quad that already has a program is returned unchanged, whatever alphaMode and conversion say;
// uninitialize it first to change them. The result tells whether a program object was created,
// while compile and link errors show up only in the log.
bool InitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceGLES& device, int alphaMode,
                               BlitColorSpaceConversion conversion)
{
    using namespace blit_framebuffer_gles_detail;
    if (quad.program != 0)
        return true;
    ApiGLES& api = device.GetApi();
    const GfxDeviceLevelGL level = device.GetLevel();
    const char* version = VersionLine(level);
    const char* defines = level == kGfxLevelES2 ? kES2Defines : kDefines;
    const std::string vertex = FormatSource(kVertexFormat, version, defines);
    const std::string fragment =
        FormatSource(kFragmentFormat, version, defines, conversion == kBlitLinearToSRGB ? kLinearToSRGB : "",
                     OutputExpression(alphaMode, conversion));
    const GLuint vs = CompileStage(api, GL_VERTEX_SHADER, vertex);
    const GLuint fs = CompileStage(api, GL_FRAGMENT_SHADER, fragment);
    const GLuint program = api.glCreateProgram();
    if (program != 0)
    {
        if (vs != 0)
            api.glAttachShader(program, vs);
        if (fs != 0)
            api.glAttachShader(program, fs);
        // An attribute location takes effect at the next link, so it is bound before linking. Draw
        // relies on it being 0.
        api.glBindAttribLocation(program, 0, "vertex");
        api.glLinkProgram(program);
        LogFailure(program, GL_LINK_STATUS, api.glGetProgramiv, api.glGetProgramInfoLog, "link error");
        quad.texLocation = api.glGetUniformLocation(program, "tex");
        quad.uvOffsetAndScaleLocation = api.glGetUniformLocation(program, "uvOffsetAndScale");
    }
    // A shader attached to a program is only marked for deletion here and goes away with the
    // program.
    if (vs != 0)
        api.glDeleteShader(vs);
    if (fs != 0)
        api.glDeleteShader(fs);
    quad.program = program;
    if (program != 0)
    {
        GLuint buffers[2] = {};
        api.glGenBuffers(2, buffers);
        quad.vertexBuffer = buffers[0];
        quad.indexBuffer = buffers[1];
        if (api.GetCaps().hasVertexArrayObject)
        {
            GLuint vao = 0;
            api.glGenVertexArrays(1, &vao);
            quad.vertexArray = vao;
            // Bound before the index buffer, so that the element bindings below change this vertex
            // array and not the one bound before.
            api.glBindVertexArray(vao);
            device.ForgetVertexArrayBinding();
        }
        api.glBindBuffer(GL_ARRAY_BUFFER, quad.vertexBuffer);
        api.glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
        api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad.indexBuffer);
        api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
        api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    GfxDepthState depth;
    // The depth test, depth writes and culling are off, so existing depth cannot reject the
    // triangle and its winding does not matter.
    depth.depthWrite = 0;
    depth.depthFunc = kFuncDisabled;
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    quad.blendState = device.CreateBlendState(GfxBlendState());
    quad.depthState = device.CreateDepthState(depth);
    quad.stencilState = device.CreateStencilState(GfxStencilState());
    quad.rasterState = device.CreateRasterState(raster);
    return program != 0;
}

void UninitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceGLES& device)
{
    ApiGLES& api = device.GetApi();
    if (quad.program != 0)
    {
        // GL may give a deleted program's name to a new one, so the device must not go on treating
        // that name as the current program.
        device.ForgetProgram(quad.program);
        api.glDeleteProgram(quad.program);
    }
    GLuint buffers[2] = {quad.vertexBuffer, quad.indexBuffer};
    if (buffers[0] != 0 || buffers[1] != 0)
        api.glDeleteBuffers(2, buffers);
    if (quad.vertexArray != 0)
    {
        GLuint vao = quad.vertexArray;
        api.glDeleteVertexArrays(1, &vao);
        // Deleting the bound vertex array makes GL fall back to binding 0.
        device.ForgetVertexArrayBinding();
    }
    // Clearing the names lets the quad be initialized again and makes a second call here delete
    // nothing.
    quad = BlitFramebufferDrawQuad();
}

void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceGLES& device, TextureID texture)
{
    const float uv[4] = {0, 0, 1, 1};
    // Into the device's current target. The rectangle form draws into whatever the caller
    // has bound (a grab binds its destination itself).
    device.Prepare();
    blit_framebuffer_gles_detail::Draw(quad, device, texture, uv);
}

// srcWidth and srcHeight are the full texture size that turns the source rectangle into UVs:
// texels 64, 32, 128, 64 of a 256 by 128 texture give offset 0.25, 0.25 and scale 0.5, 0.5.
// Viewport and scissor are put back afterwards, but the program, texture unit 0 and the blend,
// depth, stencil and raster states stay as the draw set them.
void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceGLES& device, int srcWidth, int srcHeight,
                     TextureID texture, int srcX, int srcY, int srcW, int srcH, int dstX, int dstY, int dstW, int dstH)
{
    // Guards the divisions below.
    if (srcWidth <= 0 || srcHeight <= 0)
        return;
    const float uv[4] = {float(srcX) / float(srcWidth), float(srcY) / float(srcHeight), float(srcW) / float(srcWidth),
                         float(srcH) / float(srcHeight)};
    // Read before SetViewport and DisableScissor change them.
    const bool scissor = device.IsScissorEnabled();
    const RectT<int> scissorRect = device.GetScissorRect();
    const RectT<int> viewport = device.GetViewport();
    device.SetViewport(RectT<int>(dstX, dstY, dstW, dstH));
    device.DisableScissor();
    // Equal source and destination sizes mean no scaling, which selects the point sampler.
    blit_framebuffer_gles_detail::Draw(quad, device, texture, uv, srcW == dstW && srcH == dstH);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}
} // namespace gles
