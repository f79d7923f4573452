#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filter/streams.h"

namespace {

constexpr size_t block = 64 * 1024;

std::string FileBytes(FILE* file)
{
    std::string bytes;
    rewind(file);
    char piece[4096];
    size_t got;
    while ((got = fread(piece, 1, sizeof piece, file)) > 0)
        bytes.append(piece, got);
    return bytes;
}

// How a writer puts its bytes: one at a time, or in pieces of a size.
struct Piece {
    size_t length;  // 1 is WriteByte
    int count;
};

}  // namespace

// Every write to the file but the last begins and ends at a block offset,
// whichever writer filled the buffer, and every byte arrives in order.
TEST(OutputStream, HandsTheFileWholeBlocksInOrder)
{
    const std::vector<std::vector<Piece>> cases = {
        {{1, 3 * 65536 + 17}},
        {{7, 40000}},
        {{1, 1000}, {3 * block + 5, 1}, {1, 10}},
        {{block - 1, 3}, {block, 2}, {block + 1, 2}},
        {{5000, 60}, {200000, 1}, {33, 999}},
    };
    for (const std::vector<Piece>& pieces : cases) {
        FILE* file = tmpfile();
        ASSERT_NE(file, nullptr);
        OutputStream output;
        OpenOutput(output, file);
        std::string expected;
        unsigned next = 0;
        for (const Piece& piece : pieces) {
            for (int i = 0; i < piece.count; ++i) {
                std::string bytes;
                for (size_t k = 0; k < piece.length; ++k)
                    bytes += static_cast<char>('A' + next++ % 26);
                if (piece.length == 1)
                    WriteByte(output, static_cast<unsigned char>(bytes[0]));
                else
                    WriteBytes(output, bytes.data(), bytes.size());
                expected += bytes;
                ASSERT_EQ(output.passedOn % block, 0u) << "after a piece of " << piece.length;
                ASSERT_EQ(output.passedOn + output.used, expected.size());
            }
        }
        FlushOutput(output);
        EXPECT_EQ(FileBytes(file), expected);
        CloseOutput(output);
    }
}
