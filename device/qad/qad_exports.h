#pragma once

#include "device/automat_records.h"
#include "device/device_export.h"
#include "device/param_records.h"
#include "device/param_tree.h"
#include "device/parameters.h"
#include "device/string_b.h"
#include "platform/message.h"

#include <QStringList>

#include <cstdint>
#include <vector>

// The plain functions by which the program reaches a Qad unit: one live serial link at a time
// (reader thread, frame receiver, data model) that they make, end and read. Exported with C
// linkage under these names. User-interface thread only; every function that needs the link
// answers false (or 0) without one.
extern "C" {

// Listens on COM<port> for up to two seconds without holding up the caller: answer gets
// (message, found, number) posted once, found 1 as soon as Qad frames come and 0 when none came
// in that time, or at once when not a byte came in the first 200 ms; number is the one this call
// answers (never 0). The reader's line events go to
// window. Ends the live link and a query that still runs first, and leaves no link.
DEVICE_EXPORT std::uint64_t _QueryQadDevice(int port, platform::WindowHandle window, platform::WindowHandle answer,
                                            platform::MessageId message);
// Ends a query that still runs; it posts nothing more.
DEVICE_EXPORT void _EndQadQuery();
// Makes a new live link with window as its notify window. Offline it reads the unload file
// (true even when the file holds no data). Online it starts the reader (false when it cannot)
// and answers without waiting: answer gets (message, identified, link number) posted once, 1 as
// soon as the unit's frames come, 0 when none came within a second; a link without frames is
// ended before that answer.
DEVICE_EXPORT bool _Identify(int port, platform::WindowHandle window, bool offline, const CStringB &file,
                             platform::WindowHandle answer, platform::MessageId message);
// Makes a new live link and starts its reader; true when the reader runs.
DEVICE_EXPORT bool _InitSerialIO(int port, platform::WindowHandle window);
DEVICE_EXPORT bool _DestroySerialIO();

DEVICE_EXPORT void _PostInitSeq(platform::WindowHandle window);
// The device object's login record (its access level counts), online flag and main window.
DEVICE_EXPORT void _SetAppConfig(const tLogin &login, bool online, platform::WindowHandle mainWindow);
// The window that gets every complete data set by a send (message, 0, 0) with a copy of the
// fast-data packet that the message owns; none to stop.
DEVICE_EXPORT void _SetFastData(platform::WindowHandle window, platform::MessageId message);
DEVICE_EXPORT void _SetLogin(int active);

DEVICE_EXPORT bool _GetParam(int nParNr, CParamInfoValue *record, int nIx);
DEVICE_EXPORT bool _GetParamData(const std::vector<std::uint16_t> *numbers, std::vector<CParamData> *values);
// A copy of the parameter map taken under the data model's lock; the answer is the data
// model's: true when the map is empty.
DEVICE_EXPORT bool _GetParamMap(CParamMap *copy);
DEVICE_EXPORT bool _GetParamStatus(QStringList *lines);
DEVICE_EXPORT bool _GetParamTree(CParamTreeArray *tree);
DEVICE_EXPORT bool _GetPeriodicData(int *value, int *phase);
DEVICE_EXPORT bool _GetPageStr(int block, CStringB *text);
DEVICE_EXPORT bool _GetErrorHistoryInfos(tErrorHistory *history);
// Link-watch ticks (two seconds each) without data since the last data; 0 without a link.
DEVICE_EXPORT int _GetDisconnectedSeconds();
// The unload file gets the data of the second complete image from now; window gets
// (message, 0, 0) at the first and (message, 0, 1) when the file is written. False while a
// request runs.
DEVICE_EXPORT bool _UnloadData(const CStringB &file, platform::WindowHandle window, platform::MessageId message);
DEVICE_EXPORT bool _BackupData(const CStringB &file, const CStringB &fileComplement);

} // extern "C"
