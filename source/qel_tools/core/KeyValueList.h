#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace vx {

// An ordered list of keys with a value per key: how document types travel to the file dialogs
// (key: an extension with its dot, value: the description). A key appended twice stands twice in
// the order; the lookup keeps the later value.
template <typename T>
class KeyValueList
{
public:
    void append(const QString& key, const T& value)
    {
        mKeys.append(key);
        mValues.insert(key, value);
    }

    const QList<QString>& keys() const { return mKeys; }
    // A key that was never appended gives a default-constructed value.
    T value(const QString& key) const { return mValues.value(key); }
    bool isEmpty() const { return mKeys.isEmpty(); }
    qsizetype size() const { return mKeys.size(); }

private:
    QList<QString> mKeys;
    QHash<QString, T> mValues;
};

} // namespace vx
