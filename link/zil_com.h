#pragma once

#include "link/auftrag.h"
#include "link/job_records.h"
#include "link/zil_com_interface.h"

#include <QDateTime>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <set>

// The job interface: turns the broker's requests into complement-protected job records for
// the job layer, serialises the reads that ask for it, reads back the error words of a
// finished job and writes one line per failed job to the error log "pc_log.txt". Only the
// broker calls it, on the user-interface thread.
class ZilCom : public IZilCom {
public:
    struct Options {
        Auftrag::Options link;
        std::filesystem::path errorLog = "pc_log.txt";
        std::function<QDateTime()> clock; // local time of the error log; empty: now
    };

    ZilCom();
    explicit ZilCom(Options options);
    ~ZilCom() override;

    bool Open(int port) override;
    void Close() override;
    bool IsOpen() const override { return m_bOpen; }
    int GetComNumber() const override { return m_nComPort; }

    int ReqDataJob(int typ, std::uint32_t *key, int para1, int para2, platform::WindowHandle wnd,
                   platform::MessageId msg, std::uint8_t bKey, int nPriority, int tsammel, int nOff, int nLen,
                   int nNode, std::uint32_t *parkedTicket) override;
    int SendDataJob(int typ, const void *data, const void *dataInv, int length, std::uint32_t *key,
                    std::uint8_t bKey, int para1, int para2, platform::WindowHandle wnd, platform::MessageId msg,
                    int tsammel, int nOff, int nNode, std::uint8_t bRam, bool bSecret) override;

    bool TestFehler(int labelKind, std::uint32_t key, std::uint32_t keyInv, int nNode) override;
    int CheckSendQuit(int kind, std::uint32_t key) override;
    int GetData(int kind, void *data, void *dataInv, int length, std::uint32_t key, int spare, int nNode) override;
    int DeleteJob(std::uint32_t key) override;

    CComError GetError() const override;
    QString GetErrorText() const override;
    void SetParkedReadListener(ParkedReadListener listener) override { m_Listener = std::move(listener); }
    void ReleaseSerialisedRead() override;

    Auftrag &Link() { return m_Auftrag; }
    bool IsSerialReadInFlight() const { return m_bSerialRead; }
    int ParkedReads() const { return static_cast<int>(m_Parked.size()); }

private:
    int SubmitRead(int typ, std::uint32_t *key, int para1, int para2, platform::WindowHandle wnd,
                   platform::MessageId msg, int tsammel, int nOff, int nLen, int nNode);
    void StartNextParked();
    void DropParked();
    void AppendErrorLog(int labelKind);

    Options m_Options;
    Auftrag m_Auftrag;
    bool m_bOpen = false;
    int m_nComPort = -1;

    std::list<ReqDataStruct> m_Parked;
    bool m_bSerialRead = false;
    std::uint32_t m_nNextTicket = 0;
    ParkedReadListener m_Listener;

    // Failed jobs already logged, until they are deleted.
    std::set<std::uint32_t> m_Examined;

    std::uint32_t m_nE1 = 0;
    std::uint16_t m_nE2 = 0;
    std::uint16_t m_nE3 = 0;
};
