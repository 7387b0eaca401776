/*
 * Runs one round: Begin starts it and wakes the enemies, OnFrame shows progress, and GameOver
 * settles score, coins and attempt count before the win or replay path. Score is start x minus
 * current x, so it grows as the player moves toward smaller x. The map index, attempt count and
 * high score are stored and outlast the scene, while the member flags let Begin, GameOver and
 * LoadLevel each act once. The map index must advance before LoadLevel, because the Timeline scene
 * reads it.
 */
#include "core/flow/game_manager.h"

#include "core/save/stored_count.h"

#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "characters/enemies/ai_brain.h"
#include "core/flow/animate_timeline.h"
#include "core/flow/game_events.h"
#include "core/flow/transition_handler.h"
#include "core/flow/ui_manager.h"
#include "platform/analytics.h"
#include "platform/base/format.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"
#include "presentation/hud/ui_audio_manager.h"
#include "progression/economy/coin_manager.h"
#include "progression/upgrades/upgrade.h"

#include <algorithm>

namespace {
// The round's log lines are written into one text kept from the program's start, across scenes.
std::string MakeLine() {
    std::string line;
    // Reserved once, so later lines of up to 256 characters can reuse the same buffer.
    line.reserve(256);
    return line;
}
std::string g_line = MakeLine();
}  // namespace

int GameManager::GetCurrentMapIndex() { return ReadStoredCount(MapPrefKey); }
void GameManager::SetCurrentMapIndex(int index) { Prefs::SetInt(MapPrefKey, std::max(0, index)); }
// The stored count is of finished attempts, so the round being played is one more: 0 stored means
// round 1.
int GameManager::GetCurrentRoundNumber() { return ReadStoredCount(CurrentLevelRoundsKey) + 1; }

Event<>& GameManager::onTriggeredShowRateGameWindowCanvas() {
    static Event<> e;
    return e;
}

void GameManager::Inspect(Fields& f) {
    f("ch", ch);
    f("playerFollow", playerFollow);
    f("incomeUpgrade", incomeUpgrade);
    f("highScoreFlag", highScoreFlag);
    f.Layers("groundMask", groundMask.bits);
    f("startZombs", startZombs);
    f("startBarrier", startBarrier);
    f("highScoreTxt", highScoreTxt);
    f("gameCanvas", gameCanvas);
    f("percentageTxt", percentageTxt);
    f("progressSlider", progressSlider);
    f("finishPoint", finishPoint);
    f("upgrades", upgrades);
    f("dieClip", dieClip);
    f("replayDelayWithoutCoinFlow", replayDelayWithoutCoinFlow);
}

Upgrade* GameManager::IncomeUpgrade() const { return incomeUpgrade.Get(); }

std::string GameManager::Era() const { return AnimateTimeline::GetTimeTxt(); }

void GameManager::OnCreate() {
    // The first manager stays the instance; a later one does not replace it.
    if (!_instance) _instance = this;
    if (onEraChanged.HasListeners()) onEraChanged.InvokeEach(Era());
}

void GameManager::OnDestroy() {
    // Only the registered manager clears the pointer, so destroying a second one leaves the
    // instance in place.
    if (_instance.Get() == this) _instance = nullptr;
}

void GameManager::OnStart() {
    if (Character* c = ch.Get()) _onDie = c->onDie.Subscribe([this] { GameOver(false); });
    else Log::Warning("GameManager: '{}' has no player character set; a death cannot end the round", gameObject().name);
    // This x is the zero point of score, progress and flag, so it must be set before
    // PlaceHighScoreFlag uses it.
    _startPos = playerFollow ? playerFollow->position().x : 0.f;
    PlaceHighScoreFlag(Prefs::GetFloat(HIGH_SCORE, 0.f));
    // Runs at each scene start while the stored map index is 1, replays included.
    if (GetCurrentMapIndex() == 1) StartRoutine(RaiseRateTriggerNextFrame());
}

Routine GameManager::RaiseRateTriggerNextFrame() {
    // The frame's delay gives listeners that subscribe in their own start step time to be there.
    co_await wait::frames{1};
    if (onTriggeredShowRateGameWindowCanvas().HasListeners()) onTriggeredShowRateGameWindowCanvas().InvokeEach();
}

void GameManager::PlaceHighScoreFlag(float distance) {
    if (Transform* flag = highScoreFlag.Get()) {
        // The ray falls from height 100 so the flag lands on the ground: start x 5 and distance 30
        // put it at x = -25. If nothing is hit, the flag stays where it was, but the distance is
        // still announced below.
        RaycastHit2D hit = Physics2D::Raycast({_startPos - distance, 100.f}, {0.f, -1.f}, 1000.f, groundMask);
        if (hit) flag->SetPosition(hit.point);
    }
    if (onHighScoreDistanceChanged.HasListeners()) onHighScoreDistanceChanged.InvokeEach(static_cast<int>(distance));
}

