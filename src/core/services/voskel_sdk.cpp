/*
 * Launches the game once the tracking question is settled. OnCreate goes straight to Continue()
 * when no consent is needed; otherwise it stops, and any of the four answers resumes there, so a
 * refusal launches the game too.
 */
#include "core/services/voskel_sdk.h"

#include "core/flow/animate_timeline.h"
#include "core/services/bootstrap_manager.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/settings.h"

void VoskelSDK::OnCreate() {
    DontDestroyOnLoad(&gameObject());
    Analytics& analytics = Analytics::Get();
    if (analytics.NeedsTrackingConsent()) {
        analytics.RequestTrackingAuthorization(*this);
        return;
    }
    Continue();
}

void VoskelSDK::OnTrackingAuthorized() {
    Log::Info("pernission granted");
    Continue();
}
void VoskelSDK::OnTrackingDenied() {
    Log::Info("initialized to earlty");
    Continue();
}
void VoskelSDK::OnTrackingNotDetermined() {
    Log::Info("initialized to earlty");
    Continue();
}
void VoskelSDK::OnTrackingRestricted() {
    Log::Info("initialized to earlty");
    Continue();
}

void VoskelSDK::Continue() {
    // The answer may come more than once; the launch happens once.
    if (_continued) return;
    _continued = true;
    if (!Analytics::Get().IsInitialized()) Analytics::Get().Initialize();
    // The key is 0 until the first launch has requested "Timeline" and stored 1; later launches go
    // through AnimateTimeline::LoadLevel().
    if (Prefs::GetInt(BootstrapManager::FirstOpenKey, 0) != 0) {
        AnimateTimeline::LoadLevel();
        return;
    }
    Scenes::LoadScene("Timeline");
    Prefs::SetInt(BootstrapManager::FirstOpenKey, 1);
}
