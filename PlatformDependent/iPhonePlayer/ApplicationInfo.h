#pragma once
// Facts about the installed application, computed once and cached.
//
//   core::string id = GetApplicationInfo().GetApplicationIdentifier();   // "" when unknown
//   int32_t mode = GetApplicationInfo().GetInstallMode();   // 1 store, 2 development, 3 ad hoc, 4 enterprise
//   int32_t sandbox = GetApplicationInfo().GetSandboxType(); // 1 broken open, 2 intact
//
// There is no Info.plist here: the identifier and the version come from the
// text file "application.info" in the application folder (OrreryApplicationDir),
// one "key=value" per line with the keys "applicationIdentifier" and "version";
// spaces and tabs around keys and values are dropped; a missing file leaves
// both empty. It is read once, on the first question.
//
// The install mode comes from the embedded provisioning profile
// "embedded.mobileprovision" in the application folder: none (a store build)
// gives 1, a profile for every device 4, a device list with get-task-allow 2,
// without it 3; anything else, an unreadable profile included, 1. The installer
// name is "Apple Store" for mode 1, else empty.
//
// The sandbox counts as broken open (1) when a file that only a modified
// system has exists ("/Applications/Cydia.app",
// "/Library/MobileSubstrate/MobileSubstrate.dylib", "/private/var/lib/apt",
// "/private/var/stash", "/var/jb") or code is injected into the process (the
// environment holds DYLD_INSERT_LIBRARIES); otherwise it is intact (2).
//
// Any thread: one mutex guards the fields and their one-time computation.
#include "PlatformDependent/iPhonePlayer/PropertyList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

#include <cstddef>
#include <cstdint>

class ApplicationInfo
{
public:
    static constexpr const char* kFileName = "application.info";
    // Larger files are refused: the file holds two short lines.
    static constexpr size_t kMaxFileSize = 16 * 1024;

    enum InstallMode
    {
        kInstallModeStore = 1,
        kInstallModeDevelopment = 2,
        kInstallModeAdHoc = 3,
        kInstallModeEnterprise = 4
    };
    enum SandboxType
    {
        kSandboxBroken = 1,
        kSandboxIntact = 2
    };

    ApplicationInfo();

    core::string GetApplicationIdentifier();
    core::string GetVersion();
    core::string GetInstallerName();
    int32_t GetInstallMode();
    int32_t GetSandboxType();

    // Fills the fields from file text; false (and a logged error) for a bad line.
    // Fields the text does not name keep their values.
    bool ParseApplicationInfo(const char* text, size_t length);
    // The install mode a parsed profile stands for.
    static int32_t InstallModeOfProfile(const plist::Value& profile);
    // Where the sandbox signs are looked for ("" is "/"). Tests only, before
    // the first GetSandboxType.
    void SetSystemRootForTesting(const core::string& root) { m_SystemRoot = root; }

private:
    void EnsureLoaded();
    void EnsureInstallMode();

    core::string m_ApplicationIdentifier;
    core::string m_Version;
    core::string m_InstallerName;
    core::string m_SystemRoot;
    int32_t m_InstallMode;
    int32_t m_SandboxType;
    bool m_Loaded;
    Mutex m_Lock;
};

// The instance, made by the start-up registry.
ApplicationInfo& GetApplicationInfo();

// Reads the embedded provisioning profile in three steps: the file's bytes as
// Latin-1 text, the "<plist" ... "</plist>" part of it (the rest is the
// signature's binary wrapping), then its property list.
//
//   plist::Value profile;
//   if (iPhoneMobileProvisionUtil::getMobileProvision(path, profile)) ...
class iPhoneMobileProvisionUtil
{
public:
    // Profiles are a few kilobytes; larger files are refused unread.
    static constexpr size_t kMaxProfileSize = plist::kMaxTextSize;

    // False when there is no readable, well-formed profile at `path` (a
    // missing file silently, anything else with a warning).
    static bool getMobileProvision(const core::string& path, plist::Value& outProfile);

    static bool readProfileText(const core::string& path, core::string& outText);
    // From "<plist" up to the first "</plist>" after it (or the end), with
    // "</plist>" appended; false without "<plist".
    static bool extractPropertyListText(const core::string& text, core::string& outPropertyList);
    static bool parsePropertyList(const core::string& propertyList, plist::Value& outProfile);
};
