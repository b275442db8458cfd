/*
 * Draws a single pixel with a generated shader and hands back what the shader read. Fetch sets up
 * a target, state and a vertex array for one draw, then deletes the objects it made before it
 * returns. Its programs come from Program, which builds one the first time a kind and expression
 * are asked for and keeps it for later fetches. Those programs outlive each call and no destructor
 * frees them, so the owner has to call Release while the device still exists.
 */
#pragma once
// What a shader reads from a GL texture, for pixel tests on Mesa: one fragment
// runs `expression` (GLSL ES 3.00 over the sampler `t` on unit 0) into a 1 x 1
// target of 32-bit channels, read back as four floats.
//
//   GLESShaderFetch fetch;
//   std::vector<float> texel = fetch.Fetch(*device, name, GLESShaderFetch::Kind::kFloat);
//   std::vector<float> mirrored = fetch.Fetch(*device, name, GLESShaderFetch::Kind::kFloat,
//                                             "texture(t, vec2(-0.25, 0.5))");
//   fetch.Release(*device); // before the device goes
//
// The device's bindings are forgotten afterwards. The context is OpenGL ES 3.2
// whatever the device's level: entry points the level leaves unloaded are loaded here.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class GLESShaderFetch
{
public:
    // Selects the sampler type, the target's format and the read-back format together. It has to
    // match the texture's own component type, because GL leaves sampling through a mismatched
    // sampler undefined.
    enum class Kind
    {
        kFloat,
        kSInt,
        kUInt
    };

    std::vector<float> Fetch(GfxDeviceGLES& device, GLuint texture, Kind kind,
                             const std::string& expression = "texelFetch(t, ivec2(0), 0)")
    {
        // A copy of the entry-point table, so the functions loaded below do not appear in the
        // device's own table.
        ApiGLES gl = device.GetApi();
        // Fills an entry only when it is null. The parameter deduces as a reference, which has to
        // be stripped to name the function pointer type for the cast.
        auto load = [](auto& entry, const char* name)
        {
            if (entry == nullptr)
                entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(EAGLGetProcAddress(name));
        };
        load(gl.glTexStorage2D, "glTexStorage2D");
        load(gl.glBindSampler, "glBindSampler");
        load(gl.glGenVertexArrays, "glGenVertexArrays");
        load(gl.glBindVertexArray, "glBindVertexArray");
        load(gl.glDeleteVertexArrays, "glDeleteVertexArrays");
        GLuint target = 0, framebuffer = 0, vertexArray = 0;
        gl.glGenTextures(1, &target);
        // The target is bound on unit 1, apart from unit 0 where the sampled texture goes.
        gl.glActiveTexture(GL_TEXTURE1);
        gl.glBindTexture(GL_TEXTURE_2D, target);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1,
                          kind == Kind::kFloat  ? GL_RGBA32F
                          : kind == Kind::kSInt ? GL_RGBA32I
                                                : GL_RGBA32UI,
                          1, 1);
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        // State left over from the device could discard or alter the one fragment, so the draw
        // sets its own.
        gl.glViewport(0, 0, 1, 1);
        gl.glDisable(GL_BLEND);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const GLuint program = Program(gl, kind, expression);
        gl.glUseProgram(program);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        // A bound sampler object would override the texture's own parameters, which are what the
        // sampling tests look at.
        gl.glBindSampler(0, 0);
        gl.glUniform1i(gl.glGetUniformLocation(program, "t"), 0);
        // The vertex shader works from gl_VertexID alone, so an empty vertex array is enough and
        // none of the device's attributes take part.
        gl.glGenVertexArrays(1, &vertexArray);
        gl.glBindVertexArray(vertexArray);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        // If the read fails, -100 stays in the result and stands out from ordinary texel values.
        std::vector<float> result(4, -100.0f);
        if (kind == Kind::kFloat)
            gl.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, result.data());
        else
        {
            int32_t raw[4] = {-100, -100, -100, -100};
            gl.glReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, kind == Kind::kSInt ? GL_INT : GL_UNSIGNED_INT, raw);
            // Unsigned values pass through signed storage: 0xFFFFFFFF sits in raw as -1 and must
            // be cast back before it becomes a float.
            for (int i = 0; i < 4; ++i)
                result[i] = kind == Kind::kSInt ? float(raw[i]) : float(uint32_t(raw[i]));
        }
        gl.glBindVertexArray(0);
        gl.glDeleteVertexArrays(1, &vertexArray);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glDeleteTextures(1, &target);
        device.OnContextChanged();
        return result;
    }

    void Release(GfxDeviceGLES& device)
    {
        for (auto& entry : m_Programs)
            device.GetApi().glDeleteProgram(entry.second);
        m_Programs.clear();
    }

private:
    GLuint Program(const ApiGLES& gl, Kind kind, const std::string& expression)
    {
        // operator[] inserts 0 for a new key, and GL never names a program 0, so 0 means not built
        // yet. The reference lets the assignment below fill the cache.
        GLuint& program = m_Programs[{int(kind), expression}];
        if (program != 0)
            return program;
        const char* prefix = kind == Kind::kFloat ? "" : kind == Kind::kSInt ? "i" : "u";
        // The corners (-1,-1), (3,-1) and (-1,3) make one triangle that covers the whole viewport.
        const std::string vertex = "#version 300 es\nvoid main() { vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, "
                                   "gl_VertexID == 2 ? 3.0 : -1.0); gl_Position = vec4(p, 0.0, 1.0); }\n";
        const std::string fragment = std::string("#version 300 es\nprecision highp float;\nprecision highp int;\n") +
                                     "uniform highp " + prefix + "sampler2D t;\nout highp " + prefix +
                                     "vec4 o;\nvoid main() { o = " + expression + "; }\n";
        program = gl.glCreateProgram();
        for (const auto& [type, source] : {std::pair<GLenum, const std::string&>{GL_VERTEX_SHADER, vertex},
                                           std::pair<GLenum, const std::string&>{GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = gl.glCreateShader(type);
            const char* text = source.c_str();
            gl.glShaderSource(shader, 1, &text, nullptr);
            gl.glCompileShader(shader);
            gl.glAttachShader(program, shader);
            // GL keeps an attached shader until its program is deleted, so no shader names need
            // tracking.
            gl.glDeleteShader(shader);
        }
        gl.glLinkProgram(program);
        GLint linked = GL_FALSE;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // A shader that failed to compile also fails the link, so this one check covers both and
        // prints the generated source.
        EXPECT_EQ(GL_TRUE, linked) << fragment;
        return program;
    }

    std::map<std::pair<int, std::string>, GLuint> m_Programs;
};
