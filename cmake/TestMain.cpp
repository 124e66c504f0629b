// The main function of the test programs: GoogleTest's own, with two more
// exit statuses for the runs that CTest starts.
// - Every selected test skipped itself: kAllSkipped, which the registration
//   gives CTest as the skip code, so a suite that runs as one CTest test is
//   reported as not run only when all of its tests skipped, and a failure
//   beside a skip is never hidden.
// - No test matched the filter: a failure, since a CTest test that runs
//   nothing checks nothing (its registration no longer fits the program).
// OpenSSL is told not to tear itself down at exit: Qt's network access
// thread, which makes the TLS connections of the update checks, is detached
// and can still be ending while the exit handlers run, and OpenSSL's exit
// handler removes the key through which a thread's own OpenSSL state (its
// error queue, its random generators) is freed when it ends. A thread that
// ends after it leaves that state unfreed and unreachable, which the leak
// checker reports, in about one run in ten of such a test on a loaded
// machine.

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <cstdio>

// The skip code comes from the build (MIXORA_TEST_SKIP_CODE in
// cmake/MixoraTestDiscovery.cmake), which also hands it to CTest.
#ifndef MIXORA_TEST_SKIP_CODE
#error "MIXORA_TEST_SKIP_CODE is set by the build"
#endif

namespace
{
constexpr int kAllSkipped = MIXORA_TEST_SKIP_CODE;
} // namespace

int main(int argc, char** argv)
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result != 0 || GTEST_FLAG_GET(list_tests))
        return result;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() == 0)
    {
        std::fprintf(stderr, "No test matches the filter \"%s\".\n", GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    if (unit.skipped_test_count() == unit.test_to_run_count())
        return kAllSkipped;
    return 0;
}
