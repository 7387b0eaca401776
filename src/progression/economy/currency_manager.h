#pragma once
// Side currencies (dungeon rewards such as skill points): ints in the stored settings under their
// id; the id "Coins" means the coin balance. The manager shows one currency's balance and flies
// its icons in when some is paid.
#include "platform/base/bigint.h"
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <functional>
#include <optional>
#include <string>

class Button;
class Image;
class Label;
class RectTransform;

class CurrencyManager final : public Component {
public:
    static constexpr int MaxFlyingIcons = 20;

    // What a dungeon run pays: read from the run record kept across the scene load.
    struct RunReward {
        std::string currency;
        std::string currencySprite;
        int rewardAmount = 0;
    };
    using RunRewardSource = std::function<std::optional<RunReward>()>;
    // The run record's owner installs this; without it there is no run to pay.
    static void SetRunRewardSource(RunRewardSource source);

    static BigInteger GetBalance(const std::string& currency);
    // Coins go to the coin balance; a side currency saturates at the int range (logged).
    static void AddToBalance(const std::string& currency, const BigInteger& amount);

    Ref<Label> currencyTxt;
    Ref<RectTransform> canvas;
    float spawnRange = 60.f;
    Ref<RectTransform> spawnCentre;
    Ref<Image> icon;
    TemplateRef currencyPrefab;
    std::string clip;
    std::string currency;
    std::string currencySprite;
    // The dungeon's reward button: switched off once it has paid.
    Ref<Button> collectButton;
    Event<> onCurreencyUpdated;

    void AddCurrency(int amount, const std::string& currencyId, const std::string& sprite = {});
    // Pays the run's reward once per scene.
    void CollectReward();
    void UpdateUi();
    bool rewardCollected() const { return _rewardCollected; }

    void Inspect(Fields& f) override;

protected:
    void OnStart() override;

private:
    Routine FlyIcons(int count);
    bool _rewardCollected = false;
};
