#include "services_fixture.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    services_fixture::enter();
    return RUN_ALL_TESTS();
}
