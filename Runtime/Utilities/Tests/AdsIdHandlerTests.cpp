/*
 * Checks what AdsIdHandler delivers to its listeners: the identifier is withheld while tracking is
 * off, each request fetches again, and a listener is called once per registration. The tests swap
 * the source of the identifier, either through SetAdsIdPlatformSource or through the shell
 * callbacks, and a RecordingListener keeps each delivery for comparison. Both of those settings
 * outlive a single handler, so they are put back after use.
 */
#include "Runtime/Utilities/AdsIdHandler.h"

#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ads_id_handler_tests
{
// Holds its own copies of the strings, so a delivery can be compared after the callback's
// references are gone.
struct Delivery
{
    std::string id;
    bool tracking;
    std::string error;
};

class RecordingListener : public IAdsIdListener
{
public:
    void OnAdsIdRequestDone(const core::string& id, bool tracking, const core::string& error) override
    {
        deliveries.push_back(Delivery{id.c_str(), tracking, error.c_str()});
    }
    std::vector<Delivery> deliveries;
};

void TrackedDevice(core::string& id, bool& tracking)
{
    id = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    tracking = true;
}

// Supplies the same identifier as TrackedDevice, so an empty delivery shows that the handler
// withheld it, not that the source had none.
void OptedOutDevice(core::string& id, bool& tracking)
{
    id = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    tracking = false;
}

class AdsIdHandlerTest : public testing::Test
{
protected:
    // Runs after each test, even one that a failed ASSERT ended early, so an installed source does
    // not reach the next test.
    void TearDown() override { SetAdsIdPlatformSource(nullptr); }
};

TEST_F(AdsIdHandlerTest, ThisPlatformHasNoIdentifierAndNoTracking)
{
    AdsIdHandler handler;
    EXPECT_TRUE(handler.IsCachedAdsIdExpired()); // nothing was ever cached
    RecordingListener listener;
    EXPECT_TRUE(handler.RequestAdsIdAsync(&listener));
    // ASSERT rather than EXPECT: it leaves the test when the count is wrong, before deliveries[0]
    // is read. The check directly after the request also requires delivery before
    // RequestAdsIdAsync returns.
    ASSERT_EQ(1u, listener.deliveries.size());
    EXPECT_EQ("", listener.deliveries[0].id);
    EXPECT_FALSE(listener.deliveries[0].tracking);
    EXPECT_EQ("", listener.deliveries[0].error);
}

const char* ShellIdentifier()
{
    return "0C6F1D2E-3A4B-4C5D-8E9F-A0B1C2D3E4F5";
}
// Read at each call of ShellTracking, so a test can change the answer without installing the
// callbacks again.
int s_ShellTracking = 1;
int ShellTracking()
{
    return s_ShellTracking;
}

// The default source is the shell's advertising manager; a shell without one
// reports no identifier and no tracking.
TEST_F(AdsIdHandlerTest, DefaultSourceAsksTheShellsAdvertisingManager)
{
    // A copy by value, since the installed callbacks are replaced below and must be restored from
    // it.
    const OrreryShellCallbacks saved = *OrreryGetShellCallbacks();
    OrreryShellCallbacks shell = saved;
    shell.AdvertisingIdentifier = ShellIdentifier;
    shell.AdvertisingTrackingEnabled = ShellTracking;
    OrreryInstallShellCallbacks(&shell);
    AdsIdHandler handler;
    RecordingListener listener;
    s_ShellTracking = 1;
    handler.RequestAdsIdAsync(&listener);
    s_ShellTracking = 0;
    handler.RequestAdsIdAsync(&listener);
    // Makes the third request run against a shell that has neither callback.
    shell.AdvertisingIdentifier = nullptr;
    shell.AdvertisingTrackingEnabled = nullptr;
    OrreryInstallShellCallbacks(&shell);
    handler.RequestAdsIdAsync(&listener);
    // Restored before the first ASSERT, which could otherwise return early and leave this test's
    // callbacks installed for later tests.
    OrreryInstallShellCallbacks(&saved);
    ASSERT_EQ(3u, listener.deliveries.size());
    EXPECT_EQ("0C6F1D2E-3A4B-4C5D-8E9F-A0B1C2D3E4F5", listener.deliveries[0].id);
    EXPECT_TRUE(listener.deliveries[0].tracking);
    EXPECT_EQ("", listener.deliveries[1].id) << "opted out: withheld";
    EXPECT_FALSE(listener.deliveries[1].tracking);
    EXPECT_EQ("", listener.deliveries[2].id);
    EXPECT_FALSE(listener.deliveries[2].tracking);
}

// Uses one handler throughout, so the changes from off to on and back also show that an earlier
// answer is not reused.
TEST_F(AdsIdHandlerTest, IdentifierIsNeverHandedOutWhileTrackingIsOff)
{
    SetAdsIdPlatformSource(OptedOutDevice);
    AdsIdHandler handler;
    RecordingListener listener;
    handler.RequestAdsIdAsync(&listener);
    ASSERT_EQ(1u, listener.deliveries.size());
    EXPECT_EQ("", listener.deliveries[0].id);
    EXPECT_FALSE(listener.deliveries[0].tracking);
    EXPECT_TRUE(handler.GetAdvertisingId().empty());

    // Once the user allows tracking, the identifier is delivered.
    SetAdsIdPlatformSource(TrackedDevice);
    handler.RequestAdsIdAsync(&listener);
    ASSERT_EQ(2u, listener.deliveries.size());
    EXPECT_EQ("6D92078A-8246-4BA4-AE5B-76104861E7DC", listener.deliveries[1].id);
    EXPECT_TRUE(listener.deliveries[1].tracking);

    // And withdrawn again when tracking is turned off.
    SetAdsIdPlatformSource(OptedOutDevice);
    handler.RequestAdsIdAsync(&listener);
    ASSERT_EQ(3u, listener.deliveries.size());
    EXPECT_EQ("", listener.deliveries[2].id);
}

TEST_F(AdsIdHandlerTest, EachRequestFetchesAgainAndCallsOnlyWaitingListeners)
{
    AdsIdHandler handler;
    RecordingListener first, second;
    handler.RequestAdsIdAsync(&first);
    handler.RequestAdsIdAsync(&second);
    // Still one after the second request: the first listener was dropped once served.
    EXPECT_EQ(1u, first.deliveries.size());
    EXPECT_EQ(1u, second.deliveries.size());
    EXPECT_EQ(0u, handler.GetListenerCount());
    EXPECT_TRUE(handler.IsCachedAdsIdExpired()); // fetching does not cache
}

// A listener that asks again from its callback is served by the next delivery.
class ReRequestingListener : public IAdsIdListener
{
public:
    explicit ReRequestingListener(AdsIdHandler& handler) : m_Handler(handler) {}
    void OnAdsIdRequestDone(const core::string&, bool, const core::string&) override
    {
        ++calls;
        // Registers again on the first call only, so the second delivery leaves the list empty.
        if (calls == 1)
            m_Handler.AddAdsIdListeners(this);
    }
    int calls = 0;

private:
    AdsIdHandler& m_Handler;
};

TEST_F(AdsIdHandlerTest, ListenerAddedDuringDeliveryWaitsForTheNextOne)
{
    AdsIdHandler handler;
    ReRequestingListener listener(handler);
    handler.AddAdsIdListeners(&listener);
    handler.InvokeAllAdsIdListeners();
    // A count of 2 here would mean the delivery also served the listener added while it was
    // running; instead that entry is still waiting.
    EXPECT_EQ(1, listener.calls);
    EXPECT_EQ(1u, handler.GetListenerCount());
    handler.InvokeAllAdsIdListeners();
    EXPECT_EQ(2, listener.calls);
    EXPECT_EQ(0u, handler.GetListenerCount());
}
} // namespace ads_id_handler_tests
