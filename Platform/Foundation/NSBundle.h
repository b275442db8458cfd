#pragma once
// The application bundle and the user-domain folders. The bundle is the
// application folder (ORRERY_APPLICATION_DIR / -applicationDir, else the
// executable's folder) and Documents, Library and Caches lie under the data root
// (ORRERY_DATA_ROOT / -dataRoot, else the application folder), by the engine's
// own path rules.
//
//   std::string data = NSBundle::mainBundle()->bundlePath() + "/Data";
//   std::vector<std::string> docs =
//       NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
//   const NSPropertyList* style = NSBundle::mainBundle()->objectForInfoDictionaryKey("UIStatusBarStyle");
//
// There is no Info.plist file here: the shell fills the main bundle's info
// dictionary with setObjectForInfoDictionaryKey before it reads it.
#include "Platform/Foundation/NSUserDefaults.h"

#include <map>
#include <string>
#include <vector>

class NSBundle
{
public:
    static NSBundle* mainBundle();
    // The bundle at `path`, or null when there is no such folder (as for every
    // optional system framework here). Bundles are kept for the process.
    static NSBundle* bundleWithPath(const std::string& path);

    // The folder, without a trailing '/'; empty when the application folder is unknown.
    std::string bundlePath() const;
    // Info dictionary "CFBundleIdentifier", empty when unset.
    std::string bundleIdentifier() const;
    // <bundle>/<name>.<type> when that file exists, else empty.
    std::string pathForResource(const std::string& name, const std::string& type) const;
    // Null when the key is unset; the pointer stays valid until the key is set again.
    const NSPropertyList* objectForInfoDictionaryKey(const std::string& key) const;
    void setObjectForInfoDictionaryKey(const std::string& key, const NSPropertyList& value);
    // Only a framework a stand-in registered has anything to load.
    bool load() { return !m_ClassNames.empty(); }
    void unload() {}
    // A class of a registered framework by name (an opaque, stable handle), else null.
    const void* classNamed(const std::string& name) const;

    // A stand-in announces the system framework it plays: bundleWithPath(path)
    // then answers without a folder, and classNamed knows these names.
    static void registerSystemFramework(const std::string& path, const std::vector<std::string>& classNames);

private:
    explicit NSBundle(std::string path, bool isMain) : m_Path(std::move(path)), m_IsMain(isMain) {}

    std::string m_Path; // unused for the main bundle, whose folder may be moved
    bool m_IsMain;
    mutable Mutex m_Lock; // guards the info dictionary
    std::map<std::string, NSPropertyList> m_Info;
    std::vector<std::string> m_ClassNames; // set once, under the bundles' lock, before the bundle is handed out
};

enum NSSearchPathDirectory
{
    NSLibraryDirectory = 5,
    NSDocumentDirectory = 9,
    NSCachesDirectory = 13,
};

enum NSSearchPathDomainMask
{
    NSUserDomainMask = 1,
};

// The folder for (directory, user domain) as a one-element list; empty for
// other directories or domains, or when there is no data root. The paths are
// absolute already, so expanding a tilde changes nothing.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(int directory, int domainMask, bool expandTilde);
