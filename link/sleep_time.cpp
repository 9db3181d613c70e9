/*
 * Reads the pause before each transmission from an INI file beside the program.
 * defaultSleepTimeFile finds the file through the executable's /proc link. iniValue scans the file
 * line by line for the SleepTime key of the SleepTime section. readSleepTime turns that text into
 * milliseconds, uses the default when nothing is found and clamps the value into range with a
 * logged warning.
 */
#include "link/sleep_time.h"

#include "link/link_log.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace hul {
namespace {

// Strips spaces, tabs and carriage returns at both ends, so CRLF lines read like LF lines; a line
// holding only those characters yields an empty string.
std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The four-iterator std::equal also compares lengths, so "Sleep" never matches "SleepTime".
bool sameText(const std::string &a, const std::string &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// The value of a key of an INI file section, names compared without case as Windows does.
std::optional<std::string> iniValue(const std::filesystem::path &file, const std::string &section, const std::string &key)
{
    std::ifstream in(file);
    std::string line;
    bool inSection = false;
    // A missing or unreadable file makes the first getline fail, so the result is nullopt and the
    // caller falls back to the default.
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';')
            continue;
        if (text.front() == '[') {
            const auto close = text.find(']');
            // A header without ']' leaves the reader outside any section, so keys are ignored
            // until the next valid header.
            inSection = close != std::string::npos && sameText(trimmed(text.substr(1, close - 1)), section);
            continue;
        }
        const auto equals = text.find('=');
        // The first matching key in the section wins; later duplicates are never reached.
        if (inSection && equals != std::string::npos && sameText(trimmed(text.substr(0, equals)), key))
            return trimmed(text.substr(equals + 1));
    }
    return std::nullopt;
}

} // namespace

std::filesystem::path defaultSleepTimeFile()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link can't be read, the empty path leaves the bare relative name, which resolves
    // against the current directory.
    return (error ? std::filesystem::path() : program.parent_path()) / "SleepTime.ini";
}

int readSleepTime(const std::filesystem::path &file)
{
    const auto value = iniValue(file, "SleepTime", "SleepTime");
    if (!value)
        return DefaultSleepTime;
    // Leading digits count, as the Windows profile reader takes them; no number reads as 0.
    const long read = std::strtol(value->c_str(), nullptr, 10);
    // Example: "5000ms" reads 5000 and clamps to 2000; "-3" clamps to 0. "abc" reads 0, which is
    // in range, so it brings no warning.
    const int sleep = static_cast<int>(std::clamp<long>(read, 0, MaxSleepTime));
    // The warning is logged only when clamping changed the value.
    if (sleep != read) {
        linkLog(LogLevel::Warning, "SIO::Configure",
                "SleepTime " + *value + " in " + file.string() + " is outside 0.." + std::to_string(MaxSleepTime)
                    + " ms; " + std::to_string(sleep) + " ms is used.");
    }
    return sleep;
}

} // namespace hul
