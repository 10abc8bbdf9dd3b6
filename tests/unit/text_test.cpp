#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "text.h"

namespace {

TEST(Text, KeepsUpTo255Characters)
{
    for (const std::size_t size : {0u, 1u, 254u, 255u}) {
        const std::string source(size, 'x');
        EXPECT_EQ(Text{source}.view(), source);
    }
}

// A join is a text of its own: bound to a reference it lives as long as the
// reference, and no view of a temporary is taken without saying so.
TEST(Text, JoinIsAValueAndTemporariesGiveNoSilentView)
{
    const Text& label = joined("L", std::string_view{"17"}, Text{"2"});
    EXPECT_EQ(label.view(), "L172");
    static_assert(!std::is_convertible_v<std::string_view, Text>);
    static_assert(!std::is_convertible_v<Text, std::string_view>);
    static_assert(std::is_convertible_v<const Text&, std::string_view>);
}

TEST(Text, AppendPastTheCapacityKeepsTheFirst255)
{
    const std::string head(250, 'h');
    EXPECT_EQ(joined(head, "123456789").view(), head + "12345");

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
