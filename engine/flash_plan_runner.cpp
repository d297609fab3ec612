// The flash plan runner.
#include "engine/engine.h"

namespace ferd {

int CUpdateEngine::RunFlashPlan() { return -1; }
int CUpdateEngine::EraseRegion(std::uint32_t, std::uint32_t) { return -1; }
int CUpdateEngine::WriteImage(std::uint32_t, std::uint32_t, int) { return -1; }

}  // namespace ferd
