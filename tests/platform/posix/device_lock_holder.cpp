// A stand-in updater for the device lock tests: tries the lock of the device given (backend,
// server, address) in the lock folder given ("-": the user's lock folder, as ferdupdate finds it),
// prints "1 <own pid>" when it holds it, "0 <holder's
// pid>" when another holds it, "2 0" when the lock could not be had, and keeps what it holds until
// its input closes.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "platform/device_lock.h"
#include "platform/lock_folder.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    const std::string folder = argv[1];
    const ferd::CDeviceLock lock = ferd::CDeviceLock::Acquire(
        folder == "-" ? ferd::DefaultLockFolder() : std::filesystem::path(folder),
        {.backend = argv[2], .server = argv[3], .address = argv[4]});
    switch (lock.Status()) {
        case ferd::DeviceLockStatus::Held:
            std::cout << "1 " << ::getpid() << std::endl;
            break;
        case ferd::DeviceLockStatus::InUse:
            std::cout << "0 " << lock.HolderPid() << std::endl;
            break;
        case ferd::DeviceLockStatus::Unavailable:
            std::cout << "2 0" << std::endl;
            break;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return lock.IsHeld() ? 0 : 1;
}
