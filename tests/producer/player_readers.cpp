/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "player_readers.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "media_probe.h"

namespace player_readers {

namespace {

namespace fs = std::filesystem;

// Longer than any of the tests' short files takes, even on a loaded machine.
constexpr const char* kLimit = "timeout -s KILL 120 ";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs command with its output into log; its exit status, or -1.
int Run(const std::string& command, const std::string& log) {
    const int status = std::system((command + " >" + Quoted(log) + " 2>&1").c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines of text that hold any of words.
std::string LinesWith(const std::string& text, const std::vector<std::string>& words) {
    std::stringstream lines(text);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        for (const std::string& word : words) {
            if (line.find(word) != std::string::npos) {
                found += line + "\n";
                break;
            }
        }
    }
    return found;
}

// A raw video file's pictures, one to a packet.
int Pictures(const std::string& path) { return static_cast<int>(media_probe::Probe(path).video.packet_ms.size()); }

}  // namespace

bool Installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

Decoded MpvDecoded(const std::string& path, double start_s) {
    const std::string pictures = path + ".mpv.nut";
    const std::string log = path + ".mpv.log";
    // At the error level mpv prints only what went wrong.
    const int status =
        Run(kLimit + std::string("mpv --no-config --msg-level=all=error --aid=no --start=") + Seconds(start_s) +
                " --o=" + Quoted(pictures) + " --of=nut --ovc=rawvideo " + Quoted(path),
            log);
    Decoded decoded;
    decoded.ran = status == 0;
    decoded.pictures = Pictures(pictures);
    decoded.errors = ReadWhole(log);
    std::remove(pictures.c_str());
    std::remove(log.c_str());
    return decoded;
}

Decoded VlcDecoded(const std::string& path, double start_s) {
    Decoded decoded;
    // A folder of its own that an unprivileged VLC can write in.
    std::string folder = fs::path(path).parent_path().string() + "/vlc-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr || chmod(folder.c_str(), 0777) != 0) {
        decoded.errors = "no folder for VLC";
        return decoded;
    }
    const std::string copy = folder + "/input.rm";
    const std::string pictures = folder + "/pictures.avi";
    const std::string log = folder + "/vlc.log";
    std::error_code failed;
    fs::copy_file(path, copy, failed);
    chmod(copy.c_str(), 0644);
    const std::string user = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const int status =
        Run(kLimit + user + "env HOME=" + Quoted(folder) + " cvlc --no-dbus --play-and-exit --no-sout-audio" +
                " --start-time=" + Seconds(start_s) + " --sout " +
                Quoted("#transcode{vcodec=I420}:std{access=file,mux=avi,dst=" + pictures + "}") + " " + Quoted(copy),
            log);
    decoded.ran = status == 0 && !failed;
    decoded.pictures = Pictures(pictures);
    // VLC's reading and decoding modules, not the desktop it finds missing
    // (no session bus, no sound server, no hot keys).
    decoded.errors = LinesWith(ReadWhole(log), {"demux error", "decoder error", "packetizer error", "avcodec error"});
    fs::remove_all(folder, failed);
    return decoded;
}

Rewritten MkvmergeRewrite(const std::string& path, const std::string& output_stem, double split_s) {
    const std::string log = output_stem + ".mkvmerge.log";
    std::string command = kLimit + std::string("mkvmerge --quiet -o ") + Quoted(output_stem + ".mkv");
    if (split_s > 0) command += " --split timestamps:" + Seconds(split_s) + "s";
    Rewritten rewritten;
    rewritten.status = Run(command + " " + Quoted(path), log);
    rewritten.output = ReadWhole(log);
    std::remove(log.c_str());
    if (split_s <= 0) {
        rewritten.parts.push_back(output_stem + ".mkv");
        return rewritten;
    }
    // mkvmerge numbers the parts of a split: stem-001.mkv, stem-002.mkv, ...
    for (int part = 1;; ++part) {
        char name[16];
        std::snprintf(name, sizeof name, "-%03d.mkv", part);
        if (!fs::exists(output_stem + name)) break;
        rewritten.parts.push_back(output_stem + name);
    }
    return rewritten;
}

}  // namespace player_readers
