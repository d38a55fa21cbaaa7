// A port's decode password as the play library keeps it: the bytes of a password it replaced,
// cleared or dropped are zero where it kept them, also the tail a shorter password left over.
#include "../../../platform/playlib/src/SecretText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using playlib::SecretText;

namespace {

bool AllZero(const char *bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(SecretText, ClearedAndReplacedPasswordsLeaveNoBytes)
{
    // Longer than a short string's inner buffer: the bytes live where the text keeps them until
    // it is destroyed.
    const std::string first = "a decode password of some length";
    SecretText secret;
    secret.Assign(first.data(), first.size());
    const char *kept = secret.Text();
    ASSERT_EQ(std::string(kept), first);

    // A shorter password written over it leaves nothing of the first behind it.
    secret.Assign("yard", 4);
    ASSERT_EQ(secret.Text(), kept) << "the text moved: nothing of this check applies";
    EXPECT_STREQ(secret.Text(), "yard");
    EXPECT_TRUE(AllZero(kept + 5, first.size() - 5));

    secret.Clear();
    EXPECT_TRUE(secret.Empty());
    EXPECT_TRUE(AllZero(kept, first.size()));
}
