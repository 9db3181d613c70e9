#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Narrow texts of the device side and of stored files are Windows-1252. The conversion is
// our own table, the same on every machine and independent of the locale.

// Wide text of a narrow text; it ends at the first zero byte. The five bytes that 1252
// leaves undefined come back as the control characters of the same value, so that every
// byte string survives the way there and back.
QString ConvertToWide(QByteArrayView narrow);

// Narrow text of a wide text; it ends at the first zero character. A character that 1252
// cannot hold becomes "?"; replaced, when given, receives how many did.
QByteArray WideToAnsi(const QString &wide, int *replaced = nullptr);
