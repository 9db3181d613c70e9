/*
 * A CAutomat test double that answers each call from public fields the test sets beforehand and
 * records the calls it receives. Fields such as name, tabMask, locked, noErrorCode, unlockResult,
 * couplStatusResult and savePasswordResult choose the answers. Counters and the unlocks and
 * valueReads vectors keep the calls in the order they arrived. GetParamTree also posts
 * WM_PARAMTREE back to the given window, so its reply comes only on a later turn of the event
 * loop. onDestroyed runs from the destructor, so a test can see when, and on which thread, the
 * object dies.
 */
#pragma once

#include "device/automat.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"

#include <atomic>
#include <vector>
#include <functional>

namespace app_testing {

// A device object of a family the test chooses, with the identity, tab mask and answers it sets.
class AutomatDouble : public CAutomat {
public:
    // The family goes into the base class's m_Ident.cAutomatType and the number into
    // m_sAutomatNumber, which GetAutomatNumber returns.
    explicit AutomatDouble(std::uint8_t family = 4, CStringB number = "0x0101")
    {
        m_Ident.cAutomatType = family;
        m_sAutomatNumber = std::move(number);
    }
    ~AutomatDouble() override
    {
        if (onDestroyed)
            onDestroyed();
    }

    CStringB name = "Unit SIM";
    std::uint8_t tabMask = 0x7F;
    bool locked = false;
    int savePasswordResult = 0;
    int savedPasswords = 0;
    CStringB savedPassword;
    std::uint16_t savedLevel = 0;
    int treeRequests = 0;
    std::function<void()> onDestroyed;
    // Low byte the lowest, high byte the highest main error code that means no error.
    std::uint16_t noErrorCode = 0;
    int phaseRequests = 0;
    // The answer to the lock operation: negative when it cannot start.
    int unlockResult = 0;
    struct UnlockCall {
        bool unlock;
        bool unlockInv;
        int type;
        int typeInv;
        Window window;
        MessageId msg;
    };
    std::vector<UnlockCall> unlocks;
    struct ValueCall {
        Window window;
        MessageId msg;
        int nParNr, nParNrInv, nIx, nIxInv;
    };
    std::vector<ValueCall> valueReads;
    int couplStatusResult = 0;
    int couplStatusReads = 0;

    int GetAutomatName(CStringB *out) override
    {
        // An empty name gives -1 and leaves *out unchanged, so clearing name drives the caller's
        // failure path.
        if (name.isEmpty())
            return -1;
        *out = name;
        return 0;
    }
    int GetAutomatNumber(CStringB *out) override
    {
        *out = m_sAutomatNumber;
        return 0;
    }
    int GetBurnerID(CStringB *out) override
    {
        *out = "4711";
        return 0;
    }
    std::uint8_t GetTabMask() override { return tabMask; }
    // The argument is ignored, so every level gets the same answer.
    bool IsLocked(std::uint8_t) override { return locked; }
    std::uint16_t GetNoErrorCode() override { return noErrorCode; }
    bool RefreshCurrentPhase(Window, MessageId) override
    {
        ++phaseRequests;
        return true;
    }
    // Every call is kept with all six arguments, so a test can check both each value and its
    // inverse copy.
    int Unlock(bool unlock, bool unlockInv, int type, int typeInv, Window window, MessageId msg) override
    {
        unlocks.push_back({unlock, unlockInv, type, typeInv, window, msg});
        return unlockResult;
    }
    bool GetParamValue(Window window, MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv) override
    {
        valueReads.push_back({window, msg, nParNr, nParNrInv, nIx, nIxInv});
        return true;
    }
    int GetCouplStatusStat(Window, MessageId) override
    {
        ++couplStatusReads;
        return couplStatusResult;
    }
    bool GetParamTree(Window window) override
    {
        ++treeRequests;
        // The reply is posted, not sent, so the caller has returned before the message arrives.
        platform::postMessage(window, WM_PARAMTREE, 0, 4);
        return true;
    }
    // Only the level and the first string are kept; the other arguments are ignored.
    int SavePassword(Window, MessageId, std::uint16_t level, std::uint16_t, const CStringB &password,
                     const CStringB &) override
    {
        ++savedPasswords;
        savedLevel = level;
        savedPassword = password;
        return savePasswordResult;
    }
};

} // namespace app_testing
