/*
 * Drives a live simulator through a raw port, byte for byte as the program would, and checks its
 * replies against its own logs. Each test starts from the fixture's Qen78 unit, or restarts it
 * through startWith with other options. It sends encoded request frames, decodes the reply
 * sub-telegrams, and cross-checks them with callLog, calls and transcript. It also checks frame
 * assembly, silence on bad input, pacing, and that simulators are isolated and clean up.
 */
#include "tests/sim/device_secrets.h"
#include "tests/sim/simulator_fixture.h"
#include "tests/sim/wire.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace sim;
using namespace std::chrono_literals;


TEST_F(SimulatorTest, AnswersOneFrameEchoingAddressAndTags)
{
    Frame frame;
    // Tag 7 is arbitrary; the reply must carry the same tag back, which is how the program matches
    // answers to jobs.
    const auto replies = exchange(wire::request(1, {wire::readParam(113, 0, 7)}), &frame);
    EXPECT_EQ(frame.address, 1);
    EXPECT_EQ(frame.control, control::UserData);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].code, code::ReadParam);
    EXPECT_EQ(replies[0].tag, 7);
    EXPECT_EQ(replies[0].body, (Bytes{0x01, 0x13, 0x00, '1', '2', '3', '4', 'A', 'b', 'C', 'd'}));
    EXPECT_EQ(simulator->callLog(), (std::vector<std::string>{"read 113[0]"}));
}

TEST_F(SimulatorTest, AnswersEveryJobOfAFrameInOrder)
{
    // Parameter 999 does not exist in the model, so the third job fails alone while the other two
    // still succeed in the same frame.
    const auto replies = exchange(wire::request(1, {wire::readParam(113, 0, 1), wire::ping(2),
                                                    wire::readParam(999, 0, 3)}));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].tag, 1);
    EXPECT_EQ(replies[1].tag, 2);
    EXPECT_EQ(replies[1].body, (Bytes{4, 2}));
    // A failed job keeps its code with the error bit set rather than being dropped, so the reply
    // count still equals the job count.
    EXPECT_EQ(replies[2].code, code::ReadParam | code::ErrorBit);
    EXPECT_EQ(replies[2].tag, 3);
    // A second frame within 100 ms would mean the jobs were split over several replies.
    EXPECT_EQ(port.readFrame(100ms), std::nullopt) << "exactly one reply frame";
}

// Thirty reads of a 16-byte text want 660 bytes of answers; a frame's length byte holds 255.
TEST_F(SimulatorTest, AnswersOnlyTheJobsWhoseRepliesFitTheFrame)
{
    Bytes payload;
    for (std::uint8_t tag = 1; tag <= 30; ++tag) {
        const Bytes job = wire::readParam(101, 0, tag);
        payload.insert(payload.end(), job.begin(), job.end());
    }
    // Thirty jobs of six bytes each make a 180-byte payload, so the request itself fits in one
    // frame.
    ASSERT_TRUE(port.write(encodeFrame(control::RequestUserData, 1, payload)));
    const auto frame = port.readFrame();
    ASSERT_TRUE(frame) << "a frame whose length byte wrapped is no frame";
    const auto replies = decodeReplies(frame->payload);
    ASSERT_TRUE(replies);
    // Each answer is 3 sub-telegram header bytes, 3 echoed number and index bytes and 16 text
    // bytes, 22 in all; the payload holds 255 - 2 = 253 bytes, so 253 / 22 = 11 answers fit (242
    // bytes), and a twelfth would need 264.
    const std::size_t fit = (255 - 2) / (3 + 3 + 16);
    ASSERT_EQ(replies->size(), fit);
    for (std::size_t i = 0; i < fit; ++i) {
        EXPECT_EQ((*replies)[i].tag, i + 1);
        EXPECT_EQ((*replies)[i].body.size(), 3u + 16u);
    }
    const auto calls = simulator->calls();
    ASSERT_EQ(calls.size(), 30u);
    // Every job is still executed and logged; only the reply of each job past the eleventh is left
    // out.
    EXPECT_TRUE(calls[fit - 1].reply);
    EXPECT_FALSE(calls[fit].reply) << "the rest is left out, not answered in a second frame";
    EXPECT_TRUE(port.quietFor(100ms));
}

