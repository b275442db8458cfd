#pragma once
// Helpers for tests that run a whole program: the built player in a
// subprocess, or the engine in a death-test child.
//
//   testing_support::ProcessRun run = testing_support::RunCapturingOutput("'" + exe + "' --frames 3 2>&1");
//   EXPECT_EQ(0, run.exitStatus) << run.output;
//   EXPECT_TRUE(testing_support::AppearsInOrder(run.output, {"first", "then"}));
//   std::string bytes;                                       // damage a file on purpose
//   if (testing_support::ReadWholeFile(path, bytes)) { bytes[9] ^= 1; testing_support::WriteWholeFile(path, bytes); }
//
//   // A folder shared by a death-test parent and its children: a child re-runs
//   // the test's set-up and finds the parent's folder through the variable.
//   testing_support::InheritedTestFolder folder("ORRERY_MY_TEST_FOLDER", "/tmp/orrery-my-test-XXXXXX");
//   ASSERT_FALSE(folder.Path().empty());
//
//   EXPECT_EXIT({ testing_support::ChildChecks checks; checks.Expect(ok, "what"); checks.Exit(); },
//               testing::ExitedWithCode(0), "");
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support
{
struct ProcessRun
{
    int exitStatus = -1; // -1 when the program did not exit normally
    std::string output;
};

// Runs a shell command and reads everything it writes to standard output.
inline ProcessRun RunCapturingOutput(const std::string& command)
{
    ProcessRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, count);
    const int status = pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Each text must appear after the end of the previous one.
// A file a test damages on purpose: read whole, written back whole.
inline bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    char buffer[4096];
    for (size_t count; (count = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.append(buffer, count);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

inline bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

inline testing::AssertionResult AppearsInOrder(const std::string& output, const std::vector<std::string>& texts)
{
    size_t position = 0;
    for (const std::string& text : texts)
    {
        const size_t found = output.find(text, position);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "\"" << text << "\" missing (in order) from:\n" << output;
        position = found + text.size();
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult AppearsInOrder(const std::string& output, std::initializer_list<const char*> texts)
{
    return AppearsInOrder(output, std::vector<std::string>(texts.begin(), texts.end()));
}

// Checks made inside a death-test child, where gtest assertions do not reach
// the parent: each failure is printed and the exit status says whether any failed.
struct ChildChecks
{
    int failures = 0;
    void Expect(bool condition, const std::string& what)
    {
        if (!condition)
        {
            std::fprintf(stderr, "check failed: %s\n", what.c_str());
            ++failures;
        }
    }
    [[noreturn]] void Exit()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(failures == 0 ? 0 : 1);
    }
};

// A temporary folder made by the test process and inherited by its death-test
// children through an environment variable; the maker removes it.
class InheritedTestFolder
{
public:
    InheritedTestFolder(const char* variable, const char* pattern) : m_Variable(variable)
    {
        if (const char* inherited = std::getenv(variable))
        {
            m_Path = inherited;
            return;
        }
        std::vector<char> made(pattern, pattern + std::char_traits<char>::length(pattern) + 1);
        if (mkdtemp(made.data()) == nullptr)
            return;
        m_Path = made.data();
        m_Owner = true;
        setenv(variable, m_Path.c_str(), 1);
    }
    ~InheritedTestFolder()
    {
        if (!m_Owner)
            return;
        unsetenv(m_Variable.c_str());
        const std::string command = "rm -rf '" + m_Path + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << m_Path;
    }
    InheritedTestFolder(const InheritedTestFolder&) = delete;
    InheritedTestFolder& operator=(const InheritedTestFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Variable;
    std::string m_Path;
    bool m_Owner = false;
};
} // namespace testing_support
