#pragma once
// Named notifications delivered synchronously, on the posting thread, to the
// observers registered for that name (and sender, when they named one).
//
//   NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
//   NSObserverToken token = center.addObserverForName("kOrreryOnOpenURL", nullptr,
//       [](const NSNotification& n) { use(n.userInfo["url"]); });
//   center.postNotificationName("kOrreryOnOpenURL", controller, {{"url", url}});
//   center.removeObserver(token);
//
// Observers run in registration order. An observer may add or remove observers
// (itself included) while a post runs; the post delivers to those registered
// when it began and still registered when their turn comes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef std::string NSNotificationName;
typedef std::map<std::string, std::string> NSDictionary;

struct NSNotification
{
    NSNotificationName name;
    // The sender; observers may filter on it.
    const void* object = nullptr;
    // Text entries (the URL-open notice's "url", "sourceApplication", "annotation").
    NSDictionary userInfo;
    // A non-text payload such as a local notification record; not owned.
    const void* userObject = nullptr;
};

typedef uint64_t NSObserverToken;

class NSNotificationCenter
{
public:
    typedef std::function<void(const NSNotification&)> Observer;

    static NSNotificationCenter& defaultCenter();

    // `object` null observes every sender. The token is never 0.
    NSObserverToken addObserverForName(const NSNotificationName& name, const void* object, Observer observer);
    void removeObserver(NSObserverToken token);

    void postNotification(const NSNotification& notification);
    void postNotificationName(const NSNotificationName& name, const void* object, NSDictionary userInfo = {},
                              const void* userObject = nullptr);

private:
    struct Registration
    {
        NSObserverToken token;
        NSNotificationName name;
        const void* object;
        std::shared_ptr<Observer> observer;
    };
    bool IsRegistered(NSObserverToken token);

    std::mutex m_Lock;
    std::vector<Registration> m_Registrations; // guarded by m_Lock
    NSObserverToken m_NextToken = 1;           // guarded by m_Lock
};