// Start x 5 and current x -25 give 30; moving back behind the start gives a negative score.
// Without a follow transform the score is 0.
float GameManager::GetScore() const { return _startPos - (playerFollow ? playerFollow->position().x : _startPos); }

void GameManager::OnFrame() {
    // Progress stops with the round, so the 100% that GameOver writes on a win is not overwritten
    // in the next frame.
    if (!_gameOver) UpdateProgress();
}

void GameManager::UpdateProgress() {
    const float x = playerFollow ? playerFollow->position().x : _startPos;
    const float finish = finishPoint ? finishPoint->position().x : _startPos;
    const float span = finish - _startPos;
    // Both differences carry their sign, so the formula works in either direction: start 5, finish
    // -95 and x = -20 give -25 / -100 = 0.25. A zero span, as with no finish point, shows 0
    // instead of dividing by zero.
    const float a = span == 0.f ? 0.f : Mathf::Clamp01((x - _startPos) / span);
    // The cast cuts off the fraction, so 99.9 shows as 99%.
    if (Label* l = percentageTxt.Get()) l->SetText(Format("{0}%", static_cast<int>(a * 100.f)));
    if (Slider* s = progressSlider.Get()) s->SetValue(a);
}

void GameManager::Begin() {
    if (_started) {
        Log::Info("[RoundDebug] Begin ignored: the round has already started.");
        return;
    }
    // Set before the listeners run, so a listener that calls Begin again is turned away.
    _started = true;
    _roundStartTime = Time::time();
    FormatInto(g_line, "[RoundDebug] Round started. GameTime={0:0.00}s", _roundStartTime);
    Log::Info(g_line);

    Character* c = ch.Get();
    CharacterMovement* move = c ? c->Movement.Get() : nullptr;
    Transform* lower = c ? c->LowerTorso.transform() : nullptr;
    FormatInto(g_line,
               "[RoundDebug] Player start. PlayerFollowX={0:0.00} CharacterX={1:0.00} LowerTorsoX={2:0.00} "
               "WalkSpeed={3:0.00} RunSpeed={4:0.00}",
               playerFollow ? playerFollow->position().x : 0.f, c ? c->transform().position().x : 0.f,
               lower ? lower->position().x : 0.f, move ? move->WalkSpeed : 0.f, move ? move->RunSpeed : 0.f);
    Log::Info(g_line);

    Analytics::Get().AddProgressionEvent(AnalyticsProgressionStatus::Start,
                                         "Level " + std::to_string(GetCurrentMapIndex()), GetCurrentRoundNumber());
    // The coin manager begins its round first, so listeners of the start event find it already in
    // the new round.
    if (CoinManager* coins = CoinManager::instance()) coins->BeginRound();
    GameEvents::RaiseGameStart();
    if (GameObject* canvas = gameCanvas.Get()) canvas->SetActive(true);

    for (size_t i = 0; i < startZombs.size(); ++i) {
        AIBrain* brain = startZombs[i].Get();
        if (!brain) continue;
        Character* z = brain->gameObject().GetComponentInParent<Character>();
        CharacterMovement* zm = z ? z->Movement.Get() : nullptr;
        Transform* zl = z ? z->LowerTorso.transform() : nullptr;
        FormatInto(g_line,
                   "[RoundDebug] StartZombie[{0}] Name={1} TransformX={2:0.00} LowerTorsoX={3:0.00} "
                   "WalkSpeed={4:0.00} RunSpeed={5:0.00}",
                   static_cast<int>(i), brain->gameObject().name, brain->transform().position().x,
                   zl ? zl->position().x : 0.f, zm ? zm->WalkSpeed : 0.f, zm ? zm->RunSpeed : 0.f);
        Log::Info(g_line);
        // Enemies placed with a disabled brain stay idle until here, after the start event has
        // reached its listeners.
        brain->SetEnabled(true);
    }
    DropStartBarrier();
}

void GameManager::DropStartBarrier() {
    Transform* barrier = startBarrier.Get();
    if (!barrier) return;
    // The collider goes first, so the way is open at once and not only after the half-second fall.
    if (auto* collider = barrier->gameObject().GetComponent<Collider2D>()) collider->SetEnabled(false);
    // The tween outlives this call, so its callback keeps a Ref and tests it in case the barrier
    // is gone by then.
    Ref<GameObject> keep = &barrier->gameObject();
    Tweens::MoveY(*barrier, barrier->position().y - 10.f, 0.5f).OnComplete([keep] {
        if (GameObject* g = keep.Get()) g->SetActive(false);
    });
}

