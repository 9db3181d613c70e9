/*
 * Writes a Qen backup file from block 7 of the current image, together with the name, burner ID
 * and version strings the caller passes in. A file name whose complement does not match, or an
 * image without block 7, is refused before anything is written.
 */
#include "device/block_data.h"
#include "device/qen_backup_file.h"
#include "foundation/ansi_text.h"

#include <mutex>

bool CBlockData::BackupData(const CStringB &file, const CStringB &fileComplement, const CStringB &eeprom,
                            const CStringB &burnerId, const CStringB &name, const CStringB &rom)
{
    if (!IsInverse(file, fileComplement))
        return false;
    // Block 7 is copied under the lock, and the file is written after the lock is released.
    qen_backup::QenValues values;
    {
        std::lock_guard lock(m_Lock);
        // Without block 7 there is nothing to restore: such a backup is refused, not written.
        if (!m_Blocks.b07.cPresent) {
            Log("CBlockData::BackupData", "\tno block 7 in the device image: backup refused");
            return false;
        }
        values.DataBlock07 = m_Blocks.b07.sText;
    }
    values.AutomatName = name;
    values.SWVersionEEPROM = eeprom;
    values.SWVersionROM = rom;
    values.BurnerID = burnerId;
    QString error;
    // A write error is logged with its text and answers false.
    if (!qen_backup::WriteQen(ConvertToWide(file), values, &error)) {
        Log("CBlockData::BackupData", "\t" + error.toLocal8Bit());
        return false;
    }
    return true;
}
