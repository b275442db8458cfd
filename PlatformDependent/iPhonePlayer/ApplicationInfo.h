#pragma once
// Facts about the installed application, read once and cached.
//
//   core::string id = GetApplicationInfo().GetApplicationIdentifier();   // "" when unknown
//   int32_t mode = GetApplicationInfo().GetInstallMode();                // 0 when unknown
//
// On the device the system answers; here they come from the text file
// "application.info" in the application folder (OrreryApplicationDir), one
// "key=value" per line with the keys "applicationIdentifier", "version",
// "installerName", "installMode" and "sandboxType" (the last two decimal codes).
// Spaces and tabs around keys and values are dropped; a missing file leaves every
// field empty or 0. The file is read once, on the first question.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

#include <cstddef>
#include <cstdint>

class ApplicationInfo
{
public:
    static constexpr const char* kFileName = "application.info";
    // Larger files are refused: the file holds five short lines.
    static constexpr size_t kMaxFileSize = 16 * 1024;

    ApplicationInfo();

    core::string GetApplicationIdentifier();
    core::string GetVersion();
    core::string GetInstallerName();
    int32_t GetInstallMode();
    int32_t GetSandboxType();

    // Fills the fields from file text; false (and a logged error) for a bad line.
    // Fields the text does not name keep their values.
    bool ParseApplicationInfo(const char* text, size_t length);

private:
    void EnsureLoaded();

    core::string m_ApplicationIdentifier;
    core::string m_Version;
    core::string m_InstallerName;
    int32_t m_InstallMode;
    int32_t m_SandboxType;
    bool m_Loaded;
    Mutex m_Lock;
};

// The instance, made by the start-up registry.
ApplicationInfo& GetApplicationInfo();
