// The memory traffic of one sweep without its arithmetic: the bound a kernel
// is measured against.
#pragma once

// Reads the interior of the thirteen arrays a sweep reads, writes the
// interior of nextSolution, then copies it into solution as a sweep does.
void streamingPass();
