#pragma once
// The GL wrapper of the OpenGL ES device: the entry points, loaded for a device
// level through the platform's proc-address call (and, where the level lacks them,
// under the names of the extensions the driver lists), the capabilities read from
// the driver, and error checks with readable names. A feature is on only when every
// entry point it calls loaded.
//
//   ApiGLES api;
//   GfxDeviceLevelGL level = kGfxLevelES31AEP;
//   if (!api.Init(level)) ...             // no context, or GL_VERSION unreadable
//   api.glClear(GL_COLOR_BUFFER_BIT);     // only the entries the caps say exist
//   CheckErrorGLES(&api, "after clear", __FILE__, __LINE__);
//
// Used on the thread that owns the GL context.
#include <GLES3/gl32.h>

#include <memory>
#include <string>
#include <vector>

// Device levels: 0 OpenGL (unknown), 1 OpenGL ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1
// with the Android extension pack (3.2 here), 5 to 12 desktop core 3.2 to 4.5.
enum GfxDeviceLevelGL : int
{
    kGfxLevelUninitialized = 0,
    kGfxLevelES2 = 1,
    kGfxLevelES3 = 2,
    kGfxLevelES31 = 3,
    kGfxLevelES31AEP = 4,
    kGfxLevelCore32 = 5,
    kGfxLevelCore45 = 12
};

// The level a context of this GL version gives for a requested level: an
// OpenGL ES 2 context gives ES2, 3.0 gives ES3, a later one anything asked; a
// desktop 4.x context gives minor + 7, 3.0 to 3.2 Core32, 3.3 and above 6.
GfxDeviceLevelGL FinalDeviceLevelGLES(GfxDeviceLevelGL requested, int majorVersion, int minorVersion);

struct DriverIdentityGLES;

// What the driver offers, as detected by ApiGLES::Init.
struct DriverCapsGLES
{
    int majorVersion = 0;
    int minorVersion = 0;
    bool isES = true;
    int maxTextureSize = 0;
    int maxRenderbufferSize = 0;
    int maxSamples = 1;
    int maxVertexAttributes = 0; // capped at 15
    int maxTextureUnits = 0;     // combined image units, capped at 32
    bool hasVertexTextureFetch = false;
    bool hasUniformBuffer = false;
    bool hasHighpFragmentFloat = true; // fragment shaders have high-precision floats (asked at OpenGL ES 2.0)
    bool hasVertexArrayObject = false;
    bool hasBlitFramebuffer = false;
    bool hasMultisampleRenderbuffer = false;
    bool hasInvalidateFramebuffer = false;
    bool hasMapBufferRange = false;
    bool hasInstancing = false;
    bool hasCompute = false;
    bool hasShadowSamplers = false;
    bool hasFloatBlend = false;
    bool hasColorBufferFloat = false;
    bool hasDebugLabel = false;  // object labels (GL_KHR_debug or GL_EXT_debug_label)
    bool hasDebugOutput = false; // GL_KHR_debug: labels through glObjectLabel, messages into the debug stream
    bool hasDrawIndirect = false;
    bool hasSamplerObjects = false;
    bool hasTexture3D = false;      // 3D and 2D array textures (OpenGL ES 3.0 and above)
    bool hasVolumeTextures = false; // 3D textures: core, or GL_OES_texture_3D at OpenGL ES 2.0
    bool hasCubemapArray = false;
    bool hasMultipleRenderTargets = false;
    int maxDrawBuffers = 1;
    int maxClipDistances = 0;    // GL_EXT_clip_cull_distance
    bool hasPolygonMode = false; // desktop levels only
    bool hasTextureFilterAnisotropic = false;
    bool hasSRGB = false;                  // sRGB textures and targets
    bool hasSRGBWriteControl = false;      // GL_FRAMEBUFFER_SRGB can be switched
    bool hasAdvancedBlend = false;         // advanced blend equations (KHR or NV)
    bool hasAdvancedBlendCoherent = false; // ... ordered without a blend barrier
    bool hasTextureBuffer = false;         // buffers read as textures or images (glTexBuffer loaded)
    // Limits and entry points the shared graphics caps are derived from (0 where the level has no such limit).
    int maxColorAttachments = 1;
    int maxCubeMapSize = 0;
    int maxArrayTextureLayers = 0;
    int maxAnisotropy = 1; // GL_EXT_texture_filter_anisotropic
    int maxShaderStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    int maxImageUnits = 0;
    int maxUniformBlockSize = 0;
    int maxUniformBufferBindings = 0;
    int maxVertexUniformComponents = 0;
    int maxTransformFeedbackBuffers = 0;    // asked at desktop levels from 4.0 only
    bool hasDrawBuffers = false;            // glDrawBuffers, core or by extension
    bool hasDrawElementsBaseVertex = false; // indexed draws that add a base vertex to every index
    bool hasTimerQueryResult = false;       // 64-bit query results
    bool hasTextureStorage = false;         // immutable storage (glTexStorage2D and 3D loaded)
    bool hasTextureView = false;            // views of immutable textures (glTextureView loaded)
    bool hasCopyImage = false;              // copies between textures (glCopyImageSubData loaded)
    bool hasSparseTexture = false;          // page commitment of sparse textures (glTexPageCommitment loaded)
    bool hasPatchParameter = false;         // tessellation patch sizes (glPatchParameteri loaded)
    // Multisampled rendering into a texture resolved by the driver (GL_EXT_multisampled_render_to_texture,
    // else the IMG one), and its sample limit (the IMG one where that is listed; 0 when none is reported).
    bool hasMultisampledRenderToTexture = false;
    int maxRenderToTextureSamples = 0;
    std::string vendor;
    std::string renderer;
    std::string version;
    std::vector<std::string> extensions;
    // GPU family, version numbers and driver workarounds, from the strings above.
    std::shared_ptr<const DriverIdentityGLES> identity;
    // Switches: "force-clamped" holds the device to what its level guarantees;
    // "no-extensions" makes every extension look absent.
    bool clamped = false;
    bool extensionsIgnored = false;
    // "force-desktop-glcontext": seamless cube maps asked for below the desktop levels.
    bool desktopContextForced = false;
    // Colour bits of the framebuffer bound at start-up (the back buffer's, where there is one).
    int redBits = 0, greenBits = 0, blueBits = 0;

