#pragma once
// Every test binary keeps the caches it writes (hashes, fingerprints, folder records, thumbnails)
// in a folder of its own run, never in the user's ~/.cache: test_main points XDG_CACHE_HOME
// there before the first test. A test that sets its own cache home puts this one back after.

namespace tandrel::testing {

void set_run_cache_home(const char* folder);
void restore_run_cache_home();

}  // namespace tandrel::testing
