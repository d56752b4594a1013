#include <gtest/gtest.h>

#include "base/message_loop.h"

// The main of every test program: a function called off the queue its
// comment names aborts the test instead of only logging. Death tests start
// the program afresh, as its queue threads cannot be forked.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    quendra::drovik::base::messageloop::set_queue_checks_fatal_for_testing(true);
    return RUN_ALL_TESTS();
}
