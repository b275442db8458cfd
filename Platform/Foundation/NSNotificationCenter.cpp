/*
 * Keeps a list of registrations and calls the matching observers one after another on the posting
 * thread. A post copies its targets under m_Lock, drops the lock, and looks each token up again
 * just before its call.
 */
#include "Platform/Foundation/NSNotificationCenter.h"

#include <algorithm>

NSNotificationCenter& NSNotificationCenter::defaultCenter()
{
    static NSNotificationCenter* center = new NSNotificationCenter();
    return *center;
}

NSObserverToken NSNotificationCenter::addObserverForName(const NSNotificationName& name, const void* object,
                                                         Observer observer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Tokens count up and are not reused, so a stale one cannot remove a later registration.
    const NSObserverToken token = m_NextToken++;
    // Shared ownership lets an observer that removes itself finish its call: the running post
    // still holds it.
    m_Registrations.push_back(Registration{token, name, object, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NSNotificationCenter::removeObserver(NSObserverToken token)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Registrations.erase(std::remove_if(m_Registrations.begin(), m_Registrations.end(),
                                         [token](const Registration& r) { return r.token == token; }),
                          m_Registrations.end());
}

// Takes m_Lock, which is not recursive, so callers must not hold it.
bool NSNotificationCenter::IsRegistered(NSObserverToken token)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const Registration& r : m_Registrations)
    {
        if (r.token == token)
            return true;
    }
    return false;
}

void NSNotificationCenter::postNotification(const NSNotification& notification)
{
    // Observers run without the lock, so they may post, add and remove.
    std::vector<std::pair<NSObserverToken, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (const Registration& r : m_Registrations)
        {
            if (r.name == notification.name && (r.object == nullptr || r.object == notification.object))
                targets.emplace_back(r.token, r.observer);
        }
    }
    for (auto& target : targets)
    {
        // If A, B and C match and A removes B, B's token is gone by its turn and C runs next. An
        // empty function is skipped because calling it would throw.
        if (IsRegistered(target.first) && *target.second)
            (*target.second)(notification);
    }
}

void NSNotificationCenter::postNotificationName(const NSNotificationName& name, const void* object,
                                                NSDictionary userInfo, const void* userObject)
{
    NSNotification notification;
    notification.name = name;
    notification.object = object;
    notification.userInfo = std::move(userInfo);
    notification.userObject = userObject;
    postNotification(notification);
}
