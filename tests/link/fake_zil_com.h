/*
 * Stands in for the IZilCom job interface: ReqDataJob and SendDataJob both go through submit,
 * which numbers and records each job in a State shared by shared_ptr with the test. The test ends
 * a job with State::finish, which posts its key to the job's window. The code under test then
 * collects it with GetData or CheckSendQuit; both check error words through TestFehler and delete
 * the job. Two specific e1 values make TestFehler close the interface, which drops every open job.
 */
#pragma once

// An in-memory job interface for broker tests: it keeps the submitted jobs, and the test
// decides when and how each one ends (data or error words); the completion is then posted to
// the broker as the worker would.

#include "link/error_text.h"
#include "link/zil_com_interface.h"

#include "platform/message_window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace link_testing {

class FakeZilCom : public IZilCom {
public:
    // A zero e1 counts as success in TestFehler; e2 and e3 only fill the error record.
    struct Job {
        int typ = 0;
        int para1 = 0;
        int para2 = 0;
        int node = 0;
        platform::WindowHandle wnd = platform::WindowHandle::None;
        platform::MessageId msg = 0;
        // The payload copied by SendDataJob; empty for ReqDataJob.
        std::vector<std::uint8_t> sent;
        bool done = false;
        std::uint32_t e1 = 0;
        std::uint16_t e2 = 0;
        std::uint16_t e3 = 0;
        std::vector<std::uint8_t> reply;
    };

    // What the fake was asked to do; shared with the test, which keeps it past the fake.
    struct State {
        // Only jobs not yet deleted; Close clears it, while order and kinds keep the whole
        // history.
        std::map<std::uint32_t, Job> jobs;
        std::vector<std::uint32_t> order; // every accepted job number, in order
        std::vector<int> kinds;           // and its kind
        // Gets a key only when DeleteJob erased it while open.
        std::vector<std::uint32_t> deleted;
        bool open = false;
        int port = -1;
        int opens = 0;
        int closes = 0;
        bool refuse = false;   // every submission answers -9
        bool failOpen = false; // Open answers false
        // Numbers start at 2, count up and are not reused, even across Close.
        std::uint32_t next = 2;
        // Reset at every check, so a passing check leaves an empty record.
        CComError last;
        ParkedReadListener parked;
        int releases = 0; // serialised reads given up

        const Job *find(std::uint32_t key) const
        {
            const auto it = jobs.find(key);
            return it == jobs.end() ? nullptr : &it->second;
        }
        // The newest job of that kind, deleted or not; 0 when none.
        std::uint32_t lastOfKind(int typ) const
        {
            // Walks backwards; the post-decrement test also stops on an empty list without
            // unsigned wrap-around.
            for (std::size_t i = order.size(); i-- > 0;)
                if (kinds[i] == typ)
                    return order[i];
            return 0;
        }
        // Deleted jobs are counted too.
        int countOfKind(int typ) const { return static_cast<int>(std::count(kinds.begin(), kinds.end(), typ)); }
        // Ends the job and posts its completion.
        void finish(std::uint32_t key, std::vector<std::uint8_t> reply, std::uint32_t e1 = 0, std::uint16_t e2 = 0,
                    std::uint16_t e3 = 0)
        {
            // map::at throws for a key already deleted or cleared by Close.
            Job &job = jobs.at(key);
            job.done = true;
            job.reply = std::move(reply);
            job.e1 = e1;
            job.e2 = e2;
            job.e3 = e3;
            // The key travels as the first message parameter.
            platform::postMessage(job.wnd, job.msg, key, 0);
        }
    };