    bool HasExtension(const char* name) const;
};

// Kinds of GL objects a debug label can name.
enum class GLObjectType : int
{
    kBuffer,
    kShader,
    kProgram,
    kVertexArray,
    kQuery,
    kProgramPipeline,
    kTransformFeedback,
    kSampler,
    kTexture,
    kRenderbuffer,
    kFramebuffer
};
// The identifier glObjectLabel (khr) or glLabelObjectEXT (ext) takes for a kind.
GLenum TranslateObjectTypeGLES(GLObjectType type, bool khr);

class ApiGLES
{
public:
    ApiGLES();

    // Loads the entry points of `level` and detects the capabilities on the
    // current context. Lowers `level` to what the driver's version offers. False,
    // with a logged error, when glGetString is missing or GL_VERSION is null.
    bool Init(GfxDeviceLevelGL& level);

    GfxDeviceLevelGL GetLevel() const { return m_Level; }
    const DriverCapsGLES& GetCaps() const { return m_Caps; }
    // Lets tests stand in for drivers with other capabilities.
    DriverCapsGLES& GetCapsForTests() { return m_Caps; }
    // Lets tests stand in for drivers that differ from this one: the extensions named are
    // left out of the driver's list (or added to it, for an extension whose entry points the
    // driver has under other names) and the entry points named fail to load. Set before Init.
    void SetDriverOverridesForTests(std::vector<std::string> hiddenExtensions, std::vector<std::string> missingEntries,
                                    std::vector<std::string> addedExtensions = {})
    {
        m_HiddenExtensions = std::move(hiddenExtensions);
        m_MissingEntries = std::move(missingEntries);
        m_AddedExtensions = std::move(addedExtensions);
    }
    // The extensions as one space-separated string; empty when none could be read.
    std::string GetExtensionString() const;

    // Names a GL object in debuggers and driver messages; nothing without label support.
    void DebugLabel(GLObjectType type, GLuint name, const char* label) const;
    // The label of a GL object into `label` (bufSize bytes); false without label support.
    bool GetDebugLabel(GLObjectType type, GLuint name, GLsizei bufSize, GLsizei* length, char* label) const;
    // Inserts `text` into the GL debug stream as an application notice (GL_KHR_debug only).
    void DebugLog(const char* text) const;

