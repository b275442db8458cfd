#include "Runtime/GfxDevice/opengles/DriverWorkaroundsGLES.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace
{
const char* const kES2OnlyGPUs[] = {"Mali-200", "Mali-300",       "Mali-400",      "Mali-450",
                                    "Mali-470", "PowerVR SGX",    "Adreno (TM) 2", "Tegra 3",
                                    "Tegra 4",  "Vivante GC1000", "VideoCore IV",  "Bluestacks"};

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

DriverIdentityGLES DetectDriverIdentityGLES(const DriverIdentityInputsGLES& in)
{
    DriverIdentityGLES id;
    auto ext = [&](const char* name) { return !in.clamped && in.hasExtension && in.hasExtension(name); };
    std::vector<std::string> tokens;
    std::istringstream words(in.version);
    for (std::string word; words >> word;)
        tokens.push_back(word);
    if (tokens.size() >= 3 && tokens[0] == "OpenGL" && tokens[1] == "ES")
    {
        id.versionES = std::atoi(tokens[2].c_str());
        if (tokens.size() >= 4)
            id.driverLibrary = tokens[3];
    }
    id.fixedVersion = !tokens.empty() && tokens[0] == "OpenGL" ? in.version : "OpenGL " + in.version;

    const std::string& r = in.renderer;
    id.isVideoCore = Contains(r, "VideoCore");
    id.isPowerVR = Contains(r, "PowerVR");
    id.isMali = Contains(r, "Mali");
    id.isAdreno = Contains(r, "Adreno");
    id.isTegra = Contains(r, "Tegra");
    id.isIntel = Contains(r, "Intel");
    id.isNVIDIA = Contains(r, "NVIDIA");
    id.isAMD = Contains(r, "AMD") || Contains(r, "ATI");
    id.isVivante = Contains(in.vendor, "Vivante");
    if (in.level == kGfxLevelES2)
        for (const char* gpu : kES2OnlyGPUs)
            id.isES2OnlyGPU |= Contains(r, gpu);
    // Every GPU of the phone is a tiled one of that family, whatever the driver calls it.
    id.isPowerVR = true;
    id.isPowerVROrMali = id.isPowerVR || id.isMali;

    const bool es = in.level >= kGfxLevelES2 && in.level <= kGfxLevelES31AEP;
    id.adrenoShaderWorkaround = id.isAdreno;
    id.useSizedFloatFormats =
        id.isAdreno && es &&
        (Contains(r, "Adreno (TM) 4") || Contains(r, "Adreno (TM) 5") || Contains(r, "Adreno (TM) 6"));
    id.noTextureStorageForS3TC = id.isVivante;
    id.useOwnBufferTargets = id.isMali;
    id.depthTextureStencilWorkaround = in.level == kGfxLevelES2 && id.isAdreno &&
                                       !(in.hasExtension && in.hasExtension("GL_OES_depth_texture_cube_map"));
    id.hasDisjointTimerQuery = !(id.isNVIDIA || id.isTegra || id.isAdreno) && ext("GL_EXT_disjoint_timer_query");
    return id;
}