    explicit FakeZilCom(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    // An open interface answers true without counting, changing port or looking at failOpen.
    bool Open(int port) override
    {
        if (m_state->open)
            return true;
        if (m_state->failOpen)
            return false;
        m_state->open = true;
        m_state->port = port;
        ++m_state->opens;
        return true;
    }
    // Jobs are cleared even when not open; closes counts only real closes.
    void Close() override
    {
        if (m_state->open)
            ++m_state->closes;
        m_state->open = false;
        m_state->port = -1;
        m_state->jobs.clear();
    }
    bool IsOpen() const override { return m_state->open; }
    int GetComNumber() const override { return m_state->port; }

    // Only kind, both parameters, window, message and node are kept.
    int ReqDataJob(int typ, std::uint32_t *key, int para1, int para2, platform::WindowHandle wnd,
                   platform::MessageId msg, std::uint8_t, int, int, int, int, int nNode, std::uint32_t *) override
    {
        return submit(typ, key, para1, para2, wnd, msg, nNode, nullptr, 0);
    }
    int SendDataJob(int typ, const void *data, const void *, int length, std::uint32_t *key, std::uint8_t,
                    int para1, int para2, platform::WindowHandle wnd, platform::MessageId msg, int, int, int nNode,
                    std::uint8_t, bool) override
    {
        return submit(typ, key, para1, para2, wnd, msg, nNode, data, length);
    }

    // True only for a finished job with nonzero e1 whose keyInv is the complement of key, so key 2
    // needs 0xFFFFFFFD.
    bool TestFehler(int, std::uint32_t key, std::uint32_t keyInv, int) override
    {
        m_state->last = {};
        const Job *job = m_state->find(key);
        if (!job || !job->done || key != ~keyInv || job->e1 == 0)
            return false;
        m_state->last.m_nE1 = job->e1;
        m_state->last.m_nE2 = job->e2;
        m_state->last.m_nE3 = job->e3;
        m_state->last.m_sText = hul::TransferErrorText(job->e1, job->e2);
        if (job->e1 == 0x200000u || job->e1 == 0x10010000u)
            Close();
        return true;
    }
    // An unknown or unfinished job answers -9 and stays; a finished one is deleted whatever its
    // error words.
    int CheckSendQuit(int typ, std::uint32_t key) override
    {
        m_state->last = {};
        const Job *job = m_state->find(key);
        if (!job || !job->done)
            return -9;
        const bool failed = TestFehler(typ, key, ~key, 1);
        // If TestFehler just closed the interface, this answers 0 and the key is not added to
        // deleted.
        DeleteJob(key);
        return failed ? -9 : 0;
    }
    int GetData(int typ, void *data, void *dataInv, int length, std::uint32_t key, int, int) override
    {
        const Job *job = m_state->find(key);
        if (!job || !job->done)
            return -9;
        int result = -9;
        // Too little room also fails: a 4-byte reply with length 2 answers -9 and the job is still
        // deleted; dataInv gets the complement of each byte.
        if (!TestFehler(typ, key, ~key, 1) && length >= static_cast<int>(job->reply.size())) {
            auto *out = static_cast<std::uint8_t *>(data);
            auto *inv = static_cast<std::uint8_t *>(dataInv);
            for (std::size_t i = 0; i < job->reply.size(); ++i) {
                out[i] = job->reply[i];
                inv[i] = static_cast<std::uint8_t>(~job->reply[i]);
            }
            result = static_cast<int>(job->reply.size());
        }
        DeleteJob(key);
        return result;
    }
    // Answers 1 while open even for an unknown key, and 0 while closed.
    int DeleteJob(std::uint32_t key) override
    {
        if (!m_state->open)
            return 0;
        if (m_state->jobs.erase(key))
            m_state->deleted.push_back(key);
        return 1;
    }
    CComError GetError() const override { return m_state->last; }
    QString GetErrorText() const override { return m_state->last.m_sText; }
    void SetParkedReadListener(ParkedReadListener listener) override { m_state->parked = std::move(listener); }
    void ReleaseSerialisedRead() override { ++m_state->releases; }

private:
    int submit(int typ, std::uint32_t *key, int para1, int para2, platform::WindowHandle wnd, platform::MessageId msg,
               int node, const void *data, int length)
    {
        // A refusal leaves *key untouched and uses no number.
        if (!m_state->open || m_state->refuse)
            return -9;
        const std::uint32_t number = m_state->next++;
        Job job;
        job.typ = typ;
        job.para1 = para1;
        job.para2 = para2;
        job.node = node;
        job.wnd = wnd;
        job.msg = msg;
        if (data && length > 0) {
            const auto *bytes = static_cast<const std::uint8_t *>(data);
            job.sent.assign(bytes, bytes + length);
        }
        m_state->jobs[number] = job;
        m_state->order.push_back(number);
        m_state->kinds.push_back(typ);
        *key = number;
        return 0;
    }

    std::shared_ptr<State> m_state;
};

} // namespace link_testing
