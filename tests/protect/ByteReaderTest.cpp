/*
 * Checks ByteReader over SourceOf, whose pieces of at most 7777 bytes make 9000-byte lines and
 * 10000-byte peeks span several source reads.
 */
#include "protect/ByteReader.h"

#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using sigilo::protect::ByteReader;
using sigilo::protect::test::SourceOf;

TEST(ByteReader, GivesLinesWithinTheirLimitAcrossShortReads)
{
    // Lines that straddle the source's pieces of 7777 bytes.
    const std::string longLine(9000, 'x');
    const std::string data = "uno\n\n" + longLine + "\n" + longLine + "y\nfin";
    ByteReader in(SourceOf(data));
    EXPECT_EQ(in.Line(10), "uno");
    EXPECT_EQ(in.Line(10), "");
    EXPECT_EQ(in.Line(9000), longLine);
    // The second long line is 9001 bytes with its "y", one over the limit, so it is refused.
    EXPECT_EQ(in.Line(9000), std::nullopt); // one byte too long
    // A fresh reader repeats the first three lines, so the 9001 limit is tried from the same
    // position.
    ByteReader again(SourceOf(data));
    (void)again.Line(10);
    (void)again.Line(10);
    (void)again.Line(9000);
    EXPECT_EQ(again.Line(9001), longLine + "y");
    EXPECT_EQ(again.Line(10), std::nullopt); // no LF before the end
    EXPECT_EQ(again.Rest(10), "fin");
    EXPECT_TRUE(again.AtEnd());
}

TEST(ByteReader, PeeksWithoutTakingAndSkips)
{
    const std::string data(20000, 'a');
    ByteReader in(SourceOf(data));
    EXPECT_EQ(in.Peek(10000).size(), 10000u);
    EXPECT_EQ(in.Want(30000), 20000u); // all there is
    in.Skip(19999);
    EXPECT_EQ(in.Peek(5), "a");
    EXPECT_FALSE(in.AtEnd());
    in.Skip(1);
    EXPECT_TRUE(in.AtEnd());
}
