/*
 * Checks which class DI::newObject1 builds for a role name. Tests put a constructor or a finished
 * instance under a role in the registry, ask for a Greeter and recognise the class that answers by
 * its greeting. The registry outlives a test, so the fixture clears it after each one.
 */
#include "qel_tools/core/DependencyRegistry.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

class Greeter
{
public:
    explicit Greeter(const QString& name)
        : mName(name)
    {
    }
    virtual ~Greeter() = default;
    virtual QString greet() const { return QStringLiteral("hello ") + mName; }

protected:
    QString mName;
};

class LoudGreeter : public Greeter
{
public:
    using Greeter::Greeter;
    QString greet() const override { return QStringLiteral("HELLO ") + mName; }
};

class ShyGreeter : public Greeter
{
public:
    using Greeter::Greeter;
    QString greet() const override { return QStringLiteral("hi ") + mName; }
};

// Unrelated to Greeter and built from an int, so an entry for it fits neither the interface nor
// the parameter of a Greeter request.
class Counter
{
public:
    explicit Counter(int /*start*/) { }
    virtual ~Counter() = default;
};

class DependencyRegistryTest : public ::testing::Test
{
protected:
    void TearDown() override { theDependencyRegistry()->reset(); }

    // The greeting tells the classes apart: "hello" is the default Greeter, "HELLO" LoudGreeter
    // and "hi" ShyGreeter.
    static QString greetingFor(const QString& role)
    {
        return DI::newObject1<Greeter, Greeter, QString>(role, QStringLiteral("you"))->greet();
    }
};

TEST_F(DependencyRegistryTest, UnknownRoleGivesDefault)
{
    EXPECT_EQ(greetingFor(QStringLiteral("nobody")), QStringLiteral("hello you"));
}

TEST_F(DependencyRegistryTest, LaterRegistrationReplacesEarlierAndResetForgets)
{
    const QString role = QStringLiteral("Greeter");
    theDependencyRegistry()->setConstructorWith1ParameterForRole<Greeter, LoudGreeter, QString>(role);
    EXPECT_EQ(greetingFor(role), QStringLiteral("HELLO you"));
    theDependencyRegistry()->setConstructorWith1ParameterForRole<Greeter, ShyGreeter, QString>(role);
    EXPECT_EQ(greetingFor(role), QStringLiteral("hi you"));
    // The name is the full demangled one, so moving ShyGreeter out of the anonymous namespace
    // changes the expected text.
    EXPECT_EQ(theDependencyRegistry()->constructorForRole(role)->name(),
              QStringLiteral("(anonymous namespace)::ShyGreeter"));
    theDependencyRegistry()->reset();
    EXPECT_EQ(greetingFor(role), QStringLiteral("hello you"));
}

TEST_F(DependencyRegistryTest, EntryOfAnotherInterfaceOrParameterGivesDefault)
{
    const QString role = QStringLiteral("Greeter");
    theDependencyRegistry()->setConstructorWith1ParameterForRole<Counter, Counter, int>(role);
    EXPECT_EQ(greetingFor(role), QStringLiteral("hello you"));
}

TEST_F(DependencyRegistryTest, RegisteredInstanceIsShared)
{
    const QString role = QStringLiteral("Greeter");
    auto shared = QSharedPointer<Greeter>(new ShyGreeter(QStringLiteral("all")));
    theDependencyRegistry()->setInstanceForRole<Greeter>(role, shared);
    const auto built = DI::newObject1<Greeter, Greeter, QString>(role, QStringLiteral("x"));
    EXPECT_EQ(built, shared);
    // The instance was made with "all", so the "you" passed here goes unused; a newly built
    // ShyGreeter would say "hi you".
    EXPECT_EQ(greetingFor(role), QStringLiteral("hi all"));
}

TEST_F(DependencyRegistryTest, DemangledNames)
{
    DependencyRegistry* registry = theDependencyRegistry();
    EXPECT_EQ(registry->demangledName(typeid(QString).name()), QStringLiteral("QString"));
    // Text that does not demangle and a null pointer both give an empty string.
    EXPECT_EQ(registry->demangledName("not a mangled name!"), QString());
    EXPECT_EQ(registry->demangledName(nullptr), QString());
}

} // namespace
