#pragma once
// What the OpenGL ES device knows about the driver from its strings: the GPU
// family, the version numbers in the version string, and the workarounds some
// drivers need. A pure function of the strings, the level and the extensions.
//
//   DriverIdentityInputsGLES in;
//   in.renderer = "Adreno (TM) 540"; in.version = "OpenGL ES 3.2 V@415.0"; in.level = kGfxLevelES3;
//   DriverIdentityGLES id = DetectDriverIdentityGLES(in);
//   if (id.useSizedFloatFormats) ...
//
// Any thread.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <functional>
#include <string>

struct DriverIdentityInputsGLES
{
    std::string vendor;
    std::string renderer;
    std::string version;
    GfxDeviceLevelGL level = kGfxLevelES3;
    bool clamped = false; // extensions ignored
    std::function<bool(const char*)> hasExtension;
};

struct DriverIdentityGLES
{
    bool isVideoCore = false, isPowerVR = false, isMali = false, isAdreno = false, isTegra = false, isIntel = false,
         isNVIDIA = false, isAMD = false, isVivante = false;
    bool isES2OnlyGPU = false;    // a GPU that never offers more than OpenGL ES 2.0 (level 1 only)
    bool isPowerVROrMali = false; // tiled GPUs: clears go by load actions
    int versionES = 0;            // the number after "OpenGL ES"
    std::string driverLibrary = "n/a";
    std::string fixedVersion; // the version string, starting with "OpenGL"
    // Workarounds.
    bool adrenoShaderWorkaround = false;
    bool useSizedFloatFormats = false;
    bool noTextureStorageForS3TC = false;
    bool useOwnBufferTargets = false;
    bool depthTextureStencilWorkaround = false;
    bool buggyBindElementArrayBuffer = false; // no known driver here needs it
    bool hasDisjointTimerQuery = false;
};

DriverIdentityGLES DetectDriverIdentityGLES(const DriverIdentityInputsGLES& in);
