// The analytics client's stored texts: a configuration document through the
// configuration listeners ("connect" into the server configuration, "prefs"
// into the remote settings), the kept values text, and the values file an
// older installation left, read by the user-id scan. None may crash, hang or
// read out of bounds, whatever the text.
//
// Input: one selector byte (0 document, 1 values, 2 old values file), then the text.
//
//   ConnectConfigFuzzer -max_total_time=600 /tmp/connect-config-corpus
#include "Fuzz/FuzzEngine.h"
#include "Runtime/OrreryConnect/BaseOrreryConnectClient.h"
#include "Runtime/OrreryConnect/ConnectConfig.h"
#include "Runtime/OrreryConnect/OrreryConnectSettings.h"

#include "Modules/JSONSerialize/JSONSerialize.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace connect_config_fuzzer
{
std::string g_Root;

void ConnectChanged(void* config, const char*, JSONRead& reader)
{
    static_cast<OrreryEngine::Connect::ConnectConfig*>(config)->ConfigChanged(reader);
}
} // namespace connect_config_fuzzer

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace connect_config_fuzzer;
    StartFuzzEngine(*argc, *argv);
    char pattern[] = "/tmp/orrery-connect-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        abort();
    g_Root = pattern;
    for (const char* folder : {"/Orrery", "/Orrery/p", "/Orrery/p/Analytics"})
        mkdir((g_Root + folder).c_str(), 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace OrreryEngine::Connect;
    using namespace connect_config_fuzzer;
    if (size == 0)
        return 0;
    const core::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3)
    {
    case 0:
    {
        ConfigHandler* handler = ORRERY_NEW(ConfigHandler, kMemCloudService);
        ConnectConfig config;
        RemoteSettings remote;
        handler->AddListener("connect", &ConnectChanged, &config);
        remote.Register(handler);
        handler->ConfigChanged(text);
        remote.Unregister(handler);
        handler->Release();
        // The tables keep their bounds whatever the document said.
        if (config.value.session.dispatchRetryInSec.size() > 20 || config.value.appRunningTimeoutInSec.size() > 20)
            abort();
        break;
    }
    case 1:
    {
        PersistentValues values;
        values.Restore(text);
        core::string written;
        values.ToJsonString(written);
        PersistentValues again;
        if (!again.Restore(written) || again.configEtag != values.configEtag)
            abort(); // what is written reads back
        break;
    }
    default:
    {
        std::ofstream(g_Root + "/Orrery/p/Analytics/values", std::ios::binary)
            .write(text.c_str(), std::streamsize(text.size()));
        OrreryAnalyticsSettings::GetOldUserId(core::string(g_Root.c_str()), core::string("p"));
        break;
    }
    }
    return 0;
}
