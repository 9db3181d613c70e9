#pragma once

#include "device/param_data.h"
#include "device/qen/keyed_write_seq.h"

#include <vector>

// Writes a list of parameter values into a Qen78 unit in one exchange: every element checked
// first (complements, length, range; one that fails stops the list before anything is
// written), one opening key, the values, one closing key, the password, then each value read
// back, compared with what was written and handed to the device, which answers the caller
// once per element in list order.
//
// The exchange keeps its own copy of the list.
class CWParamsSeq : public CKeyedWriteSeq {
public:
    explicit CWParamsSeq(CAutomatQenBase *automat);

    // Always 0: the checks run at the first stage.
    int Start(platform::WindowHandle caller, platform::MessageId msg, const std::vector<CParamData> &list);

protected:
    const char *ClassName() const override { return "CWParamsSeq"; }
    // The number of the element in the list.
    CStringB ElementTag() const override;

    void OnSeqLoop(platform::LParam resume) override;
    void OnDataSent(std::uint32_t key) override;
    void OnPasswordSent(std::uint32_t key) override;
    void OnPing(std::uint32_t key) override;
    bool CheckList();
    // Loads the element the counter designates; false after failing on a broken complement
    // of its number, index or value.
    bool Load(const char *method);
    bool IsLast() const { return m_nCounter + 1 >= static_cast<int>(m_List.size()); }

    std::vector<CParamData> m_List;
    int m_nCounter = 0;
    int m_nParNr = 0;
    int m_nParNrInv = ~0;
    int m_nIx = 0;
    int m_nIxInv = ~0;
    CStringB m_sValue;
    CStringB m_sValueInv;
};
