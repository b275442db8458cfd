// Bytes -> a current URL and a redirect location (split at the first NUL), and
// the location resolved against it. The result is empty or an absolute URI that
// parses again to itself.
//
//   RedirectTargetFuzzer -max_total_time=600 /tmp/redirect-corpus
#include "Fuzz/FuzzEngine.h"
#include "Modules/OrreryWebRequest/Public/WebRequestHelpers.h"
#include "Platform/ManagedRuntime/ClassLibrary/Uri.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find('\0');
    const std::string base = bytes.substr(0, split);
    const std::string location = split == std::string::npos ? std::string() : bytes.substr(split + 1);
    core::string result, error;
    if (NativeRedirectResolver(base.c_str(), location.c_str(), result, error))
    {
        corvid::Uri again;
        std::string message;
        if (!corvid::Uri::Parse(result.c_str(), again, message) || !again.IsAbsolute())
            abort();
        if (again.ToNormalizedString() != result.c_str())
            abort();
    }
    return 0;
}
