#pragma once
// The player's saved progress: scores, currencies, run counters, tutorial and reward flags, and the
// families of values a script names by id (mission tiers and progress, upgrade ranks, mission order,
// queued power-ups, owned costumes), each under a fixed key and group with a fixed default. Every
// write goes to the store and writes its file at once, so no progress waits in memory; a read
// writes nothing. One record for the process, made at start-up over the per-player store, so that
// after a change of player the same record reads and writes the new player's file.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/LifeTracked.h"
#include "engine/scene/DebugVarsProvider.h"

namespace engine::storage {
class StorageBackend;
}  // namespace engine::storage

namespace game {

class UserData : public engine::LifeTracked {
public:
    // The keys (unnamed group unless one is named) and the family groups.
    static constexpr const char* kExamplePropertyKey = "property_name";
    static constexpr const char* kExamplePropertyGroup = "property_group (optional)";
    static constexpr const char* kHiscoreKey = "hiscore";
    static constexpr const char* kHicoinsKey = "hicoins";
    static constexpr const char* kGemsKey = "gems";
    static constexpr const char* kCoinsKey = "coins";
    static constexpr const char* kTotalCoinsSpentKey = "total_coins_spent";
    static constexpr const char* kTotalCoinsAcquiredKey = "total_coins_acquired";
    static constexpr const char* kTotalJadeSpentKey = "total_jade_spent";
    static constexpr const char* kTotalJadeAcquiredKey = "total_jade_acquired";
    static constexpr const char* kTotalRunsCompletedKey = "total_runs_completed";
    static constexpr const char* kTotalRunsStartedKey = "total_runs_started";
    static constexpr const char* kStoreVisitsKey = "store_visits";
    static constexpr const char* kFirstStartupKey = "first_startup";
    static constexpr const char* kWornCostumeKey = "worn_costume";
    static constexpr const char* kDefaultCostume = "ninja";
    static constexpr const char* kRewardGivenKey = "reward_given";
    static constexpr const char* kLoginRewardGivenKey = "login_reward_given";
    static constexpr const char* kCoinDoublerActiveKey = "coin_doubler_active";
    static constexpr const char* kFBPermsRequestedKey = "fb_perms_requested";
    static constexpr const char* kFBPermsGrantedKey = "fb_perms_granted";
    static constexpr const char* kTutorialViewedKey = "tutorial_viewed";
    static constexpr const char* kInteractiveTutorialViewedKey = "interactive_tutorial_viewed";
    static constexpr const char* kTutorialCompleteKey = "tutorial_complete";
    static constexpr const char* kLeftHandedKey = "left_handed";
    static constexpr const char* kSeenIAPWarningKey = "seen_iap_warning";
    static constexpr const char* kMissionTiersGroup = "mission_tiers";
    static constexpr const char* kMissionProgressGroup = "mission_progress";
    static constexpr const char* kUpgradeRanksGroup = "upgrade_ranks";
    static constexpr const char* kMissionOrderGroup = "mission_order";
    static constexpr const char* kQueuedPowerupGroup = "queued_powerup";
    static constexpr const char* kCostumeOwnedGroup = "costume_owned";

    // The first call makes the record over `backend`; a later one lets `backend` go.
    static void createInstance(std::unique_ptr<engine::storage::StorageBackend> backend);
    // Null before createInstance.
    [[nodiscard]] static UserData* instance();
    // Ends the record (the end of the program, or of a test), so that a later createInstance makes
    // a new one.
    static void destroyInstance();

    UserData(const UserData&) = delete;
    UserData& operator=(const UserData&) = delete;
    ~UserData();

    [[nodiscard]] engine::storage::StorageBackend& backend() const { return *m_backend; }

