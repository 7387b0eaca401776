#pragma once
#include "platform/object.h"

// The player's pick-up search (the search and outlines arrive with facing and interaction).
class InteractionHandler final : public Component {};
