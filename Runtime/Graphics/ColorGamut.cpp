/*
 * Answers the active colour gamut through two installed queries and remembers the last answer
 * together with its frame stamp.
 */
#include "Runtime/Graphics/ColorGamut.h"

namespace
{
ColorGamutChoiceQuery gChoiceQuery = nullptr;
ColorGamutFrameQuery gFrameQuery = nullptr;
int gCurrentColorGamut = kActiveColorGamutSRGB;
int gCurrentColorGamutFrame = -1;
} // namespace

void SetColorGamutQueries(ColorGamutChoiceQuery choice, ColorGamutFrameQuery frame)
{
    gChoiceQuery = choice;
    gFrameQuery = frame;
    gCurrentColorGamut = kActiveColorGamutSRGB;
    gCurrentColorGamutFrame = -1;
}

int GetActiveColorGamutNonCached()
{
    return gChoiceQuery != nullptr ? gChoiceQuery() : kActiveColorGamutSRGB;
}

int GetActiveColorGamut()
{
    const int frame = gFrameQuery != nullptr ? gFrameQuery() : -1;
    // The cached stamp starts at -1, so a frame query answering -1 returns sRGB without asking the
    // choice query. Stamp 7 after 6 asks once, and further calls in frame 7 reuse the answer.
    if (frame == gCurrentColorGamutFrame)
        return gCurrentColorGamut;
    gCurrentColorGamut = GetActiveColorGamutNonCached();
    gCurrentColorGamutFrame = frame;
    return gCurrentColorGamut;
}
