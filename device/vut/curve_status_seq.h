#pragma once

#include "device/vut/vut_sequence.h"

#include <cstdint>
#include <vector>

class CTagFile;

// What the three reads of a Vut unit's curve state share: each reads a list of parameters
// one after the other (offline from the loaded unload file), collects the values with their
// complements and hands them to the device object's status words (GetParamsFromArray), which
// answers the caller. A value that could not be read, or that the file does not hold, goes
// over as "no value" (0xFFFF, complement 0), never as a plausible one. A failure that ends the
// read is reported and the caller gets WM_ERROR.
class CCouplStatusSeq : public CVutSequence {
protected:
    CCouplStatusSeq(CAutomatVut *automat, const CStringB &windowName, int controlId, std::uint8_t kind);

    int Begin(platform::WindowHandle caller, platform::MessageId msg, bool online, CTagFile *unloadFile);

    // One value as it came: the first word, and where the reply or text had one, a second.
    struct Value {
        std::uint16_t value = 0xFFFF;
        std::uint16_t valueInv = 0;
        std::uint16_t second = 0xFFFF;
        std::uint16_t secondInv = 0;
        int bytes = 0; // what the reply carried (after the echoed index), or the text
        bool received = false;
    };
    static Value NoValue() { return {}; }
    static Value Made(std::uint16_t value, std::uint16_t second, int bytes);

    // Runs step n: first takes the value of step n - 1 (Take), then issues read n (Next) or,
    // when there is none, hands the values over.
    void OnSeqLoop(platform::WParam, platform::LParam) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    void OnFailure(int code, int nParNr, int nIx) override { NotifyCaller(code, nParNr, nIx); }
    virtual void Take(int step, const Value &value) = 0;
    // Issues read n (Read or Give); false when the list is done.
    virtual bool Next(int step) = 0;
    // How the class reads a reply (n bytes after the echoed index) and an item of the file.
    virtual Value FromReply(int n) const;
    virtual Value FromText(const CStringB &text) const;

    void Read(int number, int index = 0);
    // A value the class makes on the spot instead of reading it.
    void Give(const Value &value);
    void Add(std::uint16_t value, std::uint16_t valueInv);
    void Add(const Value &value) { Add(value.value, value.valueInv); }

    // The unit's current fuel (the value's low byte, kept with its complement): the reads
    // after it take the second fuel's curve for any fuel but 0.
    void TakeFuel(const Value &value);
    bool SecondFuel() const { return m_cFuel != 0; }

    static std::uint16_t Word(const std::uint8_t *bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
    static std::uint16_t Word(const CStringB &text, int at)
    {
        return static_cast<std::uint16_t>(std::uint8_t(text[at]) | std::uint8_t(text[at + 1]) << 8);
    }

private:
    // False after the failure when the kept fuel fails its complement check.
    bool FuelIntact();

    std::uint8_t m_cKind;
    std::uint8_t m_cFuel = 0xFF;
    std::uint8_t m_cFuelInv = 0x00;
    Value m_Last;
    std::vector<std::uint16_t> m_Values;
    std::vector<std::uint16_t> m_ValuesInv;
};

// The static curve state (kind 0), read after start-up and after a fuel change.
class CCouplStatusStatSeq : public CCouplStatusSeq {
public:
    explicit CCouplStatusStatSeq(CAutomatVut *automat);
    int Start(platform::WindowHandle caller, platform::MessageId msg, bool online, CTagFile *unloadFile);

protected:
    const char *ClassName() const override { return "CCouplStatusStatSeq"; }
    void Take(int step, const Value &value) override;
    bool Next(int step) override;
    Value FromReply(int n) const override;

private:
    std::uint16_t m_nVersion = 0;
};

// The periodic curve state (kind 1).
class CCouplStatusPerSeq : public CCouplStatusSeq {
public:
    explicit CCouplStatusPerSeq(CAutomatVut *automat);
    // levelZero: the user's access level is 0 (the curve status is then not read).
    int Start(platform::WindowHandle caller, platform::MessageId msg, bool levelZero, bool online,
              CTagFile *unloadFile);

protected:
    const char *ClassName() const override { return "CCouplStatusPerSeq"; }
    void Take(int step, const Value &value) override;
    bool Next(int step) override;
    Value FromReply(int n) const override;
    Value FromText(const CStringB &text) const override;

private:
    bool m_bLevelZero = false;
};

// The focus curve state (kind 2); focus code 3 reads only the fuel and the two read-backs.
class CCouplStatusFocusSeq : public CCouplStatusSeq {
public:
    explicit CCouplStatusFocusSeq(CAutomatVut *automat);
    int Start(platform::WindowHandle caller, platform::MessageId msg, bool online, CTagFile *unloadFile,
              unsigned focus);

protected:
    const char *ClassName() const override { return "CCouplStatusFocusSeq"; }
    void Take(int step, const Value &value) override;
    bool Next(int step) override;
    Value FromText(const CStringB &text) const override;

private:
    unsigned m_nFocus = 0;
    std::uint16_t m_nStatus21 = 0;
};
