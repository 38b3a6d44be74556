// The generated sample world for fixtures. Writing it takes seconds under the sanitizers, and many
// tests each need one of their own: the build writes it once (build-test/sample-world, by
// "gvtool content") and every copy comes from there; a test binary run without that folder writes
// it once per process.
#pragma once
#include <string>

// Puts a copy of the sample world (as content::WriteWorld writes it) into dir; false, with the
// reason in error, when it cannot. The copy is the caller's to change.
bool SampleWorld_CopyTo(const std::string& dir, std::string* error);

// One copy of the sample world for the whole test process, in a fresh folder named after the first
// call's tag; removed when the process ends (not by its forked children). Empty, with a test
// failure added, when it cannot be made. For tests that share the world and change nothing in it.
const std::string& SampleWorld_ProcessCopy(const char* tag);
