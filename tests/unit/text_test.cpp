#include <gtest/gtest.h>

#include <string>

#include "text.h"

namespace {

TEST(Text, KeepsUpTo255Characters)
{
    for (const std::size_t size : {0u, 1u, 254u, 255u}) {
        const std::string source(size, 'x');
        EXPECT_EQ(Text{source}.view(), source);
    }
}

TEST(Text, AppendPastTheCapacityKeepsTheFirst255)
{
    const std::string head(250, 'h');
    const Text joined = Text{head} + "123456789";
    EXPECT_EQ(joined.view(), head + "12345");

    Text full{std::string(255, 'f')};
    full.append('!');
    full.append("more");
    EXPECT_EQ(full.view(), std::string(255, 'f'));

    Text one_short{std::string(254, 's')};
    one_short.append('!');
    one_short.append('?');
    EXPECT_EQ(one_short.view(), std::string(254, 's') + "!");
}

}  // namespace
