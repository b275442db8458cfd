/*
 * Turns a relative name into bytes held in memory: the name is checked, joined to the main
 * bundle's Assets folder, read whole up to a size limit, and only then wrapped in an object. A
 * failure at any of these steps gives null. After that getBytes copies from memory and does not go
 * back to the file. The availability flag is separate process-wide state, which initWithName does
 * not consult.
 */
#include "Platform/UIKit/NSDataAsset.h"

#include "Platform/Darwin/RegularFile.h"
#include "Platform/Foundation/NSBundle.h"

#include <atomic>
#include <cstring>

namespace nsdataasset_detail
{
// Relaxed: a configuration switch with no data published through it.
std::atomic<bool> s_ClassAvailable{true};

// A relative name of non-empty components, none "." or "..", without '\' or NUL.
bool IsAcceptableName(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    // The <= allows one more pass after a trailing slash: "levels/" has size 7, the second pass
    // starts at 7, finds length 0 and refuses the name.
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const size_t length = end - start;
        if (length == 0)
            return false;
        if (name.compare(start, length, ".") == 0 || name.compare(start, length, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace nsdataasset_detail

std::shared_ptr<NSDataAsset> NSDataAsset::initWithName(const std::string& name)
{
    if (!nsdataasset_detail::IsAcceptableName(name))
        return nullptr;
    const std::string bundle = NSBundle::mainBundle()->bundlePath();
    if (bundle.empty())
        return nullptr;
    std::vector<uint8_t> bytes;
    const std::string path = bundle + "/Assets/" + name;
    if (darwin::ReadRegularFile(path.c_str(), kMaxLength, bytes) != darwin::kRegularFileDone)
        return nullptr;
    return std::make_shared<NSDataAsset>(name, std::move(bytes));
}

bool NSDataAsset::classAvailable()
{
    return nsdataasset_detail::s_ClassAvailable.load(std::memory_order_relaxed);
}

void NSDataAsset::setClassAvailable(bool available)
{
    nsdataasset_detail::s_ClassAvailable.store(available, std::memory_order_relaxed);
}

bool NSDataAsset::getBytes(void* buffer, uint64_t location, uint64_t length) const
{
    // Checking location first keeps the subtraction from wrapping. A sum could wrap: 1 +
    // UINT64_MAX is 0.
    if (location > m_Data.size() || length > m_Data.size() - location)
        return false;
    if (length != 0)
        memcpy(buffer, m_Data.data() + location, static_cast<size_t>(length));
    return true;
}
