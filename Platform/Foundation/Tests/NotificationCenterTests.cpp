/*
 * Checks which observers of a local NSNotificationCenter a post reaches, in what order, and how
 * changes to the observer list during a post take effect.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/NSNotificationCenter.h"

#include <string>

namespace notification_center_tests
{
TEST(FoundationNotificationCenter, DeliversByNameAndSenderInRegistrationOrder)
{
    NSNotificationCenter center;
    int sender = 0, other = 0;
    std::string seen;
    center.addObserverForName("a", nullptr, [&](const NSNotification& n) { seen += "1" + n.userInfo.at("url"); });
    center.addObserverForName("a", &sender, [&](const NSNotification&) { seen += "2"; });
    center.addObserverForName("b", nullptr, [&](const NSNotification&) { seen += "x"; });
    center.postNotificationName("a", &sender, {{"url", "u"}});
    // Only the observer registered without a sender matches here: the first post adds "1u" and
    // "2", this one "1v".
    center.postNotificationName("a", &other, {{"url", "v"}});
    EXPECT_EQ(seen, "1u21v");
}

TEST(FoundationNotificationCenter, ObserverRemovedDuringAPostIsNotCalled)
{
    NSNotificationCenter center;
    int calls = 0;
    // Captured by reference, so the first observer removes the token assigned below, not this 0.
    NSObserverToken second = 0;
    center.addObserverForName("n", nullptr,
                              [&](const NSNotification&)
                              {
                                  ++calls;
                                  center.removeObserver(second);
                                  center.addObserverForName("n", nullptr, [&](const NSNotification&) { calls += 100; });
                              });
    // The steps 1, 10 and 100 make the total tell which observer ran.
    second = center.addObserverForName("n", nullptr, [&](const NSNotification&) { calls += 10; });
    center.postNotificationName("n", nullptr);
    EXPECT_EQ(calls, 1); // the one added during the post waits for the next post
}
} // namespace notification_center_tests
