// How much the test process holds on the heap now, for tests that run something several times
// and check that later rounds hold no more than earlier ones.
#pragma once

#include <cstddef>

// Bytes allocated and not yet freed: the address sanitizer's own count when it is built in, else
// the C library's figure for bytes in use. That figure counts as in use the freed blocks the C
// library keeps cached for reuse, so it can differ between two runs that hold the same blocks.
size_t LiveHeapBytes();

// A figure that two runs holding the same blocks share exactly: with the address sanitizer its
// count of bytes, else the number of blocks allocated and not yet freed, counted by this file's
// own allocation functions in front of the C library's (a test that compares figures before and
// after links them in by calling this).
size_t LiveHeapHeld();
// What LiveHeapHeld counts: "bytes" or "blocks".
const char* LiveHeapHeldUnit();
