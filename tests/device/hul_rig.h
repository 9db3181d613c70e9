/*
 * A test double of the bus device and a rig that wires it to frame doubles and a request broker
 * over a fake link. HulDevice answers name, number and burner queries from its own fields, serves
 * parameter descriptors from a map the test fills, and counts calls to its reset and init hooks
 * instead of running them. HulRig builds its members in declaration order, registers the frame as
 * main window, then initialises broker and device against it; the destructor clears the main
 * window again.
 */
#pragma once

// A bus device with the windows around it: the main frame, the parent window that receives
// error reports, a caller that receives results, and the request broker over an in-memory link.

#include "device/app_main_window.h"
#include "device/automat_hul.h"
#include "link/error_handler.h"

#include "tests/common/frame_double.h"
#include "tests/link/fake_zil_com.h"

#include <map>
#include <memory>

namespace device_testing {

class HulDevice : public CAutomatHul {
public:
    // Put returns -1 and writes nothing when the output pointer is null, otherwise copies the
    // value and returns 0.
    int GetAutomatName(CStringB *name) override { return Put(name, m_Ident.sAutomatName); }
    int GetAutomatNumber(CStringB *number) override { return Put(number, m_sAutomatNumber); }
    int GetBurnerID(CStringB *burnerId) override { return Put(burnerId, m_sBurnerID); }

    bool GetParamInfo(int nParNr, CParamInfo *info, int nIx) override
    {
        // The key is built with GetParamKey, so a test must store its descriptors under that same
        // key; a missing key or a null info returns false and leaves info untouched.
        const auto it = infos.find(GetParamKey(nParNr, nIx));
        if (it == infos.end() || !info)
            return false;
        info->CopyFrom(it->second);
        return true;
    }
    // Returns the new count, so the first reset answers 1.
    int ResetOpMode(Window, MessageId) override { return ++resets; }
    void InitUnLockSeqPtr() override { ++unlockResets; }
    void Reserved4() override { ++reservedResets; }
    void InitDriveSeqPtr() override { ++driveResets; }
    void PostInitSeq() override { ++postInits; }

    std::map<int, CParamInfo> infos;
    int resets = 0;
    int unlockResets = 0;
    int reservedResets = 0;
    int driveResets = 0;
    int postInits = 0;

private:
    static int Put(CStringB *out, const CStringB &value)
    {
        if (!out)
            return -1;
        *out = value;
        return 0;
    }
};

struct HulRig {
    HulRig()
        : state(std::make_shared<link_testing::FakeZilCom::State>())
        , broker([s = state] { return std::make_unique<link_testing::FakeZilCom>(s); })
        , device(std::make_unique<HulDevice>())
    {
        // The frame is registered and given its family and status before ComInit and Init run, so
        // both calls see it in that state.
        SetAppMainWindow(frame.handle());
        frame.family = 4;
        frame.status = 0x01;
        broker.ComInit(frame.handle(), 3);
        // The broker is passed by address; device is declared last, so it is destroyed before the
        // broker it points to.
        device->Init(parent.handle(), frame.handle(), true, CStringB(), &broker);
    }
    // Clears the registration so a later test does not reach this rig's frame after it is gone.
    ~HulRig() { SetAppMainWindow(platform::WindowHandle::None); }

    testing_support::FrameDouble frame;
    testing_support::FrameDouble parent;
    testing_support::FrameDouble caller;
    std::shared_ptr<link_testing::FakeZilCom::State> state;
    CErrorHandler broker;
    std::unique_ptr<HulDevice> device;
};

} // namespace device_testing
