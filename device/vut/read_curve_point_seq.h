#pragma once

#include "device/vut/curve_point_columns.h"
#include "device/vut/vut_sequence.h"

#include <array>

class CTagFile;

// Reads one point of the current fuel's coupling curve of a Vut unit: the active columns
// (fuel, air, drive) at once online, from the loaded unload file offline, and hands the three
// values with their complements to the device object (OnGetCouplPoint). A column that is not
// active, could not be read or has no item in the file is handed over unset (0xFFFF,
// complement 0), so that it is never written back as a value.
class CRCurvePointSeq : public CVutSequence {
public:
    explicit CRCurvePointSeq(CAutomatVut *automat);

    // 0 started (or delivered offline); -1 for a point above 9 or one that fails its
    // complement check (reported); else the broker's result for a column it refused (65128).
    int Start(platform::WindowHandle caller, platform::MessageId msg, std::uint16_t fuel, std::uint16_t fuelActive,
              std::uint16_t airActive, std::uint16_t vsdActive, int point, int pointInv, bool readOnly, bool noDrive,
              bool online, CTagFile *unloadFile);

protected:
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CRCurvePointSeq"; }
    void OnFailure(int code, int nParNr, int nIx) override { NotifyCaller(code, nParNr, nIx); }

private:
    void ReadFromFile();
    void DeliverWhenComplete();

    int m_nPoint = 0;
    tCurveColumns m_Columns;
    std::array<std::uint16_t, tCurveColumns::Count> m_Values{};
    std::array<std::uint16_t, tCurveColumns::Count> m_ValuesInv{};
    std::array<bool, tCurveColumns::Count> m_Received{};
    bool m_bReadOnly = false;
    bool m_bNoDrive = false;
};
