#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"

#include "PlatformDependent/iPhonePlayer/ApplicationPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool ParseCode(const char* begin, const char* end, int32_t& outCode)
{
    const core::string text(begin, size_t(end - begin));
    if (text.empty())
        return false;
    char* parsedEnd = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &parsedEnd, 10);
    if (errno != 0 || parsedEnd != text.c_str() + text.size() || value < INT32_MIN || value > INT32_MAX)
        return false;
    outCode = int32_t(value);
    return true;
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
        cursor = lineEnd + 1;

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
        else if (KeyIs(keyBegin, keyEnd, "installerName"))
            m_InstallerName = value;
        else if (KeyIs(keyBegin, keyEnd, "installMode") || KeyIs(keyBegin, keyEnd, "sandboxType"))
        {
            int32_t& code = KeyIs(keyBegin, keyEnd, "installMode") ? m_InstallMode : m_SandboxType;
            if (!application_info_detail::ParseCode(valueBegin, valueEnd, code))
            {
                ErrorStringMsg("%s line %d: \"%s\" is not a decimal code", kFileName, lineNumber, value.c_str());
                ok = false;
            }
        }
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
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return; // no file: nothing is known about the installation
    char buffer[kMaxFileSize + 1];
    const size_t length = std::fread(buffer, 1, sizeof(buffer), file);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError)
    {
        ErrorStringMsg("Could not read %s", path.c_str());
        return;
    }
    if (length > kMaxFileSize)
    {
        ErrorStringMsg("%s is larger than %d bytes and was not read", path.c_str(), int(kMaxFileSize));
        return;
    }
    ParseApplicationInfo(buffer, length);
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
    EnsureLoaded();
    return m_InstallerName;
}

int32_t ApplicationInfo::GetInstallMode()
{
    Mutex::AutoLock lock(m_Lock);
    EnsureLoaded();
    return m_InstallMode;
}

int32_t ApplicationInfo::GetSandboxType()
{
    Mutex::AutoLock lock(m_Lock);
    EnsureLoaded();
    return m_SandboxType;
}
