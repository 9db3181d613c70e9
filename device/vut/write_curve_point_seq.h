#pragma once

#include "device/vut/curve_point_columns.h"
#include "device/vut/vut_sequence.h"

#include <array>

// Writes one point of the current fuel's coupling curve to a Vut unit: the columns (fuel, air,
// drive) that are active and given a value (0xFFFF: leave alone), inside the write
// confirmation. Every value is checked against its complement and its limits before anything
// is sent; once the unit has confirmed, each column written is read back and compared. The
// caller gets the confirmation parameter's new value through the device object; a failure on
// the way is reported, never confirmed, and the caller gets no value (0, index).
class CWCurvePointSeq : public CVutSequence {
public:
    explicit CWCurvePointSeq(CAutomatVut *automat);

    // The seven arguments each with its complement: current fuel, the active flags of fuel,
    // air and drive, and the values of fuel, air and drive. 0 when started; -1 for a point
    // outside 0 to 9.
    struct Point {
        std::uint16_t fuel, fuelInv;
        std::uint16_t fuelActive, fuelActiveInv, airActive, airActiveInv, vsdActive, vsdActiveInv;
        std::uint16_t fuelValue, fuelValueInv, airValue, airValueInv, vsdValue, vsdValueInv;
    };
    int Start(platform::WindowHandle caller, platform::MessageId msg, const Point &point, int number, int further,
              bool ram);

protected:
    void OnSeqLoop(platform::WParam, platform::LParam) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CWCurvePointSeq"; }
    void OnFailure(int code, int nParNr, int nIx) override;

private:
    bool Checked(const char *method);
    void SendColumns(const char *method);
    void ReadBack(const char *method);
    void OnColumnSent(std::size_t column, std::uint32_t key);
    void OnColumnRead(std::size_t column, std::uint32_t key);
    bool AllDone() const;

    Point m_Point{};
    int m_nPoint = 0;
    bool m_bRam = false;
    tCurveColumns m_Columns;
    // Per column: to be written, its value and complement, its job done.
    std::array<bool, tCurveColumns::Count> m_Write{};
    std::array<std::uint16_t, tCurveColumns::Count> m_Value{};
    std::array<std::uint16_t, tCurveColumns::Count> m_ValueInv{};
    std::array<bool, tCurveColumns::Count> m_Done{};
    std::uint8_t m_cConfirmed = 0;
};
