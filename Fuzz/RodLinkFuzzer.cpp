// Bytes -> a run of link events into the rod's protocol object and the
// plug-in bridge: notified frames (while connected or not), the central's
// state texts, direct parses and the descrambler. Records of
// [op][length][bytes]; the op byte picks the event.
#include "Fuzz/FuzzEngine.h"
#include "Libraries/Plugins/iOS/BLEAgent.h"
#include "Libraries/Plugins/iOS/BleWapper.h"
#include "Libraries/Plugins/iOS/Tests/TakingSendMessageScripting.h"
#include "Libraries/Plugins/iOS/libOrreryGSensor.h"
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rod_link_fuzzer_detail
{
// Takes every message, so delivery exercises the queue without console lines.
class SilentScripting : public TakingSendMessageScripting
{
public:
    ScriptingObjectPtr NewString(const char* utf8, uint32_t length) override
    {
        if (length > 0 && utf8[length - 1] == '\0')
            __builtin_trap(); // texts arrive without their terminator counted
        return nullptr;
    }
};

const char* const kStateTexts[] = {"StartConnect", "Connecting", "Connected", "ConnectFailed",
                                   "Disconnect",   "",           "Connected!"};

void Post(const char* name, const void* object)
{
    NSNotificationCenter::defaultCenter().postNotificationName(name, object);
}
} // namespace rod_link_fuzzer_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace rod_link_fuzzer_detail;
    StartFuzzEngine(*argc, *argv);
    static SilentScripting s_Scripting;
    SetSendMessageScripting(&s_Scripting);
    CreateGameObject("GSensorPlugin#", "Transform", nullptr);
    _InitGSensor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace rod_link_fuzzer_detail;
    BleWapper* wapper = libOrreryGSensor::sharedManager()->bleWapper();
    size_t at = 0;
    while (at + 2 <= size)
    {
        const uint8_t op = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* bytes = data + at + 2;
        at += 2 + length;
        switch (op % 5)
        {
        case 0: // a notified value of "FFF1"
        {
            NSData frame(bytes, bytes + length);
            Post(kBLEReadDataNotification, &frame);
            break;
        }
        case 1:
            Post(kBLEConnectNotification, kStateTexts[(op / 5) % (sizeof(kStateTexts) / sizeof(kStateTexts[0]))]);
            break;
        case 2:
        {
            GSensor_info before = wapper->gSensorInfo();
            int32_t mode = wapper->dataMode();
            if (wapper->ParseFrame(bytes, length) != BleWapper::FrameVerdict::Accepted &&
                (memcmp(&before, &wapper->gSensorInfo(), sizeof(before)) != 0 || mode != wapper->dataMode()))
                __builtin_trap(); // a rejected frame changed the state
            break;
        }
        case 3:
        {
            // Lengths past the bytes at hand are the caller's error, not the descrambler's.
            uint8_t* plain = BleWapper::decode_v0002(bytes, static_cast<int32_t>(length));
            if (plain != nullptr)
            {
                uint8_t* again = BleWapper::encode_v0002(plain, static_cast<int32_t>(length) - 1);
                if (again == nullptr || memcmp(again, bytes, length) != 0)
                    __builtin_trap(); // descrambling is not undone by scrambling
                free(again);
            }
            free(plain);
            break;
        }
        default:
            WebScripting::Get().ProcessSendMessages();
            break;
        }
    }
    WebScripting::Get().ProcessSendMessages();
    return 0;
}
