#pragma once

#include "device/device_export.h"

#include <QString>

// A copy of the unit's data that may leave the program (the unload file beside a trend or
// trigger record, which a trigger mails) holds no password: each byte of a password item's
// value becomes '*'. The items keep their lengths, so the copy still loads offline in place of
// the unit and its lists show the passwords as "***", as they do online. A backup's unload file
// is the unit's image and keeps its values. A missing file or one without passwords is left as
// it is. Empty on success, else what went wrong.
DEVICE_EXPORT QString MaskUnloadPasswords(const QString &fileName);
