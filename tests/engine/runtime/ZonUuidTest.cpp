/*
 * Creates 200 identifiers and checks that each is 36 characters long, with hyphens at 8, 13, 18
 * and 23, upper-case hex everywhere else, and no repeats.
 */
#include "ZonUuid.h"

#include <gtest/gtest.h>

#include <set>

TEST(ZonUuid, CreateStringGivesUpperCaseDistinctIds)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        const std::string id = ZonUuid_CreateString();
        ASSERT_EQ(id.size(), 36u) << id;
        for (size_t p = 0; p < id.size(); ++p)
        {
            if (p == 8 || p == 13 || p == 18 || p == 23)
                EXPECT_EQ(id[p], '-') << id;
            else
                EXPECT_TRUE((id[p] >= '0' && id[p] <= '9') || (id[p] >= 'A' && id[p] <= 'F')) << id;
        }
        EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
    }
}
