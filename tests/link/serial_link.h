#pragma once

// The program's own link (job interface, queue, worker, port threads) on a serial device
// given by path, for the broker of an end-to-end test against the simulator.

#include "link/error_handler.h"
#include "link/link_settings.h"
#include "link/zil_com.h"

#include "platform/serial_port.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace link_testing {

// Time-outs short enough that a silent unit costs milliseconds; no request time-out and no
// pause before a write.
inline hul::LinkSettings QuickLinkSettings()
{
    hul::LinkSettings s;
    s.responseTimeout = 200;
    s.imageResponseTimeout = 200;
    s.imageBlockWait = 5000;
    s.minFrameTimeout = 1;
    s.minErrorTimeout = 1;
    s.requestTimeout = 60000;
    s.reconnect = 50;
    s.secondPasswordTry = 50;
    s.logoutClose = 50;
    s.probeTimeout = 1000;
    return s;
}

// The link opens whatever path() names at that moment; its sleep-time file and error log
// ("pc_log.txt") are in folder.
inline CErrorHandler::LinkFactory SerialLinkTo(std::filesystem::path folder, hul::LinkSettings settings,
                                               std::function<std::string()> path)
{
    std::ofstream(folder / "SleepTime.ini") << "[SleepTime]\nSleepTime=0\n";
    return [folder, settings, path]() -> std::unique_ptr<IZilCom> {
        ZilCom::Options options;
        options.link.settings = settings;
        options.link.port.sleepTimeFile = folder / "SleepTime.ini";
        options.link.port.openPort = [path](int, std::string &error) -> std::unique_ptr<platform::Port> {
            std::error_code code;
            auto port = platform::SerialPort::open(path(), code);
            if (!port)
                error = code.message();
            return port;
        };
        options.errorLog = folder / "pc_log.txt";
        return std::make_unique<ZilCom>(options);
    };
}

} // namespace link_testing
