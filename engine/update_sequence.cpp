// The update sequence.
#include "engine/engine.h"

namespace ferd {

void CUpdateEngine::RunUpdateSequence() {}

}  // namespace ferd
