/*
 * Binds a small class tree into a script state and checks which class a value shows, when a cast
 * gives an object or nil, and which state a binder writes to. SetUp calls bindAll, which turns the
 * classes and the functions returning their objects into script globals; the tests then run short
 * scripts against them and look at the stack or the class records from C++. Puppy is left unbound
 * there, so a test can watch a value fall back to its static type, or bind Puppy itself.
 */
#include <gtest/gtest.h>

#include "engine/core/casting/ClassInfo.h"
#include "krlb/ClassBinder.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

class Animal : public engine::class_base {
    KR_CLASS(Animal, engine::class_base)
public:
    [[nodiscard]] virtual std::string sound() const { return "..."; }
    int legs = 4;
};

class Dog : public Animal {
    KR_CLASS(Dog, Animal)
public:
    [[nodiscard]] std::string sound() const override { return "woof"; }
    // Bound on Dog alone and not virtual, so a script that gets "ball" through an Animal pointer
    // proves that the value was shown as Dog or as a bound class derived from it.
    [[nodiscard]] std::string fetch() const { return "ball"; }
};

class Puppy : public Dog {
    KR_CLASS(Puppy, Dog)
};

class Cat : public Animal {
    KR_CLASS(Cat, Animal)
};

// An engine class whose Animal part does not start at the object's address.
struct Payload {
    virtual ~Payload() = default;
    double data[3] = {1, 2, 3};
};
// Payload is the first base, so its virtual table pointer and array come before the Animal part,
// and converting to Animal* changes the address.
class Chimera : public Payload, public Animal {
    KR_CLASS(Chimera, Animal)
public:
    [[nodiscard]] std::string sound() const override { return "roar"; }
};

}  // namespace

KR_CLASS_IMPL(Animal, engine::class_base, "test::Animal")
KR_CLASS_IMPL(Dog, Animal, "test::Dog")
KR_CLASS_IMPL(Puppy, Dog, "test::Puppy")
KR_CLASS_IMPL(Cat, Animal, "test::Cat")
KR_CLASS_IMPL(Chimera, Animal, "test::Chimera")

namespace {

// Static storage keeps these objects alive when a test closes one state and opens another. Scripts
// receive plain pointers to them, hence the expected false from _isOwned().
Dog g_dog;
Puppy g_puppy;
Cat g_cat;
Chimera g_chimera;

Animal* dogAsAnimal() {
    return &g_dog;
}
Animal* puppyAsAnimal() {
    return &g_puppy;
}
const Animal* constDog() {
    return &g_dog;
}
Animal* chimeraAsAnimal() {
    return &g_chimera;
}
Chimera* chimera() {
    return &g_chimera;
}
Cat* cat() {
    return &g_cat;
}

lua_State* g_provided = nullptr;

class ClassBinderTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        bindAll();
    }

    void bindAll() {
        (void)engine::casting::class_registry::instance();
        {
            // The binder has a name because two members are bound through it; the block ends its
            // life before Dog, which derives from Animal, is bound.
            krlb::ClassBinder<Animal> animal(L, "Animal");
            animal.method<&Animal::sound>("sound").property<&Animal::legs>("legs");
        }
        krlb::ClassBinder<Dog>(L, "Dog").method<&Dog::fetch>("fetch");
        (void)krlb::ClassBinder<Cat>(L, "Cat");
        (void)krlb::ClassBinder<Chimera>(L, "Chimera");
        const krlb::Scope root(krlb::globals(L));
        root.defStatic("dogAsAnimal", krlb::wrap<&dogAsAnimal>);
        root.defStatic("puppyAsAnimal", krlb::wrap<&puppyAsAnimal>);
        root.defStatic("constDog", krlb::wrap<&constDog>);
        root.defStatic("chimeraAsAnimal", krlb::wrap<&chimeraAsAnimal>);
        root.defStatic("chimera", krlb::wrap<&chimera>);
        root.defStatic("cat", krlb::wrap<&cat>);
    }

    void TearDown() override {
        // The provider may still hand out this test's L through g_provided, so it is cleared
        // before the state is torn down and the next test starts with none.
        krlb::stateProvider = nullptr;
        ScriptFixture::TearDown();
    }
};

