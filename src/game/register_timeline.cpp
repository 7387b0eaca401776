/*
 * Registers the transition and timeline animation components under the type names that asset files
 * use.
 */
#include "core/flow/animate_timeline.h"
#include "core/flow/transition_handler.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/volume.h"

void RegisterTimelineTypes() {
    Assets::RegisterComponent<TransitionHandler>("TransitionHandler");
    Assets::RegisterComponent<AnimateTimeline>("AnimateTimeline");
}