    [[nodiscard]] std::int32_t getExampleProperty() const;
    void setExampleProperty(std::int32_t value);
    [[nodiscard]] std::int32_t getHiscore() const;
    void setHiscore(std::int32_t value);
    [[nodiscard]] std::int32_t getHicoins() const;
    void setHicoins(std::int32_t value);
    [[nodiscard]] std::int32_t getGems() const;
    void setGems(std::int32_t value);
    [[nodiscard]] std::int32_t getCoins() const;
    void setCoins(std::int32_t value);
    [[nodiscard]] std::int32_t getTotalCoinsSpent() const;
    void setTotalCoinsSpent(std::int32_t value);
    [[nodiscard]] std::int32_t getTotalCoinsAcquired() const;
    void setTotalCoinsAcquired(std::int32_t value);
    [[nodiscard]] std::int32_t getTotalJadeSpent() const;
    void setTotalJadeSpent(std::int32_t value);
    [[nodiscard]] std::int32_t getTotalJadeAcquired() const;
    void setTotalJadeAcquired(std::int32_t value);
    [[nodiscard]] std::int32_t getTotalRunsCompleted() const;
    void setTotalRunsCompleted(std::int32_t value);
    [[nodiscard]] std::int32_t getTotalRunsStarted() const;
    void setTotalRunsStarted(std::int32_t value);
    [[nodiscard]] std::int32_t getStoreVisits() const;
    void setStoreVisits(std::int32_t value);

    [[nodiscard]] double getFirstStartup() const;
    void setFirstStartup(double seconds);
    [[nodiscard]] std::string getWornCostume() const;
    void setWornCostume(const std::string& name);

    // These three are only ever set: each setter stores true.
    [[nodiscard]] bool getRewardGiven() const;
    void setRewardGiven();
    [[nodiscard]] bool getLoginRewardGiven() const;
    void setLoginRewardGiven();
    [[nodiscard]] bool getCoinDoublerActivated() const;
    void activateCoinDoubler();

    [[nodiscard]] bool getFBPostPermissionsRequested() const;
    void setFBPostPermissionsRequested(bool value);
    [[nodiscard]] bool getFBPostPermissionsGranted() const;
    void setFBPostPermissionsGranted(bool value);
    [[nodiscard]] bool getTutorialViewed() const;
    void setTutorialViewed(bool value);
    [[nodiscard]] bool getInteractiveTutorialViewed() const;
    void setInteractiveTutorialViewed(bool value);
    [[nodiscard]] bool getTutorialComplete() const;
    void setTutorialComplete(bool value);
    [[nodiscard]] bool getLeftHanded() const;
    void setLeftHanded(bool value);
    [[nodiscard]] bool hasSeenIAPWarning() const;
    void setHasSeenIAPWarning(bool value);

    // The families: the id is the key, the family its group. Mission tiers start at 1, the other
    // numbers at 0, the flags false.
    [[nodiscard]] std::int32_t getMissionTier(const std::string& id) const;
    void setMissionTier(const std::string& id, std::int32_t tier);
    [[nodiscard]] std::int32_t getMissionProgress(const std::string& id) const;
    void setMissionProgress(const std::string& id, std::int32_t progress);
    [[nodiscard]] std::int32_t getUpgradeRank(const std::string& id) const;
    void setUpgradeRank(const std::string& id, std::int32_t rank);
    [[nodiscard]] std::int32_t getMissionOrdering(const std::string& id) const;
    void setMissionOrdering(const std::string& id, std::int32_t order);
    [[nodiscard]] bool getQueuedPowerup(const std::string& id) const;
    void setQueuedPowerup(const std::string& id, bool queued);
    [[nodiscard]] bool getOwnedCostume(const std::string& id) const;
    void setOwnedCostume(const std::string& id, bool owned);

private:
    explicit UserData(std::unique_ptr<engine::storage::StorageBackend> backend);

    [[nodiscard]] std::int32_t readInt(const char* key, const char* group, std::int32_t fallback) const;
    [[nodiscard]] bool readBool(const char* key, const char* group) const;
    // Each write ends in a flush; a failed one keeps the value in the store for the next flush.
    void writeInt(const char* key, const char* group, std::int32_t value);
    void writeBool(const char* key, const char* group, bool value);

    std::unique_ptr<engine::storage::StorageBackend> m_backend;
    engine::DebugVarsProvider m_debug_vars;
};

}  // namespace game
