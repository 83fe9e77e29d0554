/* SPDX-License-Identifier: LGPL-2.1-or-later */
// How far a file is read ahead of its decoders: an input that lacks one of
// the two streams is read no further for the stream it lacks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "input_reader.h"

namespace {

using std::chrono::seconds;

TEST(InputReaderTest, AFileWithOneStreamIsReadAheadOnlyForIt) {
    if (!ProgramInPath("ffmpeg")) GTEST_SKIP() << "the ffmpeg command line is not installed";
    const std::string folder = MakeScratchFolder("reader");
    ASSERT_FALSE(folder.empty());
    struct Case {
        std::string name;
        std::vector<std::string> source;  // ffmpeg's input and codec, of far more than 32 packets
    };
    const Case kCases[] = {
        {"video.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=8", "-c:v", "mpeg4"}},
        {"audio.mkv",
         {"-f", "lavfi", "-i", "sine=duration=8:sample_rate=44100", "-c:a", "pcm_s16le", "-frame_size", "1024"}},
    };
    for (const Case& input : kCases) {
        SCOPED_TRACE(input.name);
        const std::string path = folder + "/" + input.name;
        std::vector<std::string> command = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
        command.insert(command.end(), input.source.begin(), input.source.end());
        command.push_back(path);
        ASSERT_EQ(RunToEnd(command, seconds(60)), 0);

        InputReader reader;
        InputRequest request;
        request.description = input.name;
        request.url = path;
        std::string error;
        ASSERT_TRUE(reader.Open(request, &error)) << error;
        reader.Start(std::chrono::steady_clock::now(), false);
        // Nothing takes the packets: the reader stops once its one stream
        // holds enough.
        const auto deadline = std::chrono::steady_clock::now() + seconds(20);
        while (reader.PacketsWaiting() < PacketQueues::kEnoughPackets && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(reader.PacketsWaiting(), PacketQueues::kEnoughPackets);
        // Reading on for the missing stream would take the rest of the file
        // within microseconds; a quarter second shows it stays.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_EQ(reader.PacketsWaiting(), PacketQueues::kEnoughPackets);
        reader.Interrupt();
        unlink(path.c_str());
    }
    rmdir(folder.c_str());
}

}  // namespace