TEST_F(SimulatorTest, TheAdapterAnswersTheProbeForTheUnit)
{
    Frame frame;
    const auto replies = exchange(wire::request(3, {wire::ping(4)}), &frame);
    EXPECT_EQ(frame.address, 3);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].body, (Bytes{4, 2}));
    const auto refused = exchange(wire::request(3, {wire::readParam(113, 0)}));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code, code::Refused);
}

TEST_F(SimulatorTest, StaysSilentForOtherNodesAndDamagedFrames)
{
    Bytes damaged = wire::request(1, {wire::readParam(113, 0)});
    // The byte before the stop byte is the high checksum byte, so flipping one bit makes the
    // checksum fail while the frame head stays valid.
    damaged[damaged.size() - 2] ^= 0x01;
    ASSERT_TRUE(port.write(wire::request(9, {wire::ping()})));
    ASSERT_TRUE(port.write(damaged));
    ASSERT_TRUE(port.write(Bytes{0x11, 0x22}));
    // None of the three gets a reply, so the test waits on the transcript count instead of reading
    // the port.
    ASSERT_TRUE(simulator->waitForExchanges(3));
    EXPECT_TRUE(port.quietFor(100ms));
    const auto transcript = simulator->transcript();
    ASSERT_EQ(transcript.size(), 3u);
    EXPECT_EQ(transcript[0].note, "no device at node 9");
    EXPECT_NE(transcript[1].note.find("checksum"), std::string::npos) << transcript[1].note;
    EXPECT_NE(transcript[2].note.find("no start byte"), std::string::npos);
    for (const Exchange &e : transcript)
        EXPECT_TRUE(e.reply.empty());
}

TEST_F(SimulatorTest, ABroadcastIsAnsweredByTheUnitFromItsOwnNode)
{
    Frame frame;
    exchange(wire::request(255, {wire::ping()}), &frame);
    EXPECT_EQ(frame.address, 1);
}

TEST_F(SimulatorTest, AFrameSplitOverSeveralWritesIsAssembled)
{
    const Bytes request = wire::request(1, {wire::readParam(113, 0)});
    for (std::uint8_t b : request) {
        // One byte per write, with a pause, forces the simulator to buffer partial frames across
        // several reads.
        ASSERT_TRUE(port.write(Bytes{b}));
        std::this_thread::sleep_for(1ms); // spreads the bytes over separate reads
    }
    EXPECT_TRUE(port.readFrame());
}

TEST_F(SimulatorTest, TheTranscriptShowsAWriteFramedByTheKeys)
{
    const DeviceSecrets &secrets = fixtureSecrets();
    std::vector<Bytes> jobs{wire::login(2, secrets.passwords.at(2))};
    // Each key byte is sent as its own write of parameter 83[0], one job per frame, in the key's
    // order.
    for (std::uint8_t b : secrets.openKey)
        jobs.push_back(wire::writeParam(83, 0, {b}));
    jobs.push_back(wire::writeParam(280, 0, {0x58, 0x02}));
    for (std::uint8_t b : secrets.closeKey)
        jobs.push_back(wire::writeParam(83, 0, {b}));
    jobs.push_back(wire::readParam(280, 0));
    for (const Bytes &job : jobs)
        exchange(wire::request(1, {job}));

    EXPECT_EQ(simulator->callLog(),
              (std::vector<std::string>{"login L2 Er42bd", "write 83[0] 5A", "write 83[0] A5",
                                        "write 83[0] 3C", "write 280[0] 58 02", "write 83[0] C3",
                                        "write 83[0] 69", "write 83[0] 96", "read 280[0]"}));
    for (const Call &call : simulator->calls())
        EXPECT_FALSE(call.failed()) << call.text();
    // The write of 280 between the two keys must have reached the model, not just been
    // acknowledged.
    EXPECT_EQ(simulator->withUnit([](UnitModel &u) { return u.value(280, 0); }), (Bytes{0x58, 0x02}));
}

