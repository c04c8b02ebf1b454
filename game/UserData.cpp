/*
 * Turns each named accessor into one keyed read or write on the storage backend that the single
 * record owns. Integers and flags pass through four private helpers, while the double and the
 * string call the backend directly; both routes flush after a write. Nothing is cached here, so a
 * getter asks the backend again each time. The record also registers a debug variables provider
 * with GameEngine for as long as it lives.
 */
#include "game/UserData.h"

#include <utility>

#include "engine/storage/StorageBackend.h"
#include "game/GameEngine.h"

namespace game {

namespace {

// Function-local, so the pointer is constructed by the time its first caller asks for it, whatever
// the order of static initialisation.
std::unique_ptr<UserData>& theInstance() {
    static std::unique_ptr<UserData> s_instance;
    return s_instance;
}

}  // namespace

// A null backend makes no record and leaves a later call free to make one, so an existing record
// starts with a backend and the accessors use it unchecked.
void UserData::createInstance(std::unique_ptr<engine::storage::StorageBackend> backend) {
    if (!theInstance() && backend) {
        // The constructor is private, out of reach of std::make_unique, hence the plain new.
        theInstance().reset(new UserData(std::move(backend)));
    }
}

// Null again after destroyInstance. The pointer is borrowed, so one kept across that call dangles.
UserData* UserData::instance() {
    return theInstance().get();
}

void UserData::destroyInstance() {
    theInstance().reset();
}

UserData::UserData(std::unique_ptr<engine::storage::StorageBackend> backend) : m_backend(std::move(backend)) {
    m_debug_vars.engine = nullptr;
    m_debug_vars.priority = 100;
    // The engine receives the address of a member, so the record must stay where it was allocated;
    // the destructor takes the address back.
    GameEngine::instance().addDebugVarsProvider(&m_debug_vars);
}

// The body runs before the members are destroyed, so the provider is unregistered while
// m_debug_vars still exists.
UserData::~UserData() {
    GameEngine::instance().removeDebugVarsProvider(&m_debug_vars);
}

// The backend takes the fallback first, then key and group: getCoins ends as getInt(0, "coins",
// nullptr).
std::int32_t UserData::readInt(const char* key, const char* group, std::int32_t fallback) const {
    return m_backend->getInt(fallback, key, group);
}

// With the fallback fixed at false, callers cannot tell an unset flag from one stored as false.
bool UserData::readBool(const char* key, const char* group) const {
    return m_backend->getBool(false, key, group);
}

// setCoins(250) becomes setInt(250, "coins", nullptr) and then a flush. The flush result is
// dropped, so callers get no sign of a failed one.
void UserData::writeInt(const char* key, const char* group, std::int32_t value) {
    m_backend->setInt(value, key, group);
    (void)m_backend->flush();
}

void UserData::writeBool(const char* key, const char* group, bool value) {
    m_backend->setBool(value, key, group);
    (void)m_backend->flush();
}

std::int32_t UserData::getExampleProperty() const {
    return readInt(kExamplePropertyKey, kExamplePropertyGroup, 0);
}

void UserData::setExampleProperty(std::int32_t value) {
    writeInt(kExamplePropertyKey, kExamplePropertyGroup, value);
}

std::int32_t UserData::getHiscore() const {
    return readInt(kHiscoreKey, nullptr, 0);
}

// Stores the value without comparing it to the old one: with 900 stored, setHiscore(400) leaves
// 400. A caller that wants a maximum must compare first.
void UserData::setHiscore(std::int32_t value) {
    writeInt(kHiscoreKey, nullptr, value);
}

std::int32_t UserData::getHicoins() const {
    return readInt(kHicoinsKey, nullptr, 0);
}

void UserData::setHicoins(std::int32_t value) {
    writeInt(kHicoinsKey, nullptr, value);
}

std::int32_t UserData::getGems() const {
    return readInt(kGemsKey, nullptr, 0);
}

void UserData::setGems(std::int32_t value) {
    writeInt(kGemsKey, nullptr, value);
}

std::int32_t UserData::getCoins() const {
    return readInt(kCoinsKey, nullptr, 0);
}

// Replaces the balance only. Going from 100 to 70 leaves the spent and acquired totals alone; they
// have their own keys and setters.
void UserData::setCoins(std::int32_t value) {
    writeInt(kCoinsKey, nullptr, value);
}

std::int32_t UserData::getTotalCoinsSpent() const {
    return readInt(kTotalCoinsSpentKey, nullptr, 0);
}

void UserData::setTotalCoinsSpent(std::int32_t value) {
    writeInt(kTotalCoinsSpentKey, nullptr, value);
}

std::int32_t UserData::getTotalCoinsAcquired() const {
    return readInt(kTotalCoinsAcquiredKey, nullptr, 0);
}

void UserData::setTotalCoinsAcquired(std::int32_t value) {
    writeInt(kTotalCoinsAcquiredKey, nullptr, value);
}

std::int32_t UserData::getTotalJadeSpent() const {
    return readInt(kTotalJadeSpentKey, nullptr, 0);
}

void UserData::setTotalJadeSpent(std::int32_t value) {
    writeInt(kTotalJadeSpentKey, nullptr, value);
}

std::int32_t UserData::getTotalJadeAcquired() const {
    return readInt(kTotalJadeAcquiredKey, nullptr, 0);
}

void UserData::setTotalJadeAcquired(std::int32_t value) {
    writeInt(kTotalJadeAcquiredKey, nullptr, value);
}

std::int32_t UserData::getTotalRunsCompleted() const {
    return readInt(kTotalRunsCompletedKey, nullptr, 0);
}

// Takes the new total, not an increment: to count one more run, pass getTotalRunsCompleted() + 1.
void UserData::setTotalRunsCompleted(std::int32_t value) {
    writeInt(kTotalRunsCompletedKey, nullptr, value);
}

std::int32_t UserData::getTotalRunsStarted() const {
    return readInt(kTotalRunsStartedKey, nullptr, 0);
}

void UserData::setTotalRunsStarted(std::int32_t value) {
    writeInt(kTotalRunsStartedKey, nullptr, value);
}

std::int32_t UserData::getStoreVisits() const {
    return readInt(kStoreVisitsKey, nullptr, 0);
}

void UserData::setStoreVisits(std::int32_t value) {
    writeInt(kStoreVisitsKey, nullptr, value);
}

// Reads 0.0 until a time is stored, the same as a stored 0.0.
double UserData::getFirstStartup() const {
    return m_backend->getDouble(0.0, kFirstStartupKey, nullptr);
}

// No write helper covers doubles, so the flush that completes a write is spelled out here.
void UserData::setFirstStartup(double seconds) {
    m_backend->setDouble(seconds, kFirstStartupKey, nullptr);
    (void)m_backend->flush();
}

// Gives "ninja" until a name is stored, and does not consult the costume_owned group.
std::string UserData::getWornCostume() const {
    return m_backend->getString(kDefaultCostume, kWornCostumeKey, nullptr);
}

// The name is passed as a C string, so an embedded null character would cut it short.
void UserData::setWornCostume(const std::string& name) {
    m_backend->setString(name.c_str(), kWornCostumeKey, nullptr);
    (void)m_backend->flush();
}

bool UserData::getRewardGiven() const {
    return readBool(kRewardGivenKey, nullptr);
}

// Does not say whether the flag was already set, so a caller that must act once has to ask
// getRewardGiven first.
void UserData::setRewardGiven() {
    writeBool(kRewardGivenKey, nullptr, true);
}

bool UserData::getLoginRewardGiven() const {
    return readBool(kLoginRewardGivenKey, nullptr);
}

void UserData::setLoginRewardGiven() {
    writeBool(kLoginRewardGivenKey, nullptr, true);
}

bool UserData::getCoinDoublerActivated() const {
    return readBool(kCoinDoublerActiveKey, nullptr);
}

void UserData::activateCoinDoubler() {
    writeBool(kCoinDoublerActiveKey, nullptr, true);
}

bool UserData::getFBPostPermissionsRequested() const {
    return readBool(kFBPermsRequestedKey, nullptr);
}

void UserData::setFBPostPermissionsRequested(bool value) {
    writeBool(kFBPermsRequestedKey, nullptr, value);
}

bool UserData::getFBPostPermissionsGranted() const {
    return readBool(kFBPermsGrantedKey, nullptr);
}

void UserData::setFBPostPermissionsGranted(bool value) {
    writeBool(kFBPermsGrantedKey, nullptr, value);
}

bool UserData::getTutorialViewed() const {
    return readBool(kTutorialViewedKey, nullptr);
}

void UserData::setTutorialViewed(bool value) {
    writeBool(kTutorialViewedKey, nullptr, value);
}

bool UserData::getInteractiveTutorialViewed() const {
    return readBool(kInteractiveTutorialViewedKey, nullptr);
}

void UserData::setInteractiveTutorialViewed(bool value) {
    writeBool(kInteractiveTutorialViewedKey, nullptr, value);
}

bool UserData::getTutorialComplete() const {
    return readBool(kTutorialCompleteKey, nullptr);
}

void UserData::setTutorialComplete(bool value) {
    writeBool(kTutorialCompleteKey, nullptr, value);
}

bool UserData::getLeftHanded() const {
    return readBool(kLeftHandedKey, nullptr);
}

void UserData::setLeftHanded(bool value) {
    writeBool(kLeftHandedKey, nullptr, value);
}

bool UserData::hasSeenIAPWarning() const {
    return readBool(kSeenIAPWarningKey, nullptr);
}

void UserData::setHasSeenIAPWarning(bool value) {
    writeBool(kSeenIAPWarningKey, nullptr, value);
}

// An id with nothing stored reads 1, so the result alone does not tell a new mission from one
// stored at tier 1.
std::int32_t UserData::getMissionTier(const std::string& id) const {
    return readInt(id.c_str(), kMissionTiersGroup, 1);
}

// Tier and progress share the id but not the group, so changing the tier leaves the mission's
// progress as it was.
void UserData::setMissionTier(const std::string& id, std::int32_t tier) {
    writeInt(id.c_str(), kMissionTiersGroup, tier);
}

std::int32_t UserData::getMissionProgress(const std::string& id) const {
    return readInt(id.c_str(), kMissionProgressGroup, 0);
}

void UserData::setMissionProgress(const std::string& id, std::int32_t progress) {
    writeInt(id.c_str(), kMissionProgressGroup, progress);
}

std::int32_t UserData::getUpgradeRank(const std::string& id) const {
    return readInt(id.c_str(), kUpgradeRanksGroup, 0);
}

void UserData::setUpgradeRank(const std::string& id, std::int32_t rank) {
    writeInt(id.c_str(), kUpgradeRanksGroup, rank);
}

std::int32_t UserData::getMissionOrdering(const std::string& id) const {
    return readInt(id.c_str(), kMissionOrderGroup, 0);
}

void UserData::setMissionOrdering(const std::string& id, std::int32_t order) {
    writeInt(id.c_str(), kMissionOrderGroup, order);
}

bool UserData::getQueuedPowerup(const std::string& id) const {
    return readBool(id.c_str(), kQueuedPowerupGroup);
}

// False is stored as a value, not removed as a key; getQueuedPowerup reads false either way.
void UserData::setQueuedPowerup(const std::string& id, bool queued) {
    writeBool(id.c_str(), kQueuedPowerupGroup, queued);
}

bool UserData::getOwnedCostume(const std::string& id) const {
    return readBool(id.c_str(), kCostumeOwnedGroup);
}

// Independent of the worn costume: clearing ownership leaves worn_costume naming the same one.
void UserData::setOwnedCostume(const std::string& id, bool owned) {
    writeBool(id.c_str(), kCostumeOwnedGroup, owned);
}

}  // namespace game
