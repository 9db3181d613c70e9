#pragma once

#include "device/device_export.h"
#include "platform/message.h"

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

// The limits of one curve channel (fuel, air or VSD) of the current fuel: the descriptor of the
// channel's parameter as far as the coupling curve editor needs it. Minimum and maximum are
// kept with their complements; an unfilled channel fails its complement check.
struct tCouplChannel {
    platform::WindowHandle hOwner = platform::WindowHandle::None;
    std::int32_t nParNr = -1;
    std::uint8_t cType = 0;
    std::uint8_t cResolution = 0;
    std::uint8_t cUnit = 0;
    std::uint8_t cEdit = 4;
    std::int32_t nMin = INT_MAX;
    std::int32_t nMax = INT_MIN;
    std::int32_t nMinInv = 0;
    std::int32_t nMaxInv = 0;
};

// The status store of a Vut device: 31 status words, each kept with its bitwise complement,
// and the limits of the three curve channels. Every read compares a word with its complement
// and every write is refused unless value and complement match; a broken pair is reported to
// the main window (WM_ERRORINVERS, wParam the index, lParam the store), which closes the program.
//
// While a writing exchange runs, the report that closes the program waits: the value is
// refused and the pair logged at once, and the report goes out at the first access of the
// store once no writing exchange runs any more, so that no write or restore is cut off in the
// middle. UI thread only.
class DEVICE_EXPORT CAutomatStatus {
public:
    static constexpr int Count = 31;
    // The value of a word that is not known, and of one whose pair is broken.
    static constexpr std::uint16_t NoValue = 0xFFFF;
    // Curve status of a fuel without a curve.
    static constexpr std::uint16_t NoCurve = 255;

    // Status word indexes.
    enum : int {
        CurrentFuel = 0,
        AirActive = 1,
        CurveStatusWord2 = 2,
        CurveStatusWord3 = 3,
        LoadPosition = 4,
        Phase = 5,
        CurveStatusWord6 = 6,
        Configuration = 7,
        StaticWord8 = 8,
        CurveStatusFuel0 = 9,
        CurveStatusFuel1 = 10,
        FuelActive = 11,
        UsingMode = 12,
        CurveTypeFuel0 = 13,
        CurveTypeFuel1 = 14,
        VsdActive = 15,
        EnablingValue = 16,
        FocusWord17 = 17,
        NewestError = 18,
        PeriodicStatus = 19,
        StaticWord21 = 21,
        CurveStatusWord30 = 30,
    };
    enum Channel : int { ChannelFuel = 0, ChannelAir = 1, ChannelVSD = 2 };

    // Filled with the initial words; reports go to the program's main window.
    CAutomatStatus();

    // Appends the initial words: every word unknown, no curve for either fuel. A store that
    // already holds words keeps them and gets the initial ones after them.
    void Init();

    // The word, or NoValue after reporting a broken pair or an index outside the store.
    std::uint16_t GetValue(int index);
    // The complement stored beside the word, unchecked: for callers that hand a pair on.
    std::uint16_t GetComplement(int index) const;
    // Stores value and complement; false, and nothing stored, when they do not match (reported)
    // or the index lies outside the store (logged).
    bool SetValue(int index, std::uint16_t value, std::uint16_t complement);

    // The channel limits with their complement checks: a broken pair is reported like a status
    // word and answers the empty range (minimum INT_MAX, maximum INT_MIN).
    std::int32_t ChannelMin(int channel);
    std::int32_t ChannelMax(int channel);

    // The window that hears of broken pairs.
    void SetOwner(platform::WindowHandle owner) { m_hOwner = owner; }
    platform::WindowHandle Owner() const { return m_hOwner; }
    // Tells whether a writing exchange runs; without it the store reports at once.
    void SetWritingQuery(std::function<bool()> query) { m_IsWriting = std::move(query); }
    // Sends the reports that waited for a writing exchange, once none runs.
    void ReportDeferred();
    bool HasDeferredReports() const { return !m_Deferred.empty(); }

    std::array<tCouplChannel, 3> m_Channels;
    // Index of the last coupling point of the current curve.
    std::int16_t m_nLastPoint = 0;

private:
    // Reports a broken pair (wParam index) now, or defers it while a write runs.
    void ReportBroken(platform::WParam index);
    void Log(const char *text, platform::WParam index) const;
    bool IsInside(int index) const;
    std::int32_t CheckedLimit(std::int32_t value, std::int32_t complement, std::int32_t broken, int channel);

    platform::WindowHandle m_hOwner;
    std::function<bool()> m_IsWriting;
    std::vector<std::uint16_t> m_Values;
    std::vector<std::uint16_t> m_Complements;
    std::vector<platform::WParam> m_Deferred;
};
