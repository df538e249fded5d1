// SPDX-License-Identifier: MIT
#include "private_services.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Comes before RUN_ALL_TESTS, so no test runs ahead of it.
    private_services::enter();
    return RUN_ALL_TESTS();
}
