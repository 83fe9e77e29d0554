/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Recording onto its own input is refused however the input names its
// file: a plain path, or one of FFmpeg's protocols that open local files
// (alone, wrapped, or among others), as one table. An input that opens
// other files, or none, leaves the output free.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "output_file.h"

namespace {

struct InputCase {
    const char* name;
    // "{out}": the output, which exists; "{other}": another file;
    // "{list}": a concatf list naming "{other}" and then the list's lines.
    std::string input;
    bool refused;
    std::string list = "";
};

void PrintTo(const InputCase& input, std::ostream* out) { *out << input.name; }

class OutputIsNotInput : public testing::TestWithParam<InputCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantropeu-input-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ + "/out.mp4") << "the input";
        std::ofstream(folder_ + "/other.mp4") << "another input";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Expand(std::string text) const {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{out}", folder_ + "/out.mp4"},
                                         {"{other}", folder_ + "/other.mp4"},
                                         {"{list}", folder_ + "/list.txt"}}) {
            for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
        }
        return text;
    }

    std::string folder_;
};

TEST_P(OutputIsNotInput, WhateverTheProtocol) {
    const InputCase& input = GetParam();
    std::ofstream(folder_ + "/list.txt") << Expand("{other}\n" + input.list);
    const std::string output = folder_ + "/out.mp4";
    const std::string said = CheckOutputIsNotInput(output, Expand(input.input));
    if (input.refused) {
        EXPECT_NE(said.find("is the input file '" + output + "'"), std::string::npos) << said;
        EXPECT_NE(said.find("would destroy the input"), std::string::npos) << said;
    } else {
        EXPECT_EQ(said, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recorder, OutputIsNotInput,
    testing::Values(InputCase{"plain_path", "{out}", true}, InputCase{"file_protocol", "file:{out}", true},
                    InputCase{"second_of_a_concat", "concat:{other}|{out}", true},
                    InputCase{"named_by_a_concatf_list", "concatf:{list}", true, "  file:{out}  \r\n"},
                    InputCase{"the_concatf_list_itself", "concatf:{out}", true},
                    InputCase{"a_subfile_of_it", "subfile,,start,0,end,4,,:{out}", true},
                    InputCase{"cached", "cache:{out}", true}, InputCase{"async_file", "async:file:{out}", true},
                    InputCase{"decrypted", "crypto:{out}", true},
                    InputCase{"decrypted_nested_scheme", "crypto+file:{out}", true},
                    InputCase{"wrapped_twice", "cache:concat:{other}|async:{out}", true},
                    InputCase{"another_file", "file:{other}", false},
                    InputCase{"a_concat_of_other_files", "concat:{other}|{other}", false},
                    InputCase{"a_concatf_list_that_names_itself", "concatf:{list}", false, "concatf:{list}\n"},
                    // FFmpeg reads "crypto+/x" as a file of that name, not as crypto over /x.
                    InputCase{"not_a_nested_scheme", "crypto+{out}", false},
                    InputCase{"a_network_url", "http://localhost{out}", false},
                    InputCase{"standard_input", "pipe:0", false}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

}  // namespace
