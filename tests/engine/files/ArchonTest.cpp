/*
 * Databases backed by temporary folders are mounted into the registry and then reached by scheme
 * and path, to check which database answers, which provider may refuse a file and what happens on
 * failure. Some tests build an Archon of their own, so that providers, controllers and the first
 * initialize start from nothing. Others use the shared instance, where databases stay mounted
 * after a test ends, and so give their names a suffix. The order of mounting matters throughout:
 * the newest database is asked first, for files as well as for localized text. Language and region
 * codes are checked separately, against tables.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/Archon.h"
#include "engine/files/ArchonController.h"
#include "engine/files/ArchonDbSecurityProvider.h"
#include "engine/files/ArchonName.h"
#include "engine/files/LocalFile.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Archon;
using Language = engine::Archon::Language;
using Region = engine::Archon::Region;
using engine::URI;
using kr::test::FolderArchonDb;

// The registry lives for the whole process, so every test mounts databases of its own names.
std::string unique(const std::string& name) {
    // Works only while a test is running, as there is no current test info otherwise. Within one
    // test the same name gives the same string, so it can be called again instead of being stored.
    return name + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Gives an empty string for a null file as well as for an empty one, so a test that must tell them
// apart checks the pointer itself.
std::string contents(const std::shared_ptr<engine::File>& file) {
    std::string text;
    if (file) {
        file->readAll(text);
    }
    return text;
}

TEST(Archon, ParsesLanguagesAndRegionsByTheirTables) {
    const struct {
        const char* code;
        std::optional<Language> language;
    } languages[] = {
        {"ar", Language::Arabic},
        {"de", Language::German},
        {"en", Language::English},
        {"fr", Language::French},
        {"ja", Language::Japanese},
        {"it", Language::Italian},
        {"ko", Language::Korean},
        {"es", Language::Spanish},
        {"zh", Language::Chinese},
        {"ru", Language::Russian},
        {"pt", Language::Portuguese},
        {"zh-Hans", Language::ChineseSimplified},
        {"zh-Hant", Language::ChineseTraditional},
        {"pt-PT", Language::Portuguese},  // the one code with a region in the table
        {"PT", std::nullopt},
        {"EN", std::nullopt},
        {"en-US", std::nullopt},
        {"pt-BR", std::nullopt},
        {"zh-hans", std::nullopt},
        {"", std::nullopt},
        {"english", std::nullopt},
    };
    for (const auto& c : languages) {
        EXPECT_EQ(Archon::parseLanguage(c.code), c.language) << c.code;
        // Two codes lead to Portuguese, and it turns back into "pt", so "pt-PT" cannot make the
        // round trip.
        if (c.language && std::string(c.code) != "pt-PT") {
            EXPECT_EQ(Archon::languageToString(*c.language), c.code);
        }
    }
    // Japanese and Italian keep their numbers out of alphabetical order.
    EXPECT_EQ(static_cast<int>(Language::Japanese), 4);
    EXPECT_EQ(static_cast<int>(Language::Italian), 5);
    // Numbers outside the table give an empty string and are not used as an index.
    EXPECT_EQ(Archon::languageToString(static_cast<Language>(13)), "");
    EXPECT_EQ(Archon::languageToString(static_cast<Language>(-1)), "");

    // Two capitals or two small letters match, but a mix such as "Mx" does not. Whatever does not
    // match becomes US, so the result cannot tell an unknown region from a real "US".
    const struct {
        const char* code;
        Region region;
    } regions[] = {
        {"DE", Region::DE}, {"de", Region::DE}, {"ES", Region::ES},  {"es", Region::ES},
        {"FR", Region::FR}, {"fr", Region::FR}, {"JP", Region::JP},  {"jp", Region::JP},
        {"IT", Region::IT}, {"it", Region::IT}, {"KR", Region::KR},  {"kr", Region::KR},
        {"MX", Region::MX}, {"mx", Region::MX}, {"GB", Region::GB},  {"gb", Region::GB},
        {"BR", Region::BR}, {"br", Region::BR}, {"PT", Region::PT},  {"pt", Region::PT},
        {"US", Region::US}, {"us", Region::US}, {"Mx", Region::US},  {"mX", Region::US},
        {"", Region::US},   {"UK", Region::US}, {"DEU", Region::US}, {"de-DE", Region::US},
    };
    for (const auto& c : regions) {
        EXPECT_EQ(Archon::parseRegion(c.code), c.region) << c.code;
    }
}

TEST(Archon, ChoosesTheMainLanguageWithTheRegionDropped) {
    // Plain "zh" is left out on purpose: "zh-Hans-CN" loses "-CN" and matches "zh-Hans", while
    // "zh-TW" is cut to "zh", finds nothing and goes to the default. A region is two capitals or
    // three digits, as in "es-419"; the four characters of "Latn" or "1234" are not one and stay,
    // so those codes match nothing.
    const std::vector<std::string> supported = {"de", "en", "es", "fr",      "it",     "ja",
                                                "ko", "pt", "ru", "zh-Hans", "zh-Hant"};
    const struct {
        const char* device;
        Language chosen;
    } cases[] = {
        {"de", Language::German},
        {"de-DE", Language::German},
        {"de-AT", Language::German},
        {"pt-PT", Language::Portuguese},
        {"pt-BR", Language::Portuguese},
        {"es-419", Language::Spanish},
        {"en-GB", Language::English},
        {"zh-Hans", Language::ChineseSimplified},
        {"zh-Hans-CN", Language::ChineseSimplified},
        {"zh-Hant-TW", Language::ChineseTraditional},
        // Codes the build does not support go to the default.
        {"zh", Language::English},
        {"zh-TW", Language::English},
        {"ar", Language::English},
        {"ar-EG", Language::English},
        {"xx-YY", Language::English},
        // Only a region is dropped, never a script or anything longer.
        {"ja-Latn", Language::English},
        {"fr-1234", Language::English},
        {"PT", Language::English},
        {"-PT", Language::English},
        {"", Language::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Archon::chooseMainLanguage(c.device, supported, "en"), c.chosen) << c.device;
    }
    // The default is a code too and is parsed like one. When it is unknown itself, the last resort
    // is English.
    EXPECT_EQ(Archon::chooseMainLanguage("ar", supported, "fr"), Language::French);
    EXPECT_EQ(Archon::chooseMainLanguage("ar", supported, "klingon"), Language::English);
    // A supported code that the table does not know is not a language.
    EXPECT_EQ(Archon::chooseMainLanguage("tlh", {"tlh"}, "de"), Language::German);
}

// Counts the firings of the two events and registers providers as the real subscribers do.
struct EventCounts {
    int security_providers = 0;
    int controllers = 0;
    Archon* fired_with = nullptr;
};

// Refuses a single stored name and accepts the others, keeping a record of what it was asked so
// that a test can see under which name a file was checked.
class RefusingProvider : public engine::ArchonDbSecurityProvider {
public:
    explicit RefusingProvider(std::string refused) : m_refused(std::move(refused)) {}
    // Expects a file on each call: the question comes after the database has found something, not
    // for names that do not exist.
    [[nodiscard]] bool validate(const std::string& storedName, std::shared_ptr<engine::File>& file) override {
        EXPECT_TRUE(file);
        asked.push_back(storedName);
        return storedName != m_refused;
    }
    std::vector<std::string> asked;

private:
    std::string m_refused;
};

// Registers from inside the event, which is when initialize expects providers to arrive. The user
// data must point to an EventCounts that is still alive.
void onSecurityProviders(void* userData, Archon* archon) {
    auto* counts = static_cast<EventCounts*>(userData);
    ++counts->security_providers;
    counts->fired_with = archon;
    archon->registerSecurityProvider("secured", std::make_unique<RefusingProvider>("refused.txt"));
}

// Its own count goes up before the comparison, so the two are equal only if the providers' event
// has already fired in the same round, 1 against 1.
void onControllers(void* userData, Archon* archon) {
    auto* counts = static_cast<EventCounts*>(userData);
    ++counts->controllers;
    EXPECT_EQ(counts->security_providers, counts->controllers);  // the providers' event comes first
    EXPECT_EQ(counts->fired_with, archon);
}

TEST(Archon, OnlyTheFirstInitializeCountsAndFiresTheEvents) {
    EXPECT_EQ(Archon::getSecurityProvidersEvent().name(), "Archon_getSecurityProvidersEvent");
    EXPECT_EQ(Archon::getSecurityProvidersEvent().description(),
              "Called when Archon is created to fill in its list of security providers.");
    EXPECT_EQ(Archon::onGetControllersEvent().name(), "Archon_onGetControllersEvent");
    EXPECT_EQ(Archon::onGetControllersEvent().description(),
              "Called when Archon is created to populate controllers.");

    // An instance of its own, because initialize takes effect once and the shared registry would
    // keep these settings for later tests.
    Archon archon;
    EXPECT_FALSE(archon.isInitialized());
    EXPECT_EQ(archon.getMainLanguage(), Language::English);
    EXPECT_EQ(archon.getFallbackLanguage(), Language::English);
    EXPECT_EQ(archon.getRegion(), Region::US);
    EXPECT_EQ(archon.getSubConfig(), "");

    // The events belong to the class and not to one Archon, so they hold this address until it is
    // unsubscribed. Both subscriptions have to end before this variable does, or a later
    // initialize would write through a dead pointer.
    EventCounts counts;
    Archon::getSecurityProvidersEvent().subscribe(&onSecurityProviders, &counts);
    Archon::onGetControllersEvent().subscribe(&onControllers, &counts);
    dbg::PrintCapture capture;
    archon.initialize(Language::ChineseSimplified, Language::German, Region::FR, "high-quality");
    // Each argument differs from the first call, so any setting that was overwritten would show
    // below.
    archon.initialize(Language::Russian, Language::French, Region::JP, "low-quality");
    Archon::getSecurityProvidersEvent().unsubscribe(&onSecurityProviders, &counts);
    Archon::onGetControllersEvent().unsubscribe(&onControllers, &counts);

    EXPECT_EQ(counts.security_providers, 1);
    EXPECT_EQ(counts.controllers, 1);
    EXPECT_EQ(counts.fired_with, &archon);
    EXPECT_TRUE(archon.isInitialized());
    EXPECT_EQ(archon.getMainLanguage(), Language::ChineseSimplified);
    EXPECT_EQ(archon.getFallbackLanguage(), Language::German);
    EXPECT_EQ(archon.getRegion(), Region::FR);
    EXPECT_EQ(archon.getSubConfig(), "high-quality");
    // The list is compared as a whole, so the ignored second initialize must not print anything
    // either.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                      "Archon: Initialized, using main language 'zh-Hans', fallback language "
                                      "'de', and sub-config 'high-quality'"}));
    // The provider the subscriber registered stays, and a second one for the name is refused.
    auto& registered = archon.getSecurityProvider("secured");
    archon.registerSecurityProvider("secured", std::make_unique<RefusingProvider>("other.txt"));
    EXPECT_TRUE(capture.contains(
        "Archon::registerSecurityProvider - WARNING - db named 'secured' already has a security provider"));
    EXPECT_EQ(&archon.getSecurityProvider("secured"), &registered);
    // The provider expects a file that is not null. The variable has the base type because
    // validate takes a reference to exactly that pointer type.
    std::shared_ptr<engine::File> file = std::make_shared<engine::LocalFileImpl>(URI(), "/dev/null");
    // Tells the two providers apart by behavior: the one that was turned away would have accepted
    // this name.
    EXPECT_FALSE(registered.validate("refused.txt", file));
}

TEST(Archon, DatabasesApplyTheProviderOfTheirName) {
    kr::test::TempDir dir;
    dir.write("refused.txt", "refused");
    dir.write("accepted.txt", "accepted");
    Archon archon;
    auto provider = std::make_unique<RefusingProvider>("refused.txt");
    // Taken before the move, since the registry owns the provider afterwards. It stays valid as
    // long as the archon does.
    RefusingProvider& refusing = *provider;
    // A null provider must not take the name, or the registration that follows would be turned
    // away as the second one.
    archon.registerSecurityProvider("secured", nullptr);  // ignored
    archon.registerSecurityProvider("secured", std::move(provider));
    const auto secured = std::make_shared<FolderArchonDb>("secured", dir.path());
    secured->addSymbolicName("alias", "refused.txt");
    // The same folder under another name, so any difference in what opens comes from the provider
    // alone.
    const auto open = std::make_shared<FolderArchonDb>("open", dir.path());
    ASSERT_TRUE(archon.mount(secured));
    ASSERT_TRUE(archon.mount(open));

    // A named database tries the path as a symbolic name and then as a stored one, and the
    // provider refuses both times, which makes two questions. The alias below leads to the same
    // stored name once and has no stored file of its own, which makes the third.
    EXPECT_FALSE(archon.open(URI("secured", "refused.txt")));
    EXPECT_FALSE(archon.open(URI("secured", "alias")));
    EXPECT_EQ(contents(archon.open(URI("secured", "accepted.txt"))), "accepted");
    // Asked with the stored name, also when the file was asked for by a symbolic one.
    EXPECT_EQ(std::count(refusing.asked.begin(), refusing.asked.end(), "refused.txt"), 3);
    EXPECT_EQ(std::count(refusing.asked.begin(), refusing.asked.end(), "alias"), 0);
    // Another name has the provider that accepts everything.
    EXPECT_EQ(contents(archon.open(URI("open", "refused.txt"))), "refused");
    std::shared_ptr<engine::File> none;
    // A name without a registered provider still gets one, and it accepts even a null file without
    // looking at it.
    EXPECT_TRUE(archon.getSecurityProvider("unknown").validate("refused.txt", none));

    std::vector<std::shared_ptr<engine::File>> found;
    // The pattern matches both text files and the alias, but two of those three lead to the
    // refused file. A search must leave such files out as well, or it would be a way around the
    // provider.
    archon.findURIs("secured", "\\.txt$|alias", found);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0]->getURI(), URI("secured", "accepted.txt"));
}

// Supplies databases for names and redirects URIs, as a registry extension would.
class TestController : public engine::ArchonController {
public:
    // A null database or an empty translation means that this controller has no answer.
    TestController(std::shared_ptr<engine::ArchonDb> database, std::optional<URI> translation)
        : m_database(std::move(database)), m_translation(std::move(translation)) {}
    [[nodiscard]] std::optional<URI> translate(const URI& /*uri*/) override { return m_translation; }
    // Notes the name even when it has nothing to give, which lets the test see that the controller
    // was asked.
    [[nodiscard]] std::shared_ptr<engine::ArchonDb> createDb(const std::string& name) override {
        asked.push_back(name);
        return m_database;
    }
    std::vector<std::string> asked;

