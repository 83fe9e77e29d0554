/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Reading the audience definitions file: line by line, five or six fields
 * each, every field checked, in file order; and what an audience's size cap
 * makes of a frame size.
 */
#include "audience_catalog.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace audience_catalog {

namespace {

// A side the codec takes: cut to its multiple, and at least the smallest side.
int SideForCodec(int side) { return std::max(kMinCodedSide, CodedSide(side)); }

// The counts tie to the indexes ParseLine reads: fields[5], the size, exists from six fields on
// and fields[6], the codec, only with seven.
constexpr std::size_t kFieldCount = 5;
constexpr std::size_t kFieldCountWithSize = 6;
constexpr std::size_t kFieldCountWithCodec = 7;

// Returns views into the line's own characters, so they hold only as long as the text that Parse
// was given. A run of blanks counts as one separator.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        const std::size_t begin = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        // Blanks at the end of a line leave begin equal to at; without this test they would add an
        // empty field and upset the count.
        if (at > begin) {
            fields.push_back(line.substr(begin, at - begin));
        }
    }
    return fields;
}

// from_chars skips no blanks and takes no plus sign; a number too large for int sets ec, and
// "64000k" stops short of end. On failure value may already be overwritten, as with "-5".
bool ParsePositiveInt(std::string_view field, int& value) {
    const char* end = field.data() + field.size();
    const auto result = std::from_chars(field.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value > 0;
}

// The decimal sign is a point whatever the locale, so "29.97" reads the same on every machine.
bool ParsePositiveDouble(std::string_view field, double& value) {
    const char* end = field.data() + field.size();
    const auto result = std::from_chars(field.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value > 0.0;
}

// WIDTHxHEIGHT, both positive whole numbers.
bool ParseSize(std::string_view field, int& width, int& height) {
    // The split is at the first x: "320x240x2" leaves "240x2" for the height, which fails because
    // the number does not reach the field's end.
    const std::size_t x = field.find('x');
    return x != std::string_view::npos && ParsePositiveInt(field.substr(0, x), width) &&
           ParsePositiveInt(field.substr(x + 1), height);
}

// A codec's name: a lower-case letter, then lower-case letters and digits.
bool IsCodecName(std::string_view field) {
    if (field.empty() || field[0] < 'a' || field[0] > 'z') {
        return false;
    }
    return std::all_of(field.begin(), field.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Parses one non-comment line; returns the reason it is malformed, or an
// empty text.
std::string ParseLine(std::string_view line, AudienceDefinition& audience) {
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() < kFieldCount || fields.size() > kFieldCountWithCodec) {
        return "expected 5 to 7 fields (name total_bps video_bps audio_bps max_fps [max_size [codec]]), found " +
               std::to_string(fields.size());
    }
    audience.name = std::string(fields[0]);
    if (!ParsePositiveInt(fields[1], audience.total_bps)) {
        return "total bit rate is not a positive whole number";
    }
    if (!ParsePositiveInt(fields[2], audience.video_bps)) {
        return "video bit rate is not a positive whole number";
    }
    if (!ParsePositiveInt(fields[3], audience.audio_bps)) {
        return "audio bit rate is not a positive whole number";
    }
    // Added as long long, since two valid int rates can overflow int. A sum equal to the total
    // passes.
    if (static_cast<long long>(audience.video_bps) + audience.audio_bps > audience.total_bps) {
        return "video and audio bit rates exceed the total";
    }
    if (!ParsePositiveDouble(fields[4], audience.max_fps)) {
        return "frame-rate cap is not a positive number";
    }
    // Without a size field both maxima keep their 0, which CodedFrameSize takes as no cap.
    if (fields.size() >= kFieldCountWithSize && !ParseSize(fields[5], audience.max_width, audience.max_height)) {
        return "frame-size cap is not WIDTHxHEIGHT in positive whole numbers";
    }
    if (fields.size() == kFieldCountWithCodec) {
        if (!IsCodecName(fields[6])) {
            return "codec is not a codec's name (a lower-case letter, then lower-case letters and digits)";
        }
        audience.codec = std::string(fields[6]);
    }
    return std::string();
}

}  // namespace

// For example, 1080x1920 under a cap of 640x480 is measured against 480x640: the scale is the
// smaller of 0.444 and 0.333, which gives 360x640.
FrameSize CodedFrameSize(int width, int height, int max_width, int max_height) {
    if (height > width) {
        std::swap(max_width, max_height);  // a portrait frame fits the cap turned round
    }
    // The cap is compared with the size as given, before any cutting: 322x240 under 320x240 is
    // scaled, to 320x239, and then cut to 320x236.
    if (max_width <= 0 || max_height <= 0 || (width <= max_width && height <= max_height)) {
        return {SideForCodec(width), SideForCodec(height)};
    }
    const double scale = std::min(static_cast<double>(max_width) / width, static_cast<double>(max_height) / height);
    // Rounded before the cut to the multiple: a product that lands a hair under 320 would
    // otherwise truncate to 319 and be cut to 316.
    return {SideForCodec(static_cast<int>(std::lround(width * scale))),
            SideForCodec(static_cast<int>(std::lround(height * scale)))};
}

// Stops at the first bad line. Text without any definitions is no error: it returns true with an
// empty list.
bool Parse(std::string_view text, std::vector<AudienceDefinition>& audiences, std::string* error) {
    audiences.clear();
    std::vector<AudienceDefinition> parsed;
    int line_number = 0;
    while (!text.empty()) {
        const std::size_t end_of_line = text.find('\n');
        std::string_view line = text.substr(0, end_of_line);
        // A newline at the very end leaves nothing to read, so it adds no line; a last line
        // without a newline is still parsed.
        text = end_of_line == std::string_view::npos ? std::string_view() : text.substr(end_of_line + 1);
        ++line_number;
        // SplitFields does not treat a carriage return as a blank, so it would stick to the last
        // field and make a number there malformed.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // A '#' counts as a comment only as the first character after any blanks; later in a line
        // it is part of a field. Skipped lines have already been counted, so error messages give
        // the file's real line numbers.
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        AudienceDefinition audience;
        const std::string why = ParseLine(line, audience);
        if (!why.empty()) {
            if (error != nullptr) {
                *error = "line " + std::to_string(line_number) + ": " + why;
            }
            return false;
        }
        parsed.push_back(std::move(audience));
    }
    // Handed over only once every line has passed, so a failure cannot leave the caller with part
    // of a list.
    audiences = std::move(parsed);
    return true;
}

// An empty file loads successfully as an empty list, because Parse accepts empty text.
bool Load(const std::string& path, std::vector<AudienceDefinition>& audiences, std::string* error) {
    audiences.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error != nullptr) {
            *error = "cannot open " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        if (error != nullptr) {
            *error = "cannot read " + path;
        }
        return false;
    }
    std::string why;
    if (!Parse(text.str(), audiences, &why)) {
        if (error != nullptr) {
            *error = path + ": " + why;
        }
        return false;
    }
    return true;
}

}  // namespace audience_catalog
