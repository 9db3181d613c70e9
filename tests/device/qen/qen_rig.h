#pragma once

// A Qen device object on the real link against the simulated unit.

#include "device/qen/automat_qen.h"
#include "device/qen/automat_qen78.h"

#include "tests/device/bus_rig.h"

namespace qen_testing {

using device_testing::Bytes;
using device_testing::Recorder;
using device_testing::ToBytes;
using testing_support::processEventsUntil;

template<class Device>
using QenRig = device_testing::BusRig<Device>;

} // namespace qen_testing
