/*
 * Exercises the numeric and the textual queries through their return value, errno and the length
 * they write back. The machine tests control the environment variable through ScopedModel, while
 * the processor count and boot time are compared with what the system reports. The last test runs
 * a table of calls that must be refused.
 */
#include "Platform/Darwin/Sysctl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <unistd.h>

namespace sysctl_tests
{
// Restores ORRERY_DEVICE_MODEL as it was.
class ScopedModel
{
public:
    explicit ScopedModel(const char* model)
    {
        const char* previous = getenv("ORRERY_DEVICE_MODEL");
        // Kept apart from the text so that a variable set to an empty string is not restored as
        // unset.
        m_Had = previous != nullptr;
        if (m_Had)
            m_Previous = previous;
        if (model != nullptr)
            setenv("ORRERY_DEVICE_MODEL", model, 1);
        else
            unsetenv("ORRERY_DEVICE_MODEL");
    }
    ~ScopedModel()
    {
        if (m_Had)
            setenv("ORRERY_DEVICE_MODEL", m_Previous.c_str(), 1);
        else
            unsetenv("ORRERY_DEVICE_MODEL");
    }

private:
    bool m_Had = false;
    std::string m_Previous;
};

TEST(SysctlTest, MachineIsTheConfiguredModelInTwoCalls)
{
    ScopedModel model("iPad7,3");
    size_t size = 0;
    ASSERT_EQ(0, darwin::sysctlbyname("hw.machine", nullptr, &size, nullptr, 0));
    // Seven characters and the zero make 8, which the next call takes as the capacity of text.
    EXPECT_EQ(8u, size); // with the terminating zero
    char text[8];
    ASSERT_EQ(0, darwin::sysctlbyname("hw.machine", text, &size, nullptr, 0));
    EXPECT_STREQ("iPad7,3", text);

    // Four bytes cannot hold the 8 needed, so the call fails after filling what fits. There is no
    // terminator, hence memcmp.
    char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof(small);
    errno = 0;
    EXPECT_EQ(-1, darwin::sysctlbyname("hw.machine", small, &size, nullptr, 0));
    EXPECT_EQ(ENOMEM, errno);
    EXPECT_EQ(0, std::memcmp(small, "iPad", 4));
}

TEST(SysctlTest, MachineIsUnknownWithoutTheVariable)
{
    ScopedModel model(nullptr);
    size_t size = 0;
    errno = 0;
    EXPECT_EQ(-1, darwin::sysctlbyname("hw.machine", nullptr, &size, nullptr, 0));
    EXPECT_EQ(ENOENT, errno);
}

TEST(SysctlTest, ProcessorCountAndBootTime)
{
    int name[2] = {darwin::CTL_HW, darwin::HW_NCPU};
    int count = 0;
    size_t length = sizeof(count);
    ASSERT_EQ(0, darwin::sysctl(name, 2, &count, &length, nullptr, 0));
    EXPECT_EQ(sysconf(_SC_NPROCESSORS_ONLN), count);

    int boot[2] = {darwin::CTL_KERN, darwin::KERN_BOOTTIME};
    timeval first = {}, second = {};
    length = sizeof(first);
    ASSERT_EQ(0, darwin::sysctl(boot, 2, &first, &length, nullptr, 0));
    // Two 8-byte fields, as timeval has on 64-bit platforms.
    EXPECT_EQ(16u, length);
    ASSERT_EQ(0, darwin::sysctl(boot, 2, &second, &length, nullptr, 0));
    timeval now;
    gettimeofday(&now, nullptr);
    EXPECT_GT(first.tv_sec, 0);
    EXPECT_LE(first.tv_sec, now.tv_sec);
    // Steady between calls, as the kernel's value is.
    EXPECT_EQ(first.tv_sec, second.tv_sec);
    // Exact equality works because BootTime keeps its stored moment until a new measurement
    // differs by more than 1000 microseconds.
    EXPECT_EQ(first.tv_usec, second.tv_usec);
}

TEST(SysctlTest, RefusedQueries)
{
    // Static so that the lambdas can use them without captures; only captureless lambdas convert
    // to the plain function pointer in Case.
    static int s_Value = 0;
    static size_t s_Length = sizeof(s_Value);
    static int s_Unknown[2] = {darwin::CTL_HW, 99};
    static int s_One[1] = {darwin::CTL_HW};
    static int s_Ncpu[2] = {darwin::CTL_HW, darwin::HW_NCPU};
    struct Case
    {
        const char* what;
        int (*query)();
        int error;
    } cases[] = {
        {"unknown name", [] { return darwin::sysctl(s_Unknown, 2, &s_Value, &s_Length, nullptr, 0); }, ENOENT},
        {"short name", [] { return darwin::sysctl(s_One, 1, &s_Value, &s_Length, nullptr, 0); }, ENOENT},
        {"null name", [] { return darwin::sysctl(nullptr, 2, &s_Value, &s_Length, nullptr, 0); }, EINVAL},
        {"null length", [] { return darwin::sysctl(s_Ncpu, 2, &s_Value, nullptr, nullptr, 0); }, EINVAL},
        {"new value", [] { return darwin::sysctl(s_Ncpu, 2, &s_Value, &s_Length, &s_Value, sizeof(s_Value)); }, EPERM},
        {"unknown text", [] { return darwin::sysctlbyname("hw.nothing", &s_Value, &s_Length, nullptr, 0); }, ENOENT},
        {"null text", [] { return darwin::sysctlbyname(nullptr, &s_Value, &s_Length, nullptr, 0); }, EINVAL},
    };
    for (const Case& c : cases)
    {
        // Reset for each case: a query may change the length, and an errno left from the previous
        // case could hide a missing one.
        s_Length = sizeof(s_Value);
        errno = 0;
        EXPECT_EQ(-1, c.query()) << c.what;
        EXPECT_EQ(c.error, errno) << c.what;
    }
}
} // namespace sysctl_tests
