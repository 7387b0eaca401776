/*
 * Turns a review request into one recorded call without arguments.
 */
#include "platform/local/local_rating.h"

#include "platform/local/sdk_events.h"

void LocalRating::RequestReview() { SdkEvents::Record("rating", "requestReview"); }
