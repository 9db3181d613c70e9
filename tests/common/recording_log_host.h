#pragma once

#include "foundation/log_host.h"
#include "foundation/message_box_style.h"

#include <QString>

#include <vector>

namespace testing_support {

// Stands in for the main frame behind the log while it lives: records every box it is asked
// to show and answers it at once, counts the times the busy indicator is hidden and reports
// the disk as the test sets it.
class RecordingLogHost : public ILogHost {
public:
    struct Box {
        QString text;
        unsigned style;
    };

    RecordingLogHost() { SetLogHost(this); }
    ~RecordingLogHost() override { SetLogHost(nullptr); }
    RecordingLogHost(const RecordingLogHost &) = delete;
    RecordingLogHost &operator=(const RecordingLogHost &) = delete;

    int ShowMessageBox(const QString &text, unsigned style) override
    {
        boxes.push_back({text, style});
        return answer;
    }
    void HideBusyIndicator() override { ++hides; }
    bool IsDiskNearlyFull() const override { return diskNearlyFull; }

    std::vector<Box> boxes;
    int answer = IDOK;
    int hides = 0;
    bool diskNearlyFull = false;
};

} // namespace testing_support
