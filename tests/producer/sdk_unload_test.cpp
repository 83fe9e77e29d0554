/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The library unloads our producer SDK for real: after an encode has ended
 * and the encoder object is gone, encsession.so is no longer mapped into
 * the process, encode after encode, and the loader never pins it
 * ("activating NODELETE", as it does for a library whose STB_GNU_UNIQUE
 * symbols another library binds to). The host is a C program of its own,
 * so that no C++ symbol of the host stands in for the SDK's.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "file_readers.h"
#include "vantrope_host.h"

namespace {

TEST(SdkUnload, EncsessionIsUnmappedAfterEveryEncodeAndNeverPinned) {
    const std::string path = vantrope_host::TempFile("unload.rm");
    // The loader's trace goes to the host's standard error, merged here.
    // FFmpeg stays loaded once the SDK has been: under AddressSanitizer a
    // leak report of the libraries it pulls in, whose load-time allocations
    // would otherwise be left behind at every unload, fails the stage.
    const std::string output =
        file_readers::OutputOf(std::string("LD_DEBUG=files ") + VANTROPEU_UNLOAD_HOST + " '" + path + "' 3 2>&1");
    std::remove(path.c_str());
    for (int round = 1; round <= 3; ++round) {
        EXPECT_NE(output.find("round " + std::to_string(round) + ": unloaded"), std::string::npos) << "round " << round;
    }
    std::size_t line_start = 0;
    while (line_start < output.size()) {
        const std::size_t line_end = output.find('\n', line_start);
        const std::string line = output.substr(line_start, line_end - line_start);
        EXPECT_FALSE(line.find("NODELETE") != std::string::npos && line.find("encsession.so") != std::string::npos)
            << line;
        line_start = line_end == std::string::npos ? output.size() : line_end + 1;
    }
}

}  // namespace
