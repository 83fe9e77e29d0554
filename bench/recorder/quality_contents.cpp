/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "quality_contents.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "ffmpeg_encoding.h"
#include "timed_run.h"

namespace {

// Debian's fonts-dejavu-core, which scripts/install-deps.sh installs.
constexpr const char* kFontPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                      "/usr/share/fonts/TTF/DejaVuSans.ttf"};

// Callers go on from this text: a ":" adds an option to the same source, a "," starts the next
// filter. Source("testsrc2", 320, 240, 15) gives "testsrc2=s=320x240:r=15".
std::string Source(const char* name, int width, int height, double fps) {
    char text[96];
    std::snprintf(text, sizeof text, "%s=s=%dx%d:r=%g", name, width, height, fps);
    return text;
}

// The noise changes from frame to frame (the t flag), so even still parts of the card cost bits.
// The length goes unused here: the pattern has no end of its own, and GenerateSource cuts it with
// -t.
std::string Card(int width, int height, double fps, double) {
    return Source("testsrc2", width, height, fps) + ",noise=alls=12:allf=t+u,format=yuv420p";
}

// From the whole set to a tenth of its scale over the clip.
std::string Fractal(int width, int height, double fps, double seconds) {
    char zoom[64];
    std::snprintf(zoom, sizeof zoom, ":maxiter=256:start_scale=3:end_scale=0.3:end_pts=%g", seconds);
    // The zoom begins with ":" since it holds options of mandelbrot itself, so it must stand
    // before the first comma.
    return Source("mandelbrot", width, height, fps) + zoom + ",format=yuv420p";
}

// The fixed seed gives the same first row, and so the same clip, on each run.
std::string Cellular(int width, int height, double fps, double) {
    return Source("cellauto", width, height, fps) + ":rule=110:seed=1,format=yuv420p";
}

// Text drawn by drawtext: its special characters are none of these lines'.
std::string Desktop(int width, int height, double fps, double) {
    const std::string font = DesktopFont();
    // Height 240 gives 9 and 480 gives 18; below 234 the floor of 9 takes over.
    const int font_size = std::max(9, height / 26);
    const int line_height = font_size * 3 / 2;
    const int document_x = width / 20, document_y = height / 20;
    const int document_width = width * 3 / 5, document_height = height - 2 * document_y;
    const int lines = std::max(2, document_height / line_height);
    const double scroll = line_height * 1.5;  // pixels a second
    char text[512];
    std::snprintf(text, sizeof text, "color=c=0x3a6ea5:s=%dx%d:r=%g,drawbox=x=%d:y=%d:w=%d:h=%d:c=white:t=fill", width,
                  height, fps, document_x, document_y, document_width, document_height);
    std::string graph = text;
    for (int line = 0; line < lines; ++line) {
        // Each line climbs and wraps on its own. The modulus leaves out one font size, so a line's
        // top stays in 0 to 199 of the 216 pixels at 320x240 and its foot inside the document. The
        // ten text heights added keep the number positive for the first 106 s there.
        std::snprintf(text, sizeof text,
                      ",drawtext=fontfile=%s:fontsize=%d:fontcolor=black:x=%d:"
                      "y='%d+mod(%d-t*%g\\,%d)':text='Line %d of the report - the quick brown fox jumps over the "
                      "lazy dog 0123456789'",
                      font.c_str(), font_size, document_x + font_size / 2, document_y,
                      line * line_height + 10 * lines * line_height, scroll, lines * line_height - font_size, line + 1);
        graph += text;
    }
    const int window_width = width / 3, window_height = height / 3;
    const int title_height = font_size * 3 / 2;
    // [doc] names the chain built so far, a second chain draws the window, and overlay joins them
    // into lavfi's out0. At 320x240 the window slides from x 80 to 240 in 4 s, then jumps back,
    // while y swings 30 either side of 80.
    std::snprintf(text, sizeof text,
                  "[doc];color=c=0xd4d0c8:s=%dx%d:r=%g,drawbox=x=0:y=0:w=iw:h=%d:c=0x0a246a:t=fill,"
                  "drawtext=fontfile=%s:fontsize=%d:fontcolor=white:x=4:y=%d:text='Settings',"
                  "drawbox=x=%d:y=%d:w=%d:h=%d:c=white:t=fill[window];"
                  "[doc][window]overlay=x='%d+mod(t*%g\\,%d)':y='%d+%d*sin(t)'[out0]",
                  window_width, window_height, fps, title_height, font.c_str(), font_size, font_size / 4,
                  window_width / 10, title_height * 2, window_width * 4 / 5, window_height / 3, width / 4, width / 8.0,
                  width / 2, height / 3, height / 8);
    return graph + text;
}

}  // namespace

// The order here is the order of the table's rows. The name also goes into file names and failure
// messages.
const std::vector<Content>& QualityContents() {
    static const std::vector<Content> kContents = {
        {"card", Card}, {"fractal", Fractal}, {"cellular", Cellular}, {"desktop", Desktop}};
    return kContents;
}

// The first path that exists wins; empty when none does.
std::string DesktopFont() {
    for (const char* path : kFontPaths) {
        if (std::filesystem::exists(path)) return path;
    }
    return {};
}

// Returns empty on success, or else the failure's text. FFV1 is lossless, so the coders start from
// the very pictures that the quality is later measured against. The -t ends sources that would run
// on for ever.
std::string GenerateSource(const Content& content, int width, int height, double fps, double seconds,
                           const std::string& path) {
    std::vector<std::string> command = FfmpegCommand();
    Append(command, {"-f", "lavfi", "-i", content.graph(width, height, fps, seconds), "-t", std::to_string(seconds),
                     "-c:v", "ffv1", "-pix_fmt", "yuv420p", path});
    const TimedRun generated = RunTimed(command);
    return generated.ok ? std::string()
                        : "the " + std::string(content.name) + " source cannot be generated: " + generated.failure;
}
