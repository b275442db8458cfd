#pragma once
// Reads back what a GL texture holds, for pixel tests on Mesa: one level of one
// layer (or cube face) through a framebuffer of the test's own, as RGBA8.
//
//   std::vector<std::array<uint8_t, 4>> texels = ReadTexelsGLES(*device, name, GL_TEXTURE_2D, 0, 0, 4, 4);
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <array>
#include <vector>

// Writes by earlier dispatches land first. The device's bindings are forgotten afterwards.
inline std::vector<std::array<uint8_t, 4>> ReadTexelsGLES(GfxDeviceGLES& device, uint32_t name, uint32_t target,
                                                          int level, int layer, int width, int height)
{
    ApiGLES& gl = device.GetApi();
    if (gl.glMemoryBarrier != nullptr)
        gl.glMemoryBarrier(GL_ALL_BARRIER_BITS);
    std::vector<std::array<uint8_t, 4>> texels(size_t(width) * height, std::array<uint8_t, 4>{1, 2, 3, 4});
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP)
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                  target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP_POSITIVE_X + layer,
                                  name, level);
    else
        gl.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, level, layer);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    device.OnContextChanged();
    return texels;
}
