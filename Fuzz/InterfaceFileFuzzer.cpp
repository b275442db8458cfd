// Bytes -> the interface-file reader of nibs and storyboards -> either a
// refusal with a reason and nothing kept, or a view tree within the limits,
// every frame finite with a size of zero or more.
//
//   InterfaceFileFuzzer -max_total_time=600 /tmp/if-corpus
#include "Platform/UIKit/UINib.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace interface_file_fuzzer
{
// The number of views, or -1 when one breaks the reader's promises.
long Check(const std::vector<UIInterfaceFileView>& views, int depth)
{
    if (depth > kUIInterfaceFileMaxDepth)
        return -1;
    long count = 0;
    for (const UIInterfaceFileView& view : views)
    {
        const CGRect& f = view.frame;
        if (!std::isfinite(f.origin.x) || !std::isfinite(f.origin.y) || !(f.size.width >= 0) || !(f.size.height >= 0) ||
            !std::isfinite(f.size.width) || !std::isfinite(f.size.height) || view.autoresizing > 63 ||
            (view.isImage && view.imageName.empty()))
            return -1;
        const long inner = Check(view.subviews, depth + 1);
        if (inner < 0)
            return -1;
        count += 1 + inner;
    }
    return count;
}
} // namespace interface_file_fuzzer

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<UIInterfaceFileView> views;
    std::string error;
    if (!UIParseInterfaceFile(text, views, error))
    {
        if (error.empty())
        {
            std::fprintf(stderr, "InterfaceFileFuzzer: a refusal without a reason\n");
            std::abort();
        }
        return 0;
    }
    const long count = interface_file_fuzzer::Check(views, 1);
    if (count < 0 || size_t(count) > kUIInterfaceFileMaxViews)
    {
        std::fprintf(stderr, "InterfaceFileFuzzer: an accepted file breaks the reader's limits\n");
        std::abort();
    }
    return 0;
}
