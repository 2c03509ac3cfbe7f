// The platform layer: each service is one header here with a *_linux.cpp and a
// *_windows.cpp implementation, chosen at build time. Callers never test the OS.
namespace zov::platform
{
const char* LayerName()
{
#ifdef _WIN32
    return "windows";
#else
    return "linux";
#endif
}
} // namespace zov::platform
