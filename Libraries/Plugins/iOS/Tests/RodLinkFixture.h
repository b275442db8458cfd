#pragma once
// Test helpers of the rod link: a virtual-clock main run loop with a fresh
// simulated radio, a recorder of notifications by name, and a recorder of the
// send-messages that reach "GSensorPlugin#".
//
//   class MyTest : public RodLinkTest {};
//   TEST_F(MyTest, ...) {
//       cbsim::AdvertiseRod(cbsim::RodConfig{});
//       NotificationRecorder states(kBLEConnectNotification);
//       ... RunFor(0.5); ...
//       EXPECT_EQ(Messages().Take(), (std::vector<std::string>{"OnXDegreeEvent(...)"}));
//   }
#include "Platform/CoreBluetooth/CBSimulator.h"
#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Libraries/Plugins/iOS/Tests/TakingSendMessageScripting.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GameObject;

namespace rodlinktests
{
// Records each post of one notification name through `describe`.
class NotificationRecorder
{
public:
    typedef std::function<std::string(const NSNotification&)> Describe;
    NotificationRecorder(const char* name, Describe describe);
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    const std::vector<std::string>& seen() const { return m_Seen; }
    std::vector<std::string> Take();

private:
    NSObserverToken m_Token;
    std::vector<std::string> m_Seen;
};

// The scripts of "GSensorPlugin#", as "Method(text)" lines.
class MessageRecorder : public TakingSendMessageScripting
{
public:
    ScriptingObjectPtr NewString(const char* utf8, uint32_t length) override;
    bool SendScriptingMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument) override;

    std::vector<std::string> Take();
    const std::vector<std::string>& seen() const { return m_Seen; }
    // Called after recording each message, as a script would react.
    std::function<void(const std::string& method, const std::string& text)> onMessage;

private:
    std::vector<std::unique_ptr<std::string>> m_Texts;
    std::vector<std::string> m_Seen;
};

class RodLinkTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the main loop for `seconds` of virtual time, delivering the
    // send-messages every 1/30 s like the player's frames.
    void RunFor(double seconds);
    double Now() const { return m_Clock.Now(); }
    MessageRecorder& Messages() { return m_Messages; }
    LogCapture& Log() { return *m_Log; }

private:
    foundation::VirtualClock m_Clock{100.0};
    std::unique_ptr<NSRunLoop> m_Loop;
    MessageRecorder m_Messages;
    GameObject* m_Receiver = nullptr;
    std::unique_ptr<LogCapture> m_Log;
};

// "a,b,c" of the frame bytes, for readable expectations.
std::string Hex(const NSData& bytes);
NSData FromHex(const char* text);
} // namespace rodlinktests
