/*
 * Tests the class tree behind the engine's casts. Classes register themselves with a base, and a
 * numbering pass then gives each an id and the last id among its descendants, so that asking
 * whether one class derives from another becomes an interval test. The tests compare that answer
 * with a plain walk up the bases, on the process-wide tree and on small trees built by hand.
 * Numbering must have happened before ids mean anything, so one test runs in a fresh process, and
 * another registers a class late. The final test runs the compiler on wrong declarations and
 * expects its errors.
 */
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/casting/ClassInfo.h"
#include "engine/core/dbg/Print.h"
#include "tests/support/Python.h"
#include "tests/support/RegistrarProbe.h"
#include "tests/support/TempDir.h"

namespace {

using engine::casting::class_info;
using engine::casting::class_registry;

// A small hierarchy in this unit:   Animal -> {Dog -> Puppy, Cat}
class Animal : public engine::class_base {
    KR_CLASS(Animal, engine::class_base)
};
class Dog : public Animal {
    KR_CLASS(Dog, Animal)
};
class Cat : public Animal {
    KR_CLASS(Cat, Animal)
};
class Puppy : public Dog {
    KR_CLASS(Puppy, Dog)
};

}  // namespace

// Puppy is registered before its base Dog: the tree must come out the same.
KR_CLASS_IMPL(Puppy, Dog, "test::Puppy")
KR_CLASS_IMPL(Animal, engine::class_base, "test::Animal")
KR_CLASS_IMPL(Dog, Animal, "test::Dog")
KR_CLASS_IMPL(Cat, Animal, "test::Cat")

namespace {

// Is `d` declared (directly or through its bases) to derive from `b`?
bool declaredDerives(const class_info* d, const class_info* b) {
    // Walks the base pointers and uses no ids, which makes it an independent check on isA. A class
    // counts as deriving from itself.
    for (; d != nullptr; d = d->m_base) {
        if (d == b) {
            return true;
        }
    }
    return false;
}

// Checks that ids run from 0 without gaps, each record standing at the index equal to its id, and
// that intervals agree with the declared bases. The ASSERTs end only this helper; the calling test
// carries on after a fatal failure.
void expectTreeInvariants(const class_registry& registry) {
    const auto& all = registry.all();
    ASSERT_FALSE(all.empty());
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_NE(all[i], nullptr) << "gap at id " << i;
        EXPECT_EQ(all[i]->m_id, static_cast<std::int32_t>(i));
        EXPECT_LE(all[i]->m_id, all[i]->m_last_id);
    }
    // All ordered pairs are compared, so a wrong yes between unrelated classes is caught as well
    // as a missing yes.
    for (const class_info* d : all) {
        for (const class_info* b : all) {
            EXPECT_EQ(d->isA(*b), declaredDerives(d, b)) << d->m_name << " vs " << b->m_name;
        }
    }
    // Children are numbered in the order of their sibling chain.
    for (const class_info* c : all) {
        // Starting at the parent's id and moving on to each child's last id makes the intervals of
        // siblings follow one another without overlap. If a holds ids 1 to 3, its sibling b must
        // begin above 3.
        std::int32_t previous = c->m_id;
        for (const class_info* child = c->m_first_child; child != nullptr; child = child->m_next_sibling) {
            EXPECT_GT(child->m_id, previous);
            EXPECT_EQ(child->m_base, c);
            previous = child->m_last_id;
        }
    }
}

TEST(ClassInfo, ProcessTreeHoldsTheInvariants) {
    const auto& registry = class_registry::instance();
    expectTreeInvariants(registry);
    EXPECT_EQ(registry.getById(0), &engine::class_base::staticClassInfo());
    EXPECT_STREQ(registry.getById(0)->m_name, "engine::class_base");
    // An id outside the table, below 0 or equal to the size, gives null rather than an error.
    EXPECT_EQ(registry.getById(-1), nullptr);
    EXPECT_EQ(registry.getById(static_cast<std::int32_t>(registry.size())), nullptr);
    EXPECT_NE(registry.findByName("engine::casting::class_info_metadata"), nullptr);
}

