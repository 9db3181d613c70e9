/*
 * Turns a request kind into the text the error log shows for it, with one switch case per named
 * kind. The strings are literals, so a caller may keep the returned pointer for as long as the
 * program runs.
 */
#include "link/job_kinds.h"

const char *JobKindName(int kind)
{
    switch (kind) {
    case SR_IDLE: return "SR_IDLE";
    case TRM_PARA: return "TRM_PARA";
    case TRM_BEFEHL: return "TRM_BEFEHL";
    case TRM_PAGE_PARA: return "TRM_PAGE_PARA";
    case TRM_PAGE_NODE: return "TRM_PAGE_NODE";
    case TRM_PASSWORT: return "TRM_PASSWORT";
    case TRM_OPEN_PAGE: return "TRM_OPEN_PAGE";
    case TRM_RESTORE: return "TRM_RESTORE";
    case TRM_EEPROM: return "TRM_EEPROM";
    case RCV_BACKUP: return "RCV_BACKUP";
    case RCV_EEPROM: return "RCV_EEPROM";
    case RCV_INFO: return "RCV_INFO";
    case RCV_PARA: return "RCV_PARA";
    case RCV_PAGE_PARA: return "RCV_PAGE_PARA";
    case RCV_PAGE_NODE: return "RCV_PAGE_NODE";
    case RCV_FLASH_INFO: return "RCV_FLASH_INFO";
    case TRM_SET_PASSWORT: return "TRM_SET_PASSWORT";
    default: return "UNKNOWN ERROR";
    }
}
