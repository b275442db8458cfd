#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

namespace gfx_command_stream_detail
{
const GfxCommandInfo kCommands[] = {
#define GFX_COMMAND(id, tag, rule, submit, kind, mirror, payload)                                                      \
    {id, #tag, kGfxCommandRule##rule, kGfxCommandSubmit##submit, kGfxCommandKind##kind, mirror, payload},
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_COMMAND
};
const size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);
} // namespace gfx_command_stream_detail

using namespace gfx_command_stream_detail;

const GfxCommandInfo* GetGfxCommands(size_t& count)
{
    count = kCommandCount;
    return kCommands;
}

const GfxCommandInfo* FindGfxCommand(int id)
{
    size_t low = 0, high = kCommandCount;
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (kCommands[middle].id < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low < kCommandCount && kCommands[low].id == id ? &kCommands[low] : nullptr;
}
