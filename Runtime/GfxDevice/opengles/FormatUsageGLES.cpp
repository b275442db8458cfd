#include "Runtime/GfxDevice/opengles/FormatUsageGLES.h"

#include <cstring>

void DetectFormatUsageGLES(const FormatUsageInputsGLES& in, uint8_t flags[kGraphicsFormatCount])
{
    const int level = in.level;
    const bool es2 = level == kGfxLevelES2;
    const bool es3 = level >= kGfxLevelES3 && level <= kGfxLevelES31AEP;
    const bool desk = level >= kGfxLevelCore32;
    const bool clamped = in.clamped;
    auto ext = [&](const char* name) { return !clamped && in.hasExtension && in.hasExtension(name); };
    auto any = [&](std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            if (ext(name))
                return true;
        return false;
    };

    const bool srgbTex = (level >= kGfxLevelES3 && level <= kGfxLevelCore45) || ext("GL_EXT_sRGB");
    bool s3tc, s3tcSRGB, rgtc;
    if (desk || clamped)
        s3tc = s3tcSRGB = rgtc = desk;
    else
    {
        s3tc = any({"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                    "WEBKIT_WEBGL_compressed_texture_s3tc"});
        s3tcSRGB = any({"GL_EXT_sRGB", "GL_NV_sRGB_formats", "WEBGL_compressed_texture_s3tc_srgb"}) || in.isIntel;
        rgtc = any({"GL_ARB_texture_compression_rgtc", "GL_EXT_texture_compression_rgtc"});
    }
    const bool bptc = (level >= 9 && level <= 12) || ext("GL_ARB_texture_compression_bptc");
    const bool pvrtc = any({"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"});
    const bool pvrtcSRGB = ext("GL_EXT_pvrtc_sRGB");
    const bool atc =
        any({"GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc", "WEBGL_compressed_texture_atc"});
    const bool astc = (!clamped || level == kGfxLevelES31AEP) && in.hasExtension &&
                      (in.hasExtension("GL_KHR_texture_compression_astc_ldr") ||
                       in.hasExtension("WEBGL_compressed_texture_astc_ldr"));
    bool etc2;
    if (in.isAMD)
        etc2 = false;
    else if ((level >= 10 && level <= 12) || es3)
        etc2 = true;
    else
        etc2 = any({"GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3"});
    const bool etc1 = etc2 || any({"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"});
    bool flt = true, half = true, packed = true;
    if (clamped)
        flt = half = packed = !es2;
    else if (es2)
    {
        flt = ext("GL_OES_texture_float");
        half = ext("GL_OES_texture_half_float");
        packed = ext("GL_APPLE_texture_packed_float") || ext("GL_NV_packed_float");
    }
    const bool norm16 = es3 ? ext("GL_EXT_texture_norm16") : true;
    const bool rg = es2 ? ext("GL_EXT_texture_rg") : true;
    const bool rgb10a2 = es2 ? ext("GL_EXT_texture_type_2_10_10_10_REV") : true;
    const bool fltRT = desk || ext("GL_EXT_color_buffer_float");
    const bool fltRT2 = desk || any({"WEBGL_color_buffer_float", "GL_EXT_color_buffer_float"});
    bool halfRT16 = desk;
    if (!desk)
    {
        if (ext("GL_EXT_color_buffer_float"))
            halfRT16 =
                !(in.isAdreno && level <= kGfxLevelES31AEP && in.renderer.find("Adreno (TM) 3") != std::string::npos);
        else if (ext("GL_EXT_color_buffer_half_float"))
            halfRT16 = es3 || (ext("GL_EXT_texture_rg") && ext("GL_OES_texture_half_float"));
    }
    const bool halfRT = desk || any({"GL_EXT_color_buffer_float", "GL_EXT_color_buffer_half_float"});
    const bool e5RT =
        !clamped && (es3 || ext("GL_APPLE_texture_packed_float")) && ext("GL_APPLE_color_buffer_packed_float");
    bool r11RT = desk || level == kGfxLevelES31AEP;
    if (!r11RT)
    {
        if (!es3)
            r11RT = (ext("GL_APPLE_texture_packed_float") && ext("GL_APPLE_color_buffer_packed_float")) ||
                    ext("GL_NV_packed_float");
        else
            r11RT = ext("GL_EXT_color_buffer_float") || ext("GL_APPLE_color_buffer_packed_float");
    }
    const bool snormRT = desk || (ext("GL_EXT_render_snorm") && ext("GL_EXT_texture_norm16"));
    const bool norm16RT = snormRT;
    // The driver's name of the float-blend extension carries the "GL_" prefix.
    const bool fltBlend = ext("GL_EXT_float_blend");
    const bool bgra =
        desk || in.hasTextureSwizzle ||
        any({"GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888", "GL_IMG_texture_format_BGRA8888"});
    const bool srgbR8 = ext("GL_EXT_texture_sRGB_R8");
    const bool srgbRG8 = ext("GL_EXT_texture_sRGB_RG8");
    const int ls = in.hasCompute ? 4 : 0;
    const int lsd = in.hasCompute && desk ? 4 : 0;
    const int n2 = !es2 ? 2 : 0;
    const int n26 = !es2 ? 26 : 0;

    int f[kGraphicsFormatCount] = {};
    auto set = [&](std::initializer_list<int> formats, int value)
    {
        for (int format : formats)
            f[format] = value;
    };
    auto range = [&](int first, int last, int value)
    {
        for (int format = first; format <= last; ++format)
            f[format] = value;
    };
    set({1}, srgbR8 ? 2 : 0);
    set({2}, srgbRG8 ? 2 : 0);
    set({3, 4}, srgbTex ? 26 : 0);
    set({5, 6}, (rg ? 26 : 0) + lsd);
    set({7}, 26);
    set({8}, 26 + ls);
    set({9, 10}, n2 + (snormRT ? 24 : 0) + lsd);
    set({11}, n2 + (desk ? 24 : 0));
    set({12}, n2 + (snormRT ? 24 : 0) + ls);
    set({13, 14, 17, 18, 29, 30, 33, 34, 38, 42}, n26 + lsd);
    set({15, 19, 31, 35, 39, 43}, n26);
    set({16, 20, 32, 36, 37, 40, 41, 44}, n26 + ls);
    set({21, 22, 24}, (norm16 ? 2 : 0) + (norm16RT ? 24 : 0) + lsd);
    set({23, 27}, (norm16 ? 2 : 0) + (desk ? 24 : 0));
    set({25, 26, 28}, (norm16 ? 2 : 0) + (snormRT ? 24 : 0) + lsd);
    set({45, 46}, (half && rg ? 2 : 0) + (halfRT16 ? 24 : 0) + lsd);
    set({47}, (half ? 2 : 0) + (desk ? 24 : 0));
    set({48}, (half ? 2 : 0) + (halfRT ? 24 : 0) + ls);
    set({49}, (flt && rg ? 2 : 0) + (fltRT ? 16 : 0) + (fltRT && fltBlend ? 8 : 0) + ls);
    set({50}, (flt && rg ? 2 : 0) + (fltRT ? 16 : 0) + (fltRT && fltBlend ? 8 : 0) + lsd);
    set({51}, (flt ? 2 : 0) + (desk ? 16 : 0) + (desk && fltBlend ? 8 : 0));
    set({52}, (flt ? 2 : 0) + (fltRT2 ? 16 : 0) + (fltRT2 && fltBlend ? 8 : 0) + ls);
    set({53, 54, 55}, 26);
    set({56, 57}, (rgb10a2 ? 26 : 0) + lsd);
    set({59}, (packed ? 2 : 0) + (e5RT ? 24 : 0));
    set({60}, (packed ? 2 : 0) + (r11RT ? 24 : 0) + lsd);
    set({61}, (rg && (es2 || in.hasTextureSwizzle)) || (!rg && es2) ? 2 : 0);
    set({62}, in.hasTextureSwizzle && norm16 ? 2 : 0);
    set({63, 65}, in.hasTextureSwizzle ? 2 : 0);
    set({64, 66}, bgra ? 2 : 0);
    range(67, 74, n2);
    set({76, 77}, n2);
    set({87}, 26);
    set({88}, in.hasDepth24 ? 26 : 0);
    set({89}, in.hasPackedDepthStencil ? 26 : 0);
    set({90, 91, 92}, n26);
    set({93, 95, 97}, s3tcSRGB ? 2 : 0);
    set({94, 96, 98}, s3tc ? 2 : 0);
    range(99, 102, rgtc ? 2 : 0);
    range(103, 106, bptc ? 2 : 0);
    set({107, 109, 111, 113}, pvrtcSRGB ? 2 : 0);
    set({108, 110, 112, 114}, pvrtc ? 2 : 0);
    set({115, 116}, atc ? 2 : 0);
    set({117}, etc1 ? 2 : 0);
    range(118, 127, etc2 ? 2 : 0);
    range(128, 139, astc ? 2 : 0);
    set({141, 142}, 24);
    set({143}, in.hasNativeDepthTexture ? 16 : 0);
    set({144}, in.hasShadowSamplers ? 16 : 0);
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        flags[i] = uint8_t(f[i]);
}
