#pragma once
#include <cstdint>
#include <functional>

// Every wait of the program sleeps here until something may have changed: a registered file
// descriptor becomes readable (a socket, a frame driver's wake-up, the display connection), the
// deadline passes, or a short slice ends (so work posted inside the process is never held up
// long). Nothing spins.

void registerWakeFd(int fd);
void unregisterWakeFd(int fd);

// A frame device the waiting thread reads itself, so a frame costs the one wake-up of the thread
// that handles it: `fd` is polled by every wait beside the wake-up descriptors (and by the message
// loop, through the watch listener), and while it is readable `service(context)` runs on the
// waiting thread to take what has arrived. unwatchDevice returns only once no service of that
// descriptor is running.
void watchDevice(int fd, void (*service)(void *), void *context);
void unwatchDevice(int fd);
// Runs the service of `fd` when it is watched; the message loop calls it when the descriptor is
// readable.
void serviceDevice(int fd);
// Told of each device descriptor that starts (true) or stops (false) being watched, and at once of
// those already watched; the message loop installs it to poll them too. Empty: no listener.
void setDeviceWatchListener(std::function<void(int fd, bool watched)> listener);

// Sleeps until a registered descriptor (or `extraFd`, when >= 0) is readable, the tick-count
// deadline passes, or at most `sliceMs` milliseconds. A readable device is serviced before the
// return. Gives true when a descriptor was readable. With `wakeFds` false the registered wake-up
// descriptors are left out (a wait for one queue, which those would keep waking).
bool waitForActivity(uint32_t deadline, int extraFd = -1, int sliceMs = 20, bool wakeFds = true);
