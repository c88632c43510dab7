#pragma once

// How many files a batch converts at once when the user leaves the choice to the program.

namespace marvo {

// One file per core, never more than there are files. A single conversion already keeps the cores
// busy while it encodes, but each file also has stretches that use one core or none (opening,
// setting up the codecs, the drain and the trailer at its end); with a file per core those
// stretches of one file overlap the busy middle of another, and more files than cores would only
// share the same cores while holding more memory.
int AutoJobCount(int fileCount, int cores);

// The cores this process may run on (its CPU affinity), at least 1.
int UsableCores();

}  // namespace marvo
