#pragma once
// One local A/B test: ordered buckets with probabilities, a default bucket and the bucket stored
// for this install under the test's key. A new install draws its bucket; afterwards the stored
// bucket stays in force (an old bucket name is renamed through the aliases, a bucket that is no
// longer in the table falls back to the default). A broken table or an unknown bucket passed to
// SetBucket throws std::invalid_argument.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class AB {
public:
    static constexpr float ProbabilitySumTolerance = 0.0001f;
    using Buckets = std::vector<std::pair<std::string, float>>;  // draw order
    using Aliases = std::vector<std::pair<std::string, std::string>>;  // old name -> current name

    virtual ~AB();
    AB(const AB&) = delete;
    AB& operator=(const AB&) = delete;

    const std::string& Key() const { return key; }
    std::optional<int32_t> DimensionNumber() const { return dimensionNumber; }
    const Buckets& BucketProbabilities() const { return bucketProbabilities; }
    bool AppliesToExistingPlayer() const { return appliesToExistingPlayer; }

    // Draws a bucket and stores it.
    virtual void SetupStoredBucket();
    // Stores the default bucket.
    virtual void SetupStoredBucketDefault();
    // Reads the stored bucket, renaming an old name and replacing a bucket that is gone.
    virtual void RefreshStateFromStoredSettings();
    // The bucket names, in order.
    virtual std::vector<std::string> GetAvailableCustomDimensions() const;
    virtual std::string GetDefaultBucket() const;
    virtual std::string GetAssignedBucket() const;
    // {key: assigned bucket}.
    virtual std::map<std::string, std::string> GetABCustomFields() const;

    // Makes `bucket` the assigned bucket and stores it; throws std::invalid_argument
    // "Bucket <bucket> does not exist in AB <key>." when it is not one of the buckets.
    void SetBucket(const std::string& bucket);
    // Whether "absInitialized" is stored (the install's tests were set up before).
    bool IsExistingPlayer() const;
    // Draws or defaults a missing stored bucket, then refreshes from the stored settings.
    void EnsureStoredBucket();
    bool HasBucket(std::string_view bucket) const;

    // The bucket a draw of `r` (in [0, 1]) gives: the first bucket of positive probability whose
    // running sum reaches r; the last such bucket when rounding leaves r above the sum.
    std::string PickBucket(float r) const;

protected:
    // Validates the table (throws std::invalid_argument) and adds the test to ABsHandler's list;
    // the derived constructor then calls Initialize().
    AB(std::string key, Buckets buckets, std::string defaultBucket, std::optional<int32_t> dimensionNumber,
       bool appliesToExistingPlayer, Aliases aliases);
    // Ensures the stored bucket, which ends with a refresh.
    void Initialize() { EnsureStoredBucket(); }

    std::string key;
    std::optional<int32_t> dimensionNumber;
    Buckets bucketProbabilities;
    Aliases legacyBucketAliases;
    std::string selectedBucket;
    std::string defaultBucket;
    bool appliesToExistingPlayer = false;
};

// A two-bucket test: the key itself with probability p, and "NO_" + key (the default).
class BinaryAB final : public AB {
public:
    BinaryAB(std::string key, float probability, std::optional<int32_t> dimensionNumber = std::nullopt,
             bool appliesToExistingPlayer = false);
    // In the test's own bucket; fixed at construction.
    bool on = false;
};

class MultiAB final : public AB {
public:
    MultiAB(std::string key, Buckets buckets, std::string defaultBucket,
            std::optional<int32_t> dimensionNumber = std::nullopt, bool appliesToExistingPlayer = false,
            Aliases aliases = {});
    // The assigned bucket is not the default; read afresh each time.
    bool on() const { return GetAssignedBucket() != GetDefaultBucket(); }
    // Whether the assigned bucket is `bucket`; a bucket the test does not have logs the error
    // "Bucket <bucket> does not exist in AB <key>." and gives false.
    bool IsMatchingBucket(std::string_view bucket) const;
};
