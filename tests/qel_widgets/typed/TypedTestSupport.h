#pragma once

#include <QObject>
#include <QSize>
#include <QString>

// The object typed controls are bound to: one property of each kind, each announcing its changes, and
// one that announces nothing.
class Target : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int number MEMBER number NOTIFY numberChanged)
    Q_PROPERTY(uint unsignedNumber MEMBER unsignedNumber NOTIFY unsignedNumberChanged)
    Q_PROPERTY(double real MEMBER real NOTIFY realChanged)
    Q_PROPERTY(QString text MEMBER text NOTIFY textChanged)
    Q_PROPERTY(QSize size MEMBER size NOTIFY sizeChanged)
    Q_PROPERTY(bool flag MEMBER flag NOTIFY flagChanged)
    Q_PROPERTY(int silent MEMBER silent) // clazy:exclude=qproperty-without-notify the property that announces nothing

public:
    int number = 0;
    uint unsignedNumber = 0;
    double real = 0.0;
    QString text;
    QSize size;
    bool flag = false;
    int silent = 0;
    int writes = 0;

signals:
    void numberChanged(int value);
    void unsignedNumberChanged(uint value);
    void realChanged(double value);
    void textChanged(QString value);
    void sizeChanged(QSize value);
    void flagChanged(bool value);
};
