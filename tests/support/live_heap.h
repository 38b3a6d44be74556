// How much the test process holds on the heap now, for tests that run something several times
// and check that later rounds hold no more than earlier ones.
#pragma once

#include <cstddef>

// Bytes allocated and not yet freed: the address sanitizer's own count when it is built in, else
// the C library's figure for bytes in use.
size_t LiveHeapBytes();
