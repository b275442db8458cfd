// The framework stand-ins identify themselves in logs and tests.
extern "C" const char* OrreryPlatformShellName()
{
    return "headless";
}
