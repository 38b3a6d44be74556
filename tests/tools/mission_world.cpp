// The unit AI's mission fixture (objects, a mission driver, a probe process), shared with the
// mission editor's tests.
#include "ai/mission_fixture.cpp"
