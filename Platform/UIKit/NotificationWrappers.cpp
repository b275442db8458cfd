/*
 * Each wrapper allocates its own copy of what it is given and deletes it in its destructor, so
 * later changes to the caller's object do not reach it. One atomic counter per class rises on
 * construction and falls on destruction.
 */
#include "Platform/UIKit/NotificationWrappers.h"

#include <atomic>

namespace
{
// Counters only: no other memory is ordered by them.
std::atomic<int> s_LiveLocal{0};
std::atomic<int> s_LiveRemote{0};
} // namespace

iPhoneLocalNotification::iPhoneLocalNotification(const UILocalNotification& notification)
    : m_Notification(new UILocalNotification(notification))
{
    // Reached only when the allocation above succeeded. If that throws, no destructor runs, so the
    // count stays balanced.
    s_LiveLocal.fetch_add(1, std::memory_order_relaxed);
}

iPhoneLocalNotification::~iPhoneLocalNotification()
{
    delete m_Notification;
    s_LiveLocal.fetch_sub(1, std::memory_order_relaxed);
}

int iPhoneLocalNotification::LiveCount()
{
    return s_LiveLocal.load(std::memory_order_relaxed);
}

iPhoneRemoteNotification::iPhoneRemoteNotification(const std::map<std::string, std::string>& userInfo)
    : m_UserInfo(new std::map<std::string, std::string>(userInfo))
{
    s_LiveRemote.fetch_add(1, std::memory_order_relaxed);
}

iPhoneRemoteNotification::~iPhoneRemoteNotification()
{
    delete m_UserInfo;
    s_LiveRemote.fetch_sub(1, std::memory_order_relaxed);
}

int iPhoneRemoteNotification::LiveCount()
{
    return s_LiveRemote.load(std::memory_order_relaxed);
}