TEST(ClassInfo, SubclassRegisteredBeforeItsBaseStandsOnceUnderIt) {
    (void)class_registry::instance();
    // The fields are read directly here, so the tree has to be numbered first, which the call
    // above sees to.
    const class_info& dog = Dog::staticClassInfo();
    EXPECT_EQ(Puppy::staticClassInfo().m_base, &dog);
    EXPECT_EQ(dog.m_first_child, &Puppy::staticClassInfo());
    EXPECT_EQ(Puppy::staticClassInfo().m_next_sibling, nullptr);
    // Dog and Cat registered in that order under Animal, so Dog gets the smaller id.
    EXPECT_EQ(Animal::staticClassInfo().m_first_child, &dog);
    EXPECT_EQ(dog.m_next_sibling, &Cat::staticClassInfo());
    EXPECT_LT(dog.m_id, Cat::staticClassInfo().m_id);
    // A leaf has an interval of one id, while Dog's interval reaches to its only descendant,
    // Puppy.
    EXPECT_EQ(Cat::staticClassInfo().m_id, Cat::staticClassInfo().m_last_id);
    EXPECT_EQ(dog.m_last_id, Puppy::staticClassInfo().m_id);
    EXPECT_EQ(Puppy::staticClassInfo().m_size, sizeof(Puppy));
}

TEST(ClassInfo, RegistrarsInAnUnreferencedLibrarySurviveLinking) {
    const auto& registry = class_registry::instance();
    // The probes are looked up by name so that this test makes no direct use of their classes,
    // which could itself cause the linker to keep their objects.
    const class_info* base = registry.findByName("kr::test::RegistrarProbeBase");
    const class_info* derived = registry.findByName("kr::test::RegistrarProbeDerived");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->m_base, base);
    EXPECT_TRUE(derived->isA(*base));
}

TEST(ClassInfo, CastsFollowTheIntervalTest) {
    (void)class_registry::instance();
    Puppy puppy;
    Cat cat;
    engine::class_base* p = &puppy;
    engine::class_base* c = &cat;
    const engine::class_base* cp = &puppy;

    // fast_cast accepts a class or anything derived from it, exact_cast only the object's own
    // class. The Puppy therefore passes the first as a class_base and fails the second.
    EXPECT_EQ(engine::casting::fast_cast<engine::class_base>(p), p);
    EXPECT_EQ(engine::casting::exact_cast<engine::class_base>(p), nullptr);
    EXPECT_EQ(Animal::fast_cast(p), &puppy);
    EXPECT_EQ(Dog::fast_cast(p), &puppy);
    EXPECT_EQ(Puppy::exact_cast(p), &puppy);
    EXPECT_EQ(Dog::exact_cast(p), nullptr);
    EXPECT_EQ(Dog::fast_cast(c), nullptr);
    EXPECT_EQ(Cat::fast_cast(c), &cat);  // a leaf: fast_cast behaves like exact_cast
    EXPECT_EQ(Cat::exact_cast(c), &cat);
    // A bare nullptr has no class type of its own; the static_cast supplies the pointer type that
    // the cast functions take.
    EXPECT_EQ(Puppy::fast_cast(static_cast<engine::class_base*>(nullptr)), nullptr);
    EXPECT_EQ(Puppy::exact_cast(static_cast<engine::class_base*>(nullptr)), nullptr);

    // A pointer to const stays one through the cast, so constness cannot be lost this way.
    const Dog* constDog = Dog::fast_cast(cp);
    EXPECT_EQ(constDog, &puppy);
    EXPECT_EQ(engine::casting::exact_cast<Puppy>(cp), &puppy);
}

// Builds a standalone tree from (name, base) pairs, registering in the given order.
struct StandaloneTree {
    // Records point at one another, and the elements of a std::map keep their addresses when
    // others are added; a vector could move them and leave those pointers dangling.
    std::map<std::string, class_info> records;
    class_info& operator[](const std::string& name) { return records[name]; }
};

// Registers the pairs in the given order, with an empty base marking the root, numbers the tree
// and returns name and id in id order. The names are copied into the result, since the records are
// gone once this returns.
std::vector<std::pair<std::string, std::int32_t>> numberTree(
    const std::vector<std::pair<std::string, std::string>>& order) {
    StandaloneTree tree;
    // Create every record first so that pointers stay put.
    for (const auto& [name, base] : order) {
        (void)tree[name];
        if (!base.empty()) {
            (void)tree[base];
        }
    }
    for (const auto& [name, base] : order) {
        // The name handed over is the map's own key, so its characters live as long as the record
        // that uses them. A base may be passed before it has been registered itself, because its
        // record already exists.
        class_info::registerClass(tree[name], tree.records.find(name)->first.c_str(), 0,
                                  base.empty() ? nullptr : &tree[base]);
    }
    class_registry registry(tree["root"]);
    expectTreeInvariants(registry);
    std::vector<std::pair<std::string, std::int32_t>> ids;
    for (const class_info* record : registry.all()) {
        ids.emplace_back(record->m_name, record->m_id);
    }
    return ids;
}

