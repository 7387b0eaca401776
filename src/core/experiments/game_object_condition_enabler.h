#pragma once
// Shows or hides an object by a small tree of conditions (an upgrade's price, an A/B bucket,
// the build target), once when it starts and whenever Apply is called again.
#include "platform/base/bigint.h"
#include "platform/fields.h"
#include "platform/object.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class MatchingConditionAction : int32_t { Enable = 0, Disable = 1 };
enum class ConditionOperator : int32_t { And = 0, Or = 1 };
enum class ConditionType : int32_t { UpgradeCostAtLeast = 0, ABTestMatches = 1, AndroidTarget = 2 };

struct Condition {
    ConditionType conditionType = ConditionType::UpgradeCostAtLeast;
    bool negate = false;
    int32_t minimumUpgradeCost = 1000;
    std::string abTestKey;
    std::string abTestBucket;
    void Inspect(Fields& f);
};

struct ConditionGroup {
    ConditionOperator groupConditionOperator = ConditionOperator::And;
    std::vector<Condition> conditions;
    void Inspect(Fields& f);
};

class GameObjectConditionEnabler final : public Component {
public:
    // Whether this build targets Android (a fixed property of the build).
    static constexpr bool AndroidTarget = false;

    Ref<GameObject> target;  // its own object when unset
    MatchingConditionAction whenMatchingCondition = MatchingConditionAction::Enable;
    ConditionOperator rootConditionOperator = ConditionOperator::And;
    std::vector<ConditionGroup> conditionGroups;

    // The current price of the nearest upgrade purchase item among a component's parents, or
    // nullopt when there is none. Installed by the upgrade purchase UI; unset, no item is found.
    static inline std::function<std::optional<BigInteger>(const Component&)> findParentUpgradeCost;

    // Evaluates the conditions and sets the target's active state.
    void Apply();
    // Whether the groups match, without changing anything.
    bool Matches() const;

    void Inspect(Fields& f) override;

protected:
    void OnStart() override { Apply(); }

private:
    bool GroupMatches(const ConditionGroup& group) const;
    bool ConditionHolds(const Condition& condition) const;
    bool ABTestMatches(const Condition& condition) const;
};
