#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"

#include "Platform/Darwin/RegularFile.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace application_info_detail
{
RuntimeStatic<ApplicationInfo> s_ApplicationInfo(kMemManager, "Managers", "ApplicationInfo",
                                                 kInitializeOnRuntimeInitialize, kRuntimeInitializeOrderDefault, 16);

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// [begin, end) without the blanks around it.
void Trim(const char*& begin, const char*& end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
}

bool KeyIs(const char* begin, const char* end, const char* key)
{
    const size_t length = std::strlen(key);
    return size_t(end - begin) == length && std::memcmp(begin, key, length) == 0;
}

// Files that only a modified system has.
const char* const kSandboxBreakSigns[] = {"/Applications/Cydia.app", "/Library/MobileSubstrate/MobileSubstrate.dylib",
                                          "/private/var/lib/apt", "/private/var/stash", "/var/jb"};

bool PathExists(const core::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace application_info_detail

ApplicationInfo& GetApplicationInfo()
{
    // Before the registry ran (tools, early callers) the instance is made here.
    application_info_detail::s_ApplicationInfo.EnsureInitialized();
    return *application_info_detail::s_ApplicationInfo;
}

ApplicationInfo::ApplicationInfo() : m_InstallMode(0), m_SandboxType(0), m_Loaded(false) {}

bool ApplicationInfo::ParseApplicationInfo(const char* text, size_t length)
{
    bool ok = true;
    const char* cursor = text;
    const char* const textEnd = text + length;
    int lineNumber = 0;
    while (cursor < textEnd)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(cursor, '\n', size_t(textEnd - cursor)));
        if (lineEnd == nullptr)
            lineEnd = textEnd;
        ++lineNumber;
        const char* keyBegin = cursor;
        const char* valueEnd = lineEnd;
        cursor = lineEnd < textEnd ? lineEnd + 1 : textEnd; // never past the end

        application_info_detail::Trim(keyBegin, valueEnd);
        if (keyBegin == valueEnd)
            continue;
        const char* equals = static_cast<const char*>(std::memchr(keyBegin, '=', size_t(valueEnd - keyBegin)));
        if (equals == nullptr)
        {
            ErrorStringMsg("%s line %d: expected key=value", kFileName, lineNumber);
            ok = false;
            continue;
        }
        const char* keyEnd = equals;
        const char* valueBegin = equals + 1;
        application_info_detail::Trim(keyBegin, keyEnd);
        application_info_detail::Trim(valueBegin, valueEnd);
        const core::string value(valueBegin, size_t(valueEnd - valueBegin));

        using application_info_detail::KeyIs;
        if (KeyIs(keyBegin, keyEnd, "applicationIdentifier"))
            m_ApplicationIdentifier = value;
        else if (KeyIs(keyBegin, keyEnd, "version"))
            m_Version = value;
        else
        {
            const core::string key(keyBegin, size_t(keyEnd - keyBegin));
            WarningStringMsg("%s line %d: unknown key \"%s\" ignored", kFileName, lineNumber, key.c_str());
        }
    }
    return ok;
}

void ApplicationInfo::EnsureLoaded()
{
    if (m_Loaded)
        return;
    m_Loaded = true;
    const char* directory = OrreryApplicationDir();
    if (directory == nullptr)
        return;
    const core::string path = core::string(directory) + "/" + kFileName;
    core::string text;
    switch (darwin::ReadRegularFile(path.c_str(), kMaxFileSize, text))
    {
    case darwin::kRegularFileMissing:
        return; // no file: nothing is known about the installation
    case darwin::kRegularFileTooLarge:
        ErrorStringMsg("%s is larger than %d bytes and was not read", path.c_str(), int(kMaxFileSize));
        return;
    case darwin::kRegularFileFailed:
        ErrorStringMsg("Could not read %s", path.c_str());
        return;
    case darwin::kRegularFileDone:
        ParseApplicationInfo(text.data(), text.size());
        return;
    }
}

core::string ApplicationInfo::GetApplicationIdentifier()
{
    Mutex::AutoLock lock(m_Lock);
    EnsureLoaded();
    return m_ApplicationIdentifier;
}

core::string ApplicationInfo::GetVersion()
{
    Mutex::AutoLock lock(m_Lock);
    EnsureLoaded();
    return m_Version;
}

