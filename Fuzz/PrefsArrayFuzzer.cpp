// Bytes -> the stored forms of the preference arrays (after their Base64): a
// decoded array encodes back to the same bytes, and nothing reads out of bounds.
//
//   PrefsArrayFuzzer -max_total_time=600 /tmp/prefs-corpus
#include "Scripts/Game/Data/PrefsArrayBytes.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<uint32_t> words;
    for (uint8_t type = 0; type < 8; ++type)
        for (size_t components : {size_t(1), size_t(2), size_t(3), size_t(4)})
            if (prefs_arrays::DecodeWords(bytes, type, components, words) == prefs_arrays::Decoded::Ok &&
                prefs_arrays::EncodeWords(type, words.data(), words.size()) != bytes)
                abort();
    std::vector<bool> flags;
    if (prefs_arrays::DecodeBools(bytes, flags) == prefs_arrays::Decoded::Ok)
    {
        bool* values = new bool[flags.size() + 1];
        for (size_t i = 0; i < flags.size(); ++i)
            values[i] = flags[i];
        const std::vector<uint8_t> again = prefs_arrays::EncodeBools(values, flags.size());
        delete[] values;
        // Unused high bits and extra flag bytes are not kept; flags past the
        // stored bytes read as false and are written out, so the encoding may
        // grow. It keeps the header and decodes to the same flags.
        std::vector<bool> back;
        if (again.size() != 5 + (flags.size() + 7) / 8 ||
            !std::equal(again.begin(), again.begin() + 5, bytes.begin()) ||
            prefs_arrays::DecodeBools(again, back) != prefs_arrays::Decoded::Ok || back != flags)
            abort();
    }
    return 0;
}
