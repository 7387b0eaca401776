#pragma once
// The round of an era scene: started by a scene control, ended once by the finish barrier or the
// player's death; pays the distance coins, counts attempts and advances the map after a win.
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/physics/physics.h"

#include <string>
#include <vector>

class AIBrain;
class Character;
class Label;
class Slider;
class Upgrade;

class GameManager final : public Component {
public:
    static constexpr const char* MapPrefKey = "Map";
    static constexpr const char* HIGH_SCORE = "High Score";
    static constexpr const char* CurrentLevelRoundsKey = "Current Level Rounds";

    // The stored map index, never below 0.
    static int GetCurrentMapIndex();
    // Stores max(0, index).
    static void SetCurrentMapIndex(int index);
    // The attempt being played on the current map (stored rounds + 1).
    static int GetCurrentRoundNumber();

    // The scene's round manager; nullptr once it is destroyed.
    static GameManager* instance() { return _instance.Get(); }
    // The rating prompt's trigger, raised one frame after a round manager of map 1 starts.
    static Event<>& onTriggeredShowRateGameWindowCanvas();

    // Editor data.
    Ref<Character> ch;
    Ref<Transform> playerFollow;
    AssetRef<Upgrade> incomeUpgrade;
    Ref<Transform> highScoreFlag;
    LayerMask groundMask = LayerMask::None();
    std::vector<Ref<AIBrain>> startZombs;
    Ref<Transform> startBarrier;
    Ref<GameObject> highScoreTxt;
    Ref<GameObject> gameCanvas;
    Ref<Label> percentageTxt;
    Ref<Slider> progressSlider;
    Ref<Transform> finishPoint;
    std::vector<AssetRef<Upgrade>> upgrades;
    std::string dieClip;
    // Seconds from a lost round to the replay in a scene without a coin manager.
    float replayDelayWithoutCoinFlow = 2.f;

    Event<const std::string&> onEraChanged;
    Event<int> onHighScoreDistanceChanged;

    Upgrade* IncomeUpgrade() const;
    // The era caption of the current map.
    std::string Era() const;

    // Starts the round (bound to the scene's start control). A second call in the same round
    // does nothing, so a double tap cannot start two rounds' worth of walkers and spawners.
    void Begin();
    // Ends the round once: a later call in the same round does nothing.
    void GameOver(bool success);
    // After a win: to the timeline (only the first call does anything).
    void LoadLevel();
    void SkipLevel();
    void Replay();
    // Progress toward negative x: startPos - playerFollow's x.
    float GetScore() const;

    bool started() const { return _started; }
    bool gameOver() const { return _gameOver; }
    float startPos() const { return _startPos; }

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

private:
    void PlaceHighScoreFlag(float distance);
    void UpdateProgress();
    void DropStartBarrier();
    Routine SuccessRoutine();
    Routine ReplayAfterDelay(float seconds);
    Routine RaiseRateTriggerNextFrame();

    static inline Ref<GameManager> _instance;

    float _startPos = 0.f;
    float _roundStartTime = 0.f;
    bool _started = false;
    bool _gameOver = false;
    bool _loadingLevel = false;
    Subscription _onDie;
};
