// Frame lists as the command line gives them: what each form reads as, and
// each way a list can be wrong, in the words the program says it.
#include <gtest/gtest.h>

#include "output/frame_list.h"

#include <climits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how frame list text is parsed, then how a parsed list is counted and searched. Each table
// row is built by reads or refused and runs through one parameterised test, which calls
// readFrameList and compares the result, the message and the list left behind. A row's empty fault
// is what marks it as expected to parse, so one test body serves both kinds. The last test skips
// the parser and queries lists written out by hand.
struct ListCase {
    const char* name;
    std::string text;
    int frames;
    std::vector<std::pair<int, int>> spans;  // read, in order; or none, and then
    std::string fault;                       // what is said
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ListCase. Failures then show the case name instead of raw bytes.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameListText : public testing::TestWithParam<ListCase> {};

TEST_P(FrameListText, ReadsAsItsSpansOrSaysWhatIsWrong)
{
    const ListCase& c = GetParam();
    FrameList list = {{-7, -7}};  // replaced when the text reads, kept when it does not
    std::string fault;
    bool read = readFrameList(c.text, c.frames, &list, &fault);
    EXPECT_EQ(read, c.fault.empty()) << fault;
    EXPECT_EQ(fault, c.fault);
    // Copied into pairs, which the standard library can compare and GoogleTest can print, so
    // FrameSpan needs no operators for this test.
    std::vector<std::pair<int, int>> spans;
    for (const FrameSpan& span : list)
        spans.emplace_back(span.first, span.last);
    const std::vector<std::pair<int, int>> untouched = {{-7, -7}};
    // A refused text must leave the list as it was: for '1,,2', storing frame 1 before noticing
    // the empty item would fail here.
    EXPECT_EQ(spans, read ? c.spans : untouched);
}

ListCase reads(const char* name, std::string text, int frames, std::vector<std::pair<int, int>> spans)
{
    return {name, std::move(text), frames, std::move(spans), ""};
}

// The spans stay empty and are not compared, since a refused row is checked against the untouched
// list.
ListCase refused(const char* name, std::string text, int frames, std::string fault)
{
    return {name, std::move(text), frames, {}, std::move(fault)};
}

// Shared start of the syntax faults; each row adds its whole text in quotes. Range, order and
// overlap faults have their own wording.
const std::string form = "expected frames as A, A-B or A-, or a list of them (0-99,200-299), not ";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FrameListText, testing::Values(
    reads("OneFrame", "5", 10, {{5, 5}}),
    reads("Span", "2-4", 10, {{2, 4}}),
    reads("SpanOfOne", "3-3", 10, {{3, 3}}),
    reads("ToTheLast", "100-", 120, {{100, 119}}),
    reads("TheWholeCapture", "0-", 1, {{0, 0}}),
    reads("List", "0-99,200-299", 300, {{0, 99}, {200, 299}}),
    reads("ListInAnyOrderDrawnInOrder", "8-,0-1,4", 10, {{0, 1}, {4, 4}, {8, 9}}),
    reads("SpansSideBySide", "5-9,0-4", 10, {{0, 4}, {5, 9}}),
    reads("DecimalWithLeadingZeros", "010-0011", 12, {{10, 11}}),
    reads("LargestCapture", "2147483646,0-99", INT_MAX, {{0, 99}, {INT_MAX - 1, INT_MAX - 1}}),
    reads("LargestCaptureWhole", "0-", INT_MAX, {{0, INT_MAX - 1}}) ,
    refused("Empty", "", 10, form + "''"),
    refused("EmptyItem", "1,,2", 10, form + "'1,,2'"),
    refused("TrailingComma", "1,", 10, form + "'1,'"),
    refused("Spaces", "0-4, 6", 10, form + "'0-4, 6'"),
    refused("NoFirst", "-3", 10, form + "'-3'"),
    refused("Signed", "+3", 10, form + "'+3'"),
    refused("TwoDashes", "1-2-3", 10, form + "'1-2-3'"),
    refused("NotANumber", "ten", 10, form + "'ten'"),
    refused("ControlCharactersShownEscaped", "1\n\x1b", 10, form + "'1\\n\\x1b'"),
    refused("Beyond", "2-10", 10, "frame 10 is beyond the capture's last, 9, in '2-10'"),
    refused("StartBeyond", "12-", 10, "frame 12 is beyond the capture's last, 9, in '12-'"),
    refused("BeyondAnyNumber", "99999999999999999999", 10,
            "frame 99999999999999999999 is beyond the capture's last, 9, in '99999999999999999999'"),
    refused("Backwards", "0,4-2", 10, "4-2 ends before it starts, in '0,4-2'"),
    refused("Overlap", "0-4,3-5", 10, "0-4 and 3-5 overlap, in '0-4,3-5'"),
    refused("OverlapOutOfOrder", "7-,1-5,0-1", 10, "0-1 and 1-5 overlap, in '7-,1-5,0-1'"),
    refused("SameFrameTwice", "3,3", 10, "3 and 3 overlap, in '3,3'")),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });
// clang-format on

TEST(FrameList, CountsAndFindsItsFrames)
{
    // Both ends of a span are included, so the count is 2 + 1 + 2 = 5.
    FrameList list = {{0, 1}, {4, 4}, {8, 9}};
    EXPECT_EQ(framesIn(list), 5);
    std::vector<int> in;
    // Runs one frame past either end, and across the gaps at 2-3 and 5-7.
    for (int i = -1; i <= 10; i++)
        if (inFrameList(list, i))
            in.push_back(i);
    EXPECT_EQ(in, (std::vector<int>{0, 1, 4, 8, 9}));
    // The largest count an int can hold: (INT_MAX - 1) - 0 + 1 = INT_MAX.
    EXPECT_EQ(framesIn({{0, INT_MAX - 1}}), INT_MAX);
    EXPECT_TRUE(inFrameList({{0, INT_MAX - 1}}, INT_MAX - 1));
    EXPECT_FALSE(inFrameList({}, 0));
}

}  // namespace