core::string ApplicationInfo::GetInstallerName()
{
    Mutex::AutoLock lock(m_Lock);
    EnsureInstallMode();
    return m_InstallerName;
}

int32_t ApplicationInfo::GetInstallMode()
{
    Mutex::AutoLock lock(m_Lock);
    EnsureInstallMode();
    return m_InstallMode;
}

int32_t ApplicationInfo::GetSandboxType()
{
    Mutex::AutoLock lock(m_Lock);
    if (m_SandboxType == 0)
    {
        bool broken = getenv("DYLD_INSERT_LIBRARIES") != nullptr;
        for (const char* sign : application_info_detail::kSandboxBreakSigns)
            broken = broken || application_info_detail::PathExists(m_SystemRoot + sign);
        m_SandboxType = broken ? kSandboxBroken : kSandboxIntact;
    }
    return m_SandboxType;
}

int32_t ApplicationInfo::InstallModeOfProfile(const plist::Value& profile)
{
    const plist::Value* allDevices = profile.ObjectForKey("ProvisionsAllDevices");
    if (allDevices != nullptr && allDevices->IsTrue())
        return kInstallModeEnterprise;
    const plist::Value* devices = profile.ObjectForKey("ProvisionedDevices");
    if (devices == nullptr || devices->GetKind() != plist::Value::kArray || devices->GetCount() == 0)
        return kInstallModeStore;
    const plist::Value* entitlements = profile.ObjectForKey("Entitlements");
    const plist::Value* taskAllow = entitlements != nullptr ? entitlements->ObjectForKey("get-task-allow") : nullptr;
    return taskAllow != nullptr && taskAllow->IsTrue() ? kInstallModeDevelopment : kInstallModeAdHoc;
}

void ApplicationInfo::EnsureInstallMode()
{
    if (m_InstallMode != 0)
        return;
    m_InstallMode = kInstallModeStore;
    const char* directory = OrreryApplicationDir();
    plist::Value profile;
    if (directory != nullptr &&
        iPhoneMobileProvisionUtil::getMobileProvision(core::string(directory) + "/embedded.mobileprovision", profile))
        m_InstallMode = InstallModeOfProfile(profile);
    m_InstallerName = m_InstallMode == kInstallModeStore ? "Apple Store" : "";
}

bool iPhoneMobileProvisionUtil::getMobileProvision(const core::string& path, plist::Value& outProfile)
{
    core::string text;
    core::string propertyList;
    if (!readProfileText(path, text))
        return false;
    if (!extractPropertyListText(text, propertyList))
    {
        WarningStringMsg("%s holds no property list", path.c_str());
        return false;
    }
    return parsePropertyList(propertyList, outProfile); // logs why not
}

bool iPhoneMobileProvisionUtil::readProfileText(const core::string& path, core::string& outText)
{
    // Latin-1 maps every byte to one character, so the bytes are the text.
    switch (darwin::ReadRegularFile(path.c_str(), kMaxProfileSize, outText))
    {
    case darwin::kRegularFileMissing:
        return false; // no profile: a store build
    case darwin::kRegularFileTooLarge:
        WarningStringMsg("%s is larger than %d bytes and was not read", path.c_str(), int(kMaxProfileSize));
        return false;
    case darwin::kRegularFileFailed:
        WarningStringMsg("Could not read %s", path.c_str());
        return false;
    case darwin::kRegularFileDone:
        return true;
    }
    return false;
}

bool iPhoneMobileProvisionUtil::extractPropertyListText(const core::string& text, core::string& outPropertyList)
{
    outPropertyList.clear();
    const size_t begin = text.find("<plist");
    if (begin == core::string::npos)
        return false;
    size_t end = text.find("</plist>", begin);
    if (end == core::string::npos)
        end = text.size();
    outPropertyList = text.substr(begin, end - begin);
    outPropertyList += "</plist>";
    return true;
}

bool iPhoneMobileProvisionUtil::parsePropertyList(const core::string& propertyList, plist::Value& outProfile)
{
    core::string error;
    if (!plist::ParseXmlPropertyList(propertyList.data(), propertyList.size(), outProfile, error))
    {
        WarningStringMsg("embedded.mobileprovision: %s", error.c_str());
        return false;
    }
    if (outProfile.GetKind() != plist::Value::kDictionary)
    {
        WarningString("embedded.mobileprovision: the property list is no dictionary");
        return false;
    }
    return true;
}
