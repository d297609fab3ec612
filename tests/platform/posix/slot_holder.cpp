// A stand-in copy of the program for the slot tests: claims a slot in the folder given as its
// argument, prints the slot number (0 when refused) and holds the slot until its input closes.
#include <iostream>
#include <string>

#include "platform/instance_slot.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const ferd::CInstanceSlot slot = ferd::CInstanceSlot::ClaimLowest(argv[1]);
    std::cout << slot.Number() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return slot.IsHeld() ? 0 : 1;
}
