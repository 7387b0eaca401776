/*
 * Registers the enemy spawning components and keeps a log of the rounds played, reported as the
 * "roundLog" section of the run summary. GameStart resets the combat tally and appends a record;
 * LevelComplete or PlayerDied closes the last record with the figures of that moment.
 */
#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/enemies/enemy_dropping_shard.h"
#include "characters/enemies/enemy_spawn_follow.h"
#include "characters/enemies/enemy_spawner.h"
#include "characters/enemies/enemy_upgrade_scaler.h"
#include "core/flow/game_events.h"
#include "game/execution_order.h"
#include "game/game.h"
#include "platform/assets.h"
#include "weapons/guns/combat_tally.h"

#include <string>
#include <vector>

namespace {
// One round of the run as the summary reports it.
struct RoundRecord {
    int shots = 0, hits = 0, kills = 0;
    float playerHealth = 0.f;
    bool playerPresent = false;
    // "running" also marks an open record: EndRound closes a record only while it has this value.
    std::string ended = "running";
};

struct RoundLog {
    std::vector<RoundRecord> rounds;
    Subscription start, won, died;
};

RoundLog& Rounds() {
    static RoundLog log;
    return log;
}

// Copies the tally and the player's health into the round being played.
void Capture(RoundRecord& r) {
    r.shots = CombatTally::Shots();
    r.hits = CombatTally::Hits();
    r.kills = CombatTally::Kills();
    const Character* p = PlayerManager::Player();
    // A missing player and a player without health are treated alike: health 0 and not present,
    // which the summary writes as null.
    const CharacterHealth* h = p ? p->Health.Get() : nullptr;
    r.playerPresent = h != nullptr;
    r.playerHealth = h ? h->GetHealth() : 0.f;
}

void EndRound(const char* how) {
    RoundLog& log = Rounds();
    // The first ending counts: a PlayerDied after a LevelComplete finds "won" and changes nothing.
    // An ending before the first round is ignored.
    if (log.rounds.empty() || log.rounds.back().ended != "running") return;
    Capture(log.rounds.back());
    log.rounds.back().ended = how;
}
}  // namespace

void RegisterSpawningTypes() {
    Assets::RegisterComponent<EnemySpawner>("EnemySpawner");
    Assets::RegisterComponent<EnemySpawnFollow>("EnemySpawnFollow");
    Assets::RegisterComponent<EnemyDroppingShard>("EnemyDroppingShard");
    Assets::RegisterComponent<EnemyUpgradeScaler>("EnemyUpgradeScaler", ExecutionOrder::EnemyUpgradeScaler);

    RoundLog& log = Rounds();
    // A round starts in play: room for a long run of them is kept from the start.
    if (log.rounds.capacity() < 64) log.rounds.reserve(64);
    log.start = GameEvents::GameStart().Subscribe([] {
        CombatTally::Reset();
        Rounds().rounds.emplace_back();
    });
    log.won = GameEvents::LevelComplete().Subscribe([] { EndRound("won"); });
    log.died = GameEvents::PlayerDied().Subscribe([] { EndRound("died"); });
    AddSummarySection("roundLog", [] {
        nlohmann::json list = nlohmann::json::array();
        const std::vector<RoundRecord>& rounds = Rounds().rounds;
        for (size_t i = 0; i < rounds.size(); ++i) {
            // Works on a copy, so that taking the summary in the middle of a round leaves the
            // logged record open and unchanged.
            RoundRecord r = rounds[i];
            if (r.ended == "running") Capture(r);
            nlohmann::json j;
            // Rounds are numbered from 1, so rounds[0] is reported as round 1.
            j["round"] = i + 1;
            j["shots"] = r.shots;
            j["hits"] = r.hits;
            j["kills"] = r.kills;
            j["playerHealth"] = r.playerPresent ? nlohmann::json(r.playerHealth) : nlohmann::json(nullptr);
            j["ended"] = r.ended;
            list.push_back(std::move(j));
        }
        return list;
    });
}