TEST_F(ClassBinderTest, TheRootAndTheClassRecordAreBound) {
    // The streamed message is evaluated only when the check fails, that is when the list is not
    // empty, so front() has an element to return.
    EXPECT_TRUE(s_bindingErrors.empty()) << s_bindingErrors.front();
    EXPECT_EQ(eval("return type(class_base) .. type(__class_info)"), "tabletable");
    // Dog's override gives "woof" although the pointer is an Animal*, and Cat, which has no
    // override, adds the base's "...".
    EXPECT_EQ(eval("return dogAsAnimal():sound() .. cat():sound()"), "woof...");
    EXPECT_EQ(eval("return dogAsAnimal():fetch()"), "ball");  // shown as its run-time class
    // Addresses are compared because a derived record must link to the very record of its base,
    // not to an equal one.
    EXPECT_EQ(krlb::detail::classRecord<Dog>().base, &krlb::detail::classRecord<Animal>());
    EXPECT_EQ(krlb::detail::classRecord<Animal>().base, &krlb::detail::classRecord<engine::class_base>());
}

TEST_F(ClassBinderTest, ValuesShowTheMostDerivedBoundClass) {
    ASSERT_EQ(run("v = { dogAsAnimal(), puppyAsAnimal(), constDog() }"), "");
    lua_getglobal(L, "v");
    // Puppy is not bound: shown as the static type.
    const char* const expected[] = {"Dog", "Animal", "const Dog"};
    for (int i = 1; i <= 3; ++i) {
        // Index 1 is absolute: it is the table v only because the stack was empty before
        // lua_getglobal. The pop below keeps it there for the next round.
        lua_rawgeti(L, 1, i);
        EXPECT_EQ(krlb::detail::typeName(L, -1), expected[i - 1]);
        lua_pop(L, 1);
    }
    EXPECT_EQ(krlb::detail::dynamicClassOf<Animal>(&g_dog), &krlb::detail::classRecord<Dog>());
    EXPECT_EQ(krlb::detail::staticClassOf<Animal>(&g_dog), &krlb::detail::classRecord<Animal>());
    // A null pointer has no run-time type to ask for, so the static class is the answer.
    EXPECT_EQ(krlb::detail::dynamicClassOf<Animal>(nullptr), &krlb::detail::classRecord<Animal>());
}

TEST_F(ClassBinderTest, Casts) {
    // exact_cast succeeds only when the run-time class is the one named, so Animal refuses a Dog;
    // fast_cast also accepts derived classes, so Dog takes the Puppy. A refused object gives nil,
    // and a const object stays const through the cast.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Dog.exact_cast(dogAsAnimal()):fetch()", "ball"},
        {"Animal.exact_cast(dogAsAnimal())", "nil"},
        {"Cat.exact_cast(dogAsAnimal())", "nil"},
        {"Dog.fast_cast(puppyAsAnimal()):fetch()", "ball"},
        {"Animal.fast_cast(cat()) == cat()", "true"},
        {"Cat.fast_cast(dogAsAnimal())", "nil"},
        {"Dog.exact_cast(constDog()):_isConst()", "true"},
        {"Dog.exact_cast(dogAsAnimal()):_isConst()", "false"},
        {"Dog.exact_cast(dogAsAnimal()):_isOwned()", "false"},
        {"Animal.fast_cast(chimeraAsAnimal()):sound()", "roar"},
        {"Dog.class_info() == Dog.class_info()", "true"},
        {"Dog.class_info() == Cat.class_info()", "false"},
        {"Dog.class_info():_isConst()", "true"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(eval("return " + code), expected) << code;
    }
    // Wrong arguments raise an error instead of giving nil. The second message lists the argument
    // as Dog, the class it shows, not as the Animal* it was returned through.
    EXPECT_EQ(run("local r = Dog.exact_cast(5)"),
              "test:1: no matching overloaded function for 'exact_cast(number)'");
    EXPECT_EQ(run("local r = Dog.fast_cast(dogAsAnimal(), 1)"),
              "test:1: no matching overloaded function for 'fast_cast(Dog, number)'");
    // A cast shows its result as every pushed object shows: its run-time class.
    ASSERT_EQ(run("a = Animal.fast_cast(dogAsAnimal())"), "");
    lua_getglobal(L, "a");
    EXPECT_EQ(krlb::detail::typeName(L, -1), "Dog");
    lua_pop(L, 1);
}

