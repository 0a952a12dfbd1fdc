#pragma once

// Gives the pages of freed blocks back to the system. The C library keeps a
// large tree of small blocks, once freed, as free space of the process; a
// caller that is about to allocate as much again in one piece (which the
// library takes from new pages) calls this first. Does nothing where the
// allocator has no such call (another C library, a sanitizer's allocator).
void ReturnFreedMemoryToSystem();
