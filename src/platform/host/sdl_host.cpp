/*
 * Constructing the host always throws std::runtime_error, so a caller gets an exception instead of
 * a window and never holds an object to call the other methods on.
 */
#include "platform/host/sdl_host.h"
// Work in progress: the SDL window.
#include <chrono>
#include <stdexcept>
// Defined ahead of the destructor because unique_ptr needs the complete type to delete it.
struct SdlHost::Impl {};
SdlHost::SdlHost(int) { throw std::runtime_error("SDL-Fenster noch nicht gebaut"); }
SdlHost::~SdlHost() = default;
uint64_t SdlHost::NowNs() { return 0; }
void SdlHost::SpinUntilNs(uint64_t) {}
WallTime SdlHost::LocalTime() { return {}; }
void SdlHost::Service() {}
void SdlHost::SleepUntilNs(uint64_t) {}
void SdlHost::Beep(double, double) {}
void SdlHost::Shutdown() {}
void SdlHost::Present() {}
