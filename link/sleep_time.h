#pragma once

#include <filesystem>

namespace hul {

inline constexpr int DefaultSleepTime = 150;
inline constexpr int MaxSleepTime = 2000;

// "SleepTime.ini" in the program's folder.
std::filesystem::path defaultSleepTimeFile();

// The pause before every transmission, in ms: key "SleepTime" of section "SleepTime" of the
// file, 150 when the file or the key is missing, 0 for a value that is no number, and kept
// to 0..2000 so that a slip in the file can neither stall the bus nor flood it.
int readSleepTime(const std::filesystem::path &file);

} // namespace hul
