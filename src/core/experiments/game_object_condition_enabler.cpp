/*
 * Decides whether an object is active from a two-level tree: conditions combine into a group's
 * answer, groups into one result, and Apply turns that result into the target's active state.
 * Prices come through the installed findParentUpgradeCost hook and buckets through ABsHandler. No
 * result is kept between calls, so a changed price takes effect only at the next Apply.
 */
#include "core/experiments/game_object_condition_enabler.h"

#include "core/experiments/abs_handler.h"
#include "platform/log.h"

namespace {
// And: false at the first miss; Or: true at the first hit. Nothing to test matches.
template <class T, class Pred>
bool Combine(ConditionOperator op, const std::vector<T>& items, Pred&& holds) {
    // This holds for Or as well, so a single group without conditions makes a whole Or root match.
    if (items.empty()) return true;
    if (op == ConditionOperator::Or) {
        for (const T& item : items)
            if (holds(item)) return true;
        return false;
    }
    for (const T& item : items)
        if (!holds(item)) return false;
    return true;
}
}  // namespace

void Condition::Inspect(Fields& f) {
    f.Enum("conditionType", conditionType,
           {{"UpgradeCostAtLeast", ConditionType::UpgradeCostAtLeast},
            {"ABTestMatches", ConditionType::ABTestMatches},
            {"AndroidTarget", ConditionType::AndroidTarget}});
    f("negate", negate);
    f("minimumUpgradeCost", minimumUpgradeCost);
    f("abTestKey", abTestKey);
    f("abTestBucket", abTestBucket);
}

void ConditionGroup::Inspect(Fields& f) {
    f.Enum("groupConditionOperator", groupConditionOperator,
           {{"And", ConditionOperator::And}, {"Or", ConditionOperator::Or}});
    f("conditions", conditions);
}

void GameObjectConditionEnabler::Inspect(Fields& f) {
    f("target", target);
    f.Enum("whenMatchingCondition", whenMatchingCondition,
           {{"Enable", MatchingConditionAction::Enable}, {"Disable", MatchingConditionAction::Disable}});
    f.Enum("rootConditionOperator", rootConditionOperator, {{"And", ConditionOperator::And}, {"Or", ConditionOperator::Or}});
    f("conditionGroups", conditionGroups);
}

bool GameObjectConditionEnabler::Matches() const {
    return Combine(rootConditionOperator, conditionGroups, [this](const ConditionGroup& g) { return GroupMatches(g); });
}

bool GameObjectConditionEnabler::GroupMatches(const ConditionGroup& group) const {
    return Combine(group.groupConditionOperator, group.conditions,
                   [this](const Condition& c) { return ConditionHolds(c); });
}

bool GameObjectConditionEnabler::ConditionHolds(const Condition& c) const {
    bool result = false;
    switch (c.conditionType) {
        case ConditionType::UpgradeCostAtLeast: {
            std::optional<BigInteger> price;
            // The hook may be unset, and calling an empty std::function throws. Unset and "no item
            // found" both leave the price empty.
            if (findParentUpgradeCost) price = findParentUpgradeCost(*this);
            if (!price) Log::Warning("GameObjectConditionEnabler: Could not find parent UpgradePurchaseItem.");
            else result = *price >= c.minimumUpgradeCost;
            break;
        }
        case ConditionType::ABTestMatches: result = ABTestMatches(c); break;
        case ConditionType::AndroidTarget: result = AndroidTarget; break;
        default: result = false; break;
    }
    // Negation comes last and so also flips failures: a missing price, an unknown test key or a
    // missing bucket gives false, which negate turns into true.
    return c.negate ? !result : result;
}

bool GameObjectConditionEnabler::ABTestMatches(const Condition& c) const {
    if (c.abTestKey.empty()) {
        Log::Warning("GameObjectConditionEnabler: Missing AB test key.");
        return false;
    }
    AB* test = ABsHandler::FindTest(c.abTestKey);
    if (!test) {
        Log::Warning("GameObjectConditionEnabler: Could not find AB test '" + c.abTestKey + "'.");
        return false;
    }
    // A multi test has no plain on or off, so it needs a bucket name to compare with; an empty one
    // is logged and counts as no match.
    if (auto* multi = dynamic_cast<MultiAB*>(test)) {
        if (!c.abTestBucket.empty()) return multi->IsMatchingBucket(c.abTestBucket);
        Log::Warning("GameObjectConditionEnabler: Missing bucket for multi AB test '" + c.abTestKey + "'.");
        return false;
    }
    // The cast relies on every test in the table being either a MultiAB or a BinaryAB, so a third
    // kind needs its own branch above. The condition's bucket name is ignored here.
    return static_cast<BinaryAB*>(test)->on;
}

void GameObjectConditionEnabler::Apply() {
    const bool m = Matches();
    // Disable inverts the answer: the target is active exactly when the conditions do not match.
    const bool active = whenMatchingCondition == MatchingConditionAction::Enable ? m : !m;
    GameObject* go = target ? target.Get() : &gameObject();
    go->SetActive(active);
}
