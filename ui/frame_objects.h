#pragma once

class CAutomat;
class CConfiguration;

// The main frame's configuration and its current device object, for the controls and pages of
// the UI kit, which sit below the frame. The frame sets the configuration once it has one and
// the device object whenever it replaces it (none while there is none); tests set their own.
// UI thread only.
void SetFrameConfiguration(CConfiguration *configuration);
CConfiguration *FrameConfiguration();
void SetFrameAutomat(CAutomat *automat);
CAutomat *FrameAutomat();
