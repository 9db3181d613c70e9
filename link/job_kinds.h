#pragma once

// The kinds of request callers pass to the request broker (its `typ`), with the names under
// which failed jobs are written to the error log.
inline constexpr int SR_IDLE = 0;
inline constexpr int TRM_PARA = 1;
inline constexpr int TRM_BEFEHL = 2;
inline constexpr int TRM_PAGE_PARA = 3;
inline constexpr int TRM_PAGE_NODE = 4;
inline constexpr int TRM_PASSWORT = 5;
inline constexpr int TRM_OPEN_PAGE = 6;
// Has no name of its own in the error log ("UNKNOWN ERROR").
inline constexpr int LINK_PING = 7;
inline constexpr int TRM_RESTORE = 8;
inline constexpr int TRM_EEPROM = 10;
inline constexpr int RCV_BACKUP = 11;
inline constexpr int RCV_EEPROM = 12;
// No job: the label under which the broker's own error checks are written.
inline constexpr int RCV_INFO = 13;
inline constexpr int RCV_PARA = 14;
inline constexpr int RCV_PAGE_PARA = 15;
inline constexpr int RCV_PAGE_NODE = 16;
inline constexpr int RCV_FLASH_INFO = 17;
inline constexpr int TRM_SET_PASSWORT = 18;

// "TRM_PARA", ...; "UNKNOWN ERROR" for 7 and every kind without a name.
const char *JobKindName(int kind);
