#pragma once
// The platform's rate-the-app dialog as the game calls it. The local backend logs every call and
// records it through SdkEvents; no dialog opens.
#include <memory>

class Rating {
public:
    virtual ~Rating() = default;
    // Asks the platform to show its rating dialog (the platform may decide not to).
    virtual void RequestReview() = 0;

    // The process-wide service (a local backend until one is installed).
    static Rating& Get();
    // Installs `backend` (nullptr: a fresh local backend).
    static void Use(std::unique_ptr<Rating> backend);
};

std::unique_ptr<Rating> MakeLocalRating();
