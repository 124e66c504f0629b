// Placeholder unit while the platform layer has no sources of its own.
extern "C" const char* MixoraPlatform_Version()
{
    return "1.0.0";
}