TEST_F(SimulatorTest, TestsChangeTheModelWhileItRuns)
{
    // withUnit edits the model while the simulator keeps running; the next read must return the
    // new value.
    simulator->withUnit([](UnitModel &u) { u.setValue(113, 0, textBytes("99887766")); });
    const auto replies = exchange(wire::request(1, {wire::readParam(113, 0)}));
    ASSERT_EQ(replies.size(), 1u);
    // The first three body bytes echo the parameter number and index, so the value starts at
    // offset 3.
    EXPECT_EQ(Bytes(replies[0].body.begin() + 3, replies[0].body.end()), textBytes("99887766"));
}

TEST_F(SimulatorTest, ReadsTheMemoryAndThePagesThroughThePort)
{
    const auto memory = exchange(wire::request(1, {wire::readMemory(qen78_directory::Image, 2)}));
    ASSERT_EQ(memory.size(), 1u);
    ASSERT_EQ(memory[0].body.size(), 5u);
    // The two memory bytes come back low byte first after the three echoed header bytes.
    const unsigned image = memory[0].body[3] | memory[0].body[4] << 8;
    EXPECT_EQ(image, simulator->unit().eeprom[qen78_directory::Image]
                         + 256u * simulator->unit().eeprom[qen78_directory::Image + 1]);
    const auto page = exchange(wire::request(1, {wire::readPageNode(84, 0, 30)}));
    ASSERT_EQ(page.size(), 1u);
    // The reply's length byte, body size plus one, less seven bytes that are not page data must
    // equal the 30 bytes asked for.
    EXPECT_EQ(page[0].body.size() + 1 - 7, 30u);
}

TEST_F(SimulatorTest, PacingKeepsEveryReplyByteToItsLineTime)
{
    Simulator::Options paced;
    paced.pacing = true;
    paced.byteTime = 4ms;
    startWith(qen78Unit(), paced);
    const Bytes request = wire::request(1, {wire::readParam(113, 0)});
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(port.write(request));
    ASSERT_TRUE(simulator->waitForExchanges(1));
    const std::size_t frameSize = simulator->transcript()[0].reply.size();
    // Lower bounds only, which no load can break: byte k of the reply is on the line once the
    // request's bytes and k reply bytes have taken their time, the last one at request + reply.
    Bytes bytes;
    // Bytes are read in whatever chunks arrive; each chunk is checked against the earliest time
    // its first byte may arrive. With a 15-byte request at 4 ms, the first reply byte may come no
    // sooner than 16 × 4 = 64 ms after sending.
    while (bytes.size() < frameSize) {
        const Bytes more = port.readSome();
        ASSERT_FALSE(more.empty()) << "the reply stopped after " << bytes.size() << " bytes";
        const auto arrived = std::chrono::steady_clock::now() - sent;
        EXPECT_GE(arrived, paced.byteTime * (request.size() + bytes.size() + 1))
            << "reply byte " << bytes.size() + 1 << " of " << frameSize << " came early";
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    // A fresh scanner confirms that the paced bytes still form exactly one valid frame.
    FrameScanner scanner;
    const auto items = scanner.feed(bytes);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].frame) << "and it completes";
}

TEST_F(SimulatorTest, EachSimulatorHasAPortOfItsOwn)
{
    // A second simulator of another family runs at the same time as the fixture's one.
    Simulator other(qenUnit());
    ASSERT_TRUE(other.start());
    EXPECT_NE(other.portPath(), simulator->portPath());
    EXPECT_NE(other.slavePath(), simulator->slavePath());
    RawPort second;
    ASSERT_TRUE(second.open(other.portPath()));
    ASSERT_TRUE(second.write(wire::request(1, {wire::ping()})));
    const auto frame = second.readFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(decodeReplies(frame->payload)->front().body, (Bytes{1, 2}));
    // Traffic on the second port must not show up in the first simulator's transcript.
    EXPECT_TRUE(simulator->transcript().empty());
}

TEST_F(SimulatorTest, ThePortLinkIsRemovedWithTheSimulator)
{
    const std::string path = simulator->portPath();
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    // The port is closed first so that the simulator is the only holder of the pseudo-terminal
    // when it is destroyed.
    port.close();
    simulator.reset();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}
