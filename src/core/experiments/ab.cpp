/*
 * Checks a table of buckets and probabilities, adds the test to the shared list, and keeps the
 * assigned bucket in step with the one stored under the test's key. The base constructor only
 * validates and registers; the derived constructors then call Initialize, which fills in a missing
 * bucket and reads the stored one back. Writes to the store go through SetBucket, which refuses
 * names outside the table.
 */
#include "core/experiments/ab.h"

#include "core/experiments/abs_handler.h"
#include "platform/base/format.h"
#include "platform/log.h"
#include "platform/base/random.h"
#include "platform/settings.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

AB::AB(std::string key_, Buckets buckets, std::string default_, std::optional<int32_t> dimension, bool applies,
       Aliases aliases)
    : key(std::move(key_)),
      dimensionNumber(dimension),
      bucketProbabilities(std::move(buckets)),
      legacyBucketAliases(std::move(aliases)),
      defaultBucket(std::move(default_)),
      appliesToExistingPlayer(applies) {
    // This runs before the checks so that a derived default passes through them too. An empty
    // table leaves the name empty and fails the size check next.
    if (defaultBucket.empty()) {
        // The most likely bucket; among equals the later one.
        float best = 0.f;
        bool any = false;
        for (const auto& [name, p] : bucketProbabilities)
            if (!any || p >= best) {
                best = p;
                defaultBucket = name;
                any = true;
            }
    }

    if (bucketProbabilities.size() < 2) throw std::invalid_argument("AB " + key + " must have at least two buckets.");
    float sum = 0.f;
    for (const auto& [name, p] : bucketProbabilities) {
        if (name.empty()) throw std::invalid_argument("AB " + key + " has an empty bucket key.");
        if (p < 0.f) throw std::invalid_argument("AB " + key + " bucket " + name + " has a negative probability.");
        sum += p;
    }
    if (!HasBucket(defaultBucket))
        throw std::invalid_argument("AB " + key + " default bucket " + defaultBucket + " must be one of the bucket keys.");
    // Float sums are rarely exact, hence the tolerance. Three buckets of 0.33 sum to 0.99 and are
    // still refused.
    if (std::fabs(sum - 1.f) > ProbabilitySumTolerance)
        throw std::invalid_argument(Format("AB {0} probabilities must sum to 1. Current sum is {1}.", key, sum));

    // Registration comes after every check: a constructor that throws never reaches its own
    // destructor, so an earlier entry would stay in the list as a dangling pointer.
    auto& list = ABsHandler::absList();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

AB::~AB() {
    auto& list = ABsHandler::absList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool AB::HasBucket(std::string_view bucket) const {
    return std::any_of(bucketProbabilities.begin(), bucketProbabilities.end(),
                       [&](const auto& b) { return b.first == bucket; });
}

std::string AB::PickBucket(float r) const {
    float sum = 0.f;
    std::string candidate;
    // With 0.5, 0.25, 0.25 and 0, a draw of 0.6 passes the first bucket and stops at the second,
    // where the sum is 0.75. A draw of exactly 0.5 still gives the first.
    for (const auto& [name, p] : bucketProbabilities) {
        // Without this skip a draw of 0 would pick a leading bucket of probability 0, because its
        // sum of 0 already reaches the draw.
        if (p <= 0.f) continue;
        sum += p;
        candidate = name;
        if (sum >= r) break;
    }
    return candidate;
}

void AB::SetupStoredBucket() { SetBucket(PickBucket(Random::Value())); }

void AB::SetupStoredBucketDefault() { SetBucket(defaultBucket); }

void AB::RefreshStateFromStoredSettings() {
    selectedBucket = Prefs::GetString(key, defaultBucket);
    // One rename at most, with no chains: the alias must lead straight to a current bucket, or
    // SetBucket throws.
    for (const auto& [old, current] : legacyBucketAliases)
        if (selectedBucket == old) {
            SetBucket(current);
            break;
        }
    if (!HasBucket(selectedBucket)) {
        selectedBucket = defaultBucket;
        SetBucket(defaultBucket);
    }
}

std::vector<std::string> AB::GetAvailableCustomDimensions() const {
    std::vector<std::string> names;
    for (const auto& b : bucketProbabilities) names.push_back(b.first);
    return names;
}

std::string AB::GetDefaultBucket() const { return defaultBucket; }
std::string AB::GetAssignedBucket() const { return selectedBucket; }
std::map<std::string, std::string> AB::GetABCustomFields() const { return {{key, GetAssignedBucket()}}; }

void AB::SetBucket(const std::string& bucket) {
    // Checked before anything changes, so a throw leaves both the assigned and the stored bucket
    // as they were.
    if (!HasBucket(bucket)) throw std::invalid_argument("Bucket " + bucket + " does not exist in AB " + key + ".");
    selectedBucket = bucket;
    Prefs::SetString(key, bucket);
}

bool AB::IsExistingPlayer() const { return ABsHandler::HasInitializedABs(); }

void AB::EnsureStoredBucket() {
    if (!Prefs::HasKey(key)) {
        // ABsHandler::Setup stores the existing-player mark only after the tests are built, so on
        // a new install they draw. A test added later gives existing players its default unless it
        // applies to them.
        if (IsExistingPlayer() && !appliesToExistingPlayer) SetupStoredBucketDefault();
        else SetupStoredBucket();
    }
    RefreshStateFromStoredSettings();
}

// A key "X" with probability 0.3 makes the buckets "X" at 0.3 and "NO_X" at 0.7. The key is used
// several times here, so it is copied, not moved.
BinaryAB::BinaryAB(std::string key_, float probability, std::optional<int32_t> dimension, bool applies)
    : AB(key_, {{key_, probability}, {"NO_" + key_, 1.f - probability}}, "NO_" + key_, dimension, applies, {}) {
    Initialize();
    // A snapshot: a later SetBucket changes the assigned bucket but not this flag.
    on = GetAssignedBucket() == Key();
}

MultiAB::MultiAB(std::string key_, Buckets buckets, std::string default_, std::optional<int32_t> dimension,
                 bool applies, Aliases aliases)
    : AB(std::move(key_), std::move(buckets), std::move(default_), dimension, applies, std::move(aliases)) {
    Initialize();
}

bool MultiAB::IsMatchingBucket(std::string_view bucket) const {
    if (!HasBucket(bucket)) {
        Log::Error(Format("Bucket {0} does not exist in AB {1}.", bucket, key));
        return false;
    }
    return GetAssignedBucket() == bucket;
}
