/*
 * Passes the one image to the register function of each data script in turn, so a further script
 * of this kind reaches the runtime through one more call here.
 */
#include "Scripts/Game/Data/DataScripts.h"

#include "Scripts/Game/Data/CSVReader.h"
#include "Scripts/Game/Data/DropChance.h"
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/Data/PlayerPrefsX.h"
#include "Scripts/Game/Data/ReadData.h"
#include "Scripts/Game/Data/SavaData.h"
#include "Scripts/Game/Data/Tables.h"

void RegisterGameDataScripts(corvid::Image* image)
{
    RegisterGlobal(image);
    RegisterCSVReaders(image);
    RegisterGameTables(image);
    RegisterPlayerPrefsX(image);
    RegisterSavaData(image);
    RegisterDropChance(image);
    RegisterReadData(image);
}
