#include <gtest/gtest.h>

#include "Platform/Dispatch/RunLoop.h"

int main(int argc, char** argv)
{
    // The thread that runs main() is the main thread; tests drive its run loop by hand.
    dispatch::RunLoop::main();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
