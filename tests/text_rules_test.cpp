#include <gtest/gtest.h>
TEST(T,A){}
