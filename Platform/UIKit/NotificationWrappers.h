#pragma once
// The platform's wrappers of one local and one remote notification, as the
// scripts' notification objects hold them: a heap object owning a copy of the
// notification. Whoever holds the pointer releases it with delete (the
// destructor releases the contents, delete frees the memory).
//
//   auto* wrapper = new iPhoneLocalNotification(notification);   // a copy
//   ... the script object keeps `wrapper` as its native pointer ...
//   delete wrapper;                                              // once, by its owner
//
// Live counts are for tests and diagnostics. Any thread; one owner per wrapper.
#include "Platform/UIKit/UIApplication.h"

#include <map>
#include <string>

class iPhoneLocalNotification
{
public:
    explicit iPhoneLocalNotification(const UILocalNotification& notification);
    ~iPhoneLocalNotification();
    iPhoneLocalNotification(const iPhoneLocalNotification&) = delete;
    iPhoneLocalNotification& operator=(const iPhoneLocalNotification&) = delete;

    const UILocalNotification& Get() const { return *m_Notification; }
    static int LiveCount();

private:
    UILocalNotification* m_Notification;
};

// A remote notification's payload: its user-information dictionary as text keys and values.
class iPhoneRemoteNotification
{
public:
    explicit iPhoneRemoteNotification(const std::map<std::string, std::string>& userInfo);
    ~iPhoneRemoteNotification();
    iPhoneRemoteNotification(const iPhoneRemoteNotification&) = delete;
    iPhoneRemoteNotification& operator=(const iPhoneRemoteNotification&) = delete;

    const std::map<std::string, std::string>& GetUserInfo() const { return *m_UserInfo; }
    static int LiveCount();

private:
    std::map<std::string, std::string>* m_UserInfo;
};
