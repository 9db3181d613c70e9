/*
 * Translates the link's notation into a LineSettings: (9600, 7, 'e', 1) gives 9600 baud, 7 data
 * bits, even parity and one stop bit, while an unlisted rate, a 9-bit size or a letter such as 'S'
 * gives nothing.
 */
#include "platform/port.h"

#include <algorithm>
#include <array>

namespace platform {

std::optional<LineSettings> lineSettings(int baud, int dataBits, char parityLetter, int stopBits)
{
    // Rates without a termios constant, such as 14400, are accepted here too;
    // SerialPort::configure sets those another way.
    static constexpr std::array rates{110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                      19200, 38400, 56000, 57600, 115200, 128000, 256000};
    if (std::find(rates.begin(), rates.end(), baud) == rates.end())
        return std::nullopt;
    if (dataBits < 5 || dataBits > 8)
        return std::nullopt;

    LineSettings settings;
    settings.baud = baud;
    settings.dataBits = dataBits;
    switch (parityLetter) {
    case 'E':
    case 'e':
        settings.parity = Parity::Even;
        break;
    case 'M':
    case 'm':
        settings.parity = Parity::Mark;
        break;
    case 'N':
    case 'n':
        settings.parity = Parity::None;
        break;
    case 'O':
    case 'o':
        settings.parity = Parity::Odd;
        break;
    default:
        return std::nullopt;
    }
    // With 5 data bits a UART sends 1.5 stop bits for "two".
    settings.twoStopBits = stopBits != 1;
    return settings;
}

} // namespace platform
