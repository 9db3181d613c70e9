#pragma once

// The tabs of the page host, by index.
inline constexpr int kInfoTab = 0;
inline constexpr int kChangeParameterTab = 1;
inline constexpr int kCouplingTab = 2;
inline constexpr int kStatusTab = 3;
inline constexpr int kTrendingTab = 4;
inline constexpr int kBackupTab = 5;
