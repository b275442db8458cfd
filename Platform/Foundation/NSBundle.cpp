/*
 * Hands out bundle objects that live as long as the process and answers path, resource and
 * info-dictionary lookups on them. Bundles other than the main one sit in a map keyed by path,
 * behind one lock; registering a framework or asking for an existing folder adds them. Each bundle
 * guards its info dictionary with its own lock. The folder search at the end uses no bundle and
 * asks the engine's path functions.
 */
#include "Platform/Foundation/NSBundle.h"

#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"

#include <sys/stat.h>

namespace bundle_detail
{
Mutex s_BundlesLock;
std::map<std::string, NSBundle*>* s_Bundles = nullptr; // guarded by s_BundlesLock

bool IsFolder(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace bundle_detail

NSBundle* NSBundle::mainBundle()
{
    static NSBundle* bundle = new NSBundle(std::string(), true);
    return bundle;
}

NSBundle* NSBundle::bundleWithPath(const std::string& path)
{
    // Trailing slashes go, so "/a/b/" and "/a/b" find the same map entry. The size test keeps the
    // root "/" from becoming empty.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    Mutex::AutoLock lock(bundle_detail::s_BundlesLock);
    if (bundle_detail::s_Bundles != nullptr)
    {
        auto it = bundle_detail::s_Bundles->find(folder);
        // Only a bundle with class names, a registered framework, skips the folder check. Any
        // other known bundle is checked again, so a folder deleted since the last call gives null
        // although its record stays in the map.
        if (it != bundle_detail::s_Bundles->end() && !it->second->m_ClassNames.empty())
            return it->second;
    }
    if (!bundle_detail::IsFolder(folder))
        return nullptr;
    if (bundle_detail::s_Bundles == nullptr)
        bundle_detail::s_Bundles = new std::map<std::string, NSBundle*>();
    NSBundle*& bundle = (*bundle_detail::s_Bundles)[folder];
    if (bundle == nullptr)
        bundle = new NSBundle(folder, false);
    return bundle;
}

void NSBundle::registerSystemFramework(const std::string& path, const std::vector<std::string>& classNames)
{
    Mutex::AutoLock lock(bundle_detail::s_BundlesLock);
    if (bundle_detail::s_Bundles == nullptr)
        bundle_detail::s_Bundles = new std::map<std::string, NSBundle*>();
    NSBundle*& bundle = (*bundle_detail::s_Bundles)[path];
    if (bundle == nullptr)
        bundle = new NSBundle(path, false);
    // The first non-empty list stays for good: classNamed hands out pointers into it, and
    // replacing it would leave them dangling.
    if (bundle->m_ClassNames.empty())
        bundle->m_ClassNames = classNames;
}

const void* NSBundle::classNamed(const std::string& name) const
{
    // The handle is the address of the stored name, so asking twice for one class gives equal
    // pointers.
    for (const std::string& known : m_ClassNames)
        if (known == name)
            return &known;
    return nullptr;
}

std::string NSBundle::bundlePath() const
{
    if (!m_IsMain)
        return m_Path;
    const char* folder = OrreryApplicationDir();
    return folder != nullptr ? std::string(folder) : std::string();
}

std::string NSBundle::bundleIdentifier() const
{
    const NSPropertyList* value = objectForInfoDictionaryKey("CFBundleIdentifier");
    return value != nullptr ? value->stringValue() : std::string();
}

std::string NSBundle::pathForResource(const std::string& name, const std::string& type) const
{
    const std::string folder = bundlePath();
    // Without this test an unknown folder would turn the name into a path under the root, such as
    // "/icon.png".
    if (folder.empty() || name.empty())
        return std::string();
    std::string path = folder + "/" + name;
    if (!type.empty())
        path += "." + type;
    return bundle_detail::IsFile(path) ? path : std::string();
}

const NSPropertyList* NSBundle::objectForInfoDictionaryKey(const std::string& key) const
{
    Mutex::AutoLock lock(m_Lock);
    auto it = m_Info.find(key);
    // A map does not move its entries when other keys are added, so the pointer remains usable
    // after the lock is released.
    return it != m_Info.end() ? &it->second : nullptr;
}

void NSBundle::setObjectForInfoDictionaryKey(const std::string& key, const NSPropertyList& value)
{
    Mutex::AutoLock lock(m_Lock);
    m_Info[key] = value;
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(int directory, int domainMask, bool)
{
    std::vector<std::string> result;
    if ((domainMask & NSUserDomainMask) == 0)
        return result;
    const char* folder = nullptr;
    switch (directory)
    {
    case NSDocumentDirectory:
        folder = OrreryDocumentsDir();
        break;
    case NSLibraryDirectory:
        folder = OrreryLibraryDir();
        break;
    case NSCachesDirectory:
        folder = OrreryCachesDir();
        break;
    default:
        break;
    }
    if (folder != nullptr)
        result.emplace_back(folder);
    return result;
}
