#include "Platform/UIKit/NSDataAsset.h"

#include "Platform/Foundation/NSBundle.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The whole regular file at `path`, refused when larger than the limit.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Non-blocking open so a FIFO in the folder cannot stall the caller.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              static_cast<uint64_t>(info.st_size) <= NSDataAsset::kMaxLength;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        // A file that shrank while being read keeps what it still had.
        bytes.resize(done);
    }
    close(fd);
    return ok;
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
    if (!nsdataasset_detail::ReadWholeFile(bundle + "/Assets/" + name, bytes))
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
    if (location > m_Data.size() || length > m_Data.size() - location)
        return false;
    if (length != 0)
        memcpy(buffer, m_Data.data() + location, static_cast<size_t>(length));
    return true;
}
