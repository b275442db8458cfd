#pragma once
// Peers of one process: network managers of the test's own (not in the
// context), each recording the script notifications it sends, with a shared
// stepped clock. The in-process backend unless a test picks ENet.
//
//   network_tests::Peers peers;
//   NetworkManager& server = peers.Server(25000);     // listening, player 0
//   NetworkManager& client = peers.Client(25000);     // connected through Pump
//   peers.Pump();                                     // every manager updates until quiet
//   peers.Messages(client);                           // {"OnConnectedToServer", ...}
//
// Main thread only.
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Networking/NetworkManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace network_tests
{
struct Notification
{
    std::string name;
    bool hasArgument;
    int argument;
};

class Peers
{
public:
    explicit Peers(RakNet::Backend backend = RakNet::Backend::kLoopback) : m_Backend(backend)
    {
        RakNet::SetDefaultBackend(backend);
    }
    ~Peers()
    {
        for (NetworkManager* manager : m_Managers)
        {
            manager->Disconnect(0, true);
            manager->MainThreadCleanup();
            DestroySingleObject(manager);
        }
        RakNet::SetDefaultBackend(RakNet::Backend::kENet);
    }
    Peers(const Peers&) = delete;
    Peers& operator=(const Peers&) = delete;

    NetworkManager& Make()
    {
        NetworkManager* manager = Object::Produce<NetworkManager>();
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->SetRealtimeSource([this] { return m_Now; });
        manager->SetMessageSink([this, manager](const MessageIdentifier& message, bool hasArgument, int argument) {
            m_Notifications[manager].push_back(Notification{message.messageName, hasArgument, argument});
        });
        m_Managers.push_back(manager);
        return *manager;
    }

    NetworkManager& Server(int port, int connections = 8)
    {
        NetworkManager& server = Make();
        EXPECT_TRUE(server.StartServerForTests(connections, port));
        return server;
    }

    // A client peer, started and asked to join; Pump completes the handshake.
    NetworkManager& Client(int port, bool pump = true)
    {
        NetworkManager& client = Make();
        EXPECT_TRUE(client.GetPeer()->Startup(0, 0));
        EXPECT_EQ(0, client.Connect("127.0.0.1", port, ""));
        if (pump)
            Pump();
        return client;
    }

    // Updates every manager until nothing arrives any more (bounded in rounds and time).
    void Pump(int quietRounds = 3)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int quiet = 0;
        for (int round = 0; round < 2000 && quiet < quietRounds && std::chrono::steady_clock::now() < deadline;
             ++round)
        {
            const size_t before = TotalNotifications() + m_Rounds;
            for (NetworkManager* manager : m_Managers)
                manager->NetworkUpdate();
            if (m_Backend == RakNet::Backend::kENet)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            quiet = TotalNotifications() + m_Rounds == before ? quiet + 1 : 0;
        }
    }

    // Pumps until the manager has sent the notification (bounded), for the ENet backend.
    bool WaitFor(NetworkManager& manager, const char* name)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            for (const Notification& n : m_Notifications[&manager])
                if (n.name == name)
                    return true;
            for (NetworkManager* each : m_Managers)
                each->NetworkUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    std::vector<std::string> Messages(NetworkManager& manager)
    {
        std::vector<std::string> names;
        for (const Notification& n : m_Notifications[&manager])
            names.push_back(n.name);
        return names;
    }
    std::vector<Notification>& Notifications(NetworkManager& manager) { return m_Notifications[&manager]; }
    void Advance(double seconds) { m_Now += seconds; }

private:
    size_t TotalNotifications()
    {
        size_t total = 0;
        for (auto& entry : m_Notifications)
            total += entry.second.size();
        return total;
    }

    RakNet::Backend m_Backend;
    std::vector<NetworkManager*> m_Managers;
    std::map<NetworkManager*, std::vector<Notification>> m_Notifications;
    double m_Now = 100.0;
    size_t m_Rounds = 0;
};
} // namespace network_tests
