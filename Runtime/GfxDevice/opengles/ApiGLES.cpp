/*
 * Fills a table of OpenGL entry points for a requested device level, asks the driver what it
 * offers and keeps the answers in one capabilities object. Init loads the core entries and checks
 * GL_VERSION; DetectCaps then builds the extension list, fills gaps in the table through
 * LoadExtensionEntries, sets the feature flags and ends with DetectLimits. If the context is older
 * than the requested level, the level drops and loading and detection run again. Two entries can
 * be replaced by plain function wrappers whose state is shared by the whole process. The labelling
 * and debug message methods rely on the detected flags, so Init has to come first.
 */
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/DriverWorkaroundsGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace
{
// Extensions known under a wrong name in older driver tables, with the name
// drivers really report.
struct ExtensionAlias
{
    const char* wrong;
    const char* real;
};
const ExtensionAlias kExtensionAliases[] = {
    {"GL_OES_map_buffer", "GL_OES_mapbuffer"},
    {"GL_EXT_blend_float", "GL_EXT_float_blend"},
};
} // namespace

// Compares whole names, so a name that is merely the start of a longer one does not match. The
// answer depends on the list DetectCaps has built by then: asking earlier gives false.
bool DriverCapsGLES::HasExtension(const char* name) const
{
    // The list itself stays filled in this mode; just the answers change. GetExtensionString
    // therefore still shows the names while each feature test here fails.
    if (extensionsIgnored)
        return false;
    // Swaps a wrong name for the reported one before the search: a query for GL_OES_map_buffer
    // looks for GL_OES_mapbuffer.
    for (const ExtensionAlias& alias : kExtensionAliases)
        if (std::strcmp(name, alias.wrong) == 0)
            name = alias.real;
    return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

ApiGLES::ApiGLES() = default;

// Looks up an entry point by name. A name listed in m_MissingEntries gives null, so callers take
// the same path as on a driver without that function.
void* ApiGLES::Resolve(const char* name) const
{
    if (std::find(m_MissingEntries.begin(), m_MissingEntries.end(), name) != m_MissingEntries.end())
        return nullptr;
    return EAGLGetProcAddress(name);
}

// Assigns each entry in the table, null included, when its minimum level is above the given one. A
// second call at a lower level thus clears pointers the first call set, and may undo what
// extension loading put in their place, so DetectCaps has to follow each call.
void ApiGLES::LoadEntries(GfxDeviceLevelGL level)
{
// The included table expands this macro once per entry: the name serves both as the member to
// assign and, through #name, as the string to look up.
#define GLES_ENTRY(ret, name, params, minLevel)                                                                        \
    name = level >= (minLevel) ? reinterpret_cast<ret(GL_APIENTRY*) params>(Resolve(#name)) : nullptr;
#include "Runtime/GfxDevice/opengles/ApiGLES.def"
#undef GLES_ENTRY
    // The debug entry points under their extension names, where the core ones are missing
    // (used only where the driver lists GL_KHR_debug).
    if (glObjectLabel == nullptr)
        glObjectLabel = reinterpret_cast<decltype(glObjectLabel)>(Resolve("glObjectLabelKHR"));
    // Tested separately from the label setter, since a driver may resolve some of these names and
    // not others; hasDebugOutput later demands all three.
    if (glGetObjectLabel == nullptr)
        glGetObjectLabel = reinterpret_cast<decltype(glGetObjectLabel)>(Resolve("glGetObjectLabelKHR"));
    if (glDebugMessageInsert == nullptr)
        glDebugMessageInsert = reinterpret_cast<decltype(glDebugMessageInsert)>(Resolve("glDebugMessageInsertKHR"));
}

namespace discard_framebuffer
{
// GL_EXT_discard_framebuffer names only GL_FRAMEBUFFER, where the core call takes the
// draw or read target, and only the first colour attachment (drivers refuse the call
// for any other, and a discard is only a hint). One driver table per process, as for
// the bind wrapper below.
void(GL_APIENTRY* s_Discard)(GLenum, GLsizei, const GLenum*) = nullptr;

// Stands in for glInvalidateFramebuffer, with the same signature, and passes on a filtered copy of
// the list. For colour 0, colour 1 and depth, the driver receives colour 0 and depth with a count
// of 2.
void GL_APIENTRY Invalidate(GLenum target, GLsizei count, const GLenum* attachments)
{
    // Fixed room on the stack keeps the call free of allocation. Once 16 attachments are kept the
    // loop ends and the rest are not passed on, which costs a hint and not correctness.
    GLenum kept[16];
    GLsizei keptCount = 0;
    // The test removes the range from colour attachment 1 to 15. Depth and stencil attachments
    // have values above that range and pass.
    for (GLsizei i = 0; i < count && keptCount < GLsizei(sizeof(kept) / sizeof(kept[0])); ++i)
        if (attachments[i] <= GL_COLOR_ATTACHMENT0 || attachments[i] > GL_COLOR_ATTACHMENT15)
            kept[keptCount++] = attachments[i];
    // With nothing left, for example when just colour 1 was named, the driver is not called at
    // all.
    if (keptCount > 0)
        s_Discard(target == GL_DRAW_FRAMEBUFFER ? GL_FRAMEBUFFER : target, keptCount, kept);
}
} // namespace discard_framebuffer

// Runs inside DetectCaps as soon as the extension list is final, and reads just that list and the
// clamped flag from caps, because the feature flags are not set yet. Those flags are later derived
// from the pointers left here.
void ApiGLES::LoadExtensionEntries(const DriverCapsGLES& caps)
{
    // Entries the level left empty, each only where the driver lists its extension: a
    // name looked up without it may be a stub that fails every call.
    auto load = [this](auto& entry, const char* name)
    {
        // An entry that is already set wins, so a core function is not replaced by its extension
        // form, and a second load for the same entry acts as a fallback. The parameter is a
        // reference, so decltype names a reference type; the cast needs the plain pointer type.
        if (entry == nullptr)
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(Resolve(name));
    };
    auto has = [&caps](const char* name) { return caps.HasExtension(name); };
    // Every entry of a feature, or none: a feature is on only with all of them.
    auto all = [](auto&... entries) { return ((entries != nullptr) && ...); };
    auto drop = [](auto&... entries) { ((entries = nullptr), ...); };

    // Multisampled renderbuffers resolved by a blit (NV), and render-to-texture resolved by the driver.
    if (has("GL_NV_framebuffer_multisample"))
        load(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
    // Clears what an earlier detection pass left, so that this pair comes from the current
    // extension list alone.
    drop(glFramebufferTexture2DMultisample, glRenderbufferStorageMultisampleImplicit);
    // Tries EXT first and IMG after it. The suffix builds all the names: IMG gives
    // GL_IMG_multisampled_render_to_texture and glFramebufferTexture2DMultisampleIMG.
    for (const char* suffix : {"EXT", "IMG"})
    {
        if (all(glFramebufferTexture2DMultisample, glRenderbufferStorageMultisampleImplicit))
            break;
        // If EXT gave one entry of the two, it is dropped before IMG is tried. Otherwise load
        // would keep it and the pair would mix functions of two extensions.
        drop(glFramebufferTexture2DMultisample, glRenderbufferStorageMultisampleImplicit);
        // The temporary string lives until the end of the full expression, so its c_str() stays
        // valid during the call.
        if (!has((std::string("GL_") + suffix + "_multisampled_render_to_texture").c_str()))
            continue;
        load(glFramebufferTexture2DMultisample, (std::string("glFramebufferTexture2DMultisample") + suffix).c_str());
        load(glRenderbufferStorageMultisampleImplicit,
             (std::string("glRenderbufferStorageMultisample") + suffix).c_str());
    }
    // The same cleanup after the last suffix. It lets DetectCaps test one of the two pointers and
    // know that both are there.
    if (!all(glFramebufferTexture2DMultisample, glRenderbufferStorageMultisampleImplicit))
        drop(glFramebufferTexture2DMultisample, glRenderbufferStorageMultisampleImplicit);
    // 3D textures below OpenGL ES 3.0 (with their compressed forms, which volume uploads call).
    if (has("GL_OES_texture_3D"))
    {
        load(glTexImage3D, "glTexImage3DOES");
        load(glTexSubImage3D, "glTexSubImage3DOES");
        load(glCompressedTexImage3D, "glCompressedTexImage3DOES");
        load(glCompressedTexSubImage3D, "glCompressedTexSubImage3DOES");
    }
    if (has("GL_OES_vertex_array_object"))
    {
        load(glBindVertexArray, "glBindVertexArrayOES");
        load(glDeleteVertexArrays, "glDeleteVertexArraysOES");
        load(glGenVertexArrays, "glGenVertexArraysOES");
    }
    // The NV form is tried when the EXT extension is not listed, not when its entry fails to
    // resolve. In that second case the pointer stays null and the feature is off.
    if (has("GL_EXT_draw_buffers"))
        load(glDrawBuffers, "glDrawBuffersEXT");
    else if (has("GL_NV_draw_buffers"))
        load(glDrawBuffers, "glDrawBuffersNV");
    if (has("GL_NV_read_buffer"))
        load(glReadBuffer, "glReadBufferNV");
    if (has("GL_NV_framebuffer_blit"))
        load(glBlitFramebuffer, "glBlitFramebufferNV");
    if (glInvalidateFramebuffer == nullptr && has("GL_EXT_discard_framebuffer"))
    {
        // Set before the wrapper is installed, because Invalidate calls through this pointer
        // without testing it.
        discard_framebuffer::s_Discard =
            reinterpret_cast<decltype(discard_framebuffer::s_Discard)>(Resolve("glDiscardFramebufferEXT"));
        if (discard_framebuffer::s_Discard != nullptr)
            glInvalidateFramebuffer = &discard_framebuffer::Invalidate;
    }
    if (has("GL_EXT_map_buffer_range"))
    {
        load(glMapBufferRange, "glMapBufferRangeEXT");
        load(glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // Two names for one entry: the EXT name is looked up only if the OES one gave null.
        load(glUnmapBuffer, "glUnmapBufferOES");
        load(glUnmapBuffer, "glUnmapBufferEXT");
    }
    // Copies between textures: the OES extension, then the EXT one.
    if (has("GL_OES_copy_image"))
        load(glCopyImageSubData, "glCopyImageSubDataOES");
    else if (has("GL_EXT_copy_image"))
        load(glCopyImageSubData, "glCopyImageSubDataEXT");
    if (has("GL_OES_tessellation_shader"))
        load(glPatchParameteri, "glPatchParameteriOES");
    else if (has("GL_EXT_tessellation_shader"))
        load(glPatchParameteri, "glPatchParameteriEXT");
    // Base-vertex draws below OpenGL ES 3.2; both entries or neither.
    for (const char* suffix : {"OES", "EXT"})
    {
        // A clamped device gets no base-vertex entries from extensions, and a core pair that is
        // already complete is left alone.
        if (caps.clamped || all(glDrawElementsBaseVertex, glDrawElementsInstancedBaseVertex))
            break;
        if (!has((std::string("GL_") + suffix + "_draw_elements_base_vertex").c_str()))
            continue;
        // A half-filled pair is emptied first, so that both functions come from the same
        // extension.
        drop(glDrawElementsBaseVertex, glDrawElementsInstancedBaseVertex);
        load(glDrawElementsBaseVertex, (std::string("glDrawElementsBaseVertex") + suffix).c_str());
        load(glDrawElementsInstancedBaseVertex, (std::string("glDrawElementsInstancedBaseVertex") + suffix).c_str());
    }
    // Reset first, since load skips entries that are set: a pointer from an earlier pass would
    // outlive an extension that is no longer listed.
    glTexPageCommitment = nullptr;
    if (has("GL_ARB_sparse_texture"))
        load(glTexPageCommitment, "glTexPageCommitmentARB");
    else if (has("GL_EXT_sparse_texture"))
        load(glTexPageCommitment, "glTexPageCommitmentEXT");
    // Immutable storage below OpenGL ES 3.0 (the 3D form only where 3D textures exist).
    if (has("GL_EXT_texture_storage"))
    {
        load(glTexStorage2D, "glTexStorage2DEXT");
        // Depends on the GL_OES_texture_3D step above having run, because that may be what set
        // glTexImage3D.
        if (glTexImage3D != nullptr)
            load(glTexStorage3D, "glTexStorage3DEXT");
    }
    glGetQueryObjectui64v = nullptr;
    load(glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    load(glGetQueryObjectui64v, "glGetQueryObjectui64vNV");
}

// Lowers the requested level to what the context version supports, and never raises it. A desktop
// request for 4.5 on a 4.1 context gives 1 + 7 = 8, the level for 4.1. A version that could not be
// parsed is 0.0, matches no case and leaves the request as it was.
GfxDeviceLevelGL FinalDeviceLevelGLES(GfxDeviceLevelGL requested, int majorVersion, int minorVersion)
{
    // Starts at the highest level, so a version without a case below sets no limit.
    int offered = kGfxLevelCore45;
    // Requests up to the AEP level follow the OpenGL ES versions. From 3.1 up nothing is lowered
    // here: a request for ES 3.1 AEP on a 3.1 context stays, and the extensions decide the rest.
    if (requested <= kGfxLevelES31AEP)
    {
        if (majorVersion == 2)
            offered = kGfxLevelES2;
        else if (majorVersion == 3 && minorVersion == 0)
            offered = kGfxLevelES3;
    }
    else if (majorVersion == 4)
        offered = minorVersion + 7;
    else if (majorVersion == 3)
        offered = minorVersion <= 2 ? kGfxLevelCore32 : 6;
    // The inner minimum handles versions beyond the last known level: 4.6 gives 13, which becomes
    // 12, the level for 4.5.
    return GfxDeviceLevelGL(std::min(int(requested), std::min(offered, int(kGfxLevelCore45))));
}

// Takes the wanted level and hands back the one really used. It needs a current context. On
// failure it returns false, leaves the caller's level unchanged and marks the device
// uninitialized, though pointers already loaded stay in the table.
bool ApiGLES::Init(GfxDeviceLevelGL& level)
{
    // Set before detection, because DetectCaps reads m_Level to decide which queries and features
    // apply.
    m_Level = level;
    LoadEntries(level);
    // A null version string is the sign that no context is current, so it is tested before further
    // queries are made.
    const char* version = glGetString != nullptr ? reinterpret_cast<const char*>(glGetString(GL_VERSION)) : nullptr;
    if (version == nullptr)
    {
        ErrorString("OPENGL LOG: GfxDeviceGLES::Init - failed to read GL_VERSION: no usable OpenGL ES context");
        m_Level = kGfxLevelUninitialized;
        return false;
    }
    DetectCaps();
    const GfxDeviceLevelGL offered = FinalDeviceLevelGLES(level, m_Caps.majorVersion, m_Caps.minorVersion);
    // The version is known only after a first detection. If ES 3.1 was asked for and the driver
    // reports 3.0, the entries are loaded again at ES 3.0, which clears the newer ones, and the
    // flags are computed afresh from the reduced table.
    if (level > offered)
    {
        level = offered;
        m_Level = offered;
        LoadEntries(level);
        DetectCaps();
    }
    return true;
}

// Collects everything in a local object and moves it into m_Caps at the end, so m_Caps keeps its
// former contents until detection is complete. The entry pointers, in contrast, change along the
// way. The order matters: strings and extensions, then extension entries, then the flags that test
// those entries, then the limits that test the flags.
void ApiGLES::DetectCaps()
{
    DriverCapsGLES caps;
    auto text = [this](GLenum name)
    {
        // A null result becomes an empty string, because building a std::string from null is
        // undefined.
        const GLubyte* value = glGetString(name);
        return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    caps.clamped = HasARGV("force-clamped");
    caps.extensionsIgnored = HasARGV("no-extensions");
    caps.desktopContextForced = HasARGV("force-desktop-glcontext");
    caps.vendor = text(GL_VENDOR);
    caps.renderer = text(GL_RENDERER);
    caps.version = text(GL_VERSION);
    // OpenGL ES puts this text before its version, while desktop GL starts with the number.
    // "OpenGL ES 3.2" gives 3 and 2 with isES set, and "4.5.0" gives 4 and 5 without it.
    const char* es = std::strstr(caps.version.c_str(), "OpenGL ES ");
    caps.isES = es != nullptr;
    const char* numbers = es != nullptr ? es + std::strlen("OpenGL ES ") : caps.version.c_str();
    // A partial match must not leave half a version behind; 0.0 means unknown, and
    // FinalDeviceLevelGLES then keeps the requested level.
    if (std::sscanf(numbers, "%d.%d", &caps.majorVersion, &caps.minorVersion) != 2)
        caps.majorVersion = caps.minorVersion = 0;
    // The indexed query exists from OpenGL ES 3.0 on, and core desktop contexts reject the single
    // string used in the other branch. Desktop levels are numbered above the ES ones, so they come
    // here too.
    if (m_Level >= kGfxLevelES3 && glGetStringi != nullptr && glGetIntegerv != nullptr)
    {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (const GLubyte* name = glGetStringi(GL_EXTENSIONS, GLuint(i)))
                caps.extensions.emplace_back(reinterpret_cast<const char*>(name));
    }
    else
    {
        // Splits the list at spaces. Two spaces in a row give an empty piece, which is skipped: in
        // "GL_A  GL_B" the second pass finds end equal to start at 5 and moves on to 6.
        const std::string all = text(GL_EXTENSIONS);
        size_t start = 0;
        while (start < all.size())
        {
            size_t end = all.find(' ', start);
            if (end == std::string::npos)
                end = all.size();
            if (end > start)
                caps.extensions.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    // Hidden names are removed before the added ones are appended, so a name in both lists ends up
    // present. Both edits must come before LoadExtensionEntries and the HasExtension tests below,
    // or pointers and flags would follow different lists.
    for (const std::string& hidden : m_HiddenExtensions)
        caps.extensions.erase(std::remove(caps.extensions.begin(), caps.extensions.end(), hidden),
                              caps.extensions.end());
    caps.extensions.insert(caps.extensions.end(), m_AddedExtensions.begin(), m_AddedExtensions.end());
    LoadExtensionEntries(caps);
    // Features an extension brings below OpenGL ES 3.0 count unless the device is held to its level.
    const bool es3 = m_Level >= kGfxLevelES3;
    // True at OpenGL ES 3.0 and above, clamped or not; below that, true only without clamping.
    const bool byExtension = es3 || !caps.clamped;
    if (glGetIntegerv != nullptr)
    {
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &caps.maxRenderbufferSize);
        GLint attributes = 0, units = 0, vertexUnits = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
        glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &vertexUnits);
        // The driver's number is held to a fixed ceiling here and for the texture units: 16
        // attributes reported count as 15.
        caps.maxVertexAttributes = std::min(attributes, 15);
        caps.maxTextureUnits = std::min(units, 32);
        caps.hasVertexTextureFetch = vertexUnits > 0;
    }
    // A feature counts only when every entry point it calls loaded. Vertex arrays are used
    // from OpenGL ES 3.1 only, though the entries load wherever the driver has them.
    caps.hasVertexArrayObject = m_Level >= kGfxLevelES31 && glGenVertexArrays != nullptr &&
                                glBindVertexArray != nullptr && glDeleteVertexArrays != nullptr;
    // Below OpenGL ES 3.0 a blit needs separate read and draw targets (GL_NV_read_buffer) too.
    caps.hasBlitFramebuffer =
        glBlitFramebuffer != nullptr &&
        (es3 || (!caps.clamped && glReadBuffer != nullptr && caps.HasExtension("GL_NV_read_buffer")));
    // Needs the blit flag computed just above, since such a renderbuffer can be resolved only by a
    // blit.
    caps.hasMultisampleRenderbuffer =
        glRenderbufferStorageMultisample != nullptr && caps.hasBlitFramebuffer && byExtension;
    if (caps.hasMultisampleRenderbuffer && glGetIntegerv != nullptr)
        glGetIntegerv(GL_MAX_SAMPLES, &caps.maxSamples); // GL_MAX_SAMPLES_NV below OpenGL ES 3.0
    // One sample stands for no multisampling, so users of the value need not handle zero.
    if (!caps.hasMultisampleRenderbuffer || caps.maxSamples < 1)
        caps.maxSamples = 1;
    // One pointer is enough to test, because LoadExtensionEntries leaves both functions of the
    // pair or neither.
    caps.hasMultisampledRenderToTexture = glFramebufferTexture2DMultisample != nullptr && !caps.clamped;
    if (caps.hasMultisampledRenderToTexture && glGetIntegerv != nullptr)
    {
        GLint samples = 0;
        // The IMG extension has a limit of its own; the EXT one shares GL_MAX_SAMPLES.
        glGetIntegerv(caps.HasExtension("GL_IMG_multisampled_render_to_texture") ? 0x9135 /* GL_MAX_SAMPLES_IMG */
                                                                                 : 0x8D57 /* GL_MAX_SAMPLES_EXT */,
                      &samples);
        caps.maxRenderToTextureSamples = std::max(0, int(samples));
    }
    caps.hasInvalidateFramebuffer = glInvalidateFramebuffer != nullptr && byExtension;
    // Mapped writes are flushed explicitly: the flush entry is part of the feature.
    caps.hasMapBufferRange =
        glMapBufferRange != nullptr && glUnmapBuffer != nullptr && glFlushMappedBufferRange != nullptr && byExtension;
    caps.hasInstancing =
        glDrawArraysInstanced != nullptr && glDrawElementsInstanced != nullptr && glVertexAttribDivisor != nullptr;
    caps.hasUniformBuffer = glGetActiveUniformBlockiv != nullptr && glGetActiveUniformBlockName != nullptr &&
                            glUniformBlockBinding != nullptr && glGetActiveUniformsiv != nullptr;
    caps.hasCompute = glDispatchCompute != nullptr && glMemoryBarrier != nullptr && glBindBufferBase != nullptr;
    caps.hasShadowSamplers = m_Level >= kGfxLevelES3 || caps.HasExtension("GL_EXT_shadow_samplers");
    caps.hasFloatBlend = caps.HasExtension("GL_EXT_float_blend");
    caps.hasColorBufferFloat = caps.HasExtension("GL_EXT_color_buffer_float");
    // Pointers alone do not prove the feature: LoadEntries looks up the KHR names without asking
    // the extension list. Hence the further test of level or extension.
    caps.hasDebugOutput = glObjectLabel != nullptr && glGetObjectLabel != nullptr && glDebugMessageInsert != nullptr &&
                          (m_Level >= kGfxLevelES31AEP || caps.HasExtension("GL_KHR_debug"));
    // Labels work through either extension; DebugLabel and GetDebugLabel choose between them by
    // hasDebugOutput.
    caps.hasDebugLabel = caps.hasDebugOutput || (caps.HasExtension("GL_EXT_debug_label") &&
                                                 glLabelObjectEXT != nullptr && glGetObjectLabelEXT != nullptr);
    caps.hasDrawIndirect = glDrawArraysIndirect != nullptr && glDrawElementsIndirect != nullptr;
    caps.hasSamplerObjects = glGenSamplers != nullptr && glBindSampler != nullptr && glSamplerParameteri != nullptr &&
                             glDeleteSamplers != nullptr;
    caps.hasVolumeTextures = glTexImage3D != nullptr && glTexSubImage3D != nullptr;
    // Narrower than hasVolumeTextures, which the OES extension can also switch on below OpenGL ES
    // 3.0.
    caps.hasTexture3D = caps.hasVolumeTextures && es3;
    caps.hasCubemapArray =
        caps.hasTexture3D && (m_Level >= kGfxLevelES31AEP || caps.HasExtension("GL_EXT_texture_cube_map_array") ||
                              caps.HasExtension("GL_OES_texture_cube_map_array"));
    if (glDrawBuffers != nullptr && glGetIntegerv != nullptr)
    {
        glGetIntegerv(GL_MAX_DRAW_BUFFERS, &caps.maxDrawBuffers); // the EXT and NV limits share the name's value
        // Keeps the limit between 1 and 8: a driver that reports 16 counts as 8, and a failed
        // query cannot leave zero.
        caps.maxDrawBuffers = std::max(1, std::min(caps.maxDrawBuffers, 8));
    }
    caps.hasMultipleRenderTargets = caps.maxDrawBuffers > 1;
    caps.hasSRGB = m_Level >= kGfxLevelES3 || caps.HasExtension("GL_EXT_sRGB");
    caps.hasSRGBWriteControl = !caps.isES || caps.HasExtension("GL_EXT_sRGB_write_control");
    // The query is guarded by the extension because the name is a GL error without it.
    if (caps.HasExtension("GL_EXT_clip_cull_distance") && glGetIntegerv != nullptr)
    {
        glGetIntegerv(0x0D32 /* GL_MAX_CLIP_DISTANCES_EXT */, &caps.maxClipDistances);
        caps.maxClipDistances = std::max(0, std::min(caps.maxClipDistances, 8));
    }
    caps.hasPolygonMode = !caps.isES;
    // Core desktop contexts have no such queries (an error there).
    if (glGetIntegerv != nullptr && caps.isES)
    {
        glGetIntegerv(GL_RED_BITS, &caps.redBits);
        glGetIntegerv(GL_GREEN_BITS, &caps.greenBits);
        glGetIntegerv(GL_BLUE_BITS, &caps.blueBits);
    }
    // Guaranteed from OpenGL ES 3.0; below it a GPU may offer medium precision only (range and precision 0).
    if (m_Level == kGfxLevelES2 && glGetShaderPrecisionFormat != nullptr)
    {
        // A GPU without high precision reports zeros for all three values, so one value other than
        // zero proves support.
        GLint range[2] = {0, 0}, precision = 0;
        glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        caps.hasHighpFragmentFloat = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    DriverIdentityInputsGLES identity;
    identity.vendor = caps.vendor;
    identity.renderer = caps.renderer;
    identity.version = caps.version;
    identity.level = m_Level;
    identity.clamped = caps.clamped;
    // Refers to the local caps, so the function must not be kept beyond this call.
    identity.hasExtension = [&caps](const char* name) { return caps.HasExtension(name); };
    // Held through a shared pointer to const, so copies of the capabilities share one identity
    // that cannot be changed through them.
    caps.identity = std::make_shared<const DriverIdentityGLES>(DetectDriverIdentityGLES(identity));
    if (caps.identity->buggyBindElementArrayBuffer)
        InstallBuggyBindElementArrayBufferWorkaround();
    caps.hasTextureFilterAnisotropic = caps.HasExtension("GL_EXT_texture_filter_anisotropic");
    // A clamped context reports no extensions, so it gets neither.
    glBlendBarrier = nullptr;
    if (caps.HasExtension("GL_KHR_blend_equation_advanced"))
        glBlendBarrier = reinterpret_cast<decltype(glBlendBarrier)>(Resolve("glBlendBarrierKHR"));
    else if (caps.HasExtension("GL_NV_blend_equation_advanced"))
        glBlendBarrier = reinterpret_cast<decltype(glBlendBarrier)>(Resolve("glBlendBarrierNV"));
    caps.hasAdvancedBlend = glBlendBarrier != nullptr;
    // Texture buffers come from an extension at these levels; a driver may list only the OES one.
    glTexBuffer = nullptr;
    if (m_Level >= kGfxLevelES31 &&
        (caps.HasExtension("GL_EXT_texture_buffer") || caps.HasExtension("GL_OES_texture_buffer")))
    {
        // Both names are tried whichever of the two extensions is listed.
        glTexBuffer = reinterpret_cast<decltype(glTexBuffer)>(Resolve("glTexBufferEXT"));
        if (glTexBuffer == nullptr)
            glTexBuffer = reinterpret_cast<decltype(glTexBuffer)>(Resolve("glTexBufferOES"));
    }
    caps.hasTextureBuffer = glTexBuffer != nullptr;
    // Immutable storage: core from OpenGL ES 3.0, GL_EXT_texture_storage below it (whose
    // levels need GL_APPLE_texture_max_level on a driver that is OpenGL ES 2.0 only).
    caps.hasTextureStorage =
        glTexStorage2D != nullptr &&
        (es3 ? glTexStorage3D != nullptr
             : !caps.clamped && (caps.majorVersion > 2 || caps.HasExtension("GL_APPLE_texture_max_level")));
    // Texture views: core at desktop levels, else the OES extension, then the EXT one.
    glTextureView = nullptr;
    // Level 10 is the " <OpenGL 4.3>" entry in GetGfxDeviceLevelString.
    constexpr GfxDeviceLevelGL kCore43 = GfxDeviceLevelGL(10);
    if (m_Level >= kCore43 || caps.HasExtension("GL_ARB_texture_view"))
        glTextureView = reinterpret_cast<decltype(glTextureView)>(Resolve("glTextureView"));
    // Tests the pointer and not just the extension, so a name that failed to resolve still lets
    // the next one be tried.
    if (glTextureView == nullptr && caps.HasExtension("GL_OES_texture_view"))
        glTextureView = reinterpret_cast<decltype(glTextureView)>(Resolve("glTextureViewOES"));
    if (glTextureView == nullptr && caps.HasExtension("GL_EXT_texture_view"))
        glTextureView = reinterpret_cast<decltype(glTextureView)>(Resolve("glTextureViewEXT"));
    // GL creates views only of textures with immutable storage, so the feature needs both.
    caps.hasTextureView = glTextureView != nullptr && caps.hasTextureStorage;
    caps.hasCopyImage = glCopyImageSubData != nullptr;
    caps.hasAdvancedBlendCoherent = caps.HasExtension("GL_KHR_blend_equation_advanced_coherent") ||
                                    caps.HasExtension("GL_NV_blend_equation_advanced_coherent");
    // Must come after hasUniformBuffer and hasCompute are set, because they decide which limits
    // are read.
    DetectLimits(caps);
    m_Caps = std::move(caps);
}

// Sets the flags that follow directly from entry pointers and reads numeric limits. It changes
// nothing but the object passed in, which is not yet m_Caps.
void ApiGLES::DetectLimits(DriverCapsGLES& caps) const
{
    caps.hasDrawBuffers = glDrawBuffers != nullptr;
    caps.hasDrawElementsBaseVertex =
        glDrawElementsBaseVertex != nullptr && glDrawElementsInstancedBaseVertex != nullptr;
    caps.hasTimerQueryResult = glGetQueryObjectui64v != nullptr;
    caps.hasSparseTexture = glTexPageCommitment != nullptr;
    caps.hasPatchParameter = glPatchParameteri != nullptr;
    // Only the limits the level knows: any other name is a GL error.
    auto get = [this](GLenum name, int& value)
    {
        // Starts at zero, so a query that fails stores 0 in the field and not an undefined value.
        GLint read = 0;
        glGetIntegerv(name, &read);
        value = read;
    };
    if (glGetIntegerv != nullptr)
    {
        get(GL_MAX_CUBE_MAP_TEXTURE_SIZE, caps.maxCubeMapSize);
        // OpenGL ES 2.0 counts vertex uniforms in vectors.
        if (m_Level == kGfxLevelES2)
        {
            get(GL_MAX_VERTEX_UNIFORM_VECTORS, caps.maxVertexUniformComponents);
            // One vector holds four components: 256 vectors become 1024, the unit the other branch
            // reads directly.
            caps.maxVertexUniformComponents *= 4;
        }
        else
            get(GL_MAX_VERTEX_UNIFORM_COMPONENTS, caps.maxVertexUniformComponents);
        // Level 7 is desktop OpenGL 4.0, so the ES levels skip this query.
        if (m_Level >= GfxDeviceLevelGL(7))
            get(0x8E70 /* GL_MAX_TRANSFORM_FEEDBACK_BUFFERS */, caps.maxTransformFeedbackBuffers);
        // Below OpenGL ES 3.0 the attachment limit comes with the draw-buffers extensions.
        if (m_Level >= kGfxLevelES3 || glDrawBuffers != nullptr)
            get(GL_MAX_COLOR_ATTACHMENTS, caps.maxColorAttachments);
        if (m_Level >= kGfxLevelES3)
            get(GL_MAX_ARRAY_TEXTURE_LAYERS, caps.maxArrayTextureLayers);
        if (caps.hasUniformBuffer)
        {
            get(GL_MAX_UNIFORM_BLOCK_SIZE, caps.maxUniformBlockSize);
            get(GL_MAX_UNIFORM_BUFFER_BINDINGS, caps.maxUniformBufferBindings);
        }
        if (caps.hasCompute)
        {
            get(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, caps.maxShaderStorageBufferBindings);
            get(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, caps.maxAtomicCounterBufferBindings);
            get(GL_MAX_IMAGE_UNITS, caps.maxImageUnits);
        }
    }
    if (glGetFloatv != nullptr && (caps.HasExtension("GL_EXT_texture_filter_anisotropic") ||
                                   caps.HasExtension("WEBKIT_EXT_texture_filter_anisotropic")))
    {
        // Starts at 1, which means no anisotropy and remains if the query fails. The conversion
        // cuts off fractions, and the maximum keeps the result at 1 or more.
        GLfloat anisotropy = 1.0f;
        glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */, &anisotropy);
        caps.maxAnisotropy = std::max(1, int(anisotropy));
    }
}

// Joins the names with single spaces, in the form of the classic extension string. The list is the
// edited one, without hidden names and with the added ones.
std::string ApiGLES::GetExtensionString() const
{
    std::string all;
    for (const std::string& name : m_Caps.extensions)
    {
        if (!all.empty())
            all += ' ';
        all += name;
    }
    return all;
}

// The enum value is the index into both tables, so their order must follow GLObjectType and they
// must keep equal length: the bounds test measures only the first. Index 1 gives 0x82E1 or 0x8B48,
// depending on khr. A value out of range gives 0.
GLenum TranslateObjectTypeGLES(GLObjectType type, bool khr)
{
    // GL_KHR_debug names first, then GL_EXT_debug_label's where they differ.
    static const GLenum kKHR[] = {0x82E0, 0x82E1, 0x82E2, 0x8074, 0x82E3, 0x82E4,
                                  0x8E22, 0x82E6, 0x1702, 0x8D41, 0x8D40};
    static const GLenum kEXT[] = {0x9151, 0x8B48, 0x8B40, 0x9154, 0x9153, 0x8A4F,
                                  0x8E22, 0x82E6, 0x1702, 0x8D41, 0x8D40};
    const int index = int(type);
    if (index < 0 || index >= int(sizeof(kKHR) / sizeof(kKHR[0])))
        return 0;
    return khr ? kKHR[index] : kEXT[index];
}

// Does nothing without label support, for a null label or for name 0, so callers need no test of
// their own.
void ApiGLES::DebugLabel(GLObjectType type, GLuint name, const char* label) const
{
    if (!m_Caps.hasDebugLabel || label == nullptr || name == 0)
        return;
    // The two extensions mark a null-terminated label differently: a negative length for KHR, zero
    // for EXT.
    if (m_Caps.hasDebugOutput)
        glObjectLabel(TranslateObjectTypeGLES(type, true), name, -1, label);
    else
        glLabelObjectEXT(TranslateObjectTypeGLES(type, false), name, 0, label);
}

// Returns true when the query was made, which does not prove that the object has a label. When it
// returns false, neither length nor label has been written, so the caller must not read them.
bool ApiGLES::GetDebugLabel(GLObjectType type, GLuint name, GLsizei bufSize, GLsizei* length, char* label) const
{
    if (!m_Caps.hasDebugLabel || label == nullptr || bufSize <= 0)
        return false;
    if (m_Caps.hasDebugOutput)
        glGetObjectLabel(TranslateObjectTypeGLES(type, true), name, bufSize, length, label);
    else
        glGetObjectLabelEXT(TranslateObjectTypeGLES(type, false), name, bufSize, length, label);
    return true;
}

void ApiGLES::DebugLog(const char* text) const
{
    // The length of -1 tells GL that the text is null-terminated.
    if (m_Caps.hasDebugOutput && text != nullptr)
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                             text);
}

namespace buggy_bind_element_array_buffer
{
// One driver table per process: the wrapper is a plain function, so its state is too.
void(GL_APIENTRY* s_OriginalBindBuffer)(GLenum, GLuint) = nullptr;
// Copy of the last GL_ARRAY_BUFFER binding made through the wrapper. It is correct only while
// bindings go through glBindBuffer of this table.
GLuint s_ArrayBufferBinding = 0;

// Repeats the array buffer binding after each element buffer binding. With array buffer 5 bound,
// binding element buffer 7 sends two calls to the driver: element 7, then array 5. The second goes
// to the original function, so the wrapper does not call itself.
void GL_APIENTRY BindBuffer(GLenum target, GLuint buffer)
{
    s_OriginalBindBuffer(target, buffer);
    if (target == GL_ARRAY_BUFFER)
        s_ArrayBufferBinding = buffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        s_OriginalBindBuffer(GL_ARRAY_BUFFER, s_ArrayBufferBinding);
}
} // namespace buggy_bind_element_array_buffer

// Puts the wrapper in place of glBindBuffer. The stored binding starts at 0, so no array buffer
// should be bound at this point: the next element binding would unbind it.
void ApiGLES::InstallBuggyBindElementArrayBufferWorkaround()
{
    namespace w = buggy_bind_element_array_buffer;
    // Detection can run more than once. Wrapping the wrapper would make it its own original and
    // the next call would recurse without end.
    if (glBindBuffer == nullptr || glBindBuffer == &w::BindBuffer)
        return;
    w::s_OriginalBindBuffer = glBindBuffer;
    w::s_ArrayBufferBinding = 0;
    glBindBuffer = &w::BindBuffer;
}

// Forgets the stored binding without calling GL. Until an array buffer is bound again through the
// wrapper, an element binding sets the array binding to 0.
void ApiGLES::InvalidateBuggyBindElementArrayBufferWorkaround()
{
    buggy_bind_element_array_buffer::s_ArrayBufferBinding = 0;
}

// The level is the index into both tables, so their order must follow the enum. The strings are
// static and must not be freed.
const char* GetGfxDeviceLevelString(GfxDeviceLevelGL level, bool clamped)
{
    static const char* const kNames[] = {
        " <OpenGL>",     " <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>",
        " <OpenGL 3.2>", " <OpenGL 3.3>",    " <OpenGL 4.0>",    " <OpenGL 4.1>",    " <OpenGL 4.2>",
        " <OpenGL 4.3>", " <OpenGL 4.4>",    " <OpenGL 4.5>"};
    static const char* const kClampedNames[] = {" <OpenGL>",
                                                " <OpenGL ES 2.0 (no extensions)>",
                                                " <OpenGL ES 3.0 (no extensions)>",
                                                " <OpenGL ES 3.1 (no extensions)>",
                                                " <OpenGL ES 3.1 AEP (no extensions)>",
                                                " <OpenGL 3.2 (no extensions)>",
                                                " <OpenGL 3.3 (no extensions)>",
                                                " <OpenGL 4.0 (no extensions)>",
                                                " <OpenGL 4.1 (no extensions)>",
                                                " <OpenGL 4.2 (no extensions)>",
                                                " <OpenGL 4.3 (no extensions)>",
                                                " <OpenGL 4.4 (no extensions)>",
                                                " <OpenGL 4.5 (no extensions)>"};
    // A value outside the tables falls back to the first entry, the plain " <OpenGL>".
    if (level < kGfxLevelUninitialized || level > kGfxLevelCore45)
        level = kGfxLevelUninitialized;
    return clamped ? kClampedNames[level] : kNames[level];
}

const char* GetGLErrorString(GLenum error)
{
    switch (error)
    {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM: enum argument out of range";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE: Numeric argument out of range";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION: Operation illegal in current state";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
    default:
        return "Unknown error";
    }
}

// The prefix may be null and is then left out along with its colon; the message must not be null.
void LogGLES(const char* prefix, const char* message, const char* file, long line)
{
    std::string text = prefix != nullptr ? std::string(prefix) + ": " + message : std::string(message);
    DebugStringToFile(text.c_str(), 0, file, int(line), kLogModeAssert);
}

// Returns true when no error was pending, and also when there is no table or no glGetError to ask.
// Otherwise it logs the errors, which clears them in GL, and returns false.
bool CheckErrorGLES(const ApiGLES* api, const char* prefix, const char* file, long line)
{
    if (api == nullptr || api->glGetError == nullptr)
        return true;
    GLenum error = api->glGetError();
    if (error == GL_NO_ERROR)
        return true;
    int reported = 0;
    // GL can hold several errors and each glGetError call takes one, so the loop reads until none
    // is left.
    while (error != GL_NO_ERROR)
    {
        LogGLES(prefix, GetGLErrorString(error), file, line);
        // The bound matters because a context in a bad state may report errors without end. The
        // test follows the logging, so with a limit of 3 the fourth error is still logged before
        // the loop stops.
        if (++reported > kMaxReportedGLErrors)
        {
            printf_console("GLES: error count exceeds %i, stop reporting errors\n", kMaxReportedGLErrors);
            return false;
        }
        error = api->glGetError();
    }
    return false;
}