private:
    std::shared_ptr<engine::ArchonDb> m_database;
    std::optional<URI> m_translation;
};

TEST(Archon, MountByNameTakesTheLastControllersAnswerThenTheEmbeddedFactory) {
    kr::test::TempDir dir;
    dir.write("file.txt", "package");
    Archon archon;
    dbg::PrintCapture capture;
    // With neither a controller nor a factory there is nobody to make the database, so mounting by
    // name fails with a warning.
    EXPECT_FALSE(archon.mount("engine"));
    EXPECT_TRUE(capture.contains(
        "Archon::platformCreateEmbeddedArchonDb - WARNING - no packages are known, 'engine' cannot be made"));

    std::vector<std::string> made;
    // The lambda refers to local variables of the test, so the archon must not mount by name after
    // they are gone.
    archon.setEmbeddedDbFactory([&](Archon& registry,
                                    const std::string& name) -> std::shared_ptr<engine::ArchonDb> {
        EXPECT_EQ(&registry, &archon);
        made.push_back(name);
        if (name == "missing") {
            return nullptr;
        }
        // Two kinds of failure: "missing" yields no database at all, while "broken" yields one
        // whose folder does not exist, so it is the mounting that fails and prints the message.
        return std::make_shared<FolderArchonDb>(name, name == "broken" ? dir.file("nowhere") : dir.path());
    });
    // The ".archon" ending is taken off before the lookup and before the factory is asked, so both
    // spellings mean one database.
    const auto engineDb = archon.mount("engine.archon");
    ASSERT_TRUE(engineDb);
    EXPECT_EQ(engineDb->getName(), "engine");
    EXPECT_EQ(archon.mount("engine"), engineDb);  // found by name, nothing made or mounted again
    EXPECT_EQ(archon.mount("engine.archon"), engineDb);
    EXPECT_FALSE(archon.mount("missing"));
    EXPECT_FALSE(archon.mount("broken"));
    EXPECT_TRUE(capture.contains("Archon::mount - Unable to mount 'broken'"));
    // "engine" is listed once although it was asked for three times, which shows that the later
    // calls found the mounted database.
    EXPECT_EQ(made, (std::vector<std::string>{"engine", "missing", "broken"}));

    // Every controller is asked; a later empty answer replaces an earlier database.
    const auto fromController = std::make_shared<FolderArchonDb>("assets", dir.path());
    auto first = std::make_unique<TestController>(fromController, std::nullopt);
    auto second = std::make_unique<TestController>(nullptr, URI("engine", "file.txt"));
    // References are taken before ownership moves to the archon, so the recorded names can still
    // be read.
    TestController& firstRef = *first;
    TestController& secondRef = *second;
    archon.addController(std::move(first));
    archon.addController(std::move(second));
    // The first controller offers a database and the second answers null. The last answer counts,
    // so the result is null and the factory is asked in the end.
    const auto assets = archon.mount("assets");
    ASSERT_TRUE(assets);
    EXPECT_NE(assets, fromController);  // the factory made it
    EXPECT_EQ(firstRef.asked, (std::vector<std::string>{"assets"}));
    EXPECT_EQ(secondRef.asked, (std::vector<std::string>{"assets"}));

    // The first controller that translates decides where a URI leads.
    const auto file = archon.open(URI("anything", "at/all"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getURI(), URI("engine", "file.txt"));
}

TEST(Archon, LocalizedTextComesFromTheNewestDatabaseThatHasIt) {
    kr::test::TempDir dir;
    Archon archon;
    const auto older = std::make_shared<FolderArchonDb>("older", dir.path());
    older->addLocalizedString("greeting", {'o', 'l', 'd'});
    // A string that exists but is empty must be told apart from one that is missing: the first
    // gives an empty list below, the second no value.
    older->addLocalizedString("only-old", {});
    older->addLocalizedStyle("title", {.font = "older://font.ttf", .size = 20, .characters = {2, 3, 9}});
    older->addLocalizedStyle("plain", {.font = "older://plain.ttf", .size = 8});
    // These belong to the database and not to a style, and they must show up in a style whose font
    // comes from the other database.
    older->setWrapCharacters({' ', '-'});
    const auto newer = std::make_shared<FolderArchonDb>("newer", dir.path());
    newer->addLocalizedString("greeting", {'n', 'e', 'w'});
    newer->addLocalizedStyle("title", {.font = "newer://font.ttf",
                                       .size = 12,
                                       .characters = {3, 1, 3},
                                       .outline_width = 1.5F,
                                       .prepack_glyphs = true,
                                       .hinting = false});
    newer->addLocalizedStyle("plain", {});  // without a font: as if it were absent
    // The order of these two calls is what makes "newer" the newest.
    ASSERT_TRUE(archon.mount(older));
    ASSERT_TRUE(archon.mount(newer));

    // Copies the found characters into a vector, so that a missing string, an empty one and a
    // filled one can be compared directly.
    const auto text = [&](const std::string& key) -> std::optional<std::vector<std::uint32_t>> {
        const auto found = archon.getLocalizedString(key);
        if (!found) {
            return std::nullopt;
        }
        return std::vector<std::uint32_t>(found->begin(), found->end());
    };
    EXPECT_EQ(text("greeting"), (std::vector<std::uint32_t>{'n', 'e', 'w'}));
    EXPECT_EQ(text("only-old"), std::vector<std::uint32_t>{});
    EXPECT_EQ(text("missing"), std::nullopt);

    const auto title = archon.getLocalizedStyle("title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font, "newer://font.ttf");
    EXPECT_EQ(title->size, 12);
    EXPECT_EQ(title->outline_width, 1.5F);
    EXPECT_TRUE(title->prepack_glyphs);
    EXPECT_FALSE(title->hinting);
    // The characters of both databases are joined, sorted and stripped of repeats: {3, 1, 3} and
    // {2, 3, 9} give {1, 2, 3, 9}. Font and size are not joined; they come from the newest style
    // that has a font.
    EXPECT_EQ(std::vector<std::uint32_t>(title->characters.begin(), title->characters.end()),
              (std::vector<std::uint32_t>{1, 2, 3, 9}));
    EXPECT_EQ(std::vector<std::uint32_t>(title->wrap_characters.begin(), title->wrap_characters.end()),
              (std::vector<std::uint32_t>{' ', '-'}));

    const auto plain = archon.getLocalizedStyle("plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->font, "older://plain.ttf");
    EXPECT_EQ(plain->size, 8);
    EXPECT_FALSE(plain->outline_width);
    EXPECT_TRUE(plain->characters.empty());
    // An empty set has a null data pointer, not merely a length of zero.
    EXPECT_EQ(plain->characters.data(), nullptr);
    EXPECT_FALSE(archon.getLocalizedStyle("missing"));
}

TEST(Archon, InternedNamesShareOneString) {
    const engine::ArchonName first(std::string("scripts/main.lua"));
    // Put together from two parts so that the text equals the first but starts as a separate
    // string. The addresses can then be equal only if the names share storage.
    const engine::ArchonName second(std::string("scripts/") + "main.lua");
    const engine::ArchonName other(std::string("scripts/other.lua"));
    EXPECT_EQ(&first.get(), &second.get());
    EXPECT_NE(&first.get(), &other.get());
}

TEST(Archon, MountReportsEachOutcome) {
    kr::test::TempDir dir;
    dbg::PrintCapture capture;
    // The pointer type is spelled out because mount also takes a name, and a bare null would not
    // say which one is meant.
    EXPECT_FALSE(Archon::instance().mount(std::shared_ptr<engine::ArchonDb>()));
    EXPECT_TRUE(capture.contains("NULL pointer passed into Archon::mount"));

    const std::string name = unique("db");
    const auto database = std::make_shared<FolderArchonDb>(name, dir.path());
    // A database learns its registry through a successful mount. The failed mount further down
    // must leave this null.
    EXPECT_EQ(database->archon(), nullptr);
    ASSERT_TRUE(Archon::instance().mount(database));
    EXPECT_EQ(database->archon(), &Archon::instance());
    EXPECT_TRUE(capture.contains("Archon::mount - Succesfully mounted '" + name + "'"));

    // It is the same object that is refused here, not the name: another database under an already
    // mounted name is accepted and comes before the first.
    EXPECT_FALSE(Archon::instance().mount(database));
    EXPECT_TRUE(capture.contains("Archon::mount - WARNING - Trying to load Archon DB '" + name + "' twice"));

    const auto missing = std::make_shared<FolderArchonDb>(unique("missing"), dir.file("nowhere"));
    EXPECT_FALSE(Archon::instance().mount(missing));
    EXPECT_EQ(missing->archon(), nullptr);
    EXPECT_TRUE(capture.contains("Archon::mount - Unable to mount '" + unique("missing") + "'"));
}

TEST(Archon, SchemeNamesTheDatabaseAndTheNewestOfANameWins) {
    kr::test::TempDir older;
    kr::test::TempDir newer;
    older.write("a/b.txt", "older");
    older.write("only-old.txt", "old only");
    newer.write("a/b.txt", "newer");
    const std::string name = unique("db");
    ASSERT_TRUE(FolderArchonDb::mountFolder(name, older.path()));
    EXPECT_EQ(contents(Archon::instance().open(URI(name, "a/b.txt"))), "older");
    ASSERT_TRUE(FolderArchonDb::mountFolder(name, newer.path()));

    const auto file = Archon::instance().open(URI(name, "a/b.txt"));
    EXPECT_EQ(contents(file), "newer");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getURI(), URI(name, "a/b.txt"));
    EXPECT_NE(engine::LocalFileImpl::exact_cast(file.get()), nullptr);
    // A named lookup stops at the newest database of that name. A file that exists just in the
    // older one is therefore hidden and not found as a fallback.
    EXPECT_FALSE(Archon::instance().open(URI(name, "only-old.txt")));
    EXPECT_FALSE(Archon::instance().open(URI(name, "absent.txt")));
    EXPECT_FALSE(Archon::instance().open(URI(unique("unmounted"), "a/b.txt")));
    // "?" still reaches the older database under the name.
    EXPECT_EQ(contents(Archon::instance().open(URI("?", "only-old.txt"))), "old only");
}

TEST(Archon, WildcardSchemesAskEveryDatabaseNewestFirst) {
    kr::test::TempDir first;
    kr::test::TempDir second;
    // File names need the suffix too, since "?" and "?*" ask the databases left mounted by other
    // tests as well.
    const std::string shared = unique("shared") + ".txt";
    const std::string stored = unique("stored") + ".txt";
    const std::string symbol = unique("symbol");
    first.write(shared, "first");
    second.write(shared, "second");
    second.write(stored, "stored bytes");
    ASSERT_TRUE(FolderArchonDb::mountFolder(unique("first"), first.path()));
    // Only symbolic names open by "?"; only stored names by "?*".
    const auto bySymbol = std::make_shared<FolderArchonDb>(unique("second"), second.path(), false);
    bySymbol->addSymbolicName(symbol, stored);
    // This database does not offer its stored names to "?", so the shared file needs a symbolic
    // name equal to its own path to be found that way.
    bySymbol->addSymbolicName(shared, shared);
    ASSERT_TRUE(Archon::instance().mount(bySymbol));

    const auto file = Archon::instance().open(URI("?", shared));
    EXPECT_EQ(contents(file), "second");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getURI(), URI(unique("second"), shared));  // the database that answered

    EXPECT_EQ(contents(Archon::instance().open(URI("?", symbol))), "stored bytes");
    EXPECT_FALSE(Archon::instance().open(URI("?", stored)));
    EXPECT_EQ(contents(Archon::instance().open(URI("?*", stored))), "stored bytes");
    // "?*" passes over symbolic names, so the symbol that opened through "?" finds nothing here.
    EXPECT_FALSE(Archon::instance().open(URI("?*", symbol)));
    // A named database tries the symbolic name first, then the stored one.
    EXPECT_EQ(contents(Archon::instance().open(URI(unique("second"), symbol))), "stored bytes");
    EXPECT_EQ(contents(Archon::instance().open(URI(unique("second"), stored))), "stored bytes");
}

TEST(Archon, NamesOutsideTheDatabasesFolderOpenNothing) {
    kr::test::TempDir dir;
    dir.write("secret.txt", "secret");
    // The secret lies beside the folder that gets mounted, one level up, so it exists on disk and
    // a failed open cannot be put down to a missing file.
    dir.write("root/inside.txt", "inside");
    const std::string name = unique("db");
    const auto database = FolderArchonDb::mountFolder(name, dir.file("root"));
    ASSERT_TRUE(database);
    // A symbolic name is checked by where it leads, so an alias registered by the program itself
    // may not lead out of the folder either.
    database->addSymbolicName("alias", "../secret.txt");
    EXPECT_EQ(contents(Archon::instance().open(URI(name, "inside.txt"))), "inside");
    EXPECT_EQ(contents(Archon::instance().open(URI(name, "./inside.txt"))), "inside");
    // Four ways out: straight up, up after going through a name inside, the full path of the file,
    // and the alias. Each is tried under the named scheme and both wildcards, because these look
    // names up differently.
    for (const std::string& path : std::vector<std::string>{"../secret.txt", "inside/../../secret.txt",
                                                            dir.file("secret.txt"), "alias"}) {
        EXPECT_FALSE(Archon::instance().open(URI(name, path))) << path;
        EXPECT_FALSE(Archon::instance().open(URI("?", path))) << path;
        EXPECT_FALSE(Archon::instance().open(URI("?*", path))) << path;
    }
}

// Sorts the result, so the tests do not depend on the order of a search. Repeated URIs are kept
// and can be counted.
std::vector<std::string> uris(const std::vector<std::shared_ptr<engine::File>>& files) {
    std::vector<std::string> out;
    for (const auto& file : files) {
        out.push_back(file->getURI().getURI());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Archon, FindURIsSearchesInsideSymbolicNames) {
    kr::test::TempDir older;
    kr::test::TempDir newer;
    // Serves as the folder name, so that patterns searched through "?" do not match files from
    // other tests.
    const std::string tag = unique("find");
    older.write(tag + "/a.png", "old a");
    older.write(tag + "/c.png", "old c");
    newer.write(tag + "/a.png", "new a");
    newer.write(tag + "/b.png", "new b");
    newer.write(tag + "/b.png.txt", "text");
    const std::string oldName = unique("old");
    const std::string newName = unique("new");
    ASSERT_TRUE(FolderArchonDb::mountFolder(oldName, older.path()));
    ASSERT_TRUE(FolderArchonDb::mountFolder(newName, newer.path()));

    std::vector<std::shared_ptr<engine::File>> found;
    // The end anchor is what leaves out b.png.txt; without it the pattern would match in the
    // middle of that name.
    Archon::instance().findURIs(newName, "\\.png$", found);
    EXPECT_EQ(uris(found),
              (std::vector<std::string>{newName + "://" + tag + "/a.png", newName + "://" + tag + "/b.png"}));

    // Appends; a name the newer database supplied is not replaced by an older one.
    Archon::instance().findURIs("?", tag + "/[ac]\\.png", found);
    // The first search left a.png and b.png of the newer database. The second adds a.png again,
    // since results are appended without removing repeats, and c.png of the older one. The older
    // a.png is absent because the newer database already supplied that name.
    EXPECT_EQ(uris(found),
              (std::vector<std::string>{newName + "://" + tag + "/a.png", newName + "://" + tag + "/a.png",
                                        newName + "://" + tag + "/b.png", oldName + "://" + tag + "/c.png"}));
    found.clear();
    // The pattern has no anchors, so it matches part of a name: "/a" is enough to find a.png.
    Archon::instance().findURIs("?", tag + "/a", found);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(contents(found[0]), "new a");

    found.clear();
    Archon::instance().findURIs(unique("unmounted"), ".*", found);
    EXPECT_TRUE(found.empty());

    dbg::PrintCapture capture;
    Archon::instance().findURIs(newName, ".*", found);
    const std::size_t before = found.size();
    // The two images and b.png.txt, as ".*" matches any name.
    EXPECT_EQ(before, 3U);
    // A pattern that does not compile is reported and leaves the list as it was, so results
    // gathered earlier are kept.
    Archon::instance().findURIs(newName, "(unbalanced", found);
    EXPECT_EQ(found.size(), before);
    EXPECT_TRUE(capture.contains("Archon::findURIs - error compiling regex: '(unbalanced'"));
}

}  // namespace