TEST_F(ClassBinderTest, BasesAtAnOffsetAreReachedThroughTheRightAddress) {
    // Shown as Chimera, read as Animal: the upcast moves to the Animal part.
    EXPECT_EQ(eval("return chimera():sound() .. chimera().legs"), "roar4");
    // Pushed through an Animal pointer that is not the object's address: shown as Animal.
    ASSERT_EQ(run("a = chimeraAsAnimal()"), "");
    lua_getglobal(L, "a");
    EXPECT_EQ(krlb::detail::typeName(L, -1), "Animal");
    lua_pop(L, 1);
    // The two values hold different addresses and show different classes, yet must compare equal
    // because they are the same object.
    EXPECT_EQ(eval("return chimeraAsAnimal() == chimera()"), "true");
    EXPECT_EQ(eval("return chimeraAsAnimal() == dogAsAnimal()"), "false");
}

// A class bound in an earlier state but not in this one is not shown: the value falls back to
// its static type instead of vanishing.
TEST_F(ClassBinderTest, ARunTimeClassBoundOnlyElsewhereFallsBack) {
    EXPECT_FALSE(krlb::isBound<Puppy>(L));
    { (void)krlb::ClassBinder<Puppy>(L, "Puppy"); }
    EXPECT_TRUE(krlb::isBound<Puppy>(L));
    // With Puppy bound, the same Animal pointer shows as Puppy and finds fetch through its base
    // Dog.
    EXPECT_EQ(eval("return puppyAsAnimal():fetch()"), "ball");
    closeState();
    // L is the fixture's own member, so run, eval and TearDown work on the new state from here on.
    L = luaL_newstate();
    luaL_openlibs(L);
    bindAll();
    EXPECT_FALSE(krlb::isBound<Puppy>(L)) << "bound in the other VM only";
    EXPECT_TRUE(krlb::isBound<Dog>(L));
    ASSERT_EQ(run("a = puppyAsAnimal()"), "");
    lua_getglobal(L, "a");
    EXPECT_EQ(krlb::detail::typeName(L, -1), "Animal");
    lua_pop(L, 1);
}

TEST_F(ClassBinderTest, BindsIntoTheProvidedState) {
    {
        // Without a state argument the binder asks stateProvider, which is unset here; it then
        // stays unbound and records an error instead of failing hard.
        const krlb::ClassBinder<Puppy> nowhere("Puppy");
        EXPECT_FALSE(nowhere.bound());
    }
    ASSERT_EQ(s_bindingErrors.size(), 1U);
    EXPECT_EQ(s_bindingErrors[0], "error: no script state to bind class 'Puppy' to!");
    g_provided = L;
    // The lambda needs no capture because g_provided has static storage, which is why the state is
    // passed through that variable.
    krlb::stateProvider = [] { return g_provided; };
    { EXPECT_TRUE(krlb::ClassBinder<Puppy>("Puppy").bound()); }
    EXPECT_EQ(eval("return puppyAsAnimal():fetch()"), "ball");
    EXPECT_EQ(eval("return Puppy.exact_cast(puppyAsAnimal()) ~= nil"), "true");
}

}  // namespace
