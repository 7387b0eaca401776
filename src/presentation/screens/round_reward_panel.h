#pragma once
// The reward panel after a lost round in the upgrade presentation: the coins earned, the offer to
// multiply them, a title that depends on whether the round set a new best distance, and coin
// images that fly in every time the panel opens.
#include "platform/base/maths.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/tween.h"

#include <string>
#include <vector>

class Label;
class RectTransform;

class RoundRewardPanel final : public Component {
public:
    struct FlyingCoin {
        Ref<RectTransform> target;
        Vec2 launchOffset;      // UI units from which the coin flies in
        float launchRotation = 0.f;  // degrees it starts turned by
        void Inspect(Fields& f);
    };
    static constexpr float RevealStagger = 0.12f;
    static constexpr float RevealDuration = 0.7f;
    static constexpr float RevealStartScale = 0.55f;

    Ref<Label> amountText;
    Ref<Label> multiplierText;
    Ref<GameObject> bountyTitle;
    Ref<GameObject> newRecordTitle;
    Ref<GameObject> highScoreIndicator;
    std::vector<FlyingCoin> flyingCoins;

    void Show(const std::string& amount, const std::string& multiplier);
    const Sequence& reveal() const { return _reveal; }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void BuildReveal();
    Sequence _reveal;
};
