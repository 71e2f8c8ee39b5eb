// Every test of the suite fails on a write the fence refused unless the test took that refusal
// as expected (TakeFenceRefusals). Refusals of the programs a test runs reach it through the
// refusal report file that WatchWriteFence names in the environment.
#pragma once

namespace zelvorin::testsupport {

// Names a fresh refusal report file for this process and its children and adds the listener
// that checks, at the end of each test, that no refusal is left over. Call after
// InitGoogleTest.
void WatchWriteFence();

}  // namespace zelvorin::testsupport
