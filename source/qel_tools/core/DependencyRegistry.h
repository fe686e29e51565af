#pragma once

#include <QHash>
#include <QSharedPointer>
#include <QString>

#include <typeinfo>

namespace vx {

// A process-wide table from role names to constructors, so that a program can replace a framework
// service with a class of its own without the framework knowing that class.

class ConstructorBase
{
public:
    explicit ConstructorBase(const QString& name)
        : mName(name)
    {
    }
    virtual ~ConstructorBase() = default;

    // The readable name of the class this builds.
    QString name() const { return mName; }

private:
    QString mName;
};

template <typename Interface, typename P1>
class ConstructorP1 : public ConstructorBase
{
public:
    using ConstructorBase::ConstructorBase;
    virtual QSharedPointer<Interface> newObject(const P1& p) const = 0;
};

template <typename Interface, typename Impl, typename P1>
class ConcreteConstructorP1 : public ConstructorP1<Interface, P1>
{
public:
    using ConstructorP1<Interface, P1>::ConstructorP1;
    QSharedPointer<Interface> newObject(const P1& p) const override { return QSharedPointer<Interface>(new Impl(p)); }
};

// Hands out one shared object for a role instead of building new ones.
template <typename Interface>
class ConcreteInstance : public ConstructorBase
{
public:
    ConcreteInstance(const QString& name, QSharedPointer<Interface> instance)
        : ConstructorBase(name)
        , mInstance(std::move(instance))
    {
    }
    virtual QSharedPointer<Interface> instance() const { return mInstance; }

private:
    QSharedPointer<Interface> mInstance;
};

class DependencyRegistry
{
public:
    DependencyRegistry() = default;
    virtual ~DependencyRegistry();
    DependencyRegistry(const DependencyRegistry&) = delete;
    DependencyRegistry& operator=(const DependencyRegistry&) = delete;

    template <typename Interface, typename Impl, typename P1>
    void setConstructorWith1ParameterForRole(const QString& role)
    {
        setConstructor(role, new ConcreteConstructorP1<Interface, Impl, P1>(demangledName(typeid(Impl).name())));
    }

    template <typename Interface>
    void setInstanceForRole(const QString& role, QSharedPointer<Interface> instance)
    {
        setConstructor(role,
                       new ConcreteInstance<Interface>(
                           demangledName(instance ? typeid(*instance).name() : typeid(Interface).name()), instance));
    }

    // The constructor stored for the role, or null.
    const ConstructorBase* constructorForRole(const QString& role) const { return mConstructors.value(role); }

    void reset();

    // The readable form of a compiler type name; empty when the demangler rejects it.
    QString demangledName(const char* mangled) const;

private:
    void setConstructor(const QString& role, const ConstructorBase* constructor);

    QHash<QString, const ConstructorBase*> mConstructors;
};

DependencyRegistry* theDependencyRegistry();

class DI
{
public:
    // The object for a role: built by the registered constructor, the registered instance, or else a
    // new Default(p) when the role is unknown or registered for another interface.
    template <typename Interface, typename Default, typename P1>
    static QSharedPointer<Interface> newObject1(const QString& role, const P1& p)
    {
        const ConstructorBase* entry = theDependencyRegistry()->constructorForRole(role);
        if (const auto* constructor = dynamic_cast<const ConstructorP1<Interface, P1>*>(entry))
            return constructor->newObject(p);
        if (const auto* instance = dynamic_cast<const ConcreteInstance<Interface>*>(entry))
            return instance->instance();
        return QSharedPointer<Interface>(new Default(p));
    }
};

} // namespace vx
