// Pieces of the reference host library that qvsRefReset puts back to their defaults.
#pragma once

namespace qvs {
void resetSinks();
void resetCounter();
void resetExactTime();
void resetThreads();
} // namespace qvs
