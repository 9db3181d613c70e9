#pragma once

#include "device/automat_records.h"

#include <QByteArray>

// The login record's entered password as the link sends it: at most eight characters (a longer
// password is cut), the places after the last one filled with '_', then a 0 byte, each byte with
// its complement; the length is that of the characters entered, the level word level x 256 + 2.
void FillLoginRecord(tLogin &login, const QByteArray &password, int level, int comPort);

// The password in effect in the record (the one the device accepted) equals the text.
bool IsCurrentPassword(const tLogin &login, const QByteArray &password);
