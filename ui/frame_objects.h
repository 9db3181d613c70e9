#pragma once

#include <functional>
#include <memory>

class CAutomat;
class CConfiguration;

// The main frame's configuration and its current device object, for the controls and pages of
// the UI kit, which sit below the frame. The frame sets the configuration once it has one and
// tells where its device object is to be found; tests set their own. UI thread only.
void SetFrameConfiguration(CConfiguration *configuration);
CConfiguration *FrameConfiguration();

// The device object the frame holds: a hold that keeps the object alive while it is used;
// keep it no longer than that. Empty while there is none.
std::shared_ptr<CAutomat> FrameAutomat();
// Where FrameAutomat finds the device object (the frame's holder); empty: nowhere.
void SetFrameAutomatSource(std::function<std::shared_ptr<CAutomat>()> source);
// A device object of a test's own, which the test keeps alive; null for none.
void SetFrameAutomat(CAutomat *automat);