void GameManager::GameOver(bool success) {
    // The first ending counts: a death after the finish line, or the reverse, changes nothing.
    if (_gameOver) return;
    _gameOver = true;
    const float score = GetScore();

    // The comparison is strict, so equalling the record does not show the high-score text or move
    // the flag.
    if (Prefs::GetFloat(HIGH_SCORE, 0.f) < score) {
        Prefs::SetFloat(HIGH_SCORE, score);
        PlaceHighScoreFlag(score);
        if (GameObject* t = highScoreTxt.Get()) t->SetActive(true);
    }

    const BigInteger coins = CoinManager::CalculateCoinsFromScore(score, IncomeUpgrade());
    // Paid on a win and on a loss alike; the coin show further down is handed the same amount.
    CoinManager::AddCoins(coins);
    FormatInto(g_line,
               "[RoundDebug] Round ended. Success={0} ElapsedGameSeconds={1:0.00}s Score={2:0.00} CoinsThisRound={3}",
               success, Time::time() - _roundStartTime, score, coins);
    Log::Info(g_line);

    // With 2 finished attempts stored, this is attempt 3, the number Begin reported at the start.
    // After the store below, GetCurrentRoundNumber would already return 4.
    const int attempt = ReadStoredCount(CurrentLevelRoundsKey) + 1;
    Prefs::SetInt(CurrentLevelRoundsKey, attempt);
    // Built now because SuccessRoutine advances the map index later, and analytics must name the
    // level just played.
    const std::string level = "Level " + std::to_string(GetCurrentMapIndex());

    if (success) {
        if (Label* l = percentageTxt.Get()) l->SetText("100%");
        if (Slider* s = progressSlider.Get()) s->SetValue(1.f);
        Analytics::Get().AddProgressionEvent(AnalyticsProgressionStatus::Complete, level, attempt);
        GameEvents::RaiseLevelComplete();
        StartRoutine(SuccessRoutine());
        return;
    }
    Analytics::Get().AddProgressionEvent(AnalyticsProgressionStatus::Fail, level, attempt);
    GameEvents::RaisePlayerDied();
    if (UIAudioManager* audio = UIAudioManager::Instance()) audio->PlaySound(dieClip, 1.f);
    // The coin reward show ends in the replay; a scene without a coin manager replays after a pause.
    CoinManager* show = CoinManager::instance();
    // A coin manager that is present but inactive counts as missing, so the replay still comes
    // after the fixed delay.
    if (show && show->isActiveAndEnabled()) show->StartRoutine(show->SpawnPhysicalCoins(coins));
    else StartRoutine(ReplayAfterDelay(replayDelayWithoutCoinFlow));
}

Routine GameManager::ReplayAfterDelay(float seconds) {
    co_await wait::seconds{seconds};
    Replay();
}

Routine GameManager::SuccessRoutine() {
    // Read before the waits and resets, so the level-complete screen gets the multiplier as it
    // stood at the win.
    const float before = CoinManager::GetIncomeMultiplier(IncomeUpgrade());
    // The shard chest and merge run here once shards are in the game.
    co_await wait::frames{1};
    co_await wait::frames{1};

    // High score and attempt count belong to one map, so both return to 0 as the index moves on;
    // otherwise the old map's distance would place the flag on the new one.
    Prefs::SetFloat(HIGH_SCORE, 0.f);
    SetCurrentMapIndex(GetCurrentMapIndex() + 1);
    Prefs::SetInt(CurrentLevelRoundsKey, 0);
    Upgrade* income = IncomeUpgrade();
    // The income upgrade carries over to the next map; the other listed upgrades start again, and
    // empty entries are skipped.
    for (auto& u : upgrades)
        if (Upgrade* up = u.Get(); up && up != income) up->ResetUpgrade();

    co_await wait::seconds{1.25f};

    UIManager* ui = FindObjectOfType<UIManager>(true);  // the first made, as a search of them all would give
    // The new map index and the resets are stored by now, so a missing screen does not undo the
    // win.
    if (!ui || !ui->HasLevelCompleteManager()) {
        Log::Error("Persistence level complete UI is missing.");
        co_return;
    }
    ui->ShowPersistenceLevelComplete(before);
}

void GameManager::LoadLevel() {
    // Further calls while the wipe is playing are dropped, so only one load is started.
    if (_loadingLevel) return;
    _loadingLevel = true;
    if (TransitionHandler* t = TransitionHandler::instance()) t->PlayTransition("Timeline");
    else {
        Log::Warning("GameManager: no transition handler in the scene; loading \"Timeline\" without the wipe");
        Scenes::LoadScene("Timeline");
    }
}

// Moves only the map index: unlike a win, it leaves the high score, attempt count and upgrades as
// they are.
void GameManager::SkipLevel() {
    SetCurrentMapIndex(GetCurrentMapIndex() + 1);
    LoadLevel();
}

void GameManager::Replay() {
    Scene* active = Scenes::GetActiveScene();
    if (!active) return;
    if (TransitionHandler* t = TransitionHandler::instance()) t->PlayTransition(*active);
    else {
        Log::Warning("GameManager: no transition handler in the scene; replaying without the wipe");
        // A negative build index cannot be loaded directly, so the scene is then looked up by its
        // name.
        Scenes::LoadScene(active->buildIndex() >= 0 ? active->buildIndex() : Scenes::BuildIndexOf(active->name()));
    }
}
