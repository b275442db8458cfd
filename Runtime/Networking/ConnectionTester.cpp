/*
 * Runs one connection test over a peer of its own. The constructor starts connecting, and Update,
 * polled by the owner, handles what arrives: once connected, StartTest sets the test going, and a
 * result or failure message goes through End. End stores the status and clears testKind, after
 * which Update only returns the stored status.
 */
#include "Runtime/Networking/ConnectionTester.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Networking/NetworkManager.h"

namespace connection_tester_detail
{
const double kTimeoutSeconds = 60.0;
// Indexed by the code in the service's reply: code 0 gives 2, code 4 gives 6. Update lets through
// codes up to 4, so the table and that bound change together.
const int kNatTypeStatus[] = {2, 7, 8, 5, 6}; // by NAT type code
} // namespace connection_tester_detail

using namespace connection_tester_detail;

ConnectionTester::ConnectionTester(NetworkManager& manager, RakNet::SystemAddress address, int kind, double start)
    : m_Manager(manager), testKind(kind), testerAddress(address), startTime(start)
{
    peer = RakNet::RakPeerInterface::GetInstance();
    natTypeDetection = new RakNet::NatTypeDetectionClient();
    // If the peer does not start, nothing more happens here: the status stays -1 until Update's
    // time limit turns it into -2.
    if (peer->Startup(1, 0))
    {
        peer->AttachPlugin(natTypeDetection);
        const std::string ip = testerAddress.ToString(false);
        peer->Connect(ip.c_str(), testerAddress.port, nullptr, 0);
    }
}

ConnectionTester::~ConnectionTester()
{
    // The peer holds a pointer to the plugin, so it is detached before the delete.
    peer->DetachPlugin(natTypeDetection);
    delete natTypeDetection;
    natTypeDetection = nullptr;
    RakNet::RakPeerInterface::DestroyInstance(peer);
    peer = nullptr;
}

void ConnectionTester::StartTest()
{
    // Kind 1 leaves the work to the detection plugin; any other kind sends the request byte and
    // the game port as 32 bits.
    if (testKind == 1)
    {
        m_Manager.NetworkInfo(nullptr, "Starting NAT connection test.");
        natTypeDetection->DetectNATType(testerAddress);
        return;
    }
    RakNet::BitStream request;
    request.Write(static_cast<unsigned char>(kTestRequestMessage));
    request.Write(int32_t(m_Manager.GetPort()));
    peer->Send(&request, RakNet::HIGH_PRIORITY, RakNet::RELIABLE, 0, testerAddress, false);
    m_Manager.NetworkInfo(nullptr, "Connection Tester requesting test on external IP and port %d", m_Manager.GetPort());
}

void ConnectionTester::End(int result)
{
    status = result;
    // Clearing the kind disarms the timeout too, so a finished test cannot later turn into -2.
    testKind = 0;
    peer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
}

void ConnectionTester::FinishWithStatus(int result)
{
    End(result);
}

int ConnectionTester::Update(double now)
{
    // The time passed in must come from the same clock as startTime. The limit covers connecting
    // and testing together, since StartTest does not renew startTime.
    if (testKind > 0 && now - startTime > kTimeoutSeconds)
    {
        LogString("Timeout during connection test");
        status = -2;
        testKind = 0;
        return -2;
    }
    if (!peer->IsActive() || testKind <= 0)
        return status;
    while (RakNet::Packet* packet = peer->Receive())
    {
        const unsigned char id = packet->length > 0 ? packet->data[0] : 0;
        const std::string sender = packet->systemAddress.ToString();
        switch (id)
        {
            case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
                StartTest();
                break;
            case RakNet::ID_ALREADY_CONNECTED:
                m_Manager.NetworkInfo(nullptr, "Already connected to connection tester, attempting to trigger new test.");
                StartTest();
                break;
            case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
                m_Manager.NetworkInfo(nullptr, "Failed to connect to connection tester at %s", sender.c_str());
                End(-2);
                break;
            case RakNet::ID_NO_FREE_INCOMING_CONNECTIONS:
                m_Manager.NetworkError(nullptr, "The connection tester is not accepting new connections, test finished.");
                End(-2);
                break;
            case RakNet::ID_DISCONNECTION_NOTIFICATION:
                m_Manager.NetworkInfo(nullptr, "Disconnected from connection tester.");
                End(-2);
                break;
            case RakNet::ID_CONNECTION_LOST:
                m_Manager.NetworkError(nullptr, "Lost connection to connection tester.");
                End(-2);
                break;
            case RakNet::ID_CONNECTION_BANNED:
                m_Manager.NetworkInfo(nullptr, "The connection tester has banned this connection.");
                End(-2);
                break;
            case kNatTypeResultMessage:
            {
                // A message without its second byte reads as 255, which the range check turns into
                // a failure.
                const unsigned code = packet->length >= 2 ? packet->data[1] : 255u;
                if (code <= 4)
                    End(kNatTypeStatus[code]);
                else
                {
                    m_Manager.NetworkError(nullptr, "Connection Tester returned invalid NAT type.");
                    End(-2);
                }
                break;
            }
            case kTestResultMessage:
                End(3);
                break;
            default:
                m_Manager.NetworkInfo(nullptr, "Received invalid message type %d from connection tester at %s", int(id),
                                      sender.c_str());
                break;
        }
        peer->DeallocatePacket(packet);
        // End has shut the peer down. Reading on could let a late disconnection notice replace a
        // result of 3 with -2.
        if (!peer->IsActive())
            break;
    }
    return status;
}