    // Drivers that lose the array-buffer binding when an element array is bound:
    // glBindBuffer is wrapped so the array buffer is bound again after every
    // element-array bind. Installing twice changes nothing.
    void InstallBuggyBindElementArrayBufferWorkaround();
    // The wrapper forgets the array buffer it remembered (the state was reset).
    static void InvalidateBuggyBindElementArrayBufferWorkaround();

#define GLES_ENTRY(ret, name, params, level) ret(GL_APIENTRY* name) params = nullptr;
#include "Runtime/GfxDevice/opengles/ApiGLES.def"
#undef GLES_ENTRY
    // The blend barrier of the advanced blend extensions (KHR, else NV); null without them.
    void(GL_APIENTRY* glBlendBarrier)() = nullptr;
    void(GL_APIENTRY* glTexBuffer)(GLenum target, GLenum internalFormat, GLuint buffer) = nullptr;
    // 64-bit query results (GL_EXT_disjoint_timer_query, else the NV name); null without them.
    void(GL_APIENTRY* glGetQueryObjectui64v)(GLuint id, GLenum pname, GLuint64* params) = nullptr;
    // Core at desktop levels, else from GL_OES_texture_view or GL_EXT_texture_view; null without them.
    void(GL_APIENTRY* glTextureView)(GLuint texture, GLenum target, GLuint original, GLenum internalFormat,
                                     GLuint minLevel, GLuint levels, GLuint minLayer, GLuint layers) = nullptr;
    // Multisampled render-to-texture (EXT, else IMG names); null without the extension.
    void(GL_APIENTRY* glFramebufferTexture2DMultisample)(GLenum target, GLenum attachment, GLenum texTarget,
                                                         GLuint texture, GLint level, GLsizei samples) = nullptr;
    void(GL_APIENTRY* glRenderbufferStorageMultisampleImplicit)(GLenum target, GLsizei samples, GLenum format,
                                                                GLsizei width, GLsizei height) = nullptr;
    // Sparse texture pages (GL_ARB_sparse_texture, else the EXT name); null without them.
    void(GL_APIENTRY* glTexPageCommitment)(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width,
                                           GLsizei height, GLsizei depth, GLboolean commit) = nullptr;

    // Program stages (ApiGLESPrograms.cpp). A failed compile prints the driver's
    // log to the console, or logs an error (with instanceID) when it has none; a
    // failed link logs an error. Either way the object is deleted and its name
    // becomes kDeletedGLName. The bool is accepted and changes nothing.
    bool CheckShader(GLuint& shader, bool = false, int instanceID = 0) const;
    bool CheckProgram(GLuint& program) const;

private:
    void LoadEntries(GfxDeviceLevelGL level);
    // Fills entries the level left empty from the extension names the driver lists.
    void LoadExtensionEntries(const DriverCapsGLES& caps);
    // The entry point of that name, or null (also for a name tests made fail).
    void* Resolve(const char* name) const;
    void DetectCaps();
    void DetectLimits(DriverCapsGLES& caps) const;

    GfxDeviceLevelGL m_Level = kGfxLevelUninitialized;
    DriverCapsGLES m_Caps;
    std::vector<std::string> m_HiddenExtensions;
    std::vector<std::string> m_MissingEntries;
    std::vector<std::string> m_AddedExtensions;
};

// " <OpenGL ES 3.0>" and the like; with clamped set, " (no extensions)" inside.
const char* GetGfxDeviceLevelString(GfxDeviceLevelGL level, bool clamped = false);
// The readable text of a GL error code.
const char* GetGLErrorString(GLenum error);
// Logs `message` (with "prefix: " before it) as an assert-type log entry.
void LogGLES(const char* prefix, const char* message, const char* file, long line);
// Drains and logs pending GL errors; true when there was none. Stops after the
// report cap with a console line and leaves the rest pending.
bool CheckErrorGLES(const ApiGLES* api, const char* prefix, const char* file, long line);
constexpr int kMaxReportedGLErrors = 10;
// The name a deleted object leaves behind; deleting it again does nothing.
constexpr GLuint kDeletedGLName = 0xFFFFFFFFu;
