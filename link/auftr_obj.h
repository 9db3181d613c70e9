#pragma once

#include "link/telegram.h"

#include "platform/message.h"

#include <array>
#include <cstdint>

// One job of the queue: what goes to the device, with the complement of every value that
// decides it, and what came back.
struct AuftrObj {
    static constexpr int MaxData = 260;

    // States; the image bit marks the job the image transfer carries out and survives all of them.
    static constexpr int Queued = 1;
    static constexpr int Sending = 2;
    static constexpr int Done = 3;
    static constexpr int ImageBit = 0x8000000;

    hul::JobKind kind = hul::JobKind::Ping;
    // 0: more jobs may follow in the same frame; 1: the frame closes after this one.
    int combine = 1;
    std::uint8_t node = 0;
    std::uint8_t nodeInv = 0xFF;
    int state = Queued;
    int savedState = -1;

    // What goes out, until a reply comes back in their place.
    std::array<std::uint8_t, MaxData> data{};
    std::array<std::uint8_t, MaxData> dataInv{};
    int length = 0;
    bool replied = false;
    // Bytes a read asks for (page node, EEPROM, page).
    int wanted = 0;

    std::uint32_t number = 0;
    std::uint32_t numberInv = ~0u;
    std::uint8_t tag = 0;
    bool tagged = false; // a job carries its tag from the moment it joins a frame
    bool secret = false; // carries a password (or its hash), a code or a key: never traced

    int param = 0; // parameter number, page, EEPROM address or block offset
    int paramInv = ~0;
    std::uint8_t nodeField1 = 0;
    std::uint8_t nodeField1Inv = 0xFF;
    std::uint8_t nodeField2 = 0;
    std::uint8_t nodeField2Inv = 0xFF;
    std::uint16_t nodeOffset = 0;
    std::uint16_t nodeOffsetInv = 0xFFFF;
    std::uint8_t index = 0;
    std::uint8_t indexInv = 0xFF;
    std::uint32_t flags = 0;
    std::uint32_t flagsInv = ~0u;
    int level = 0;
    int levelInv = ~0;

    std::uint32_t e1 = 0;
    std::uint32_t retryMask = 0;
    int retriesLeft = 0;

    platform::MessageId message = 0;
    platform::WindowHandle target = platform::WindowHandle::None;
    bool postPending = false;
    std::uint8_t replyAddress = 0;
    std::uint8_t replyAddressInv = 0xFF;

    int baseState() const { return state & ~ImageBit; }
    bool isImageJob() const { return (state & ImageBit) != 0; }
    void setState(int s) { state = (state & ImageBit) | s; }
    bool isBlockJob() const
    {
        return kind == hul::JobKind::ImageBlockBackup || kind == hul::JobKind::ImageBlockRestore;
    }
    // Every value still agrees with its complement.
    bool IsConsistent() const;
    hul::TelegramJob Telegram() const;
};
