#pragma once

#include "tests/sim/memory_layout.h"
#include "tests/sim/unit_model.h"

#include <optional>
#include <string_view>

namespace sim {

// Consistent units of each family, ready to serve: parameters with values and access
// rules, the pages the program polls, and a memory whose directory, image, tables and
// information pages agree with each other. Tests change what they need afterwards.

Parameter plainParameter(int number, std::map<int, Bytes> elements, Guard guard = Guard::KeyWindow,
                         int readLevel = 0, int writeLevel = 0);

// The position in the fast-data page of the byte that the image's program range table
// points at; on page 80 of a Qen78 unit it shows the lock state.
inline constexpr std::uint8_t FastDataPosition = 5;
// On page 80 of a Qen unit the byte of its phase parameter.
inline constexpr std::size_t QenPhaseByte = 13;

// The images of a Qen78 and a Qen unit. blinking is the fault code the unit flashes (its state's
// blinking information, the main code of the state number it reports): 0 for a unit that runs
// without a fault, as at a normal start.
std::vector<ImageBlock> qen78ImageBlocks(std::string_view name = "Qen78 SIM", std::uint8_t blinking = 0);
std::vector<ImageBlock> qenImageBlocks(std::string_view name = "Qen 3 SIM", std::uint8_t blinking = 0);

UnitModel qen78Unit();
UnitModel qenUnit();
UnitModel qadUnit(std::string_view name = "Qad SIM");
UnitModel vutUnit(std::string_view name = "Vut 27 SIM");

// "qen78", "qen", "qad" or "vut".
std::optional<UnitModel> unitForFamily(std::string_view family);

} // namespace sim
