#pragma once

#include "tests/sim/telegram.h"

#include <initializer_list>
#include <string>

namespace sim::wire {

// Request jobs as the program would send them, for tests that play the program's part.
Bytes ping(std::uint8_t tag = 1);
Bytes login(int level, const std::string &password, std::uint8_t tag = 1);
Bytes readParam(int number, int index, std::uint8_t tag = 1, Numbering numbering = Numbering::Bcd);
Bytes writeParam(int number, int index, const Bytes &value, std::uint8_t tag = 1,
                 Numbering numbering = Numbering::Bcd);
Bytes readPageNode(int page, int offset, int count, std::uint8_t tag = 1);
Bytes readMemory(unsigned address, std::uint8_t count, std::uint8_t tag = 1);

// A request frame of these jobs; the control byte follows the first job's direction.
Bytes request(std::uint8_t node, std::initializer_list<Bytes> jobs);

} // namespace sim::wire
