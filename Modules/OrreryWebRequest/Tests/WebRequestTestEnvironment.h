#pragma once
// The engine's side of a player for web tests: the background queue, the file
// system, the request manager, the shell's URL layer in the shell table and the
// network transport, set up per test and put back afterwards.
//
//   class MyTest : public WebRequestTestEnvironment {};
//   ASSERT_TRUE(RunUntilDone(request));        // runs main-thread jobs as frames would (bounded)
#include "Classes/OrreryWWWConnection.h"
#include "Modules/OrreryWebRequest/Public/OrreryWebRequest.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "PlatformDependent/iPhonePlayer/WebRequest/Transports/TransportiPhone.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

class WebRequestTestEnvironment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetBackgroundJobQueue() == nullptr)
            CreateBackgroundJobQueue(kMemThread);
        if (GetFileSystem() == nullptr)
        {
            FileSystem::Start();
            m_OwnsFileSystem = true;
        }
        m_SavedShell = *OrreryGetShellCallbacks();
        OrreryShellCallbacks shell = m_SavedShell;
        OrreryFillWWWCallbacks(&shell);
        OrreryInstallShellCallbacks(&shell);
        InstallTransportiPhone();
        GetOrreryWebRequestManager().Initialize();
    }

    void TearDown() override
    {
        GetOrreryWebRequestManager().Cleanup();
        SetWebRequestTransportFactory(nullptr);
        OrreryInstallWWWCallbacks(nullptr);
        OrreryInstallShellCallbacks(&m_SavedShell);
        if (m_OwnsFileSystem)
            FileSystem::Shutdown();
    }

    static bool RunUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        return done();
    }
    static bool RunUntilDone(OrreryWebRequest* request, double seconds = 10.0)
    {
        return RunUntil([request] { return request->IsDone(); }, seconds);
    }

    static std::string Ok(const std::string& body, const std::string& extra = "")
    {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
    }

    OrreryShellCallbacks m_SavedShell{};
    bool m_OwnsFileSystem = false;
};
