/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The one rule of UTF-8 and UTF-16 conversion: a surrogate that is not half
// of a pair becomes '?', and each malformed start of a UTF-8 sequence
// becomes one U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "utf_text.h"

namespace {

// Each table row pairs a UTF-16 text with its UTF-8 form, and one parameterized test converts the
// row in the directions it allows. Well-formed rows go both ways and so prove the round trip.
// Malformed rows go one way, because a replacement cannot be turned back: a lone surrogate becomes
// '?', and '?' converts back only to itself. A null UTF-16 pointer has a test of its own, since no
// string in the table can be null.
enum class Direction { kBoth, kToUtf8, kToUtf16 };

struct UtfCase {
    const char* name;
    std::u16string utf16;
    std::string utf8;
    Direction direction;
};

void PrintTo(const UtfCase& text, std::ostream* out) { *out << text.name; }

class UtfText : public testing::TestWithParam<UtfCase> {};

TEST_P(UtfText, ConvertsByTheOneRule) {
    const UtfCase& text = GetParam();
    if (text.direction != Direction::kToUtf16) {
        // The pointer carries no length, so the converter finds the end by the terminating zero.
        EXPECT_EQ(utf::Utf16ToUtf8(text.utf16.c_str()), text.utf8);
    }
    if (text.direction != Direction::kToUtf8) {
        EXPECT_EQ(utf::Utf8ToUtf16(text.utf8), text.utf16);
    }
}

// E2 82 before 'a' is a valid beginning cut short and gives one U+FFFD for both bytes. In E0 80 AF
// the 80 may not follow E0, so each of the three bytes gives its own. Literals are split where a
// hex digit follows an escape, since \xBC and "cher" in one literal would read as \xBCc.
const UtfCase kUtfCases[] = {
    {"Empty", u"", "", Direction::kBoth},
    {"Ascii", u"out.rm", "out.rm", Direction::kBoth},
    {"TwoAndThreeByteBmp", u"B\u00FCcher-\u20AC",
     "B\xC3\xBC"
     "cher-\xE2\x82\xAC",
     Direction::kBoth},
    {"LastBmpBeforeSurrogatesAndAfter", u"\uD7FF\uE000\uFFFF", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
     Direction::kBoth},
    {"SurrogatePair", u"a\U0001F600b",
     "a\xF0\x9F\x98\x80"
     "b",
     Direction::kBoth},
    {"HighestCodePoint", u"\U0010FFFF", "\xF4\x8F\xBF\xBF", Direction::kBoth},
    {"LoneHigh", {u'a', 0xD800, u'b'}, "a?b", Direction::kToUtf8},
    {"LoneHighAtTheEnd", {u'a', 0xDBFF}, "a?", Direction::kToUtf8},
    {"LoneLow", {u'a', 0xDC00, u'b'}, "a?b", Direction::kToUtf8},
    {"ReversedPair", {0xDC00, 0xD800}, "??", Direction::kToUtf8},
    {"TwoHighsThenALow", {0xD800, 0xD83D, 0xDE00}, "?\xF0\x9F\x98\x80", Direction::kToUtf8},
    {"StrayContinuationByte", u"a\uFFFDb",
     "a\x80"
     "b",
     Direction::kToUtf16},
    {"ByteThatNeverStartsASequence", u"a\uFFFDb\uFFFD",
     "a\xFF"
     "b\xC3",
     Direction::kToUtf16},
    {"OverlongTwoBytes", u"\uFFFD\uFFFD", "\xC0\xAF", Direction::kToUtf16},
    {"OverlongThreeBytes", u"\uFFFD\uFFFD\uFFFD", "\xE0\x80\xAF", Direction::kToUtf16},
    {"EncodedSurrogate", u"\uFFFD\uFFFD\uFFFD", "\xED\xA0\x80", Direction::kToUtf16},
    {"AboveU10FFFF", u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80", Direction::kToUtf16},
    {"SequenceCutShortByAnother", u"\uFFFDa\uFFFD\u00E9",
     "\xE2\x82"
     "a\xF0\x9F\xC3\xA9",
     Direction::kToUtf16},
    {"SequenceCutShortByTheEnd", u"a\uFFFD", "a\xF0\x9F\x98", Direction::kToUtf16},
};

INSTANTIATE_TEST_SUITE_P(Cases, UtfText, testing::ValuesIn(kUtfCases),
                         [](const testing::TestParamInfo<UtfCase>& info) { return std::string(info.param.name); });

TEST(UtfNullText, IsEmpty) { EXPECT_EQ(utf::Utf16ToUtf8(static_cast<const char16_t*>(nullptr)), ""); }

}  // namespace
