#pragma once

namespace zav::memory {

// Gives the system back what the process holds without using it: the dense regions whose
// blocks are all free, and the free pages of the heap in every arena of the allocator.
// Freed memory otherwise stays with the process, ready for its next use, for as long as it
// runs. A pass over every free block: for the end of a large piece of work (an account's
// session), not for every change.
void releaseSpareMemory();

} // namespace zav::memory
