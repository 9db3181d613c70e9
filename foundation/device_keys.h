#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The start value of the hash in which a new password travels to a unit; the units are
// delivered with it, and the configuration may name another.
inline constexpr std::uint16_t DefaultPasswordHashStart = 0x5A3C;

// The byte sequences with which a Qen unit opens and closes write access (its key parameter,
// one byte per telegram) and releases and sets its parameter lock; the codes with which a Vut
// unit releases its parameters (one way waits for the user's confirmation after the first
// code, the other runs through), and the offset that turns the confirmation byte a Vut unit
// hands out into the byte that confirms a series of writes. They are the device's secrets:
// settings of the program kept in the user's private settings file, never logged or shown.
// The defaults are the values the units are delivered with.
struct tDeviceKeys {
    static constexpr int Length = 3;

    QByteArray openKey = QByteArray("\x5A\xA5\x3C", Length);
    QByteArray closeKey = QByteArray("\xC3\x69\x96", Length);
    QByteArray unlockCode = QByteArray("\x17\x4B\x82", Length);
    QByteArray lockCode = QByteArray("\x28\x71\xD4", Length);
    QByteArray releaseConfirmed = QByteArray("\x3A\x5C\x9E", Length);
    QByteArray releaseDirect = QByteArray("\x4D\x62\xB1", Length);
    std::uint8_t confirmOffset = 0x27;

    // Three bytes in hexadecimal ("5AA53C"; blanks allowed); false for anything else.
    static bool Parse(const QString &text, QByteArray &bytes);
    static QString ToText(const QByteArray &bytes);

    bool operator==(const tDeviceKeys &) const = default;
};
