#pragma once
// Local rating backend: records each request as a "rating" line through SdkEvents.
#include "platform/rating.h"

class LocalRating final : public Rating {
public:
    void RequestReview() override;
};
