// The generated sample world for fixtures. Writing it takes seconds under the sanitizers, and many
// tests each need one of their own: the build writes it once (build-test/sample-world, by
// "gvtool content") and every copy comes from there; a test binary run without that folder writes
// it once per process.
#pragma once
#include <string>

// Puts a copy of the sample world (as content::WriteWorld writes it) into dir; false, with the
// reason in error, when it cannot. The copy is the caller's to change.
bool SampleWorld_CopyTo(const std::string& dir, std::string* error);
