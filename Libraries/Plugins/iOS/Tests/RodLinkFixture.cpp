/*
 * Runs the rod link on virtual time for tests. SetUp puts a main run loop over the fixture's
 * clock, resets the simulated radio and creates the receiver object; RunFor then alternates slices
 * of loop time with delivery of the queued send-messages. The two recorders turn notifications and
 * messages into text lines, and their Take methods hand over what came in since the previous call.
 */
#include "Libraries/Plugins/iOS/Tests/RodLinkFixture.h"

#include "Libraries/Plugins/iOS/BLEAgent.h"
#include "Libraries/Plugins/iOS/libOrreryGSensor.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"

#include <cstdlib>

namespace rodlinktests
{
NotificationRecorder::NotificationRecorder(const char* name, Describe describe)
{
    // The handler captures this, so the token has to be removed before the recorder dies; the
    // destructor does that.
    m_Token = NSNotificationCenter::defaultCenter().addObserverForName(
        name, nullptr, [this, describe](const NSNotification& n) { m_Seen.push_back(describe(n)); });
}

NotificationRecorder::~NotificationRecorder()
{
    NSNotificationCenter::defaultCenter().removeObserver(m_Token);
}

std::vector<std::string> NotificationRecorder::Take()
{
    std::vector<std::string> taken;
    taken.swap(m_Seen);
    return taken;
}

ScriptingObjectPtr MessageRecorder::NewString(const char* utf8, uint32_t length)
{
    // Each text has its own heap allocation, so the pointer handed out stays valid when m_Texts
    // grows.
    m_Texts.push_back(std::make_unique<std::string>(utf8 != nullptr ? utf8 : "", length));
    return reinterpret_cast<ScriptingObjectPtr>(m_Texts.back().get());
}

bool MessageRecorder::SendScriptingMessage(GameObject&, const char* methodName, ScriptingObjectPtr argument)
{
    std::string text = argument != nullptr ? *reinterpret_cast<const std::string*>(argument) : "";
    m_Seen.push_back(std::string(methodName) + "(" + text + ")");
    if (onMessage)
        onMessage(methodName, text);
    return true;
}

std::vector<std::string> MessageRecorder::Take()
{
    std::vector<std::string> taken;
    taken.swap(m_Seen);
    return taken;
}

void RodLinkTest::SetUp()
{
    m_Loop = std::make_unique<NSRunLoop>(&m_Clock);
    NSRunLoop::setMainRunLoop(m_Loop.get());
    cbsim::Reset();
    m_Log = std::make_unique<LogCapture>();
    // Nothing an earlier test queued may reach this one's recorder.
    WebScripting::Get().ProcessSendMessages();
    SetSendMessageScripting(&m_Messages);
    m_Receiver = CreateGameObject("GSensorPlugin#", "Transform", nullptr);
}

void RodLinkTest::TearDown()
{
    // The link objects go while the main run loop is still set, and the loop is unset before it is
    // destroyed.
    libOrreryGSensor::ReleaseSharedManager();
    BLEAgent::ReleaseShareAgent();
    cbsim::Reset();
    SetSendMessageScripting(nullptr);
    DestroyObjectHighLevel(m_Receiver);
    WebScripting::Get().ProcessSendMessages();
    m_Log.reset();
    NSRunLoop::setMainRunLoop(nullptr);
    m_Loop.reset();
}

void RodLinkTest::RunFor(double seconds)
{
    const double frame = 1.0 / 30.0;
    double end = m_Clock.Now() + seconds;
    while (m_Clock.Now() < end)
    {
        // The min keeps the last slice from passing the end: RunFor(0.05) runs 1/30 s, then about
        // 0.017 s, delivering messages after each.
        m_Loop->runUntilDate(std::min(end, m_Clock.Now() + frame));
        WebScripting::Get().ProcessSendMessages();
    }
}

std::string Hex(const NSData& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes)
    {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0xF]);
    }
    return text;
}

NSData FromHex(const char* text)
{
    NSData bytes;
    // Stops at an incomplete pair, so "5AF" gives the single byte 5A.
    for (const char* p = text; p[0] != '\0' && p[1] != '\0'; p += 2)
    {
        char pair[3] = {p[0], p[1], '\0'};
        bytes.push_back(static_cast<uint8_t>(strtol(pair, nullptr, 16)));
    }
    return bytes;
}
} // namespace rodlinktests
