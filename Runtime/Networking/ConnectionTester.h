#pragma once
// Tests whether this machine can host a game others reach: an outside
// connection-test service connects back to the game peer's port (port test),
// or the kit classifies the NAT in front of the machine (NAT type test). The
// network manager polls Update once per frame and keeps the status.
//
//   ConnectionTester* tester = new ConnectionTester(manager, service, 2);  // tests only
//   manager.SetConnectionTester(tester);       // the manager owns it from here
//   ... manager.GetConnectionTesterStatus()    // 3 when the service answered 254
//
// Main thread only.
#include "Platform/RakNet/RakPeerInterface.h"

class NetworkManager;

class ConnectionTester
{
public:
    enum
    {
        kTestRequestMessage = 253,
        kTestResultMessage = 254,
        kNatTypeResultMessage = 108
    };

    // Starts the tester's peer and connects it to the service; a kind of 1 tests the NAT type.
    ConnectionTester(NetworkManager& manager, RakNet::SystemAddress testerAddress, int testKind, double startTime);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    int Update(double now);
    void StartTest();
    // The service reached the game peer (the manager's new-connection handling).
    void FinishWithStatus(int status);

    int GetStatus() const { return status; }
    int GetTestKind() const { return testKind; }
    RakNet::RakPeerInterface* GetPeer() const { return peer; }

private:
    void End(int result);

    NetworkManager& m_Manager;
    int status = -1;
    int testKind = 0;
    RakNet::RakPeerInterface* peer = nullptr;
    RakNet::NatPunchthroughClient natPunchthrough;
    RakNet::NatTypeDetectionClient* natTypeDetection = nullptr;
    RakNet::SystemAddress testerAddress;
    double startTime = 0.0;
};