TEST(ClassInfo, EveryRegistrationOrderGivesOneTree) {
    // root -> {a -> {a1, a2}, b -> b1}; siblings keep their relative order in every permutation.
    std::vector<std::pair<std::string, std::string>> order = {{"root", ""}, {"a", "root"}, {"a1", "a"},
                                                              {"a2", "a"},  {"b", "root"}, {"b1", "b"}};
    // The parent-first order serves as reference and is pinned below: each class is followed by
    // its descendants, giving root 0, a 1, a1 2, a2 3, b 4 and b1 5.
    const auto reference = numberTree(order);
    ASSERT_EQ(reference.size(), 6U);
    EXPECT_EQ(reference[0].first, "root");
    EXPECT_EQ(reference[1].first, "a");
    EXPECT_EQ(reference[2].first, "a1");
    EXPECT_EQ(reference[3].first, "a2");
    EXPECT_EQ(reference[4].first, "b");
    EXPECT_EQ(reference[5].first, "b1");

    // Permute while keeping a1 before a2 and a before b (the sibling orders).
    std::vector<std::size_t> index = {0, 1, 2, 3, 4, 5};
    int permutations = 0;
    do {
        std::vector<std::pair<std::string, std::string>> permuted;
        for (std::size_t i : index) {
            permuted.push_back(order[i]);
        }
        const auto pos = [&](const std::string& n) {
            return std::find_if(permuted.begin(), permuted.end(),
                                [&](const auto& e) { return e.first == n; });
        };
        // Siblings are numbered in the order they registered, so swapping them would rightly give
        // another tree. The continue jumps to the loop's condition, which still moves on to the
        // next permutation.
        if (pos("a1") > pos("a2") || pos("a") > pos("b")) {
            continue;
        }
        ++permutations;
        EXPECT_EQ(numberTree(permuted), reference);
    } while (std::next_permutation(index.begin(), index.end()));
    // Six entries have 720 orders; each of the two independent sibling rules halves that, leaving
    // 180. The count shows that the filter did not skip more than intended.
    EXPECT_EQ(permutations, 180);
}

// Run alone in a fresh process by the test below, before anything has numbered the tree: every
// record still reads (0, 0) there, which made unrelated classes pass the interval test.
TEST(ClassInfoFreshProcess, DISABLED_CastsBeforeAnyNumbering) {
    // A single question to the registry before this point would number the tree and make the test
    // prove nothing, so it refuses to run in that state.
    ASSERT_FALSE(engine::casting::detail::g_tree_numbered.load()) << "numbered before the test ran";
    Cat cat;
    Puppy puppy;
    engine::class_base* c = &cat;
    engine::class_base* p = &puppy;
    // The negative cast comes first on purpose: it has to cause the numbering itself. With all
    // records at (0, 0), the Cat would lie inside Dog's interval and the cast would succeed.
    EXPECT_EQ(Dog::fast_cast(c), nullptr);
    EXPECT_EQ(Dog::exact_cast(p), nullptr);
    EXPECT_EQ(Cat::exact_cast(p), nullptr);
    EXPECT_EQ(Animal::fast_cast(c), &cat);
    EXPECT_EQ(Dog::fast_cast(p), &puppy);
}

