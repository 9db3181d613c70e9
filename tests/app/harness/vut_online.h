#pragma once

#include "tests/app/harness/qen78_online.h"

class CAutomatVut;

namespace app_testing {

// A harness with the simulated Vut unit, open to every level, which a user of level 2 logs in
// to online.
AppHarness::Options VutOnlineOptions(const QString &runName);

// The harness's simulated Vut unit online as the start-up leaves it: a device object of the
// frame logged in at the level, its pages and static status words read, the broker's periodic
// password running at the login's level, the frame's data ready and its commands and tabs on.
// The parent gets the device's replies and must outlive it. Null when a step failed.
CAutomatVut *ConnectVut(AppHarness &harness, ReplyCounter &parent, int level = 2);

} // namespace app_testing
