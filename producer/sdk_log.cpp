/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "sdk_log.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

extern "C" {
#include <libavutil/error.h>
}

namespace encsession::sdk_log {

namespace {

std::mutex g_mutex;
std::string g_folder;
std::FILE* g_file = nullptr;
// The latest error of each thread that has one not yet taken. Not a
// thread_local string: its destructor, registered for every thread, would
// keep the SDK loaded as long as the host's threads live.
std::map<std::thread::id, std::string> g_latest_errors;

// False when no log file is open.
bool WriteLine(const char* level, const std::string& text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_file == nullptr) {
        return false;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(g_file, "%s %s %s\n", stamp, level, text.c_str());
    std::fflush(g_file);
    return true;
}

}  // namespace

void SetFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = folder;
}

bool Open() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_file != nullptr) {
        return true;
    }
    if (g_folder.empty()) {
        return false;
    }
    g_file = std::fopen((g_folder + "/" + kFileName).c_str(), "a");
    return g_file != nullptr;
}

void Close() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_file != nullptr) {
        std::fclose(g_file);
        g_file = nullptr;
    }
}

void Info(const std::string& text) { WriteLine("info", text); }

void Error(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_latest_errors[std::this_thread::get_id()] = text;
    }
    if (!WriteLine("error", text)) {
        std::fprintf(stderr, "encsession: %s\n", text.c_str());
    }
}

std::string TakeLatestError() {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto latest = g_latest_errors.find(std::this_thread::get_id());
    if (latest == g_latest_errors.end()) {
        return std::string();
    }
    std::string text = std::move(latest->second);
    g_latest_errors.erase(latest);
    return text;
}

std::string ErrorText(int av_error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(av_error, text, sizeof text);
    return text;
}

}  // namespace encsession::sdk_log
