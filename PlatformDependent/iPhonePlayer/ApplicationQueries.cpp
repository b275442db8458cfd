// The device queries that need the application bundle, which only the
// platform layer sees.
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/DeviceQueries.h"

#include "Platform/Foundation/NSBundle.h"

#include <cstring>

namespace application_queries_detail
{
const char* ReadLaunchStoryboardName()
{
    const NSPropertyList* name = NSBundle::mainBundle()->objectForInfoDictionaryKey("UILaunchStoryboardName");
    if (name == nullptr || !name->isString())
        return nullptr;
    // Kept for the process, like every text answer of the platform layer.
    return strdup(name->stringValue().c_str());
}
} // namespace application_queries_detail

namespace iphone
{
const char* GetLaunchScreenXib()
{
    // Once, even when the key is missing; thread-safe by the static's rules.
    static const char* const s_LaunchStoryboard = application_queries_detail::ReadLaunchStoryboardName();
    return s_LaunchStoryboard;
}
} // namespace iphone

const char* OrreryGetLaunchScreenXib(void)
{
    return iphone::GetLaunchScreenXib();
}
