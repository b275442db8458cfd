// Bytes -> the preferences file reader -> a store that, saved again and read
// back, gives the same text. Byte 0 bit 0 clear: the rest gets a correct
// checksum trailer, so mutations reach the body instead of failing the sum.
//
//   UserDefaultsFuzzer -max_total_time=600 /tmp/ud-corpus
#include "Platform/Foundation/NSUserDefaults.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <xxhash.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0)
    {
        char trailer[32];
        snprintf(trailer, sizeof(trailer), "checksum %08x\n", XXH32(bytes.data(), bytes.size(), 0));
        bytes += trailer;
    }
    std::map<std::string, NSPropertyList> values;
    if (!user_defaults_format::Decode(bytes.data(), bytes.size(), values))
    {
        if (!values.empty())
            abort(); // a refused file must leave nothing behind
        return 0;
    }
    const std::string saved = user_defaults_format::Encode(values);
    std::map<std::string, NSPropertyList> again;
    if (!user_defaults_format::Decode(saved.data(), saved.size(), again) ||
        user_defaults_format::Encode(again) != saved)
    {
        fprintf(stderr, "UserDefaultsFuzzer: a store read from a file does not survive saving and reading again\n");
        abort();
    }
    return 0;
}
