// Choices a host makes for an update before it starts.
#pragma once

namespace ferd {

struct UpdateOptions {
    // Read back every written row before the finish, whatever happened. Doubles the traffic;
    // rows that any answer left in doubt are read back in any case.
    bool verifyAll = false;
};

}  // namespace ferd
