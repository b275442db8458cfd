/*
 * Passes the assembly image on to the easing, state machine and clock registrations in turn.
 */
#include "Scripts/Game/Kit/KitScripts.h"

#include "Scripts/Game/Kit/PennerEasing.h"
#include "Scripts/Game/Kit/StateKit.h"
#include "Scripts/Game/Kit/TimeHelper.h"

void RegisterGameKitScripts(corvid::Image* image)
{
    RegisterPennerEasing(image);
    RegisterStateKit(image);
    RegisterTimeHelpers(image);
}
