// The game's settings that differ between builds: the ad network's unit ids of both ad profiles,
// the store page the rate prompt opens, and the leaderboard server's base address. Each is a CMake
// cache entry of the same name (shell/CMakeLists.txt) with the default written there.
#pragma once

namespace settings {

#ifndef VELMORA_KELVO_ADMOB_BANNER
#error "shell/CMakeLists.txt passes the game's settings"
#endif

inline constexpr const char* kelvoAdmobBanner = VELMORA_KELVO_ADMOB_BANNER;
inline constexpr const char* kelvoAdmobInter = VELMORA_KELVO_ADMOB_INTER;
inline constexpr const char* kelvoAdmobVideo = VELMORA_KELVO_ADMOB_VIDEO;
inline constexpr const char* marskAdmobBanner = VELMORA_MARSK_ADMOB_BANNER;
inline constexpr const char* marskAdmobInter = VELMORA_MARSK_ADMOB_INTER;
inline constexpr const char* marskAdmobVideo = VELMORA_MARSK_ADMOB_VIDEO;
// Opened by the rate prompt's review button.
inline constexpr const char* storePage = VELMORA_STORE_PAGE;
// Scheme and host of the leaderboard server; empty means the origin the game was loaded from.
inline constexpr const char* leaderboardBase = VELMORA_LEADERBOARD_BASE;

}  // namespace settings
