// The test programs' entry: the game's socket sends only to 127.0.0.0/8 while
// tests run, and the program fails when anything tried to send elsewhere.
#include <gtest/gtest.h>

#include "net/udp.h"

namespace {

struct LoopbackOnly : ::testing::Environment {
    void TearDown() override { EXPECT_EQ(net_refused_sends, 0) << "a test tried to send beyond the loopback network"; }
};

}  // namespace

int main(int argc, char **argv)
{
    net_loopback_only = 1;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new LoopbackOnly);
    return RUN_ALL_TESTS();
}