TEST(ClassInfo, CastsBeforeAnyNumberingGiveNullForUnrelatedClasses) {
    // readlink writes no terminating zero. The array starts zeroed and its last byte is withheld
    // from the call, so the path always ends properly.
    std::array<char, 4096> self{};
    ASSERT_GT(readlink("/proc/self/exe", self.data(), self.size() - 1), 0);
    // Runs this same program again for the single disabled test. The flag for disabled tests is
    // essential: without it nothing would run, the exit code would still be 0 and this test would
    // pass emptily.
    const auto result =
        kr::test::runCommand(kr::test::shellQuote(self.data()) +
                             " --gtest_also_run_disabled_tests"
                             " --gtest_filter=ClassInfoFreshProcess.DISABLED_CastsBeforeAnyNumbering");
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

// A class registered after the tree was numbered is numbered at the next question.
TEST(ClassInfo, ALateRegistrationIsNumberedBeforeTheNextCast) {
    (void)class_registry::instance();
    // The record is static because the process-wide tree keeps pointing at it after this test has
    // returned.
    static class_info late;
    // Registering links the new record into its base's chain of children, so the base must be
    // writable, while staticClassInfo hands it out as const.
    class_info::registerClass(late, "test::Late", 0, const_cast<class_info*>(&Animal::staticClassInfo()));
    // No call asks for numbering between the registration and this question, so isA must notice by
    // itself that the tree has changed. The new child widens Animal's interval, so ids read
    // earlier may no longer hold.
    EXPECT_TRUE(late.isA(Animal::staticClassInfo()));
    EXPECT_FALSE(late.isA(Dog::staticClassInfo()));
    EXPECT_FALSE(Cat::staticClassInfo().isA(late));
    const auto& registry = class_registry::instance();
    EXPECT_EQ(registry.findByName("test::Late"), &late);
    expectTreeInvariants(registry);
}

TEST(ClassInfo, ADuplicateNameIsReportedAndKeepsItsPlaceById) {
    class_info root;
    class_info first;
    class_info second;
    class_info::registerClass(root, "root", 0, nullptr);
    class_info::registerClass(first, "twin", 0, &root);
    class_info::registerClass(second, "twin", 0, &root);
    // The capture must exist before the registry does, because constructing the registry numbers
    // the tree and prints the warning.
    const dbg::PrintCapture capture;
    const class_registry registry(root);
    EXPECT_TRUE(
        capture.contains("class_registry::number - WARNING - class name 'twin' is taken; the second "
                         "class of that name is found by id only"));
    // The class registered first keeps the name; the second is still counted and still has its own
    // id.
    EXPECT_EQ(registry.findByName("twin"), &first);
    ASSERT_EQ(registry.size(), 3U);
    EXPECT_EQ(registry.getById(second.m_id), &second);
    expectTreeInvariants(registry);
}

// The macros refuse a base that is not the nearest base with class information, or two macros
// that disagree: each wrong line below must be reported by the compiler, with the macro's reason.
TEST(ClassInfo, AWrongBaseDoesNotCompile) {
    const kr::test::TempDir dir;
    // The include shares the first line with the opening of the raw string, which puts
    // SkipsItsBase on the fifth line of the written source and NamesAStranger on the sixth. The
    // checks below look for those positions, so adding or removing a line above them means
    // changing both.
    const std::string source = dir.write("wrong_base.cpp", R"(#include "engine/core/casting/ClassInfo.h"
class A : public engine::class_base { KR_CLASS(A, engine::class_base) };
class B : public A { KR_CLASS(B, A) };
class Unrelated : public engine::class_base { KR_CLASS(Unrelated, engine::class_base) };
class SkipsItsBase : public B { KR_CLASS(SkipsItsBase, A) };
class NamesAStranger : public A { KR_CLASS(NamesAStranger, Unrelated) };
class Disagrees : public B { KR_CLASS(Disagrees, B) };
KR_CLASS_IMPL(Disagrees, A, "Disagrees")
)");
    // Only the syntax and the static checks are wanted, so nothing is generated or linked.
    // Compilers report errors on the error stream, and 2>&1 brings them into the captured output.
    const auto result = kr::test::runCommand(std::string(KR_CXX_COMPILER) + " -std=c++20 -fsyntax-only -I" +
                                             kr::test::shellQuote(KR_SOURCE_DIR) + " " +
                                             kr::test::shellQuote(source) + " 2>&1");
    EXPECT_NE(result.exit_code, 0);
    // A failing exit code alone could come from one error or from a header not found, so each
    // wrong declaration has to be reported at its own place.
    for (const char* wrong : {"wrong_base.cpp:5:", "wrong_base.cpp:6:"}) {
        EXPECT_NE(result.output.find(std::string(wrong)), std::string::npos) << wrong << "\n"
                                                                             << result.output;
    }
    EXPECT_NE(result.output.find("KR_CLASS must name the nearest base class that has class information"),
              std::string::npos)
        << result.output;
    // The class whose two macros disagree is recognised by its message rather than its position.
    EXPECT_NE(result.output.find("KR_CLASS_IMPL must name the base KR_CLASS names"), std::string::npos)
        << result.output;
}

}  // namespace
