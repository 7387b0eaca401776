#pragma once
// The simpler start-up: starts analytics (after asking for tracking consent where the device
// asks) and loads the launch scene directly, with no loading screen and no ad service wait.
#include "platform/analytics.h"
#include "platform/object.h"

class VoskelSDK final : public Component, public TrackingAuthorizationListener {
public:
    void OnTrackingAuthorized() override;
    void OnTrackingDenied() override;
    void OnTrackingNotDetermined() override;
    void OnTrackingRestricted() override;

protected:
    void OnCreate() override;

private:
    void Continue();
    bool _continued = false;
};
