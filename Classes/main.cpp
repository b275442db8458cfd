#include "Runtime/Logging/LogAssert.h"

int main(int, char**)
{
    printf_console("Orrery player starting\n");
    return 0;
}
